#pragma once
// A fixture that gives each window test a private Xvfb display (or skips when Xvfb is missing)
// and a fresh engine with the test scenes registered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "desktop/run_window.h"
#include "desktop/test_scene.h"
#include "desktop/xvfb_display.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/prefs.h"

namespace quorbit::desktop::testing {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (XvfbDisplay::FindBinary().empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    ASSERT_TRUE(xvfb_.Start(error, xvfbScreen_)) << error;
    // No sound card in a test run: SDL's silent driver keeps the audio path live.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_VIDEODRIVER");
    dir_ = TempDir();
    engine_ = std::make_unique<rt::Engine>();
    engine_->SetLogToStderr(false);
    RegisterShowcaseScene(*engine_);
    RegisterDragScene(*engine_);
  }

  void TearDown() override {
    engine_.reset();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  /// Runs the window on the loaded scene for `frames` frames of `frameTime` and returns the
  /// screenshot, or an empty picture.
  Picture Shoot(const std::string& name, int frames, WindowStats* stats = nullptr, int width = 540, int height = 960) {
    WindowOptions o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.frameTime = 1.0f / 60.0f;
    o.screenshotPath = dir_ + "/" + name + ".png";
    o.stats = stats;
    const std::optional<int> rc = RunWindow(*engine_, o);
    EXPECT_TRUE(rc.has_value());
    if (!rc || *rc != 0) return {};
    return LoadPng(o.screenshotPath);
  }

  /// A fresh engine on the showcase at `quality`, its sparks off (a live burst changes every
  /// frame), so that frames of it compare.
  void StillShowcase(int quality) {
    engine_ = std::make_unique<rt::Engine>();
    engine_->SetLogToStderr(false);
    RegisterShowcaseScene(*engine_);
    engine_->LoadSceneNow("Showcase");
    engine_->FindObject("Sparks")->SetActive(false);
    ApplyQuality(*engine_, quality);
  }

  /// Runs the window (540 x 960) on the loaded scene for `frames` frames of 1/60 s, with
  /// `beforeFrame` acting before each; the run's exit code.
  std::optional<int> RunFrames(int frames, std::function<void(int)> beforeFrame, WindowStats* stats = nullptr) {
    WindowOptions o;
    o.width = 540;
    o.height = 960;
    o.frames = frames;
    o.frameTime = 1.0f / 60.0f;
    o.beforeFrame = std::move(beforeFrame);
    o.stats = stats;
    return RunWindow(*engine_, o);
  }

  std::string xvfbScreen_ = "1280x1024x24";  ///< a fixture that needs larger windows sets it first
  XvfbDisplay xvfb_;
  std::string dir_;
  std::unique_ptr<rt::Engine> engine_;
};

}  // namespace quorbit::desktop::testing
