// The engine object: services, the frame loop, time, logging and the instance slots.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engine_impl.h"
#include "engine/services.h"

namespace rt {

namespace {
// Per thread: another thread reads nullptr until MakeCurrent runs on it.
thread_local Engine* tCurrent = nullptr;
// A long frame (a stall, a slow machine) counts as at most this much scaled time, so the
// physics catch-up cannot snowball. Timers, waits and physics all see the same capped time.
constexpr float kMaxFrameDelta = 0.3333f;
// A failed preferences flush waits this long (unscaled seconds) before the next attempt.
constexpr double kPrefsRetrySeconds = 2.0;
}  // namespace

// Each service left null gets a default here, which lets the accessors further down dereference
// without checking.
Engine::Engine(Services services) : impl_(std::make_unique<Impl>(*this)) {
  Impl& m = *impl_;
  m.prefs = services.prefs ? std::move(services.prefs) : MakeMemoryPrefs();
  m.audio = services.audio ? std::move(services.audio) : std::make_unique<Audio>();
  m.os = services.os ? std::move(services.os) : MakeHeadlessOs();
  m.network = services.network ? std::move(services.network) : std::make_unique<Network>();
  m.ads = services.ads ? std::move(services.ads) : std::make_unique<Ads>();
  m.graphics = std::make_unique<Graphics>();
  m.physics = MakeBulletPhysics(*this);
}

Engine::~Engine() {
  Engine* previous = tCurrent;
  tCurrent = this;  // OnDestroy handlers may read controller slots
  Impl& m = *impl_;
  std::vector<GameObject*> roots;
  // Roots are enough, because destroying an object takes its children along.
  for (const auto& o : m.objects)
    if (!EngineInternals::Dead(*o) && !o->parent()) roots.push_back(o.get());
  EngineInternals::DestroyObjectsNow(*this, roots);
  // Anything left (objects made by OnDestroy handlers) goes without notifications.
  m.routines.Clear();
  m.objects.clear();
  m.routines.Clear();
  m.physics.reset();
  // The ad SDK's worker may still post to the main-thread queue; stop it before that queue goes.
  m.ads.reset();
  // Puts back the engine that was current before, unless that was this one, whose pointer would
  // dangle.
  tCurrent = previous == this ? nullptr : previous;
}

// --- running ---------------------------------------------------------------------------------

void EngineInternals::RunPendingStarts(Engine& e) {
  Engine::Impl& m = e.impl();
  if (m.pendingStarts.empty()) return;
  auto& keep = m.pendingStartsSwap;
  keep.clear();
  // Starts may awake more components; those join this pass.
  for (size_t i = 0; i < m.pendingStarts.size(); ++i) {
    // The loop goes by index and copies the pointer out, because Start can append to this vector
    // and move its storage.
    Component* c = m.pendingStarts[i];
    if (Dead(*c) || DestroyPending(*c) || Started(*c)) continue;
    GameObject& o = c->gameObject();
    if (o.destroyPending()) continue;
    // Disabled or hidden components are not dropped; they wait in the list for a later pass, so
    // Start runs once they become active.
    if (!c->enabled() || !o.activeInHierarchy()) {
      keep.push_back(c);
      continue;
    }
    // Set before the call, so RunsNow already counts the component as started while its Start
    // runs.
    Started(*c) = true;
    c->Start();
  }
  // The waiting components become the new list. The old one keeps its storage as the next pass's
  // scratch, which is cleared before use.
  m.pendingStarts.swap(keep);
}

void Engine::Step(float unscaledDt) {
  MakeCurrent();
  Impl& m = *impl_;
  // A NaN, infinite or negative delta becomes zero: the frame still runs, but no time passes.
  if (!std::isfinite(unscaledDt) || unscaledDt < 0.0f) unscaledDt = 0.0f;
  m.inFrame = true;
  Time& t = m.time;
  ++t.frameCount;
  t.unscaledDeltaTime = unscaledDt;
  // The cap applies after scaling: a 0.5 s frame gives 0.3333 at scale 1, but 0.25 at scale 0.5.
  // Unscaled time is not capped.
  t.deltaTime = std::min(unscaledDt * t.timeScale, kMaxFrameDelta);
  t.time += t.deltaTime;
  t.timeSinceLevelLoad += t.deltaTime;
  m.unscaledTime += unscaledDt;
  EngineInternals::ClearKeys(*this);

  EngineInternals::RunPendingStarts(*this);

  // Fixed physics steps due.
  if (t.fixedDeltaTime > 0.0f) {
    m.physicsAccumulator += t.deltaTime;
    const double fixed = t.fixedDeltaTime;
    // With a step of 0.02, an accumulated 0.05 runs two steps and carries 0.01 into the next
    // frame. The small tolerance keeps rounding from postponing a step that is due; the remainder
    // may then be a hair below zero. At time scale 0 nothing accumulates.
    while (m.physicsAccumulator + 1e-7 >= fixed) {
      m.physicsAccumulator -= fixed;
      const float frameDelta = t.deltaTime;
      t.deltaTime = t.fixedDeltaTime;  // FixedUpdate sees the step length, as usual
      // Repeated for each step, so components awoken during the previous one get Start before
      // their first FixedUpdate.
      EngineInternals::RunPendingStarts(*this);
      for (size_t i = 0; i < m.fixedList.size(); ++i) {
        Component* c = m.fixedList[i];
        if (RunsNow(*c)) c->FixedUpdate();
      }
      m.physics->Step(t.fixedDeltaTime);
      ++m.physicsStepCount;
      // Comes after the simulation and the count, so resumed routines see the bodies where this
      // step left them.
      m.routines.ResumePhysicsStepWaiters(m.physicsStepCount);
      t.deltaTime = frameDelta;
    }
  }

  // Services and work handed over from other threads.
  m.network->Service(*this);
  m.ads->Tick(*this, unscaledDt);
  {
    std::lock_guard<std::mutex> lock(m.postMutex);
    // Only the swap happens under the lock. The functions run without it, so one that posts again
    // does not deadlock; its new work lands in the other vector and runs next frame.
    m.postedRun.swap(m.posted);
  }
  for (auto& fn : m.postedRun) fn();
  m.postedRun.clear();

  EngineInternals::ApplyInput(*this);
  // Input handlers and posted work may have awoken components; this starts them in time for this
  // frame's Update.
  EngineInternals::RunPendingStarts(*this);
  for (size_t i = 0; i < m.updateList.size(); ++i) {
    Component* c = m.updateList[i];
    if (RunsNow(*c)) c->Update();
  }
  // Routines resume after every Update of the frame, with the frame count and scaled time they
  // wait on.
  m.routines.ResumeFrameWaiters(t.frameCount, t.time);
  EngineInternals::UpdateHover(*this);

  // End of frame.
  EngineInternals::EndOfFrameDestroys(*this);
  if (m.scenePending) {
    // Cleared before the load, so a load requested while the new scene is being built stays
    // pending for the next frame.
    m.scenePending = false;
    EngineInternals::PerformSceneLoad(*this, m.pendingScene);
  }
  if (m.prefs->dirty() && m.unscaledTime >= m.prefsRetryAt) {
    // If a flush fails at unscaled time 10, the next attempt comes at 12 or later. Unscaled time
    // keeps this going at time scale 0.
    if (!m.prefs->Flush()) m.prefsRetryAt = m.unscaledTime + kPrefsRetrySeconds;
  }
  m.inFrame = false;
  // Quitting waits until the frame is finished, so no component is told to quit halfway through
  // the dispatch above.
  if (m.quitRequested && !m.quitDone) Quit();
}

void Engine::SetPaused(bool paused) {
  MakeCurrent();
  Impl& m = *impl_;
  const std::vector<Component*> all = m.allComponents;
  for (Component* c : all) {
    if (EngineInternals::Dead(*c) || !EngineInternals::Awoken(*c) || EngineInternals::DestroyPending(*c)) continue;
    if (!c->gameObject().activeInHierarchy()) continue;
    c->OnApplicationPause(paused);
  }
  // A failed save is logged by the store and retried by the frame loop (the store stays dirty).
  if (paused && m.prefs->dirty() && !m.prefs->Flush()) m.prefsRetryAt = m.unscaledTime + kPrefsRetrySeconds;
}

void Engine::Quit() {
  Impl& m = *impl_;
  if (m.quitDone) return;
  MakeCurrent();
  m.quitDone = true;
  m.quitRequested = true;
  const std::vector<Component*> all = m.allComponents;
  for (Component* c : all) {
    if (EngineInternals::Dead(*c) || !EngineInternals::Awoken(*c)) continue;
    c->OnApplicationQuit();
  }
  // The last save: when it fails the store stays dirty, which the owner reads to tell the
  // player what was not saved.
  (void)m.prefs->Flush();
}

bool Engine::quitRequested() const { return impl_->quitRequested; }

// Just raises the flag; the notifications and the last flush come at the end of the current or
// next Step.
void Engine::RequestQuit() { impl_->quitRequested = true; }

void Engine::PostToMainThread(std::function<void()> fn) {
  // An empty function is dropped here, because calling it in Step would throw.
  if (!fn) return;
  std::lock_guard<std::mutex> lock(impl_->postMutex);
  impl_->posted.push_back(std::move(fn));
}

void Engine::MakeCurrent() { tCurrent = this; }

Engine* Engine::Current() { return tCurrent; }

// --- time, input, screen, services -----------------------------------------------------------

Time& Engine::time() { return impl_->time; }
const Time& Engine::time() const { return impl_->time; }

void Engine::SetTimeScale(float s) {
  // Negative or non-finite scales become 0, which freezes scaled time, so time never runs
  // backwards.
  if (!std::isfinite(s) || s < 0.0f) s = 0.0f;
  impl_->time.timeScale = s;
}

void Engine::SetTargetFrameRate(int fps) { impl_->time.targetFrameRate = fps; }
Input& Engine::input() { return impl_->input; }
Screen& Engine::screen() { return impl_->screen; }
Prefs& Engine::prefs() { return *impl_->prefs; }
Audio& Engine::audio() { return *impl_->audio; }
Physics& Engine::physics() { return *impl_->physics; }
Graphics& Engine::graphics() { return *impl_->graphics; }
Os& Engine::os() { return *impl_->os; }
Network& Engine::network() { return *impl_->network; }
Ads& Engine::ads() { return *impl_->ads; }

Camera* Engine::mainCamera() const {
  const auto& cams = impl_->cameras;
  // Searches from the back, so the camera registered last wins. The test happens before the
  // decrement, which keeps the unsigned index from wrapping on an empty list.
  for (size_t i = cams.size(); i-- > 0;) {
    Camera* c = cams[i];
    if (EngineInternals::Dead(*c) || !EngineInternals::Awoken(*c) || !c->enabled()) continue;
    if (c->gameObject().activeInHierarchy()) return c;
  }
  return nullptr;
}

// --- logging ---------------------------------------------------------------------------------

void Engine::Log(std::string_view line) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> lock(m.logMutex);
  m.logLines.emplace_back(line);
  if (m.logToStderr) std::fprintf(stderr, "[%.3f] %.*s\n", m.time.time, static_cast<int>(line.size()), line.data());
}

void Engine::LogError(std::string_view line) {
  std::string s = "Error: ";
  s.append(line);
  Log(s);
}

const std::vector<std::string>& Engine::logLines() const { return impl_->logLines; }

void Engine::SetLogToStderr(bool on) { impl_->logToStderr = on; }

InstanceRegistry& Engine::instances() { return impl_->instances; }

// --- instance slots --------------------------------------------------------------------------

void InstanceRegistry::Set(std::type_index type, Component* c) {
  // One slot per type: a later Set replaces the earlier component rather than adding a second
  // entry.
  for (auto& [t, ref] : slots_)
    if (t == type) {
      ref = Ref<Component>(c);
      return;
    }
  slots_.emplace_back(type, Ref<Component>(c));
}

Component* InstanceRegistry::Get(std::type_index type) const {
  for (const auto& [t, ref] : slots_)
    if (t == type) return ref.get();
  return nullptr;
}

}  // namespace rt
