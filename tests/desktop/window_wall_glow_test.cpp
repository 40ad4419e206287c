// The returning wall in the window: while an item is let back over wall 0 a translucent
// barrier glows along the wall top, brightening the picture there, fading in and out; before
// and after, the wall looks as it always does. QUORBIT_TEST_SHOTS=DIR keeps the glowing frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/window_fixture.h"
#include "match/game_manager.h"
#include "match/object.h"
#include "platform/pref_keys.h"
#include "scenes/scenes.h"

namespace quorbit::desktop::testing {
namespace {

constexpr int kW = 540, kH = 960;

class WallGlow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scenes::RegisterAll(*engine_);
  }
};

TEST_F(WallGlow, ABarrierGlowsOverWallZeroOnlyWhileAnItemGoesBack) {
  engine_->prefs().Set(pref::kLevel, 0);
  engine_->LoadSceneNow("GameplayOffline");
  for (int i = 0; i < 240; ++i) engine_->Step(1.0f / 60.0f);
  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  ASSERT_TRUE(gm->wallCanOpen.get());
  const rt::Vec3 base = gm->wallCanOpen.get()->position();
  std::vector<Object*> items = engine_->FindAll<Object>();
  ASSERT_FALSE(items.empty());
  rt::Ref<Object> item(items.front());

  constexpr int kOpenAt = 10, kGlowAt = kOpenAt + 9, kLast = kOpenAt + 50;
  double before = -1, during = -1, after = -1;
  bool shownDuring = false, hiddenAfter = false;
  WindowOptions o;
  o.width = kW;
  o.height = kH;
  o.frames = kLast + 1;
  o.frameTime = 1.0f / 60.0f;
  o.beforeFrame = [&](int f) {
    if (f == kOpenAt)
      if (Object* i = item.get()) i->StartRoutine(i->HandleWallCanOpen());
  };
  o.afterFrame = [&](const FrameProbe& p) {
    // The band of the screen from the wall top to the barrier's crest.
    const rt::Camera& cam = *gm->mainCamera.get();
    const rt::Vec3 crest = cam.WorldToScreenPoint(base + rt::Vec3(0, 0.9f, 0));
    const rt::Vec3 foot = cam.WorldToScreenPoint(base);
    const float y0 = std::min(crest.y, foot.y) - 4.0f, y1 = std::max(crest.y, foot.y) + 4.0f;
    const rt::PixelRect band{0.0f, y0, float(p.width), y1 - y0};
    if (p.frame == kOpenAt - 1) before = p.meanBrightness(band);
    if (p.frame == kGlowAt) {
      during = p.meanBrightness(band);
      shownDuring = gm->wallCanOpen.get()->activeSelf();
    }
    if (p.frame == kLast) {
      after = p.meanBrightness(band);
      hiddenAfter = !gm->wallCanOpen.get()->activeSelf();
    }
  };
  if (const char* dir = std::getenv("QUORBIT_TEST_SHOTS"); dir && *dir) {
    // The picture is of the last frame: stop mid-glow instead.
    o.frames = kGlowAt + 1;
    o.screenshotPath = std::string(dir) + "/wall-glow.png";
  }
  ASSERT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
  ASSERT_GE(before, 0.0);
  EXPECT_TRUE(shownDuring);
  EXPECT_GT(during, before + 0.03) << "the barrier does not glow (" << before << " -> " << during << ")";
  if (o.frames == kLast + 1) {
    EXPECT_TRUE(hiddenAfter);
    EXPECT_NEAR(after, before, 0.02) << "the barrier leaves something behind";
  }
}

}  // namespace
}  // namespace quorbit::desktop::testing
