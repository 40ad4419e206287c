// The level's result panel as the window shows it: after a win it names the level and shows
// all its pairs and the time left, counted up, under falling confetti; after time ran out and
// NO THANKS was clicked (a real SDL click) it shows the pairs matched and those to go, calm,
// with no confetti. QUORBIT_TEST_SHOTS=DIR keeps a picture of each panel there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "desktop/window_events.h"
#include "desktop/window_fixture.h"
#include "match/game_manager.h"
#include "match/player.h"
#include "platform/pref_keys.h"
#include "scenes/result_figures.h"
#include "scenes/scenes.h"

namespace quorbit::desktop::testing {
namespace {

constexpr int kW = 540, kH = 960;

struct Seen {
  std::set<std::string> texts;
  int confetti = 0;  // pieces shown at once, most seen
};

class ResultPanel : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scenes::RegisterAll(*engine_);
    engine_->prefs().Set(pref::kLevel, 4);  // level 5: 14 pairs, 56 s
    engine_->LoadSceneNow("GameplayOffline");
    for (int i = 0; i < 120; ++i) engine_->Step(1.0f / 60.0f);
    gm_ = GameManager::Instance.get();
  }

  // Runs the window; `act` drives it, and the texts of the last frame are returned.
  Seen Run(int frames, const std::string& shot, const std::function<void(int)>& act) {
    Seen seen;
    WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.frames = frames;
    o.frameTime = 1.0f / 60.0f;
    o.beforeFrame = act;
    if (const char* dir = std::getenv("QUORBIT_TEST_SHOTS"); dir && *dir)
      o.screenshotPath = std::string(dir) + "/" + shot;
    o.afterFrame = [&](const FrameProbe& p) {
      int pieces = 0;
      for (int i = 0; i < scenes::ResultFigures::kConfettiPieces; ++i)
        if (const rt::GameObject* c = engine_->FindObject("Confetti" + std::to_string(i)); c && c->activeInHierarchy())
          ++pieces;
      seen.confetti = std::max(seen.confetti, pieces);
      if (p.frame != frames - 1) return;
      for (const DrawnText& t : *p.texts) seen.texts.insert(t.text);
    };
    EXPECT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
    return seen;
  }

  rt::Vec2 CentreOf(const std::string& name) {
    rt::GameObject* o = engine_->FindObject(name);
    EXPECT_NE(o, nullptr) << name;
    return o ? o->GetComponent<rt::UIRect>()->ScreenRect().center() : rt::Vec2{};
  }

  GameManager* gm_ = nullptr;
};

TEST_F(ResultPanel, AWinShowsTheLevelItsPairsAndTheTimeLeftUnderConfetti) {
  ASSERT_NE(gm_, nullptr);
  ASSERT_EQ(gm_->statusGame, StatusGame::Playing);
  const Seen seen = Run(60, "result-win.png", [&](int f) {
    if (f != 2) return;
    // Every pair of the level matched with 20.5 s used.
    gm_->time = 20.5f;
    Player* side = gm_->mainPlayer.get();
    for (int32_t id = 0; id < 14; ++id) side->listIDDestroy.push_back(id);
  });
  EXPECT_TRUE(gm_->isWin);
  for (const char* text : {"LEVEL COMPLETE!", "LEVEL 5", "PAIRS", "14 / 14", "TIME LEFT", "0:36", "NEXT LEVEL"})
    EXPECT_TRUE(seen.texts.count(text)) << text;
  EXPECT_FALSE(seen.texts.count("TIME'S UP!"));
  EXPECT_GT(seen.confetti, 10);
}

TEST_F(ResultPanel, ALossAfterNoThanksShowsThePairsMatchedAndToGoWithoutConfetti) {
  ASSERT_NE(gm_, nullptr);
  Player* side = gm_->mainPlayer.get();
  for (int32_t id = 0; id < 9; ++id) side->listIDDestroy.push_back(id);
  gm_->time = gm_->maxTime - 0.05f;
  bool offered = false;
  const Seen seen = Run(150, "result-loss.png", [&](int f) {
    if (f == 30) {
      offered = gm_->continuePanel.get() && gm_->continuePanel.get()->activeInHierarchy();
      Click(CentreOf("NoThanksButton"));
    }
  });
  EXPECT_TRUE(offered);
  EXPECT_FALSE(gm_->isWin);
  for (const char* text : {"TIME'S UP!", "LEVEL 5", "PAIRS", "9 / 14", "PAIRS TO GO", "5", "RETRY"})
    EXPECT_TRUE(seen.texts.count(text)) << text;
  EXPECT_FALSE(seen.texts.count("LEVEL COMPLETE!"));
  EXPECT_EQ(seen.confetti, 0);
}

TEST(ResultClock, WritesMinutesAndSecondsRoundedUp) {
  EXPECT_EQ(scenes::ResultFigures::Clock(0.0f), "0:00");
  EXPECT_EQ(scenes::ResultFigures::Clock(35.5f), "0:36");
  EXPECT_EQ(scenes::ResultFigures::Clock(60.0f), "1:00");
  EXPECT_EQ(scenes::ResultFigures::Clock(-3.0f), "0:00");
  EXPECT_EQ(scenes::ResultFigures::Clock(125.2f), "2:06");
}

}  // namespace
}  // namespace quorbit::desktop::testing
