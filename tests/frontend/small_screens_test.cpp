// The splash screen, the frame-rate label and the cross-promotion popup.
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/background_logo.h"
#include "frontend/build_settings.h"
#include "frontend/popup_ads.h"
#include "frontend/show_fps.h"
#include "frontend_fixture.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

using SplashTest = FrontendTest;

TEST_F(SplashTest, DimsBrightensShowsTheLogoAndOpensTheMenuAfterThreeAndAHalfSeconds) {
  constexpr float dt = 1.0f / 64.0f;  // exact in binary, so the checkpoints fall on frames
  engine().LoadSceneNow(scenes::kSplashScene);
  EXPECT_EQ(engine().sceneBuildIndex(), 0);
  BackgroundLogo* splash = Find<BackgroundLogo>();
  ASSERT_NE(splash, nullptr);

  struct Checkpoint {
    int frame;
    float background;
    float logoAlpha;
  };
  const Checkpoint checkpoints[] = {{8, 0.5f, 0.0f}, {64, 0.5f, 0.5f}, {128, 1.0f, 1.0f}, {224, 1.0f, 1.0f}};
  int frame = 0;
  for (const Checkpoint& c : checkpoints) {
    while (frame < c.frame) {
      Step(dt);
      ++frame;
    }
    SCOPED_TRACE(c.frame);
    EXPECT_NEAR(splash->background->color.r, c.background, 1e-5f);
    EXPECT_NEAR(splash->background->color.g, c.background, 1e-5f);
    EXPECT_FLOAT_EQ(splash->background->color.a, 1.0f);
    EXPECT_NEAR(splash->logo->color.a, c.logoAlpha, 1e-5f);
    EXPECT_FLOAT_EQ(splash->logo->color.r, 1.0f);
    EXPECT_EQ(engine().sceneName(), scenes::kSplashScene);  // 3.5 s exactly is not yet past
  }
  Step(dt);
  EXPECT_EQ(engine().sceneName(), "MainMenu");
}

class FpsTest : public FrontendTest {
 protected:
  void SetUp() override {
    engine().RegisterScene("FpsOnly", 9, [](rt::Engine& e) {
      rt::GameObject& o = e.CreateObject("Fps");
      o.AddComponent<rt::UIRect>();
      auto& text = o.AddComponent<rt::Text>();
      o.AddComponent<ShowFPS>().fpsText = &text;
    });
    Load("FpsOnly");
    fps_ = Find<ShowFPS>();
    ASSERT_NE(fps_, nullptr);
  }
  std::string Label() { return fps_->fpsText->text; }
  ShowFPS* fps_ = nullptr;
};

TEST_F(FpsTest, SettlesOnTheFrameRateAndFollowsChangesInAboutTenFrames) {
  StepFrames(400, 1.0f / 50.0f);
  EXPECT_NEAR(fps_->deltaTime, 0.02f, 1e-6f);
  EXPECT_EQ(Label(), "FPS: 50");

  // After ten frames at 25 fps the average has moved 1 - 0.9^10 (about 65 %) of the way.
  StepFrames(10, 1.0f / 25.0f);
  EXPECT_NEAR(fps_->deltaTime, 0.02f + 0.02f * (1.0f - std::pow(0.9f, 10.0f)), 1e-5f);
}

// The label shows the frames really drawn: a slowed or stopped clock (a paused level, a video)
// does not change how often the screen is drawn.
TEST_F(FpsTest, ShowsTheRealRateWhateverTheTimeScale) {
  StepFrames(300, 1.0f / 60.0f);
  engine().SetTimeScale(0.5f);
  StepFrames(300, 1.0f / 60.0f);
  EXPECT_EQ(Label(), "FPS: 60");
  engine().SetTimeScale(0.0f);
  StepFrames(8000, 1.0f / 60.0f);
  EXPECT_EQ(Label(), "FPS: 60");
}

// A steady rate reads as itself (the ceiling of 1 / average read one too high whenever the
// average came out a hair under the frame time), whatever the first frame was like.
TEST_F(FpsTest, ASteadyRateReadsExactlyThatRate) {
  for (const int rate : {30, 50, 60, 120, 144}) {
    Load("FpsOnly");
    fps_ = Find<ShowFPS>();
    for (int frame = 0; frame < 300; ++frame) {
      Step(1.0f / static_cast<float>(rate));
      if (frame >= ShowFPS::kFramesBeforeShowing) {
        ASSERT_EQ(Label(), "FPS: " + std::to_string(rate)) << frame;
      }
    }
  }
}

// The label shows nothing until it has a rate: the splash's first frame, a few hundred
// microseconds long, once showed "FPS: 12770".
TEST_F(FpsTest, ShowsNothingUntilItHasARealRate) {
  engine().LoadSceneNow("FpsOnly");
  fps_ = Find<ShowFPS>();
  Step(0.00078f);
  EXPECT_EQ(Label(), "");
  std::vector<std::string> shown;
  for (int frame = 0; frame < 120; ++frame) {
    Step(1.0f / 60.0f);
    if (shown.empty() || shown.back() != Label()) shown.push_back(Label());
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "") << "a number before the average had any frames";
  for (size_t i = 1; i < shown.size(); ++i) {
    const int fps = std::stoi(shown[i].substr(5));
    EXPECT_GE(fps, 55) << shown[i];
    EXPECT_LE(fps, 66) << shown[i];
  }
  EXPECT_EQ(shown.back(), "FPS: 60");
}

// Frames that wobble around a rate do not make the label flicker: it is written once a second,
// with that second's rate, so a screen that otherwise stands still is not drawn again for it.
TEST_F(FpsTest, IsRewrittenOnceASecondWithThatSecondsRate) {
  engine().LoadSceneNow("FpsOnly");
  fps_ = Find<ShowFPS>();
  int writes = 0;
  std::string last;
  double seconds = 0;
  for (int frame = 0; frame < 600; ++frame) {
    const float dt = frame % 2 ? 1.0f / 52.0f : 1.0f / 70.0f;  // about 60 a second
    const std::string before = Label();
    Step(dt);
    seconds += dt;
    if (Label() != before) ++writes;
    last = Label();
  }
  EXPECT_LE(writes, int(seconds) + 1);
  EXPECT_EQ(last, "FPS: 60");
}

using PopupTest = FrontendTest;

TEST_F(PopupTest, ShowsGame19FirstThen0To18ThenStartsOverAt0) {
  std::vector<int> shown;
  for (int showing = 0; showing < 22; ++showing) {
    Load("MainMenu");
    const std::string name = Object("PopupName").GetComponent<rt::Text>()->text;
    const std::string cover = Object("PopupCover").GetComponent<rt::Image>()->picture;
    int index = -1;
    for (int i = 0; i < build::kOtherGameCount; ++i)
      if (build::OtherGameName(i) == name) index = i;
    EXPECT_EQ(cover, "cover" + std::to_string(index));
    shown.push_back(index);
  }
  std::vector<int> expected{19};
  for (int i = 0; i <= 18; ++i) expected.push_back(i);
  expected.push_back(0);
  expected.push_back(1);
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(prefs().IsSet(pref::kFirstIDGamePopupAds));
}

TEST_F(PopupTest, AStoredIndexAtTheLimitStartsOverWithoutOverflowing) {
  prefs().Set(pref::kFirstIDGamePopupAds, true);
  prefs().Set(pref::kIDGamePopupAds, INT_MAX);
  Load("MainMenu");
  EXPECT_EQ(prefs().Get(pref::kIDGamePopupAds), 0);
}

TEST_F(PopupTest, TheButtonOpensTheGameShownEvenAfterTheIndexMovedOn) {
  Load("MainMenu");
  EXPECT_EQ(prefs().Get(pref::kIDGamePopupAds), 0);  // moved on from 19
  Click("PopupGet");
  ASSERT_EQ(OpenedUrls().size(), 1u);
  EXPECT_EQ(OpenedUrls().back(), "market://details?id=" + std::string(build::kOtherGames[19].package));

  PopupAds* popup = Find<PopupAds>();
  popup->LinkToGooglePlay(20);
  popup->LinkToGooglePlay(-1);
  EXPECT_EQ(OpenedUrls().size(), 1u);
  popup->LinkToGooglePlay(0);
  EXPECT_EQ(OpenedUrls().back(), build::OtherGameLink(0));
}

TEST_F(PopupTest, ADamagedStoredIndexShowsNothingAndStartsOver) {
  prefs().Set(pref::kFirstIDGamePopupAds, true);
  prefs().Set(pref::kIDGamePopupAds, 57);
  Load("MainMenu");
  EXPECT_EQ(Object("PopupName").GetComponent<rt::Text>()->text, "");
  EXPECT_EQ(prefs().Get(pref::kIDGamePopupAds), 0);
  Click("PopupGet");
  EXPECT_TRUE(OpenedUrls().empty());
}

}  // namespace
}  // namespace quorbit::testing
