// What a frame of the level-140 heap (level index 139, 298 items) costs the renderer beside
// what the same GL costs for nothing: a frame that only clears the window, and one that clears
// a 4x multisampled target and resolves it into the window. Compare ratios measured in one run
// (llvmpipe under Xvfb varies with the machine's load; the ratios vary far less).
// Every run keeps what the game keeps (reuse on, as in the window): the moving heap is a new
// picture each frame all the same, which the "reused" counter (0) shows.
//   BM_Render_Level140_Q0_Moving: quality 0, every item moved each frame
//   BM_Render_Level140_Q3_Moving: quality 3 (4x MSAA, every post effect), every item moved
//   BM_Render_Level140_Q1_Moving, _Q2_Moving: the same at qualities 1 and 2
//   BM_Render_Level140_Still:     quality 1, nothing moves (the still image is reused)
//   BM_Render_Level140_Q3_Without/PART: quality 3 moving without one part (an effect, all post,
//                                       multisampling or shadows): its cost, effect by effect
// Each frame ends with glFinish, so the rasteriser's threads are inside the time.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "desktop/font_atlas.h"
#include "desktop/frame_renderer.h"
#include "desktop/framebuffer.h"
#include "desktop/gl_window.h"
#include "desktop/screenshot.h"
#include "desktop/xvfb_display.h"
#include "fixtures/level140_heap.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/graphics.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "scenes/scenes.h"

namespace pref = quorbit::pref;

namespace {

using quorbit::desktop::BlitFramebuffer;
using quorbit::desktop::Framebuffer;
using quorbit::desktop::FramebufferSetup;
using quorbit::desktop::FrameRenderer;
using quorbit::desktop::GlWindow;

constexpr int kW = quorbit::bench::kRenderWidth, kH = quorbit::bench::kRenderHeight;
using quorbit::bench::MoveItems;
using quorbit::bench::SettledHeap;

// CPU seconds of the whole process: the rasteriser's threads included, which the benchmark's
// own CPU column (the calling thread only) leaves out. It moves far less with the machine's load
// than the wall time does.
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Reports the process CPU per frame in milliseconds, measured from `startCpu`.
void ReportAllThreadsCpu(benchmark::State& state, double startCpu) {
  const double frames = std::max<double>(1.0, double(state.iterations()));
  state.counters["all_threads_cpu_ms"] = 1e3 * (ProcessCpuSeconds() - startCpu) / frames;
}

// One display and one window with its GL context for the whole run.
struct RenderContext {
  quorbit::desktop::testing::XvfbDisplay xvfb;
  std::unique_ptr<GlWindow> window;
  std::string error;
  bool ready = false;
};

RenderContext& Context() {
  static RenderContext c;
  static bool tried = false;
  if (tried) return c;
  tried = true;
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || std::getenv("QUORBIT_BENCH_OWN_XVFB")) {
    if (!c.xvfb.Start(c.error)) return c;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    c.error = std::string("no video: ") + SDL_GetError();
    return c;
  }
  c.window = GlWindow::Open("Quorbit bench", kW, kH, false, c.error);
  if (!c.window) return c;
  c.window->ApplySwapPolicy(false);
  int w = 0, h = 0;
  c.window->DrawableSize(w, h);
  if (w != kW || h != kH) {
    c.error = "the window is " + std::to_string(w) + "x" + std::to_string(h);
    return c;
  }
  c.ready = true;
  return c;
}

// A change on top of a quality level, for the per-effect profile.
using QualityTweak = void (*)(rt::Engine&);

void RenderLevel140(benchmark::State& state, const std::string& name, int quality, bool moving,
                    QualityTweak tweak = nullptr) {
  RenderContext& c = Context();
  if (!c.ready) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  auto engine = SettledHeap(quality);
  if (tweak) tweak(*engine);
  FrameRenderer renderer;
  std::string error, fontWarning;
  if (!renderer.Init(quorbit::desktop::FontAtlas::DefaultDirectories(""), error, fontWarning)) {
    state.SkipWithError(error.c_str());
    return;
  }
  renderer.SetReuseStillFrames(true);
  int frame = 0;
  // Warm up: shaders, meshes, targets and (still) the kept image.
  for (; frame < 4; ++frame) {
    if (moving) MoveItems(*engine, frame);
    renderer.Render(*engine, kW, kH, float(frame) / 60.0f, nullptr);
    glFinish();
  }
  // QUORBIT_BENCH_SHOTS=DIR keeps a picture of what is timed, to compare renderers by eye.
  if (const char* dir = std::getenv("QUORBIT_BENCH_SHOTS"); dir && *dir) {
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '_');
    std::string shotError;
    if (!quorbit::desktop::SaveScreenshot(std::string(dir) + "/" + file + ".png", kW, kH, shotError))
      state.SkipWithError(shotError.c_str());
  }
  const double startCpu = ProcessCpuSeconds();
  for (auto _ : state) {
    if (moving) MoveItems(*engine, frame);
    renderer.Render(*engine, kW, kH, float(frame) / 60.0f, nullptr);
    glFinish();
    ++frame;
  }
  ReportAllThreadsCpu(state, startCpu);
  state.counters["samples"] = renderer.samplesUsed();
  state.counters["post"] = renderer.postUsed() ? 1 : 0;
  state.counters["reused"] = renderer.reusedLastFrame() ? 1 : 0;
}

void BM_Render_Clear(benchmark::State& state) {
  RenderContext& c = Context();
  if (!c.ready) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  const double startCpu = ProcessCpuSeconds();
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kW, kH);
    glClearColor(0.1f, 0.12f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
  }
  ReportAllThreadsCpu(state, startCpu);
}
BENCHMARK(BM_Render_Clear)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Render_ClearResolve(benchmark::State& state) {
  RenderContext& c = Context();
  if (!c.ready) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  Framebuffer ms;
  FramebufferSetup setup;
  setup.width = kW;
  setup.height = kH;
  setup.samples = 4;
  if (!ms.Ensure(setup)) {
    state.SkipWithError("no 4x multisampled target");
    return;
  }
  const double startCpu = ProcessCpuSeconds();
  for (auto _ : state) {
    ms.Bind();
    glClearColor(0.1f, 0.12f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    BlitFramebuffer(ms.id(), 0, kW, kH, false);
    glFinish();
  }
  ReportAllThreadsCpu(state, startCpu);
}
BENCHMARK(BM_Render_ClearResolve)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Render_Level140_Q0_Moving(benchmark::State& state) {
  RenderLevel140(state, "BM_Render_Level140_Q0_Moving", 0, true);
}
BENCHMARK(BM_Render_Level140_Q0_Moving)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Render_Level140_Q3_Moving(benchmark::State& state) {
  RenderLevel140(state, "BM_Render_Level140_Q3_Moving", 3, true);
}
BENCHMARK(BM_Render_Level140_Q3_Moving)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Qualities 1 and 2 share the post chain: what it costs them.
void BM_Render_Level140_Q1_Moving(benchmark::State& state) {
  RenderLevel140(state, "BM_Render_Level140_Q1_Moving", 1, true);
}
BENCHMARK(BM_Render_Level140_Q1_Moving)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Render_Level140_Q2_Moving(benchmark::State& state) {
  RenderLevel140(state, "BM_Render_Level140_Q2_Moving", 2, true);
}
BENCHMARK(BM_Render_Level140_Q2_Moving)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Render_Level140_Still(benchmark::State& state) { RenderLevel140(state, "BM_Render_Level140_Still", 1, false); }
BENCHMARK(BM_Render_Level140_Still)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Quality 3's moving heap with one part taken away: the drop from BM_Render_Level140_Q3_Moving
// is what that part costs.
template <typename Change>
void EachVolume(rt::Engine& engine, Change change) {
  for (rt::PostProcessVolume* v : engine.FindAll<rt::PostProcessVolume>()) change(*v);
}
struct Q3Part {
  const char* name;
  QualityTweak without;
};
const Q3Part kQ3Parts[] = {
    {"AmbientOcclusion",
     [](rt::Engine& e) { EachVolume(e, [](rt::PostProcessVolume& v) { v.ambientOcclusion = false; }); }},
    {"DepthOfField", [](rt::Engine& e) { EachVolume(e, [](rt::PostProcessVolume& v) { v.depthOfField = false; }); }},
    {"Bloom", [](rt::Engine& e) { EachVolume(e, [](rt::PostProcessVolume& v) { v.bloom = false; }); }},
    {"Chromatic", [](rt::Engine& e) { EachVolume(e, [](rt::PostProcessVolume& v) { v.chromaticAberration = false; }); }},
    {"Vignette", [](rt::Engine& e) { EachVolume(e, [](rt::PostProcessVolume& v) { v.vignette = false; }); }},
    {"AllPost", [](rt::Engine& e) { EachVolume(e, [](rt::PostProcessVolume& v) { v.SetEnabled(false); }); }},
    {"Multisampling", [](rt::Engine& e) { e.graphics().antiAliasing = 0; }},
    {"Shadows", [](rt::Engine& e) { e.graphics().shadows = rt::ShadowQuality::Disable; }},
};

[[maybe_unused]] const bool kQ3PartsRegistered = [] {
  for (const Q3Part& part : kQ3Parts) {
    const QualityTweak without = part.without;
    const std::string name = std::string("BM_Render_Level140_Q3_Without/") + part.name;
    benchmark::RegisterBenchmark(
        name.c_str(), [name, without](benchmark::State& state) { RenderLevel140(state, name, 3, true, without); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  return true;
}();

}  // namespace
