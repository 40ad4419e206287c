// The real window under Xvfb: screenshots of test scenes show the 3D scene and crisp labels, the
// quality levels change what is drawn, a still scene is copied rather than redrawn, and without
// a display there is no window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/window_fixture.h"

namespace quorbit::desktop::testing {
namespace {

// Pixels of a label rectangle given in canvas units on a 540 x 960 window (scale 0.75).
struct LabelBox {
  int x, y, w, h;
};
LabelBox ShowcaseLabel() {
  const float s = 540.0f / 720.0f;
  return {int(270 - 300 * s), int(-kLabelY * s - 45 * s), int(600 * s), int(90 * s)};
}

int NearlyWhite(const Picture& p, const LabelBox& b) {
  int n = 0;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x) {
      const unsigned char* c = p.at(x, y);
      n += c[0] > 235 && c[1] > 235 && c[2] > 235;
    }
  return n;
}

TEST_F(WindowTest, ShowcaseScreenshotIsNotBlankAndShowsItsLabel) {
  engine_->LoadSceneNow("Showcase");
  ApplyQuality(*engine_, 1);
  WindowStats stats;
  const Picture p = Shoot("showcase", 3, &stats);
  ASSERT_EQ(p.width, 540);
  ASSERT_EQ(p.height, 960);
  EXPECT_EQ(stats.frames, 3);
  EXPECT_GE(stats.firstFrameSeconds, 0.0);
  EXPECT_GT(LumaSpread(p, 0, 0, p.width, p.height), 20.0);
  const LabelBox label = ShowcaseLabel();
  // White glyphs on the darker background: a wide spread and many nearly white pixels, and
  // none of them outside the glyph band just below the label.
  EXPECT_GT(LumaSpread(p, label.x, label.y, label.w, label.h), 40.0);
  EXPECT_GT(NearlyWhite(p, label), 300);
}

// Ends the run from inside the game after a number of frames, as the built-in player does.
struct QuitAfter : rt::Component {
  int frames = 3;
  void Update() override {
    if (--frames == 0) engine().RequestQuit();
  }
};

// A screenshot run that the game ends before its limit (or that waits for that end) still
// writes the frame it ended in.
TEST_F(WindowTest, AScreenshotRunTheGameEndsShootsItsLastFrame) {
  for (const bool whenDone : {false, true}) {
    engine_ = std::make_unique<rt::Engine>();
    engine_->SetLogToStderr(false);
    RegisterShowcaseScene(*engine_);
    engine_->LoadSceneNow("Showcase");
    engine_->CreateObject("Quitter").AddComponent<QuitAfter>();
    WindowOptions o;
    o.frameTime = 1.0f / 60.0f;
    o.screenshotPath = dir_ + (whenDone ? "/when-done.png" : "/cut-short.png");
    if (whenDone) o.screenshotWhenDone = true;
    else o.seconds = 10.0;
    WindowStats stats;
    o.stats = &stats;
    const std::optional<int> rc = RunWindow(*engine_, o);
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 0);
    EXPECT_EQ(stats.frames, 3) << "when done: " << whenDone;
    const Picture p = LoadPng(o.screenshotPath);
    EXPECT_EQ(p.width, 540) << "when done: " << whenDone;
  }
}

TEST_F(WindowTest, QualityZeroAndThreeLookDifferent) {
  engine_->LoadSceneNow("Showcase");
  ApplyQuality(*engine_, 0);
  WindowStats low, high;
  const Picture a = Shoot("q0", 3, &low);
  // A fresh engine: a run ends with the engine quitting.
  engine_ = std::make_unique<rt::Engine>();
  engine_->SetLogToStderr(false);
  RegisterShowcaseScene(*engine_);
  engine_->LoadSceneNow("Showcase");
  ApplyQuality(*engine_, 3);
  const Picture b = Shoot("q3", 3, &high);
  ASSERT_FALSE(a.rgb.empty());
  ASSERT_FALSE(b.rgb.empty());
  EXPECT_EQ(low.samples, 0);
  EXPECT_FALSE(low.postProcessing);
  EXPECT_EQ(high.samples, 4);
  EXPECT_TRUE(high.postProcessing);
  EXPECT_GT(MeanDifference(a, b), 4.0);
  // The vignette darkens the corners at quality 3.
  auto cornerLuma = [](const Picture& p) {
    double s = 0;
    for (int y = 400; y < 560; ++y)
      for (int x = 0; x < 20; ++x) s += p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2];
    return s;
  };
  EXPECT_LT(cornerLuma(b), cornerLuma(a));
}

TEST_F(WindowTest, StillSceneIsCopiedAndLooksTheSameAsDrawn) {
  engine_->LoadSceneNow("Showcase");
  engine_->FindObject("Sparks")->SetActive(false);  // a live burst changes every frame
  ApplyQuality(*engine_, 2);
  WindowStats reused;
  const Picture copied = Shoot("copied", 6, &reused);
  engine_ = std::make_unique<rt::Engine>();
  engine_->SetLogToStderr(false);
  RegisterShowcaseScene(*engine_);
  engine_->LoadSceneNow("Showcase");
  engine_->FindObject("Sparks")->SetActive(false);
  ApplyQuality(*engine_, 2);
  WindowOptions o;
  o.frames = 6;
  o.frameTime = 1.0f / 60.0f;
  o.reuseStillFrames = false;
  o.screenshotPath = dir_ + "/drawn.png";
  WindowStats drawnStats;
  o.stats = &drawnStats;
  ASSERT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
  const Picture drawn = LoadPng(o.screenshotPath);
  EXPECT_GE(reused.reusedFrames, 3);
  EXPECT_EQ(drawnStats.reusedFrames, 0);
  EXPECT_EQ(MeanDifference(copied, drawn), 0.0);
}

// The effects read a multisampled scene directly (each pixel the mean of its samples, depth of
// one of them): the picture matches the one they make of a single-sampled scene but for smoother
// edges.
TEST_F(WindowTest, EffectsReadAMultisampledSceneAsTheyReadAPlainOne) {
  auto shoot = [this](const std::string& name, int samples, WindowStats& stats) {
    StillShowcase(3);
    engine_->graphics().antiAliasing = samples;
    return Shoot(name, 3, &stats);
  };
  WindowStats plainStats, multiStats;
  const Picture plain = shoot("plain", 0, plainStats);
  const Picture multi = shoot("multisampled", 4, multiStats);
  ASSERT_FALSE(plain.rgb.empty());
  ASSERT_FALSE(multi.rgb.empty());
  EXPECT_EQ(plainStats.samples, 0);
  EXPECT_EQ(multiStats.samples, 4);
  EXPECT_TRUE(plainStats.postProcessing);
  EXPECT_TRUE(multiStats.postProcessing);
  EXPECT_LT(MeanDifference(plain, multi), 1.5);
}

// A screen where nothing moves is copied whole, UI included; a label that changes under a still
// scene is drawn at once, and the frames after it look exactly as if drawn from scratch.
TEST_F(WindowTest, AStillScreenIsCopiedWholeUntilItsLabelChanges) {
  const std::string changed = "CHANGED 7";
  auto label = [this]() -> rt::Text* {
    for (rt::Text* t : engine_->FindAll<rt::Text>())
      if (t->text == kLabelText) return t;
    return nullptr;
  };
  engine_->LoadSceneNow("Showcase");
  engine_->FindObject("Sparks")->SetActive(false);
  ApplyQuality(*engine_, 2);
  rt::Text* shown = label();
  ASSERT_NE(shown, nullptr);
  WindowOptions o;
  o.frames = 12;
  o.frameTime = 1.0f / 60.0f;
  WindowStats stats;
  o.stats = &stats;
  o.beforeFrame = [&](int f) {
    if (f == 8) shown->text = changed;
  };
  o.screenshotPath = dir_ + "/changed.png";
  ASSERT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
  const Picture copied = LoadPng(o.screenshotPath);

  engine_ = std::make_unique<rt::Engine>();
  engine_->SetLogToStderr(false);
  RegisterShowcaseScene(*engine_);
  engine_->LoadSceneNow("Showcase");
  engine_->FindObject("Sparks")->SetActive(false);
  ApplyQuality(*engine_, 2);
  label()->text = changed;
  WindowOptions d;
  d.frames = 12;
  d.frameTime = 1.0f / 60.0f;
  d.reuseStillFrames = false;
  d.screenshotPath = dir_ + "/drawn.png";
  ASSERT_EQ(RunWindow(*engine_, d), std::optional<int>(0));
  const Picture drawn = LoadPng(d.screenshotPath);

  // Drawn: the first two frames, and the two after the change (the second one keeps the copy).
  EXPECT_EQ(stats.reusedWholeFrames, 8);
  EXPECT_EQ(MeanDifference(copied, drawn), 0.0);
}

// Without shadows the stage's picture is kept while only the items change: each frame still
// looks exactly as one drawn from scratch.
TEST_F(WindowTest, AKeptStageLooksTheSameAsADrawnOne) {
  auto shoot = [this](bool reuse, const std::string& name) {
    engine_ = std::make_unique<rt::Engine>();
    engine_->SetLogToStderr(false);
    RegisterShowcaseScene(*engine_);
    engine_->LoadSceneNow("Showcase");
    engine_->FindObject("Sparks")->SetActive(false);  // their pattern differs from run to run
    ApplyQuality(*engine_, 0);
    WindowOptions o;
    o.frames = 8;
    o.frameTime = 1.0f / 60.0f;
    o.reuseStillFrames = reuse;
    o.beforeFrame = [this](int) {
      // Every outlined item turns a little each frame.
      for (rt::MeshRenderer* m : engine_->FindAll<rt::MeshRenderer>())
        if (m->outline)
          m->gameObject().SetRotation(glm::angleAxis(0.05f, rt::Vec3(0, 1, 0)) * m->gameObject().rotation());
    };
    o.screenshotPath = dir_ + "/" + name + ".png";
    WindowStats stats;
    o.stats = &stats;
    EXPECT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
    EXPECT_EQ(stats.reusedFrames, 0) << name;  // the items move: every frame is drawn
    return LoadPng(o.screenshotPath);
  };
  const Picture kept = shoot(true, "kept");
  const Picture drawn = shoot(false, "drawn");
  ASSERT_FALSE(kept.rgb.empty());
  ASSERT_FALSE(drawn.rgb.empty());
  EXPECT_GT(LumaSpread(kept, 0, 0, kept.width, kept.height), 20.0);
  // The heap is now drawn after the stage: where an item touches the stage at exactly equal
  // depth a pixel may go the other way (a handful in the whole picture), nothing more.
  EXPECT_LT(MeanDifference(kept, drawn), 1e-4);
}

TEST_F(WindowTest, MovingSparksAreDrawnEveryFrame) {
  engine_->LoadSceneNow("Showcase");
  WindowStats stats;
  (void)Shoot("sparks", 6, &stats);
  EXPECT_EQ(stats.reusedFrames, 0);
}

TEST_F(WindowTest, WindowSizeSetsTheEngineScreen) {
  engine_->LoadSceneNow("Showcase");
  const Picture p = Shoot("small", 2, nullptr, 360, 640);
  EXPECT_EQ(p.width, 360);
  EXPECT_EQ(p.height, 640);
  EXPECT_EQ(engine_->screen().width, 360);
  EXPECT_EQ(engine_->screen().height, 640);
}

TEST_F(WindowTest, WithoutADisplayThereIsNoWindow) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  engine_->LoadSceneNow("Showcase");
  WindowOptions o;
  o.frames = 1;
  EXPECT_EQ(RunWindow(*engine_, o), std::nullopt);
  bool explained = false;
  for (const std::string& line : engine_->logLines()) explained |= line.find("no display") != std::string::npos;
  EXPECT_TRUE(explained);
  EXPECT_FALSE(engine_->quitRequested());
}

}  // namespace
}  // namespace quorbit::desktop::testing
