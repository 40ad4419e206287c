// Drawing a steady frame allocates nothing in the renderer: counted with a replaced global
// operator new around FrameRenderer::Render on a real GL context (Xvfb).
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "desktop/font_atlas.h"
#include "desktop/frame_renderer.h"
#include "desktop/gl_window.h"
#include "desktop/window_fixture.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

// The sanitizers bring their own allocator; counting runs in the plain builds.
#if !defined(__SANITIZE_ADDRESS__)
#define QUORBIT_COUNT_ALLOCATIONS 1
void* operator new(std::size_t n) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace quorbit::desktop::testing {
namespace {

TEST_F(WindowTest, SteadyFramesAllocateNothingInTheRenderer) {
#if !defined(QUORBIT_COUNT_ALLOCATIONS)
  GTEST_SKIP() << "allocation counting needs the plain allocator";
#endif
  engine_->LoadSceneNow("Showcase");
  ApplyQuality(*engine_, 3);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  std::string error, warning;
  auto window = GlWindow::Open("alloc", 360, 640, false, error);
  ASSERT_TRUE(window) << error;
  engine_->screen() = {360, 640};
  {
    FrameRenderer renderer;
    ASSERT_TRUE(renderer.Init(FontAtlas::DefaultDirectories(""), error, warning)) << error;
    renderer.SetReuseStillFrames(false);  // draw the whole scene every time
    for (int i = 0; i < 5; ++i) renderer.Render(*engine_, 360, 640, float(i) / 60.0f, nullptr);
    const int frames = 20;
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < frames; ++i) renderer.Render(*engine_, 360, 640, float(i) / 60.0f, nullptr);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
  }
  window.reset();
  SDL_Quit();
}

}  // namespace
}  // namespace quorbit::desktop::testing
