#include "desktop/post_chain.h"

#include <algorithm>
#include <cstdint>

#include <glm/gtc/type_ptr.hpp>

#include "desktop/shaders_post.h"
#include "desktop/shaders_scene.h"

namespace quorbit::desktop {
namespace {

FramebufferSetup ColorSetup(int w, int h, GLenum format) {
  FramebufferSetup s;
  s.width = std::max(1, w);
  s.height = std::max(1, h);
  s.colorFormat = format;
  s.depth = false;
  return s;
}

bool BuildPost(ShaderProgram& p, const char* name, const char* fs, std::string& error) {
  const std::string head = std::string(shaders::kVersion) + shaders::kCommon;
  return p.Build(name, head + shaders::kFullscreenVertex, head + fs, error);
}

enum EffectBit : uint32_t { kOcclusionBit = 1, kVignetteBit = 2, kFocusBit = 4, kBloomBit = 8, kChromaticBit = 16 };

std::string CompositeDefines(uint32_t key) {
  std::string d;
  auto flag = [&](const char* name, uint32_t bit) { d += std::string("#define ") + name + ((key & bit) ? " 1\n" : " 0\n"); };
  flag("AMBIENT_OCCLUSION", kOcclusionBit);
  flag("VIGNETTE", kVignetteBit);
  flag("DEPTH_OF_FIELD", kFocusBit);
  flag("BLOOM", kBloomBit);
  flag("CHROMATIC", kChromaticBit);
  return d;
}

void BindTexture(int unit, GLuint tex) {
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, tex);
}

}  // namespace

PostChain::~PostChain() {
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool PostChain::Init(std::string& error) {
  if (!BuildPost(occlusion_, "ambient occlusion", shaders::kAmbientOcclusionFragment, error)) return false;
  if (!BuildPost(boxBlur_, "occlusion blur", shaders::kBoxBlurFragment, error)) return false;
  if (!BuildPost(down_, "downsample", shaders::kDownsampleFragment, error)) return false;
  if (!BuildPost(up_, "upsample", shaders::kUpsampleFragment, error)) return false;
  composite_ = std::make_unique<ProgramVariants>("composite", shaders::kFullscreenVertex, shaders::kCompositeFragment,
                                                 CompositeDefines);
  if (!composite_->Build(kVignetteBit, error)) return false;
  glGenVertexArrays(1, &vao_);
  return true;
}

void PostChain::FullscreenPass() const {
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

void PostChain::Downsample(GLuint source, int sourceW, int sourceH, Framebuffer& into, float threshold) {
  into.Bind();
  down_.Use();
  BindTexture(0, source);
  glUniform1i(down_.Uniform("uSource"), 0);
  glUniform2f(down_.Uniform("uTexel"), 1.0f / float(sourceW), 1.0f / float(sourceH));
  glUniform1f(down_.Uniform("uThreshold"), threshold);
  FullscreenPass();
}

void PostChain::Upsample(const Framebuffer& source, Framebuffer& into, bool add) {
  into.Bind();
  if (add) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  }
  up_.Use();
  BindTexture(0, source.colorTexture());
  glUniform1i(up_.Uniform("uSource"), 0);
  glUniform2f(up_.Uniform("uTexel"), 1.0f / float(source.setup().width), 1.0f / float(source.setup().height));
  FullscreenPass();
  if (add) glDisable(GL_BLEND);
}

void PostChain::Run(const FrameScene& frame, GLuint color, GLuint depth, int width, int height, GLuint target,
                    int targetX, int targetY) {
  const PostFlags& f = frame.post;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  const int hw = std::max(1, width / 2), hh = std::max(1, height / 2);

  if (f.ambientOcclusion && frame.hasCamera) {
    occlusionTarget_.Ensure(ColorSetup(hw, hh, GL_R8));
    occlusionBlur_.Ensure(ColorSetup(hw, hh, GL_R8));
    occlusionTarget_.Bind();
    occlusion_.Use();
    BindTexture(0, depth);
    glUniform1i(occlusion_.Uniform("uDepth"), 0);
    glUniformMatrix4fv(occlusion_.Uniform("uProjection"), 1, GL_FALSE, glm::value_ptr(frame.projection));
    const rt::Mat4 inv = glm::inverse(frame.projection);
    glUniformMatrix4fv(occlusion_.Uniform("uInverseProjection"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniform2f(occlusion_.Uniform("uTexel"), 1.0f / float(width), 1.0f / float(height));
    FullscreenPass();
    occlusionBlur_.Bind();
    boxBlur_.Use();
    BindTexture(0, occlusionTarget_.colorTexture());
    glUniform1i(boxBlur_.Uniform("uSource"), 0);
    glUniform2f(boxBlur_.Uniform("uTexel"), 1.0f / float(hw), 1.0f / float(hh));
    FullscreenPass();
  }

  // One half-size copy of the picture feeds both the depth-of-field blur and the bloom chain,
  // so the full-size picture is read once for the two.
  const bool blurFocus = f.depthOfField && frame.hasCamera;
  if (blurFocus || f.bloom) {
    blur_[0].Ensure(ColorSetup(hw, hh, GL_RGBA16F));
    Downsample(color, width, height, blur_[0], 0.0f);
  }

  if (f.bloom) {
    int w = hw, h = hh;
    GLuint src = blur_[0].colorTexture();
    for (size_t i = 0; i < bloom_.size(); ++i) {
      const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
      bloom_[i].Ensure(ColorSetup(nw, nh, GL_RGBA16F));
      Downsample(src, w, h, bloom_[i], i == 0 ? 1.1f : 0.0f);
      src = bloom_[i].colorTexture();
      w = nw;
      h = nh;
    }
    for (size_t i = bloom_.size() - 1; i > 0; --i) Upsample(bloom_[i], bloom_[i - 1], true);
  }

  if (blurFocus) {
    blur_[1].Ensure(ColorSetup(std::max(1, hw / 2), std::max(1, hh / 2), GL_RGBA16F));
    Downsample(blur_[0].colorTexture(), hw, hh, blur_[1], 0.0f);
    Upsample(blur_[1], blur_[0], false);
  }

  uint32_t key = 0;
  if (f.ambientOcclusion && frame.hasCamera) key |= kOcclusionBit;
  if (f.vignette) key |= kVignetteBit;
  if (f.depthOfField && frame.hasCamera) key |= kFocusBit;
  if (f.bloom) key |= kBloomBit;
  if (f.chromaticAberration) key |= kChromaticBit;
  ShaderProgram* composite = composite_->Get(key);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(targetX, targetY, width, height);
  if (!composite) return;
  composite->Use();
  BindTexture(0, color);
  BindTexture(1, depth);
  BindTexture(2, occlusionBlur_.colorTexture());
  BindTexture(3, bloom_[0].colorTexture());
  BindTexture(4, blur_[0].colorTexture());
  glUniform1i(composite->Uniform("uScene"), 0);
  glUniform1i(composite->Uniform("uDepth"), 1);
  glUniform1i(composite->Uniform("uOcclusion"), 2);
  glUniform1i(composite->Uniform("uBloom"), 3);
  glUniform1i(composite->Uniform("uBlur"), 4);
  glUniform1f(composite->Uniform("uNear"), frame.nearClip);
  glUniform1f(composite->Uniform("uFar"), frame.farClip);
  float focus = 10.0f;
  if (frame.hasCamera) {
    const rt::Vec3 point = frame.hasFocus ? frame.focusPoint : 0.5f * (frame.boundsMin + frame.boundsMax);
    focus = std::max(frame.nearClip, -rt::Vec3(frame.view * rt::Vec4(point, 1.0f)).z);
  }
  glUniform1f(composite->Uniform("uFocus"), focus);
  glUniform1f(composite->Uniform("uAspect"), float(width) / float(std::max(1, height)));
  FullscreenPass();
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace quorbit::desktop
