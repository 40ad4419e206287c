#pragma once
// The engine's private state and the helpers the engine's own files share.
#include <map>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "engine/routine_scheduler.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace rt {

// Bits of Component::hooks_: which notifications a component type overrides, and which
// engine-known kinds it is (so the frame loop never has to scan with dynamic_cast).
enum ComponentHook : uint32_t {
  kHookUpdate = 1u << 0,
  kHookFixedUpdate = 1u << 1,
  kKindButton = 1u << 8,
  kKindSlider = 1u << 9,
  kKindInputField = 1u << 10,
  kKindImage = 1u << 11,
  kKindCamera = 1u << 12,
  kKindUIRect = 1u << 13,
  kKindCollider = 1u << 14,
};

struct SceneEntry {
  int buildIndex = -1;
  SceneBuilder builder;
};

/// The components of one type, found so far (see Engine::ComponentsOfType).
struct ComponentsOfOneType {
  uint64_t sweeps = 0;  // Impl::componentSweeps when `matches` was begun
  size_t scanned = 0;   // how much of Impl::allComponents has been looked at
  std::vector<std::pair<Component*, void*>> matches;
};

struct DelayedDestroy {
  Ref<GameObject> object;
  double dueTime = 0.0;
};

struct Engine::Impl {
  explicit Impl(Engine& e) : routines(e) {}

  // Services.
  std::unique_ptr<Prefs> prefs;
  std::unique_ptr<Audio> audio;
  std::unique_ptr<Os> os;
  std::unique_ptr<Network> network;
  std::unique_ptr<Ads> ads;
  std::unique_ptr<Graphics> graphics;
  std::unique_ptr<Physics> physics;

  // Objects in creation order (owners); components in attachment order.
  std::vector<std::shared_ptr<GameObject>> objects;
  std::vector<Component*> allComponents;
  std::vector<Component*> updateList;
  std::vector<Component*> fixedList;
  std::vector<Component*> pendingStarts;
  std::vector<Component*> pendingStartsSwap;
  std::vector<Component*> uiElements;  // Button, Slider, InputField, Image
  std::vector<Component*> buttons;
  std::vector<Camera*> cameras;
  std::unordered_map<std::type_index, uint32_t> hookCache;
  std::unordered_map<std::type_index, ComponentsOfOneType> byType;
  uint64_t componentSweeps = 0;  // bumped when freed components leave allComponents
  bool listsDirty = false;

  // Building scenes and templates: objects made inside a builder go live when it returns.
  int buildDepth = 0;
  std::vector<Ref<GameObject>> pendingLive;

  // Bumped whenever something may change which objects are active in the hierarchy.
  uint64_t activationVersion = 1;

  // Destruction.
  std::vector<Ref<GameObject>> destroyQueue;
  std::vector<Ref<Component>> componentDestroyQueue;
  std::vector<DelayedDestroy> delayedDestroys;

  // Scenes and templates.
  std::map<std::string, SceneEntry, std::less<>> scenes;
  std::map<std::string, TemplateBuilder, std::less<>> templates;
  std::string sceneName;
  int sceneBuildIndex = -1;
  std::string pendingScene;
  bool scenePending = false;
  uint64_t sceneLoadCount = 0;

  // Time, input, screen.
  Time time;
  double physicsAccumulator = 0.0;
  uint64_t physicsStepCount = 0;
  Input input;
  std::vector<Input::Event> inputScratch;
  Screen screen;
  Ref<GameObject> pointerPressedObject;
  Ref<Button> pressedButton;
  Ref<Slider> draggedSlider;
  Ref<InputField> focusedField;

  // Routines.
  RoutineScheduler routines;

  // Main-thread hand-off.
  std::mutex postMutex;
  std::vector<std::function<void()>> posted;
  std::vector<std::function<void()>> postedRun;

  // Logging.
  std::mutex logMutex;
  std::vector<std::string> logLines;
  bool logToStderr = true;

  // Lifecycle flags.
  bool quitRequested = false;
  bool quitDone = false;
  bool inFrame = false;
  double prefsRetryAt = 0.0;  // unscaled seconds; a failed flush waits before retrying
  double unscaledTime = 0.0;

  InstanceRegistry instances;
};

/// Engine-internal operations on objects and components (friend of both).
struct EngineInternals {
  static Engine::Impl& ImplOf(Engine& e) { return e.impl(); }
  static bool& Awoken(Component& c) { return c.awoken_; }
  static bool& Started(Component& c) { return c.started_; }
  static bool& DestroyPending(Component& c) { return c.destroyPending_; }
  static bool& Dead(Component& c) { return c.dead_; }
  static uint32_t& Hooks(Component& c) { return c.hooks_; }
  static void SetObject(Component& c, GameObject* o) { c.object_ = o; }
  static bool& Live(GameObject& o) { return o.live_; }
  static bool& Dead(GameObject& o) { return o.dead_; }
  static bool& DestroyPending(GameObject& o) { return o.destroyPending_; }
  static bool& DontDestroyOnLoad(GameObject& o) { return o.dontDestroyOnLoad_; }
  static std::vector<Ref<GameObject>>& Children(GameObject& o) { return o.children_; }
  static Ref<GameObject>& Parent(GameObject& o) { return o.parent_; }
  static std::vector<std::shared_ptr<Component>>& Components(GameObject& o) { return o.components_; }
  static Input& InputOf(Engine& e) { return e.impl().input; }
  static std::vector<Input::Event>& Queue(Input& in) { return in.queue_; }
  static Vec2& Pointer(Input& in) { return in.pointer_; }
  static bool& Held(Input& in) { return in.held_; }
  static bool* KeyDown(Input& in) { return in.keyDown_; }

  /// Runs Awake on a component if it is due (object live and active, not yet awoken).
  static void AwakeIfDue(Engine& e, Component& c);
  /// Awakes every due component of the object and its descendants.
  static void AwakeSubtree(Engine& e, GameObject& o);
  /// Stops the routines of every component of the object and its descendants.
  static void StopSubtreeRoutines(Engine& e, GameObject& o);
  /// Registers a freshly attached component in the engine's dispatch lists.
  static void RegisterComponent(Engine& e, Component& c);
  /// Ends a build scope; the outermost one makes its objects live and runs their Awake.
  static void EndBuild(Engine& e);
  static void BeginBuild(Engine& e) { ++e.impl().buildDepth; }
  /// Routes the queued input events of this frame.
  static void ApplyInput(Engine& e);
  /// Forgets last frame's key presses (GetKeyDown holds for one frame).
  static void ClearKeys(Engine& e);
  /// Updates button hover from the pointer.
  static void UpdateHover(Engine& e);
  /// Runs Start on every awoken component that is active and enabled and has not started.
  static void RunPendingStarts(Engine& e);
  /// Frees objects (with their children) now, after their OnDestroy notifications.
  static void DestroyObjectsNow(Engine& e, const std::vector<GameObject*>& roots);
  /// The end-of-frame destruction pass (requested and due delayed destroys).
  static void EndOfFrameDestroys(Engine& e);
  /// Replaces the scene: frees every object not kept across loads, then builds `name`.
  static void PerformSceneLoad(Engine& e, const std::string& name);
  /// The top-most UI element under a screen point that takes the pointer, or nullptr.
  static Component* TopUiAt(Engine& e, Vec2 p);
  /// The UIRect on the same object as a component, or nullptr.
  static UIRect* RectOf(const GameObject& o);
};

/// True when the component should get Update/FixedUpdate now.
inline bool RunsNow(Component& c) {
  return EngineInternals::Started(c) && c.enabled() && !EngineInternals::DestroyPending(c) &&
         !c.gameObject().destroyPending() && c.gameObject().activeInHierarchy();
}

}  // namespace rt
