// Objects, components, destruction, templates and scenes.
#include <algorithm>

#include "engine/engine_impl.h"

namespace rt {

namespace {

using Fn = void (*)(Component*);

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
// True when the component's type overrides the notification (GCC's bound member pointer).
bool Overrides(Component& c, Component& base, void (Component::*pmf)()) {
  // Under GCC, casting a bound member pointer yields the address of the function that virtual
  // dispatch would pick, and nothing is called. It differs from the plain Component's address
  // exactly when a class further down supplies its own version.
  return reinterpret_cast<Fn>(c.*pmf) != reinterpret_cast<Fn>(base.*pmf);
}
#pragma GCC diagnostic pop
#else
// Other compilers lack that cast. Answering true puts each component on both the update and fixed
// lists: some calls reach an empty hook, but no override is missed.
bool Overrides(Component&, Component&, void (Component::*)()) { return true; }
#endif

// Builds the mask that the dispatch lists and input routing test instead of repeating these casts.
// The result depends only on the dynamic type, which lets RegisterComponent cache it per type. A
// kind bit also covers derived classes, and it is what makes the later static_cast to Button,
// Slider and the like valid.
uint32_t ComputeHooks(Component& c) {
  Component base;
  uint32_t h = 0;
  if (Overrides(c, base, &Component::Update)) h |= kHookUpdate;
  if (Overrides(c, base, &Component::FixedUpdate)) h |= kHookFixedUpdate;
  if (dynamic_cast<Button*>(&c)) h |= kKindButton;
  if (dynamic_cast<Slider*>(&c)) h |= kKindSlider;
  if (dynamic_cast<InputField*>(&c)) h |= kKindInputField;
  if (dynamic_cast<Image*>(&c)) h |= kKindImage;
  if (dynamic_cast<Camera*>(&c)) h |= kKindCamera;
  if (dynamic_cast<UIRect*>(&c)) h |= kKindUIRect;
  if (dynamic_cast<Collider*>(&c)) h |= kKindCollider;
  return h;
}

// Collects a subtree once, marking each object dead as it goes.
void CollectSubtree(GameObject& o, std::vector<GameObject*>& out) {
  // The dead flag doubles as the visited mark, so an object reachable from two of the given roots
  // is collected once. Parents come before their children in the output.
  if (EngineInternals::Dead(o)) return;
  EngineInternals::Dead(o) = true;
  out.push_back(&o);
  for (const auto& c : EngineInternals::Children(o))
    if (GameObject* g = c.get()) CollectSubtree(*g, out);
}

// Flags the whole subtree at once, although freeing waits for EndOfFrameDestroys. Only objects are
// flagged here; the flags of their components stay as they were.
void MarkDestroyPending(GameObject& o) {
  EngineInternals::DestroyPending(o) = true;
  for (const auto& c : EngineInternals::Children(o))
    if (GameObject* g = c.get()) MarkDestroyPending(*g);
}

// The component's farewell: OnDestroy when it woke; a collider registered early (an ignore
// switch before its Awake) still leaves the physics world.
void Farewell(Component& c) {
  // The qualified call to Collider::OnDestroy skips virtual dispatch, so an override in a derived
  // class does not run for a component whose Awake never ran.
  if (EngineInternals::Awoken(c)) c.OnDestroy();
  else if (EngineInternals::Hooks(c) & kKindCollider) static_cast<Collider&>(c).Collider::OnDestroy();
}

// Drops freed components from every dispatch list.
void CompactLists(Engine::Impl& m) {
  // Reads the flag through raw pointers, so this must run while the dead components are still
  // allocated. The sweep counter rises only when something was dropped, which tells
  // ComponentsOfType to throw away its cached matches.
  auto dead = [](Component* c) { return EngineInternals::Dead(*c); };
  if (std::erase_if(m.allComponents, dead) > 0) ++m.componentSweeps;
  std::erase_if(m.updateList, dead);
  std::erase_if(m.fixedList, dead);
  std::erase_if(m.pendingStarts, dead);
  std::erase_if(m.uiElements, dead);
  std::erase_if(m.buttons, dead);
  std::erase_if(m.cameras, [](Camera* c) { return EngineInternals::Dead(*c); });
}

}  // namespace

// --- lifecycle helpers -----------------------------------------------------------------------

void EngineInternals::RegisterComponent(Engine& e, Component& c) {
  Engine::Impl& m = ImplOf(e);
  // typeid on a reference to a polymorphic object gives the concrete type, so ComputeHooks runs
  // once per type, however many instances follow.
  const std::type_index type(typeid(c));
  auto it = m.hookCache.find(type);
  if (it == m.hookCache.end()) it = m.hookCache.emplace(type, ComputeHooks(c)).first;
  const uint32_t h = it->second;
  Hooks(c) = h;
  m.allComponents.push_back(&c);
  if (h & kHookUpdate) m.updateList.push_back(&c);
  if (h & kHookFixedUpdate) m.fixedList.push_back(&c);
  if (h & (kKindButton | kKindSlider | kKindInputField | kKindImage)) m.uiElements.push_back(&c);
  if (h & kKindButton) m.buttons.push_back(&c);
  if (h & kKindCamera) m.cameras.push_back(static_cast<Camera*>(&c));
}

// Runs Awake at most once per component, and only when its object is live and active up to the
// root. Callers may therefore offer the same component repeatedly.
void EngineInternals::AwakeIfDue(Engine& e, Component& c) {
  if (Awoken(c) || DestroyPending(c) || Dead(c)) return;
  GameObject& o = c.gameObject();
  if (!Live(o) || Dead(o) || !o.activeInHierarchy()) return;
  // Set before the call: an Awake that switches its own object off and on comes back here and must
  // not run a second time.
  Awoken(c) = true;
  c.Awake();
  ImplOf(e).pendingStarts.push_back(&c);
}

void EngineInternals::AwakeSubtree(Engine& e, GameObject& o) {
  if (!Live(o) || Dead(o) || !o.activeInHierarchy()) return;
  auto& comps = Components(o);
  // Indexed, with the size read again on each turn, because an Awake may attach components to this
  // same object and reallocate the vector.
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    AwakeIfDue(e, *c);
  }
  // Works on a copy, since an Awake may add, remove or reparent children. A child freed meanwhile
  // reads as an empty Ref and is skipped.
  const std::vector<Ref<GameObject>> children = Children(o);
  for (const auto& ch : children)
    if (GameObject* g = ch.get()) AwakeSubtree(e, *g);
}

void EngineInternals::StopSubtreeRoutines(Engine& e, GameObject& o) {
  for (const auto& c : Components(o)) ImplOf(e).routines.StopOwnedBy(c.get());
  for (const auto& ch : Children(o))
    if (GameObject* g = ch.get()) StopSubtreeRoutines(e, *g);
}

void EngineInternals::EndBuild(Engine& e) {
  Engine::Impl& m = ImplOf(e);
  // Only the outermost build finishes the job. With a template instantiated inside a scene builder
  // the depth is 2: the inner call drops it to 1 and returns, the outer one reaches 0 and wakes
  // everything.
  if (--m.buildDepth > 0) return;
  std::vector<Ref<GameObject>> list;
  // Taken out first, because an Awake below may run a build of its own, which fills and drains
  // pendingLive again.
  list.swap(m.pendingLive);
  // Every object goes live before the first Awake runs, so that an Awake can find components on
  // objects created later in the same build; Findable rejects objects that are not live.
  for (const auto& r : list)
    if (GameObject* o = r.get()) Live(*o) = true;
  // Wakes in creation order, not tree order. Components already woken by an earlier Awake, for
  // instance through SetActive, are skipped by AwakeIfDue.
  for (const auto& r : list) {
    GameObject* o = r.get();
    if (!o || Dead(*o) || !o->activeInHierarchy()) continue;
    auto& comps = Components(*o);
    for (size_t i = 0; i < comps.size(); ++i) AwakeIfDue(e, *comps[i]);
  }
}

// --- destruction -----------------------------------------------------------------------------

void EngineInternals::DestroyObjectsNow(Engine& e, const std::vector<GameObject*>& roots) {
  // Frees the given objects with their subtrees in this call: mark all, say farewell, unhook,
  // compact the lists, then release. The order matters, since handlers run while everything is
  // still allocated and the raw-pointer lists are cleaned before the memory goes.
  Engine::Impl& m = ImplOf(e);
  std::vector<GameObject*> all;
  std::vector<GameObject*> tops;
  for (GameObject* r : roots)
    if (r && !Dead(*r)) {
      // A root lying inside the subtree of an earlier root is dead by now and does not get here.
      tops.push_back(r);
      CollectSubtree(*r, all);
    }
  if (all.empty()) return;
  // The full set is marked before any OnDestroy runs, so a handler that calls Destroy on another
  // member of the set returns at once instead of queueing it.
  for (GameObject* o : all) {
    DestroyPending(*o) = true;
    for (const auto& c : Components(*o)) Dead(*c) = true;
  }
  ++m.activationVersion;
  for (GameObject* o : all) {
    auto& comps = Components(*o);
    for (size_t i = 0; i < comps.size(); ++i) {
      Component* c = comps[i].get();
      // Repeated for a component that an OnDestroy handler attached to this object after the
      // marking pass. Unmarked, it would survive CompactLists as a pointer to freed memory.
      Dead(*c) = true;
      Farewell(*c);
      m.routines.StopOwnedBy(c);
    }
  }
  // Unhook the roots from parents that stay.
  for (GameObject* r : tops) {
    if (GameObject* p = r->parent(); p && !Dead(*p))
      std::erase_if(Children(*p), [r](const Ref<GameObject>& c) { return c.get() == r || !c; });
  }
  std::vector<std::shared_ptr<GameObject>> freed;
  freed.reserve(all.size());
  // Ownership moves into freed instead of ending here, so no destructor runs while the objects
  // vector is being rearranged or while the dispatch lists still name the components.
  std::erase_if(m.objects, [&freed](std::shared_ptr<GameObject>& o) {
    if (!Dead(*o)) return false;
    freed.push_back(std::move(o));
    return true;
  });
  CompactLists(m);
  freed.clear();  // components and objects are freed here; every Ref to them reads empty
}

// Carries out the queued destruction: delayed requests that are due join the object queue, then
// each round handles single components first and whole objects second.
void EngineInternals::EndOfFrameDestroys(Engine& e) {
  Engine::Impl& m = ImplOf(e);
  const double now = m.time.time;
  if (!m.delayedDestroys.empty()) {
    std::erase_if(m.delayedDestroys, [&](DelayedDestroy& d) {
      GameObject* o = d.object.get();
      if (!o) return true;
      // The small tolerance absorbs rounding in the summed time. For a due time of 2.0, a clock at
      // 1.999995 counts as due, while 1.9998 waits for another frame.
      if (now + 1e-5 < d.dueTime) return false;
      if (!Dead(*o)) {
        MarkDestroyPending(*o);
        m.destroyQueue.push_back(d.object);
      }
      return true;
    });
  }
  // OnDestroy handlers may ask for more destruction; a few rounds settle it.
  for (int round = 0; round < 16; ++round) {
    if (m.componentDestroyQueue.empty() && m.destroyQueue.empty()) break;
    std::vector<Ref<Component>> comps;
    // Swapped out so that a Destroy called from a handler lands in the emptied queue and is seen
    // in the next round, not in the middle of this loop.
    comps.swap(m.componentDestroyQueue);
    std::vector<std::shared_ptr<Component>> freed;
    for (const auto& r : comps) {
      Component* c = r.get();
      if (!c || Dead(*c)) continue;
      Dead(*c) = true;
      Farewell(*c);
      m.routines.StopOwnedBy(c);
      auto& list = Components(c->gameObject());
      for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
          // Keeps the component alive after it leaves its object, until CompactLists has read its
          // dead flag.
          freed.push_back(std::move(*it));
          list.erase(it);
          break;
        }
    }
    if (!freed.empty()) {
      ++m.activationVersion;
      CompactLists(m);
      freed.clear();
    }
    std::vector<Ref<GameObject>> objs;
    // Taken after the component farewells, so objects they asked to destroy go in this same round.
    objs.swap(m.destroyQueue);
    std::vector<GameObject*> roots;
    for (const auto& r : objs)
      if (GameObject* o = r.get(); o && !Dead(*o)) roots.push_back(o);
    // A child whose ancestor is also going is freed with it.
    std::vector<GameObject*> top;
    for (GameObject* o : roots) {
      bool covered = false;
      // With A and its grandchild C both queued, the walk from C passes its parent, meets A and
      // drops C. An object queued twice does stay twice in top, and DestroyObjectsNow skips the
      // second entry as dead.
      for (GameObject* a = o->parent(); a && !covered; a = a->parent())
        covered = std::find(roots.begin(), roots.end(), a) != roots.end();
      if (!covered) top.push_back(o);
    }
    DestroyObjectsNow(e, top);
  }
}

// --- objects ---------------------------------------------------------------------------------

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
  Impl& m = *impl_;
  auto o = std::make_shared<GameObject>(*this, std::move(name));
  GameObject& ref = *o;
  m.objects.push_back(std::move(o));
  // During a build the object stays not live, so components attached to it are registered but wait
  // for EndBuild before waking, when the builder has finished setting them up.
  if (m.buildDepth > 0) m.pendingLive.push_back(Ref<GameObject>(&ref));
  else EngineInternals::Live(ref) = true;
  if (parent) ref.SetParent(parent, false);
  return ref;
}

void Engine::Destroy(GameObject& object) {
  if (EngineInternals::Dead(object)) return;
  // Marks the subtree now but leaves it allocated, so the caller's references hold until the queue
  // is worked off.
  MarkDestroyPending(object);
  impl_->destroyQueue.push_back(Ref<GameObject>(&object));
}

void Engine::Destroy(GameObject& object, float delaySeconds) {
  // Written as a negation so that NaN, like zero and negative delays, means the normal
  // end-of-frame destruction.
  if (!(delaySeconds > 0.0f)) {
    Destroy(object);
    return;
  }
  if (EngineInternals::Dead(object)) return;
  // The object is not marked as pending until its time comes, so it remains findable until then.
  // If it is freed sooner, the Ref reads empty and the entry is dropped.
  impl_->delayedDestroys.push_back({Ref<GameObject>(&object), impl_->time.time + delaySeconds});
}

void Engine::Destroy(Component& component) {
  if (EngineInternals::Dead(component) || EngineInternals::DestroyPending(component)) return;
  EngineInternals::DestroyPending(component) = true;
  impl_->componentDestroyQueue.push_back(Ref<Component>(&component));
}

void Engine::DontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object;
  while (root->parent()) root = root->parent();
  // Stored on the root because PerformSceneLoad looks only at roots. Calling this for a child
  // therefore keeps its whole tree, and the flag has no effect while the flagged object sits under
  // another parent.
  EngineInternals::DontDestroyOnLoad(*root) = true;
}

GameObject* Engine::FindObject(std::string_view name) const {
  // The oldest match wins, since objects are kept in creation order. Inactive objects and those
  // waiting for destruction are found too.
  for (const auto& o : impl_->objects)
    if (!EngineInternals::Dead(*o) && o->name() == name) return o.get();
  return nullptr;
}

std::vector<GameObject*> Engine::Roots() const {
  std::vector<GameObject*> out;
  Roots(out);
  return out;
}

void Engine::Roots(std::vector<GameObject*>& out) const {
  out.clear();
  for (const auto& o : impl_->objects)
    if (!EngineInternals::Dead(*o) && !o->parent()) out.push_back(o.get());
}

void Engine::RegisterLiveComponent(Component* c) {
  if (c) EngineInternals::RegisterComponent(*this, *c);
}

bool Engine::Findable(const Component& c) {
  if (c.dead_ || c.destroyPending_) return false;
  const GameObject& o = c.gameObject();
  return o.live_ && !o.destroyPending();
}

// Returns the cached list for the type, brought up to date first. If 10 components were scanned
// and 3 were added since, only those 3 are cast. Use the same cast for a given type each time,
// because matches are stored by type alone. A later call for that type may grow or clear the
// returned list.
const std::vector<std::pair<Component*, void*>>& Engine::ComponentsOfType(std::type_index type, ComponentCast cast) const {
  Engine::Impl& m = *impl_;
  ComponentsOfOneType& entry = m.byType[type];
  if (entry.sweeps != m.componentSweeps) {  // components were dropped: start over
    entry.sweeps = m.componentSweeps;
    entry.scanned = 0;
    entry.matches.clear();
  }
  // Between sweeps components are only ever appended.
  for (; entry.scanned < m.allComponents.size(); ++entry.scanned) {
    Component* c = m.allComponents[entry.scanned];
    if (void* t = cast(c)) entry.matches.emplace_back(c, t);
  }
  return entry.matches;
}

// --- templates -------------------------------------------------------------------------------

void Engine::RegisterTemplate(const std::string& name, TemplateBuilder builder) {
  impl_->templates[name] = std::move(builder);
}

bool Engine::HasTemplate(const std::string& name) const { return impl_->templates.count(name) != 0; }

GameObject* Engine::Instantiate(const Template& t, const Vec3& position, const Quat& rotation) {
  auto it = impl_->templates.find(t.name);
  if (it == impl_->templates.end()) {
    LogError("unknown template \"" + t.name + "\"");
    return nullptr;
  }
  const TemplateBuilder builder = it->second;  // a builder may re-register templates
  EngineInternals::BeginBuild(*this);
  GameObject& root = builder(*this);
  // The pose is set before EndBuild, so each Awake in the new tree already sees the final position
  // and rotation.
  root.SetPosition(position);
  root.SetRotation(rotation);
  EngineInternals::EndBuild(*this);
  return &root;
}

// --- scenes ----------------------------------------------------------------------------------

void Engine::RegisterScene(const std::string& name, int buildIndex, SceneBuilder builder) {
  impl_->scenes[name] = SceneEntry{buildIndex, std::move(builder)};
}

void Engine::LoadScene(const std::string& name) {
  if (!impl_->scenes.count(name)) {
    LogError("unknown scene \"" + name + "\"");
    return;
  }
  // Only records the request. A second call before the load happens replaces the first.
  impl_->pendingScene = name;
  impl_->scenePending = true;
}

void Engine::LoadSceneNow(const std::string& name) {
  if (!impl_->scenes.count(name)) {
    LogError("unknown scene \"" + name + "\"");
    return;
  }
  if (impl_->inFrame) {
    // Freeing the scene under running components is never safe: wait for the frame's end.
    Log("LoadSceneNow inside a frame; loading \"" + name + "\" at the end of the frame");
    LoadScene(name);
    return;
  }
  MakeCurrent();
  // Drops an earlier LoadScene request, which would otherwise replace the scene loaded here.
  impl_->scenePending = false;
  EngineInternals::PerformSceneLoad(*this, name);
}

void EngineInternals::PerformSceneLoad(Engine& e, const std::string& name) {
  Engine::Impl& m = ImplOf(e);
  auto it = m.scenes.find(name);
  if (it == m.scenes.end()) return;
  std::vector<GameObject*> roots;
  // Roots are enough, since DestroyObjectsNow takes their subtrees along.
  for (const auto& o : m.objects)
    if (!Dead(*o) && !o->parent() && !DontDestroyOnLoad(*o)) roots.push_back(o.get());
  DestroyObjectsNow(e, roots);
  // Set between teardown and build: OnDestroy handlers still read the old scene name, while the
  // builder and each Awake read the new one.
  m.sceneName = name;
  m.sceneBuildIndex = it->second.buildIndex;
  m.time.timeSinceLevelLoad = 0.0;
  // Copied because the builder may register this scene name again, which would replace the
  // function while it runs.
  const SceneBuilder builder = it->second.builder;
  BeginBuild(e);
  if (builder) builder(e);
  EndBuild(e);
  ++m.sceneLoadCount;
}

const std::string& Engine::sceneName() const { return impl_->sceneName; }
int Engine::sceneBuildIndex() const { return impl_->sceneBuildIndex; }

int Engine::BuildIndexOf(const std::string& name) const {
  auto it = impl_->scenes.find(name);
  return it == impl_->scenes.end() ? -1 : it->second.buildIndex;
}

uint64_t Engine::sceneLoadCount() const { return impl_->sceneLoadCount; }

}  // namespace rt
