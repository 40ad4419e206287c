// The browser build's benchmarks, run in a page by scripts/web-bench: the same level-140 frame
// and the same shaken heap as the desktop's BM_Render_Level140_Q*_Moving and
// BM_HeapStepAwake_Runtime (bench/fixtures), timed in WebAssembly on the browser's WebGL 2.
// The page calls the exported functions; each answers one line of JSON.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <memory>
#include <string>

#include "desktop/font_atlas.h"
#include "desktop/frame_renderer.h"
#include "desktop/gl_api.h"
#include "fixtures/level140_heap.h"
#include "fixtures/shaken_heap.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/os.h"

namespace {

std::string g_answer;

const char* Answer(std::string text) {
  g_answer = std::move(text);
  return g_answer.c_str();
}

std::string Number(const char* name, double value) {
  char line[96];
  std::snprintf(line, sizeof line, "\"%s\":%.4f", name, value);
  return line;
}

// The page's canvas with a WebGL 2 context as the game's page makes it (no samples of its own).
bool MakeContext(std::string& error) {
  static EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  if (context > 0) return true;
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.alpha = false;
  attrs.depth = true;
  attrs.stencil = false;
  attrs.antialias = false;
  attrs.enableExtensionsByDefault = true;
  context = emscripten_webgl_create_context("#canvas", &attrs);
  if (context <= 0) {
    error = "no WebGL 2";
    return false;
  }
  emscripten_webgl_make_context_current(context);
  return true;
}

// The browser's glFinish returns before the GPU process has drawn (a flush), so a timed frame
// reads one pixel back instead: its pixels are all drawn before the next frame starts, as the
// desktop's glFinish makes them.
void WaitForPixels() {
  unsigned char pixel[4];
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

struct Timed {
  double frameMs = 0.0;  ///< a whole frame, drawn
  double issueMs = 0.0;  ///< of which the program's own work, before the wait for the pixels
  int frames = 0;
};

// Runs `frame` (after 4 untimed ones) until at least `minSeconds` have passed.
template <typename Frame>
Timed TimeFrames(double minSeconds, Frame frame) {
  for (int i = 0; i < 4; ++i) {
    frame(i);
    WaitForPixels();
  }
  Timed t;
  const double start = emscripten_get_now();
  double now = start, issued = 0.0;
  while (now - start < minSeconds * 1000.0 || t.frames < 10) {
    frame(4 + t.frames);
    issued += emscripten_get_now() - now;
    WaitForPixels();
    ++t.frames;
    now = emscripten_get_now();
  }
  t.frameMs = (now - start) / t.frames;
  t.issueMs = issued / t.frames;
  return t;
}

std::string Figures(const Timed& t) {
  return Number("frame_ms", t.frameMs) + "," + Number("issue_ms", t.issueMs) + "," + Number("frames", t.frames);
}

}  // namespace

extern "C" {

// The level-140 heap at `quality`, every item moved each frame, drawn at 540x960 until at least
// `minSeconds` have passed.
EMSCRIPTEN_KEEPALIVE const char* quorbit_bench_render(int quality, double minSeconds) {
  using namespace quorbit::bench;
  std::string error;
  if (!MakeContext(error)) return Answer("{\"error\":\"" + error + "\"}");
  auto engine = SettledHeap(quality);
  quorbit::desktop::FrameRenderer renderer;
  std::string fontWarning;
  if (!renderer.Init({"/fonts"}, error, fontWarning)) return Answer("{\"error\":\"renderer: " + error + "\"}");
  renderer.SetReuseStillFrames(true);
  const Timed t = TimeFrames(minSeconds, [&](int frame) {
    MoveItems(*engine, frame);
    renderer.Render(*engine, kRenderWidth, kRenderHeight, float(frame) / 60.0f, nullptr);
  });
  return Answer("{" + Figures(t) + "," + Number("samples", renderer.samplesUsed()) + "," +
                Number("post", renderer.postUsed() ? 1 : 0) + "," +
                Number("reused", renderer.reusedLastFrame() ? 1 : 0) + "}");
}

// A frame that only clears the canvas, waited for each time: what a frame costs for nothing.
EMSCRIPTEN_KEEPALIVE const char* quorbit_bench_clear(double minSeconds) {
  std::string error;
  if (!MakeContext(error)) return Answer("{\"error\":\"" + error + "\"}");
  const Timed t = TimeFrames(minSeconds, [](int) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, quorbit::bench::kRenderWidth, quorbit::bench::kRenderHeight);
    glClearColor(0.1f, 0.12f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  });
  return Answer("{" + Figures(t) + "}");
}

// The shaken heap's physics steps after its warm-up, `steps` of them (the desktop runs 1000).
// The awake count between steps is a few hundred reads, inside the time here.
EMSCRIPTEN_KEEPALIVE const char* quorbit_bench_heap(int steps) {
  using namespace quorbit::bench;
  ShakenRuntimeHeap shaken;
  for (int i = 0; i < kWarmSteps; ++i) shaken.Step();
  double awake = 0.0;
  const double start = emscripten_get_now();
  for (int i = 0; i < steps; ++i) {
    shaken.Step();
    awake += shaken.AwakeCount();
  }
  const double ms = emscripten_get_now() - start;
  return Answer("{" + Number("step_us", 1000.0 * ms / steps) + "," + Number("steps", steps) + "," +
                Number("awake_bodies", awake / steps) + "}");
}

}  // extern "C"

int main() { return 0; }
