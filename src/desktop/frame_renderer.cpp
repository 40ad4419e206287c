#include "desktop/frame_renderer.h"

#include <algorithm>

namespace quorbit::desktop {
namespace {

int SampleCount(int asked, int maxSamples) {
  if (asked < 2 || maxSamples < 2) return 0;
  int s = 2;
  while (s * 2 <= asked && s * 2 <= maxSamples) s *= 2;
  return s;
}

}  // namespace

FrameRenderer::FrameRenderer() : text_(font_, batch_), ui_(batch_, text_) {}

bool FrameRenderer::Init(const std::vector<std::string>& fontDirectories, std::string& error, std::string& fontWarning) {
  if (!scene_.Init(error)) return false;
  if (!post_.Init(error)) return false;
  if (!batch_.Init(error)) return false;
  batch_.SetAtlas(&font_);
  if (!font_.Load(fontDirectories)) {
    fontWarning = "DejaVuSans.ttf not found (looked in";
    for (const std::string& d : fontDirectories) fontWarning += " " + d;
    fontWarning += "); text is not drawn. Install fonts-dejavu-core or set QUORBIT_FONT_DIR.";
  }
  font_.Upload();
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  return true;
}

void FrameRenderer::Render(rt::Engine& engine, int width, int height, float timeSeconds, OverlayLayer* overlay) {
  width = std::max(1, width);
  height = std::max(1, height);
  collector_.Collect(engine, frame_);
  scene_.Prepare(frame_);

  samplesUsed_ = SampleCount(frame_.antiAliasing, maxSamples_);
  postUsed_ = frame_.hasCamera && frame_.hasVolume && frame_.post.any();
  FramebufferSpec spec;
  spec.width = width;
  spec.height = height;
  if (postUsed_) {
    FramebufferSpec resolvedSpec = spec;
    resolvedSpec.colorFormat = GL_RGBA16F;
    resolvedSpec.depthTexture = true;
    resolved_.Ensure(resolvedSpec);
    if (samplesUsed_ > 0) {
      FramebufferSpec ms = spec;
      ms.samples = samplesUsed_;
      ms.colorFormat = GL_RGBA16F;
      multisampled_.Ensure(ms);
      multisampled_.Bind();
      scene_.Draw(frame_, width, height, false);
      BlitFramebuffer(multisampled_.id(), resolved_.id(), width, height, true);
    } else {
      resolved_.Bind();
      scene_.Draw(frame_, width, height, false);
    }
    post_.Run(frame_, resolved_.colorTexture(), resolved_.depthTexture(), width, height, 0);
  } else if (samplesUsed_ > 0) {
    FramebufferSpec ms = spec;
    ms.samples = samplesUsed_;
    multisampled_.Ensure(ms);
    multisampled_.Bind();
    scene_.Draw(frame_, width, height, true);
    FramebufferSpec plain = spec;
    plain.depth = false;
    ldrResolved_.Ensure(plain);
    BlitFramebuffer(multisampled_.id(), ldrResolved_.id(), width, height, false);
    BlitFramebuffer(ldrResolved_.id(), 0, width, height, false);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    scene_.Draw(frame_, width, height, true);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  font_.BeginFrame();
  batch_.Begin(width, height, timeSeconds);
  ui_.Draw(frame_, timeSeconds);
  if (overlay) overlay->DrawOverlay(batch_, text_, width, height, timeSeconds);
  batch_.Flush();
}

}  // namespace quorbit::desktop
