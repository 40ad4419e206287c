// The scene-entry fade, the fade-out that loads a scene, and putting the time scale back.
#include "match/fades.h"
#include "match/ui_panel.h"
#include "match_fixture.h"

namespace quorbit::testing {
namespace {

// Checks the full-screen fade image and the calls that restore the time scale, all on a freshly
// loaded level 0. Fades advance with scaled game time, so tests count frames and change the time
// scale between steps. The opening fade is already running when a test starts and must finish
// before another fade can be checked alone.
class FadeTest : public MatchTest {
 protected:
  void SetUp() override { LoadLevel(0); }
  rt::Image& fade() { return *gm().bgTranstation.get(); }
};

TEST_F(FadeTest, TheLevelOpensFromBlackAndTheImageGoesAwayAFrameAfterItIsClear) {
  // LoadLevel ran the first frame: black, fully opaque.
  EXPECT_TRUE(fade().enabledImage);
  EXPECT_EQ(fade().color, (rt::Color{0, 0, 0, 1}));
  int frames = 1;
  // The cap of 400 ends the loop if the fade never clears; the frame count below then fails.
  while (fade().color.a > 0.0f && frames < 400) {
    Step();
    ++frames;
  }
  EXPECT_NEAR(frames, 121, 1);  // 2 s at 60 frames per second, after the first frame
  EXPECT_TRUE(fade().enabledImage);
  Step();
  EXPECT_FALSE(fade().enabledImage);
}

TEST_F(FadeTest, AFadeStandsStillWhileTheTimeScaleIsZero) {
  // Stops partway through the fade, so that both a standstill and a later drop in alpha can be
  // seen.
  Step(30);
  const float alpha = fade().color.a;
  engine().SetTimeScale(0.0f);
  Step(60);
  EXPECT_EQ(fade().color.a, alpha);
  engine().SetTimeScale(1.0f);
  Step();
  EXPECT_LT(fade().color.a, alpha);
}

TEST_F(FadeTest, AFadeOutLoadsItsSceneOnTheFrameAfterItIsBlack) {
  // More than the 121 or so frames of the opening fade, so only the fade-out writes to the image
  // from here on.
  Step(130);
  gm().StartRoutine(gm().TranstationEndScene(1.0f, "MainMenu"));
  // Checked before any step: the routine has already switched the image back on, still clear.
  EXPECT_TRUE(fade().enabledImage);
  EXPECT_EQ(fade().color.a, 0.0f);
  int frames = 0;
  while (engine().sceneName() == "GameplayOffline" && frames < 200) {
    // The manager is looked up afresh on each pass because loading the menu removes it. Once the
    // image is black exactly one more step is allowed, so a later load fails the scene check.
    if (GameManager* g = GameManager::Instance.get(); g && g->bgTranstation->color.a == 1.0f) {
      Step();
      ++frames;
      break;
    }
    Step();
    ++frames;
  }
  EXPECT_EQ(engine().sceneName(), "MainMenu");
  // 1 s is 60 frames, plus about two for the start and the load.
  EXPECT_NEAR(frames, 62, 2);
}

TEST_F(FadeTest, ClosingAPanelAtTimeScaleZeroSetsItToOneAtOnce) {
  rt::GameObject& panel = *gm().continuePanel.get();
  // The panel has to be open first, or finding it inactive afterwards would prove nothing.
  panel.SetActive(true);
  UIPanel& closer = panel.AddComponent<UIPanel>();
  engine().SetTimeScale(0.0f);
  engine().audio().ClearPlays();
  closer.ClosePanel();
  // No step comes before this check, so a reset delayed to the next frame would fail.
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_EQ(PlaysOf("ClickRight"), 1);
}

TEST_F(FadeTest, APanelThatKeepsTheTimeScaleLeavesItAlone) {
  rt::GameObject& panel = *gm().continuePanel.get();
  panel.SetActive(true);
  UIPanel& closer = panel.AddComponent<UIPanel>();
  closer.isNormalTimeScale = false;
  engine().SetTimeScale(0.0f);
  closer.ClosePanel();
  EXPECT_EQ(engine().time().timeScale, 0.0f);
  EXPECT_FALSE(panel.activeSelf());
}

TEST_F(FadeTest, ReturnTimeScaleNormalHoldsItAtOneForAFrame) {
  engine().SetTimeScale(0.0f);
  gm().StartRoutine(gm().ReturnTimeScaleNormal());
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  engine().SetTimeScale(0.0f);  // something else changes it before the next frame
  // The routine writes 1 when started and again on this frame; the 0 set in between exposes a
  // missing second write.
  Step();
  EXPECT_EQ(engine().time().timeScale, 1.0f);
}

}  // namespace
}  // namespace quorbit::testing
