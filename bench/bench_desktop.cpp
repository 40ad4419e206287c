// The window's speed on this machine's GL (llvmpipe under Xvfb here): frame time of the
// level-140 heap (level index 139) at quality 0 and 3, and the time from start to the first
// frame on screen. Starts a private Xvfb when no display is set.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "desktop/run_window.h"
#include "desktop/xvfb_display.h"
#include "fixtures/level140_heap.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "scenes/scenes.h"

namespace pref = quorbit::pref;

namespace {

using quorbit::desktop::RunWindow;
using quorbit::desktop::WindowOptions;
using quorbit::desktop::WindowStats;
using Clock = std::chrono::steady_clock;

// One display for the whole benchmark run.
bool EnsureDisplay(std::string& error) {
  static quorbit::desktop::testing::XvfbDisplay xvfb;
  static bool ready = false;
  static std::string lastError;
  if (ready) return true;
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const char* display = std::getenv("DISPLAY");
  if (display && *display && !std::getenv("QUORBIT_BENCH_OWN_XVFB")) {
    ready = true;
    return true;
  }
  ready = xvfb.Start(lastError);
  error = lastError;
  return ready;
}

std::unique_ptr<rt::Engine> MakeGame(int level, int quality) {
  auto engine = std::make_unique<rt::Engine>();
  engine->SetLogToStderr(false);
  quorbit::scenes::RegisterAll(*engine);
  engine->prefs().Set(pref::kLevel, level);
  engine->prefs().Set(pref::kQuality, quality);
  engine->prefs().Set(pref::kFirstQuality, true);
  return engine;
}

using quorbit::bench::ApplyQuality;

// Frame time of the full heap (298 items), poured and settled without a window first.
// Arguments: quality level; 1 = redraw the 3D scene every frame (as while items move),
// 0 = the still heap, whose unchanged 3D image is copied.
void BM_Level140Frame(benchmark::State& state) {
  std::string error;
  if (!EnsureDisplay(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int quality = int(state.range(0));
  const bool redraw = state.range(1) != 0;
  auto engine = MakeGame(139, quality);
  engine->LoadSceneNow("GameplayOffline");
  for (int i = 0; i < 60 * 20; ++i) engine->Step(1.0f / 60.0f);
  ApplyQuality(*engine, quality);
  double totalSeconds = 0.0;
  int totalFrames = 0;
  for (auto _ : state) {
    WindowStats stats;
    WindowOptions o;
    o.frames = 300;
    o.frameTime = 1.0f / 300.0f;
    o.reuseStillFrames = !redraw;
    o.stats = &stats;
    const std::optional<int> rc = RunWindow(*engine, o);
    if (!rc || *rc != 0 || stats.frames < 2) {
      const std::string why = "the window did not run (exit " + (rc ? std::to_string(*rc) : std::string("none")) +
                              ", " + std::to_string(stats.frames) + " frames)";
      state.SkipWithError(why.c_str());
      return;
    }
    state.SetIterationTime(stats.averageFrameSeconds);
    totalSeconds += stats.averageFrameSeconds * (stats.frames - 1);
    totalFrames += stats.frames - 1;
    state.counters["samples"] = stats.samples;
    state.counters["post"] = stats.postProcessing ? 1 : 0;
    state.counters["copied"] = stats.reusedFrames;
  }
  state.counters["fps"] = totalSeconds > 0.0 ? totalFrames / totalSeconds : 0.0;
}
// One window run per engine: a run ends with the engine quitting.
BENCHMARK(BM_Level140Frame)
    ->ArgsProduct({{0, 3}, {0, 1}})
    ->ArgNames({"quality", "redraw"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// From making the engine to the splash's first frame on screen (window, GL, shaders, meshes,
// font and the scene included).
void BM_StartToFirstFrame(benchmark::State& state) {
  std::string error;
  if (!EnsureDisplay(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    auto engine = MakeGame(0, 1);
    engine->LoadSceneNow(quorbit::scenes::kSplashScene);
    const double before = std::chrono::duration<double>(Clock::now() - start).count();
    WindowStats stats;
    WindowOptions o;
    o.frames = 1;
    o.frameTime = 1.0f / 60.0f;
    o.stats = &stats;
    const std::optional<int> rc = RunWindow(*engine, o);
    if (!rc || stats.frames != 1) {
      state.SkipWithError("the window did not run");
      return;
    }
    state.SetIterationTime(before + stats.firstFrameSeconds);
  }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
