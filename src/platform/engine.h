#pragma once
// The runtime the game stands on: objects with a transform and components, their lifecycle,
// weak handles, timed routines, time, scenes, templates and the pointer/keyboard input.
// Game code reaches everything through a component's engine(); nothing here is global
// except the per-engine controller slots behind `InstanceSlot`.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace rt {

class Engine;
class GameObject;
class Component;
class Collider;

// ---------------------------------------------------------------------------------------------
// Weak handles

/// A weak handle to an object or component: reads empty once its target has been destroyed
/// (destruction takes effect at the end of the frame in which it was asked for).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  /// Makes a handle to a live target (or an empty one for nullptr).
  Ref(T* target);
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : alive_(other.alive_), ptr_(other.ptr_) {}

  /// The target, or nullptr once it is gone.
  [[nodiscard]] T* get() const { return alive_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  /// True when both handles name the same target (two empty handles are equal).
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

 private:
  template <class U>
  friend class Ref;
  std::weak_ptr<const void> alive_;
  T* ptr_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Timed routines (C++20 coroutines)

/// Resumes after `seconds` of scaled time (not at all while the time scale is 0).
struct WaitSeconds {
  float seconds;
};
/// Resumes in the next frame's routine phase.
struct NextFrame {};
/// Resumes after the next fixed physics step.
struct NextPhysicsStep {};

/// Identifies a started routine; stopping a finished or foreign routine does nothing.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

/// The return type of a timed routine: `rt::Routine Fade() { co_await rt::NextFrame{}; }`.
/// A routine does nothing until it is started with Component::StartRoutine.
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  enum class WaitKind { None, Seconds, Frame, PhysicsStep };

  struct promise_type {
    WaitKind wait = WaitKind::None;
    float seconds = 0.0f;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    std::suspend_always await_transform(WaitSeconds w) {
      wait = WaitKind::Seconds;
      seconds = w.seconds;
      return {};
    }
    std::suspend_always await_transform(NextFrame) {
      wait = WaitKind::Frame;
      return {};
    }
    std::suspend_always await_transform(NextPhysicsStep) {
      wait = WaitKind::PhysicsStep;
      return {};
    }
  };

  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();
  /// Hands the coroutine over to the scheduler.
  Handle Release() { return std::exchange(h_, {}); }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

// ---------------------------------------------------------------------------------------------
// Components

/// A behaviour attached to an object. Override the notifications you need.
class Component : public std::enable_shared_from_this<Component> {
 public:
  virtual ~Component() = default;
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  /// When the object is made (or first becomes active, if it is made hidden).
  virtual void Awake() {}
  /// Once, before the first Update and the first FixedUpdate while active.
  virtual void Start() {}
  /// Every frame while the object is active in the hierarchy and the component enabled.
  virtual void Update() {}
  /// Every fixed physics step, same conditions.
  virtual void FixedUpdate() {}
  /// The pointer went down on this object's (non-trigger) collider.
  virtual void OnPointerDown() {}
  /// The pointer went up after going down on this object's collider.
  virtual void OnPointerUp() {}
  /// The application was paused (true) or resumed (false).
  virtual void OnApplicationPause(bool /*paused*/) {}
  /// The application is quitting.
  virtual void OnApplicationQuit() {}
  /// Right before the component is freed (end of frame, scene unload or engine shutdown).
  virtual void OnDestroy() {}

  /// The object this component is attached to.
  [[nodiscard]] GameObject& gameObject() const { return *object_; }
  /// The engine that runs this component.
  [[nodiscard]] Engine& engine() const;
  /// A disabled component gets no Update/FixedUpdate; it keeps its routines. A disabled
  /// collider leaves the physics world.
  void SetEnabled(bool enabled);
  [[nodiscard]] bool enabled() const { return enabled_; }

  /// Starts a routine owned by this component: its first step runs now, inside this call.
  /// On a hidden object only that first step runs (hidden objects run no routines).
  RoutineHandle StartRoutine(Routine routine);
  /// Stops a routine started by any component of this engine; a finished one is ignored.
  void StopRoutine(RoutineHandle handle);
  /// Stops every routine this component owns.
  void StopAllRoutines();

  /// Looks up a sibling component on the same object.
  template <class T>
  [[nodiscard]] T* GetComponent() const;

 private:
  friend class GameObject;
  friend class Engine;
  friend struct EngineInternals;
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool destroyPending_ = false;
  bool dead_ = false;   // being freed: dropped from the engine's lists
  uint32_t hooks_ = 0;  // which notifications this type overrides (engine dispatch lists)
};

// ---------------------------------------------------------------------------------------------
// Objects and the transform hierarchy

/// A scene object: a name, an active flag, a transform and its components.
class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  GameObject(Engine& engine, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  [[nodiscard]] Engine& engine() const { return *engine_; }

  /// Shows or hides the object (and with it its children). Hiding stops its routines.
  void SetActive(bool active);
  [[nodiscard]] bool activeSelf() const { return active_; }
  [[nodiscard]] bool activeInHierarchy() const;

  // Transform. World values are derived through the parent chain.
  [[nodiscard]] Vec3 localPosition() const { return localPosition_; }
  [[nodiscard]] Quat localRotation() const { return localRotation_; }
  [[nodiscard]] Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& q);
  void SetLocalScale(const Vec3& s);
  [[nodiscard]] Vec3 position() const;
  [[nodiscard]] Quat rotation() const;
  /// World scale as the product of local scales (rotation ignored).
  [[nodiscard]] Vec3 lossyScale() const;
  void SetPosition(const Vec3& worldPosition);
  void SetRotation(const Quat& worldRotation);
  /// World matrix (translation * rotation * scale through the parent chain).
  [[nodiscard]] Mat4 localToWorld() const;

  /// Re-parents the object; world position and rotation are kept when `keepWorld` is true.
  void SetParent(GameObject* parent, bool keepWorld = false);
  [[nodiscard]] GameObject* parent() const { return parent_.get(); }
  [[nodiscard]] int childCount() const { return static_cast<int>(children_.size()); }
  /// Child by index in creation (or parenting) order; nullptr when out of range.
  [[nodiscard]] GameObject* child(int index) const;
  /// First descendant (depth first) with this name, or nullptr.
  [[nodiscard]] GameObject* Find(std::string_view name) const;

  /// Attaches a new component. Its Awake runs at once when the object is live and active.
  template <class T, class... Args>
  T& AddComponent(Args&&... args);
  /// The first component of type T (or derived), or nullptr.
  template <class T>
  [[nodiscard]] T* GetComponent() const;
  /// Every component of type T (or derived) on this object.
  template <class T>
  [[nodiscard]] std::vector<T*> GetComponents() const;
  /// Every component of type T on this object and its descendants (active or not).
  template <class T>
  [[nodiscard]] std::vector<T*> GetComponentsInChildren() const;
  /// All components in attachment order.
  [[nodiscard]] const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  /// Transform-change counter: the physics and the renderer use it to see moves.
  [[nodiscard]] uint64_t transformVersion() const { return transformVersion_; }
  /// True once Destroy was asked for (the object still exists until the end of the frame).
  [[nodiscard]] bool destroyPending() const { return destroyPending_; }

 private:
  friend class Engine;
  friend struct EngineInternals;
  void AttachComponent(std::shared_ptr<Component> c);
  void TouchTransform();

  Engine* engine_;
  std::string name_;
  bool active_ = true;
  bool destroyPending_ = false;
  bool dontDestroyOnLoad_ = false;
  bool live_ = false;  // the template/scene builder finished and Awake ran
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1.0f};
  uint64_t transformVersion_ = 1;
  bool dead_ = false;                        // being freed at the end of the frame
  mutable uint64_t activeCacheVersion_ = 0;  // engine activation version of activeCache_
  mutable bool activeCache_ = false;         // cached activeInHierarchy()
  mutable uint64_t worldCacheVersion_ = 0;   // transformVersion_ of the cached world values
  mutable Mat4 worldCache_{1.0f};
  mutable Quat worldRotationCache_{1, 0, 0, 0};
  mutable Vec3 lossyScaleCache_{1.0f};
  void UpdateWorldCache() const;
  Ref<GameObject> parent_;
  std::vector<Ref<GameObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
};

// ---------------------------------------------------------------------------------------------
// Time, input, scenes, templates

/// Frame and physics clocks. All "scaled" values stop while the time scale is 0.
struct Time {
  float deltaTime = 0.0f;           ///< scaled duration of this frame (s)
  float unscaledDeltaTime = 0.0f;   ///< real (or simulated) duration of this frame (s)
  float timeScale = 1.0f;           ///< global factor; 0 stops physics, waits and timers
  float fixedDeltaTime = 0.02f;     ///< physics step length (s)
  double time = 0.0;                ///< scaled seconds since the engine started
  double timeSinceLevelLoad = 0.0;  ///< scaled seconds since the current scene loaded
  uint64_t frameCount = 0;          ///< frames run so far
  int targetFrameRate = -1;         ///< requested frame rate; -1 = as fast as possible
};

/// Keys the game reads.
enum class Key { Space, E, Escape, F11, Count };

/// Pointer and keyboard state for the current frame. Events come in through the engine's
/// input driver (the window, a test or a bot), all by the same path.
class Input {
 public:
  /// Pointer position in pixels, origin bottom-left.
  [[nodiscard]] Vec2 pointerPosition() const { return pointer_; }
  /// True while the pointer (mouse button or touch) is held down.
  [[nodiscard]] bool pointerHeld() const { return held_; }
  /// The key went down during this frame.
  [[nodiscard]] bool GetKeyDown(Key k) const { return keyDown_[static_cast<int>(k)]; }

  // Driver side: queue events; the engine applies them at the input phase of the next frame.
  /// Moves the pointer to a screen point (pixels, origin bottom-left).
  void MovePointer(Vec2 screen);
  /// Presses the pointer at its current position.
  void PressPointer();
  /// Releases the pointer at its current position.
  void ReleasePointer();
  /// A key went down.
  void PressKey(Key k);
  /// Typed UTF-8 text for the focused text field.
  void TypeText(std::string utf8);
  /// Backspace in the focused text field.
  void Backspace();
  /// Enter in the focused text field.
  void Submit();

  struct Event {
    enum class Kind { Move, Press, Release, Key, Text, Backspace, Submit } kind;
    Vec2 position{0.0f};
    Key key = Key::Space;
    std::string text;
  };

 private:
  friend class Engine;
  friend struct EngineInternals;
  Vec2 pointer_{0.0f};
  bool held_ = false;
  bool keyDown_[static_cast<int>(Key::Count)] = {};
  std::vector<Event> queue_;
};

/// Builds the objects of a scene inside the engine's fresh scene.
using SceneBuilder = std::function<void(Engine&)>;
/// Builds one object tree and returns its root.
using TemplateBuilder = std::function<GameObject&(Engine&)>;

/// A named object template; copies are made with Engine::Instantiate.
struct Template {
  std::string name;
  [[nodiscard]] bool empty() const { return name.empty(); }
};

/// Screen size in pixels; the UI canvas and the camera use it.
struct Screen {
  int width = 720;
  int height = 1280;
};

class Prefs;
class Audio;
class Physics;
class Graphics;
class Os;
class Network;
class Ads;

/// Per-engine storage behind the controllers' static `Instance`.
class InstanceRegistry;

/// The runtime: owns the objects of the current scene and the surviving ones, runs frames,
/// and gives access to the platform services.
class Engine {
 public:
  /// Services are made by the application (or test) and handed over; any may be left null
  /// and is then replaced by the headless default. Code that builds an Engine includes
  /// platform/audio.h, network.h and ads.h (the pointers need the complete types).
  struct Services {
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<Audio> audio;
    std::unique_ptr<Os> os;
    std::unique_ptr<Network> network;
    std::unique_ptr<Ads> ads;
  };
  explicit Engine(Services services = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- running ---
  /// Runs one frame of `unscaledDt` seconds: physics steps due, input, starts, updates,
  /// routines, end-of-frame destroys and scene load. Makes this engine the current one.
  void Step(float unscaledDt);
  /// Tells every component the application paused or resumed; flushes preferences on pause.
  void SetPaused(bool paused);
  /// Runs the quit notifications once and flushes preferences.
  void Quit();
  /// True once Quit ran or RequestQuit was called.
  [[nodiscard]] bool quitRequested() const;
  /// Asks the application loop to end after this frame (runs Quit there).
  void RequestQuit();
  /// Thread-safe: queues `fn` to run on the frame loop at the next frame's input phase
  /// (how events from other threads, such as the ad SDK's, reach the game).
  void PostToMainThread(std::function<void()> fn);
  /// Makes this engine the one the controllers' `Instance` slots read on this thread.
  void MakeCurrent();
  /// The engine made current last on this thread, or nullptr.
  [[nodiscard]] static Engine* Current();

  // --- objects ---
  /// Makes an empty live object in the current scene.
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  /// Destroys an object (with its children) at the end of the frame.
  void Destroy(GameObject& object);
  /// Destroys an object once `delaySeconds` of scaled time have passed (at that frame's end).
  void Destroy(GameObject& object, float delaySeconds);
  /// Destroys one component at the end of the frame.
  void Destroy(Component& component);
  /// Keeps a root object (and its children) alive across scene loads.
  void DontDestroyOnLoad(GameObject& object);
  /// Every live component of type T, in creation order (active or not); components and objects
  /// whose destruction is pending are left out.
  template <class T>
  [[nodiscard]] std::vector<T*> FindAll() const;
  /// First object with this name (active or not), or nullptr.
  [[nodiscard]] GameObject* FindObject(std::string_view name) const;
  /// Live root objects in creation order.
  [[nodiscard]] std::vector<GameObject*> Roots() const;
  /// The same into `out` (cleared first), so a per-frame caller can keep its capacity.
  void Roots(std::vector<GameObject*>& out) const;

  // --- templates ---
  /// Registers a named builder; re-registering a name replaces it.
  void RegisterTemplate(const std::string& name, TemplateBuilder builder);
  [[nodiscard]] bool HasTemplate(const std::string& name) const;
  /// Builds a copy at a world position and rotation; Awake runs after the whole tree is built.
  /// Returns nullptr for an unknown template.
  GameObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation);

  // --- scenes ---
  /// Registers a scene under a name with its build index.
  void RegisterScene(const std::string& name, int buildIndex, SceneBuilder builder);
  /// Loads a scene by name at the end of this frame; an unknown name is logged and ignored.
  void LoadScene(const std::string& name);
  /// Loads a scene by name at once (start-up and tests; never from inside a frame).
  void LoadSceneNow(const std::string& name);
  [[nodiscard]] const std::string& sceneName() const;
  [[nodiscard]] int sceneBuildIndex() const;
  /// Build index of a registered scene, -1 if unknown.
  [[nodiscard]] int BuildIndexOf(const std::string& name) const;
  /// How many scene loads have completed (tests wait on it).
  [[nodiscard]] uint64_t sceneLoadCount() const;

  // --- time, input, screen ---
  [[nodiscard]] Time& time();
  [[nodiscard]] const Time& time() const;
  void SetTimeScale(float s);
  void SetTargetFrameRate(int fps);
  [[nodiscard]] Input& input();
  [[nodiscard]] Screen& screen();

  // --- services ---
  [[nodiscard]] Prefs& prefs();
  [[nodiscard]] Audio& audio();
  [[nodiscard]] Physics& physics();
  [[nodiscard]] Graphics& graphics();
  [[nodiscard]] Os& os();
  [[nodiscard]] Network& network();
  [[nodiscard]] Ads& ads();
  /// The camera used for pointer routing and drawing: the last enabled Camera created.
  [[nodiscard]] class Camera* mainCamera() const;

  /// Debug log line ("[time] text") to stderr, also kept for tests.
  void Log(std::string_view line);
  /// Error-level log line.
  void LogError(std::string_view line);
  /// Log lines so far (tests read them).
  [[nodiscard]] const std::vector<std::string>& logLines() const;
  /// Silences stderr logging (lines are still kept).
  void SetLogToStderr(bool on);

  [[nodiscard]] InstanceRegistry& instances();

  /// Internal state; defined in the engine implementation, reached only by the engine's own files.
  struct Impl;

 private:
  friend class GameObject;
  friend class Component;
  friend struct EngineInternals;
  [[nodiscard]] Impl& impl() { return *impl_; }
  std::unique_ptr<Impl> impl_;
  void RegisterLiveComponent(Component* c);
  /// A component as a T (dynamic_cast), type-erased so the lookup below can keep it.
  using ComponentCast = void* (*)(Component*);
  template <class T>
  static void* CastComponent(Component* c) {
    return dynamic_cast<T*>(c);
  }
  /// Every registered component (freed ones until the end-of-frame sweep) that is a `type`,
  /// in attachment order, with its pointer as that type. Kept per type and extended as
  /// components come, so a per-frame FindAll costs a pass over its own type only.
  [[nodiscard]] const std::vector<std::pair<Component*, void*>>& ComponentsOfType(std::type_index type,
                                                                                  ComponentCast cast) const;
  /// Live, and neither it nor its object waiting to be destroyed.
  [[nodiscard]] static bool Findable(const Component& c);
};

// ---------------------------------------------------------------------------------------------
// Controller instances

/// Type-keyed slots, one set per engine.
class InstanceRegistry {
 public:
  void Set(std::type_index type, Component* c);
  [[nodiscard]] Component* Get(std::type_index type) const;

 private:
  std::vector<std::pair<std::type_index, Ref<Component>>> slots_;
};

/// The static `Instance` of a controller class: `static inline rt::InstanceSlot<GameManager> Instance;`.
/// It reads the current engine's slot, so it is empty once the controller is destroyed and
/// two engines in one process (a two-device test) keep apart.
template <class T>
class InstanceSlot {
 public:
  /// The live instance in the current engine, or nullptr.
  [[nodiscard]] T* get() const {
    Engine* e = Engine::Current();
    return e ? static_cast<T*>(e->instances().Get(typeid(T))) : nullptr;
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  /// Sets the slot of the engine that runs `c`.
  InstanceSlot& operator=(T* c) {
    if (c) static_cast<Component*>(c)->engine().instances().Set(typeid(T), c);
    else if (Engine* e = Engine::Current()) e->instances().Set(typeid(T), nullptr);
    return *this;
  }
};

// ---------------------------------------------------------------------------------------------
// Template definitions

template <class T>
Ref<T>::Ref(T* target) {
  if (!target) return;
  if constexpr (std::is_base_of_v<GameObject, T>) {
    alive_ = static_cast<const GameObject*>(target)->weak_from_this();
  } else {
    alive_ = static_cast<const Component*>(target)->weak_from_this();
  }
  ptr_ = target;
}

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
  auto c = std::make_shared<T>(std::forward<Args>(args)...);
  T& ref = *c;
  AttachComponent(std::move(c));
  return ref;
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_)
    if (!c->destroyPending_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (!c->destroyPending_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren() const {
  std::vector<T*> out = GetComponents<T>();
  for (const auto& ch : children_)
    if (GameObject* g = ch.get()) {
      auto sub = g->GetComponentsInChildren<T>();
      out.insert(out.end(), sub.begin(), sub.end());
    }
  return out;
}

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}

template <class T>
std::vector<T*> Engine::FindAll() const {
  std::vector<T*> out;
  for (const auto& [c, t] : ComponentsOfType(typeid(T), &CastComponent<T>))
    if (Findable(*c)) out.push_back(static_cast<T*>(t));
  return out;
}

}  // namespace rt
