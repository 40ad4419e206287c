// The menu left alone comes to rest: once its decorative heap has settled, its logo's orbit
// stops a few seconds after the window opened, from then on each frame is the kept picture
// (nothing drawn), and that picture is exactly what drawing the menu afresh gives. Input sets
// the orbit going again.
#include <SDL.h>
#include <gtest/gtest.h>

#include "desktop/window_fixture.h"
#include "platform/pref_keys.h"
#include "scenes/loading_dots.h"
#include "scenes/scenes.h"
#include "test_scene.h"

namespace quorbit::desktop::testing {
namespace {

class WindowMenuRest : public WindowTest {
 protected:
  // `frames` frames of a tenth of a second in the menu; a pointer move before frame `wakeAt`.
  WindowStats Run(bool reuse, int wakeAt, const std::string& shot) {
    engine_ = std::make_unique<rt::Engine>();
    engine_->SetLogToStderr(false);
    scenes::RegisterAll(*engine_);
    engine_->prefs().Set(pref::kFirstPlayername, true);
    engine_->prefs().Set(pref::kNamePlayer, "TESTER");
    engine_->LoadSceneNow("MainMenu");
    // The menu's decorative heap pours and settles first (twelve seconds of small steps).
    for (int i = 0; i < 720; ++i) engine_->Step(1.0f / 60.0f);
    // The watch buttons' dots pulse until a video is loaded, which no video here is: they stand
    // still, so the logo is all that moves.
    for (scenes::LoadingDots* dots : engine_->FindAll<scenes::LoadingDots>()) dots->dots = {};
    WindowOptions o;
    o.width = 270;
    o.height = 480;
    o.frames = kFrames;
    o.frameTime = 0.1f;
    o.reuseStillFrames = reuse;
    o.screenshotPath = dir_ + "/" + shot + ".png";
    o.beforeFrame = [&](int f) {
      if (f != wakeAt) return;
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
      e.motion.x = 20;
      e.motion.y = 20;
      SDL_PushEvent(&e);
    };
    WindowStats stats;
    o.stats = &stats;
    EXPECT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
    return stats;
  }
  static constexpr int kFrames = 100;  // ten seconds: the orbit rests after seven and a half
};

TEST_F(WindowMenuRest, ALoneMenuRestsOnAKeptPictureThatLooksAsDrawnAndInputWakesIt) {
  const WindowStats alone = Run(true, -1, "kept");
  const WindowStats drawn = Run(false, -1, "drawn");
  const WindowStats woken = Run(true, 85, "woken");
  // From rest on (about frame 76) the frames are the kept picture.
  EXPECT_GE(alone.reusedWholeFrames, 15);
  EXPECT_EQ(drawn.reusedWholeFrames, 0);
  EXPECT_EQ(MeanDifference(LoadPng(dir_ + "/kept.png"), LoadPng(dir_ + "/drawn.png")), 0.0);
  // A pointer move at frame 85 ends the rest: the orbit moves for the frames after it.
  EXPECT_LE(woken.reusedWholeFrames, alone.reusedWholeFrames - 10);
}

}  // namespace
}  // namespace quorbit::desktop::testing
