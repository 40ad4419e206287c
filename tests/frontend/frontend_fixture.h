#pragma once
// A headless game for the front-end tests: the real engine, scenes and templates, in-memory
// preferences, the headless open-URL service and the simulated ad SDK on manual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adsdk/simulated_ads.h"
#include "engine/services.h"
#include "frontend/sound_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "scenes/scenes.h"

namespace quorbit::testing {

inline constexpr float kFrame = 1.0f / 60.0f;

class FrontendTest : public ::testing::Test {
 protected:
  FrontendTest() { MakeEngine(DefaultAdSettings()); }

  /// Ads fill after 1 s and videos play 15 s to the end, in time the tests move by hand.
  static rt::adsdk::SimulatedAdSettings DefaultAdSettings() {
    rt::adsdk::SimulatedAdSettings s;
    s.manualTime = true;
    s.loadDelaySeconds = 1.0;
    s.fillRate = 1.0;
    s.videoLengthSeconds = 15.0;
    return s;
  }

  /// Replaces the engine by a fresh one: in-memory preferences, or the file `prefsPath` (a
  /// second launch of the game on the same device).
  void MakeEngine(const rt::adsdk::SimulatedAdSettings& adSettings, const std::string& prefsPath = {}) {
    engine_.reset();
    std::unique_ptr<rt::Prefs> prefs = prefsPath.empty() ? rt::MakeMemoryPrefs()
                                                         : rt::MakeFilePrefs(prefsPath, [](std::string_view) {});
    adLog_ = std::make_shared<std::vector<std::string>>();
    auto ads = std::make_unique<rt::adsdk::SimulatedAds>(
        adSettings, [log = adLog_](std::string_view line) { log->emplace_back(line); });
    ads_ = ads.get();
    rt::Engine::Services services;
    services.prefs = std::move(prefs);
    services.os = rt::MakeHeadlessOs();
    services.ads = std::move(ads);
    engine_ = std::make_unique<rt::Engine>(std::move(services));
    engine_->SetLogToStderr(false);
    engine_->MakeCurrent();
    scenes::RegisterAll(*engine_);
  }

  rt::Engine& engine() { return *engine_; }
  rt::Prefs& prefs() { return engine_->prefs(); }
  rt::adsdk::SimulatedAds& ads() { return *ads_; }

  /// Loads a scene now and runs its first frame.
  void Load(const std::string& scene) {
    engine_->LoadSceneNow(scene);
    Step();
  }
  void Step(float dt = kFrame) { engine_->Step(dt); }
  void StepFrames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) Step(dt);
  }
  /// Runs whole frames until at least `seconds` of frame time have passed.
  void StepSeconds(double seconds, float dt = kFrame) {
    const int n = static_cast<int>(seconds / dt + 0.5);
    StepFrames(n, dt);
  }

  /// Moves the SDK's time on and waits (bounded) until its worker delivered every event.
  void AdvanceAds(double seconds) {
    ads_->Advance(seconds);
    ASSERT_TRUE(ads_->WaitForEvents(std::chrono::seconds(5)));
  }

  /// The first live component of type T, or nullptr.
  template <class T>
  T* Find() {
    for (T* c : engine_->FindAll<T>())
      if (!c->gameObject().destroyPending()) return c;
    return nullptr;
  }
  /// How many live components of type T exist.
  template <class T>
  int Count() {
    int n = 0;
    for (T* c : engine_->FindAll<T>())
      if (!c->gameObject().destroyPending()) ++n;
    return n;
  }
  /// The object with this name (fails the test when missing).
  rt::GameObject& Object(const std::string& name) {
    rt::GameObject* o = engine_->FindObject(name);
    EXPECT_NE(o, nullptr) << name;
    if (!o) throw std::runtime_error("missing object " + name);
    return *o;
  }
  /// Clicks the button on the named object.
  void Click(const std::string& name) {
    rt::Button* b = Object(name).GetComponent<rt::Button>();
    ASSERT_NE(b, nullptr) << name;
    b->Click();
  }
  /// How many button clicks have sounded so far.
  int Clicks() {
    SoundManager* sound = SoundManager::Instance.get();
    return sound && sound->clickRight ? Plays(sound->clickRight->name) : 0;
  }
  /// How many times a clip has played so far.
  int Plays(const std::string& clip) {
    int n = 0;
    for (const rt::PlayRecord& p : engine_->audio().plays())
      if (p.clip == clip) ++n;
    return n;
  }
  const std::vector<std::string>& OpenedUrls() { return engine_->os().openedUrls(); }

  /// Lines the SDK logged (it logs from the calling thread, the frame loop here).
  std::shared_ptr<std::vector<std::string>> adLog_;
  std::unique_ptr<rt::Engine> engine_;
  rt::adsdk::SimulatedAds* ads_ = nullptr;
};

}  // namespace quorbit::testing
