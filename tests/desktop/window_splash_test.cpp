// The splash into the menu as the window shows it, frame by frame: the splash carries the game's
// name, and from its last white frame to the menu's first no frame is more than a quarter of
// the white darker than the one before (the splash darkens to black, the menu fades in from it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/window_fixture.h"
#include "scenes/scenes.h"

namespace quorbit::desktop::testing {
namespace {

class Splash : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scenes::RegisterAll(*engine_);
  }
};

struct Shown {
  std::string scene;
  double brightness = 0.0;
  bool named = false;
};

TEST_F(Splash, DarkensIntoTheMenuWithoutAJumpAndShowsTheName) {
  engine_->LoadSceneNow(scenes::kSplashScene);
  std::vector<Shown> frames;
  WindowOptions o;
  o.width = 270;
  o.height = 480;
  o.frames = int(3.5 * 60) + 40;
  o.frameTime = 1.0f / 60.0f;
  o.afterFrame = [&](const FrameProbe& p) {
    Shown s{engine_->sceneName(), p.meanBrightness({0, 0, float(p.width), float(p.height)}), false};
    for (const DrawnText& t : *p.texts) s.named = s.named || t.text == "QUORBIT";
    frames.push_back(s);
  };
  ASSERT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
  ASSERT_EQ(frames.size(), size_t(o.frames));

  // The name is on the splash once the logo is in (2 s).
  EXPECT_TRUE(frames[120].named);
  size_t firstMenu = 0;
  while (firstMenu < frames.size() && frames[firstMenu].scene != "MainMenu") ++firstMenu;
  ASSERT_LT(firstMenu, frames.size()) << "the menu never loaded";
  const double white = frames[150].brightness;  // 2.5 s: the splash holds white
  ASSERT_GT(white, 0.6);
  size_t lastWhite = firstMenu - 1;
  while (lastWhite > 0 && frames[lastWhite].brightness < 0.95 * white) --lastWhite;
  ASSERT_GT(lastWhite, 100u);
  for (size_t i = lastWhite + 1; i <= firstMenu; ++i)
    EXPECT_LE(frames[i - 1].brightness - frames[i].brightness, 0.25 * white)
        << "frame " << i << " (" << frames[i].scene << ") drops from " << frames[i - 1].brightness << " to "
        << frames[i].brightness;
  // The darkening takes many frames, not one.
  EXPECT_GT(firstMenu - lastWhite, 10u);
}

}  // namespace
}  // namespace quorbit::desktop::testing
