// GL without multisampled textures (WebGL 2) still multisamples a scene that has effects: the
// scene is drawn into multisampled renderbuffers and resolved into the plain textures the effects
// read. On the desktop's GL both ways run, so the browser's way is checked here against the
// desktop's (the effects reading the multisampled textures) on the same scene.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "desktop/font_atlas.h"
#include "desktop/frame_renderer.h"
#include "desktop/gl_api.h"
#include "desktop/gl_window.h"
#include "desktop/window_fixture.h"

namespace quorbit::desktop::testing {
namespace {

constexpr int kW = 360, kH = 640;

struct Drawn {
  Picture picture;
  int samples = -1;
  bool post = false;
};

class ResolvedEffectsTest : public WindowTest {
 protected:
  // The showcase at quality 3 with `samples` asked, three frames, read back from the window.
  Drawn Draw(int samples, bool resolvedCopy) {
    StillShowcase(3);
    engine_->graphics().antiAliasing = samples;
    engine_->screen() = {kW, kH};
    Drawn d;
    FrameRenderer renderer;
    renderer.SetEffectsReadResolvedCopy(resolvedCopy);
    std::string error, warning;
    EXPECT_TRUE(renderer.Init(FontAtlas::DefaultDirectories(""), error, warning)) << error;
    for (int i = 0; i < 3; ++i) renderer.Render(*engine_, kW, kH, 0.0f, nullptr);
    d.samples = renderer.samplesUsed();
    d.post = renderer.postUsed();
    d.picture.width = kW;
    d.picture.height = kH;
    d.picture.rgb.resize(size_t(kW) * kH * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, d.picture.rgb.data());
    return d;
  }
};

TEST_F(ResolvedEffectsTest, AResolvedCopyLooksAsTheMultisampledTexturesDo) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  std::string error;
  auto window = GlWindow::Open("resolved", kW, kH, false, error);
  ASSERT_TRUE(window) << error;
  const Drawn plain = Draw(0, false);
  struct Case {
    const char* name;
    bool resolvedCopy;
  };
  for (const Case& c : {Case{"multisampled textures", false}, Case{"resolved copy", true}}) {
    SCOPED_TRACE(c.name);
    const Drawn multi = Draw(4, c.resolvedCopy);
    EXPECT_EQ(multi.samples, 4);
    EXPECT_TRUE(multi.post);
    // The same picture as single-sampled but for smoother edges.
    EXPECT_GT(MeanDifference(plain.picture, multi.picture), 0.0);
    EXPECT_LT(MeanDifference(plain.picture, multi.picture), 1.5);
  }
  EXPECT_LT(MeanDifference(Draw(4, false).picture, Draw(4, true).picture), 1.0);
  window.reset();
  SDL_Quit();
}

}  // namespace
}  // namespace quorbit::desktop::testing
