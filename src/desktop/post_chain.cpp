#include "desktop/post_chain.h"

#include <algorithm>
#include <cstdint>

#include <glm/gtc/type_ptr.hpp>

#include "desktop/lens_shift.h"
#include "desktop/shaders_post.h"
#include "desktop/shaders_scene.h"

namespace quorbit::desktop {
namespace {

FramebufferSetup ColorSetup(int w, int h, GLenum format, GLenum second = GL_NONE) {
  FramebufferSetup s;
  s.width = std::max(1, w);
  s.height = std::max(1, h);
  s.colorFormat = format;
  s.secondColorFormat = second;
  s.depth = false;
  return s;
}

// Where the bloom starts: a little above the brightest a lit surface gets.
constexpr float kBloomThreshold = 1.1f;

// The lens split's bands: a rasteriser tile high, so each band's boxes bin into whole tile rows.
constexpr int kLensBandRows = 64;

bool BuildPost(ShaderProgram& p, const char* name, const char* fs, std::string& error) {
  const std::string head = std::string(shaders::kVersion) + shaders::kCommon;
  return p.Build(name, head + shaders::kFullscreenVertex, head + fs, error);
}

enum EffectBit : uint32_t { kOcclusionBit = 1, kVignetteBit = 2, kFocusBit = 4, kBloomBit = 8, kChromaticBit = 16 };
// The scene's sample count sits above a variant's own switches.
constexpr int kSplitSamplesShift = 1;
constexpr uint32_t kPerspectiveBit = 1u << 8;  // of the occlusion's key, above its sample count
constexpr int kCompositeSamplesShift = 5;

std::string SamplesDefine(uint32_t samples) { return "#define SCENE_SAMPLES " + std::to_string(samples) + "\n"; }

std::string OcclusionDefines(uint32_t key) {
  return SamplesDefine(key & (kPerspectiveBit - 1)) + "#define PERSPECTIVE " + ((key & kPerspectiveBit) ? "1\n" : "0\n");
}

// A perspective with its axis through the middle of the picture, as glm::perspective makes.
bool IsSymmetricPerspective(const rt::Mat4& p) {
  return p[2][3] == -1.0f && p[3][3] == 0.0f && p[2][0] == 0.0f && p[2][1] == 0.0f && p[0][1] == 0.0f &&
         p[1][0] == 0.0f && p[3][0] == 0.0f && p[3][1] == 0.0f;
}

// A fragment that reads the 3D pass.
std::string ReadingScene(const char* fragment) { return std::string(shaders::kSceneRead) + fragment; }

std::string CompositeDefines(uint32_t key) {
  std::string d;
  auto flag = [&](const char* name, uint32_t bit) {
    d += std::string("#define ") + name + ((key & bit) ? " 1\n" : " 0\n");
  };
  flag("AMBIENT_OCCLUSION", kOcclusionBit);
  flag("VIGNETTE", kVignetteBit);
  flag("DEPTH_OF_FIELD", kFocusBit);
  flag("BLOOM", kBloomBit);
  flag("CHROMATIC", kChromaticBit);
  return d + SamplesDefine(key >> kCompositeSamplesShift);
}

std::string SplitDefines(uint32_t key) {
  return std::string("#define AMBIENT_OCCLUSION ") + ((key & 1u) ? "1\n" : "0\n") +
         SamplesDefine(key >> kSplitSamplesShift);
}

std::string FinishDefines(uint32_t key) { return std::string("#define BLOOM ") + (key ? "1\n" : "0\n"); }

void BindTexture(int unit, GLuint tex, GLenum target = GL_TEXTURE_2D) {
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glBindTexture(target, tex);
}

// Units 0 and 1 hold the scene's colour and depth for every pass that reads them.
void BindScene(ShaderProgram& p, const SceneTextures& scene) {
  const GLenum target = scene.samples > 0 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
  BindTexture(0, scene.color, target);
  BindTexture(1, scene.depth, target);
  glUniform1i(p.Uniform("uScene"), 0);
  glUniform1i(p.Uniform("uDepth"), 1);
  glUniform2f(p.Uniform("uSceneSize"), float(scene.width), float(scene.height));
}

}  // namespace

PostChain::~PostChain() {
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool PostChain::Init(std::string& error) {
  occlusion_ = std::make_unique<ProgramVariants>("ambient occlusion", shaders::kFullscreenVertex,
                                                 ReadingScene(shaders::kAmbientOcclusionFragment), OcclusionDefines);
  if (!occlusion_->Build(kPerspectiveBit, error)) return false;
  split_ = std::make_unique<ProgramVariants>("quarter split", shaders::kFullscreenVertex,
                                             ReadingScene(shaders::kSplitFragment), SplitDefines);
  if (!split_->Build(1, error)) return false;
  if (!BuildPost(down_, "downsample", shaders::kDownsampleFragment, error)) return false;
  if (!BuildPost(wideLevel_, "wide bloom level", shaders::kWideLevelFragment, error)) return false;
  finish_ = std::make_unique<ProgramVariants>("blur finish", shaders::kFullscreenVertex, shaders::kFinishFragment,
                                              FinishDefines);
  if (!finish_->Build(1, error)) return false;
  composite_ = std::make_unique<ProgramVariants>("composite", shaders::kFullscreenVertex,
                                                 ReadingScene(shaders::kCompositeFragment), CompositeDefines);
  if (!composite_->Build(kVignetteBit, error)) return false;
  glGenVertexArrays(1, &vao_);
  return true;
}

void PostChain::FullscreenPass() const {
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

bool PostChain::Occlusion(const FrameScene& frame, const SceneTextures& scene) {
  const rt::Mat4& projection = frame.projection;
  const bool perspective = IsSymmetricPerspective(projection);
  ShaderProgram* p = occlusion_->Get(uint32_t(scene.samples) | (perspective ? kPerspectiveBit : 0u));
  if (!p) return true;
  if (!occlusionTarget_.Ensure(ColorSetup(scene.width / 2, scene.height / 2, GL_R8))) return false;
  occlusionTarget_.Bind();
  p->Use();
  BindScene(*p, scene);
  glUniformMatrix4fv(p->Uniform("uProjection"), 1, GL_FALSE, glm::value_ptr(frame.projection));
  const rt::Mat4 inv = glm::inverse(frame.projection);
  glUniformMatrix4fv(p->Uniform("uInverseProjection"), 1, GL_FALSE, glm::value_ptr(inv));
  glUniform4f(p->Uniform("uPerspective"), projection[0][0], projection[1][1], projection[2][2], projection[3][2]);
  glUniform2f(p->Uniform("uTexel"), 1.0f / float(scene.width), 1.0f / float(scene.height));
  FullscreenPass();
  return true;
}

bool PostChain::Split(const SceneTextures& scene, bool occlusion) {
  ShaderProgram* p = split_->Get((occlusion ? 1u : 0u) | uint32_t(scene.samples) << kSplitSamplesShift);
  if (!p) return true;
  if (!quarter_.Ensure(ColorSetup(scene.width / 4, scene.height / 4, GL_RGBA16F, GL_RGBA16F))) return false;
  quarter_.Bind();
  p->Use();
  BindScene(*p, scene);
  BindTexture(2, occlusionTarget_.colorTexture());
  glUniform1i(p->Uniform("uOcclusion"), 2);
  const FramebufferSetup& o = occlusionTarget_.setup();
  glUniform2f(p->Uniform("uOcclusionTexel"), 1.0f / float(std::max(1, o.width)), 1.0f / float(std::max(1, o.height)));
  glUniform1f(p->Uniform("uThreshold"), kBloomThreshold);
  FullscreenPass();
  return true;
}

// The bright part goes down to an eighth, a sixteenth and a 32nd, all three in one target so
// that they cost one pass of the rasteriser: the eighth halves the quarter as before, the two
// deeper ones are read from the quarter directly. The finish adds them up.
bool PostChain::BloomLevels() {
  const int qw = quarter_.setup().width, qh = quarter_.setup().height;
  int w = qw, h = qh, y = 0, atlasW = 1;
  for (size_t i = 0; i < wideRects_.size(); ++i) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    wideRects_[i] = {0, y, w, h};
    atlasW = std::max(atlasW, w);
    y += h + 1;  // a row apart: the finish's filtered reads stay inside a level
  }
  if (!wide_.Ensure(ColorSetup(atlasW, y, GL_RGBA16F))) return false;
  wide_.Bind();
  const GLuint bright = quarter_.secondColorTexture();
  for (size_t i = 0; i < wideRects_.size(); ++i) {
    const PixelBox& r = wideRects_[i];
    glViewport(r.x, r.y, r.w, r.h);
    ShaderProgram& p = i == 0 ? down_ : wideLevel_;
    p.Use();
    BindTexture(0, bright);
    glUniform1i(p.Uniform("uSource"), 0);
    glUniform2f(p.Uniform("uTexel"), 1.0f / float(qw), 1.0f / float(qh));
    if (i == 0) glUniform1f(p.Uniform("uThreshold"), 0.0f);
    // Four and eight taps a side span the 8 and 16 quarter pixels two and three halvings would.
    else glUniform1i(p.Uniform("uTaps"), i == 1 ? 4 : 8);
    FullscreenPass();
  }
  return true;
}

bool PostChain::Finish(bool bloom) {
  ShaderProgram* p = finish_->Get(bloom ? 1 : 0);
  if (!p) return true;
  const FramebufferSetup& q = quarter_.setup();
  if (!finished_.Ensure(ColorSetup(q.width, q.height, GL_RGBA16F, GL_RGBA16F))) return false;
  finished_.Bind();
  p->Use();
  BindTexture(0, quarter_.colorTexture());
  BindTexture(1, quarter_.secondColorTexture());
  BindTexture(2, wide_.colorTexture());
  glUniform1i(p->Uniform("uPlain"), 0);
  glUniform1i(p->Uniform("uBright"), 1);
  glUniform1i(p->Uniform("uWide"), 2);
  glUniform2f(p->Uniform("uTexel"), 1.0f / float(q.width), 1.0f / float(q.height));
  GLfloat rects[4 * std::tuple_size_v<decltype(wideRects_)>];
  for (size_t i = 0; i < wideRects_.size(); ++i) {
    const PixelBox& r = wideRects_[i];
    rects[4 * i] = float(r.x);
    rects[4 * i + 1] = float(r.y);
    rects[4 * i + 2] = float(r.w);
    rects[4 * i + 3] = float(r.h);
  }
  glUniform4fv(p->Uniform("uWideRect[0]"), GLsizei(wideRects_.size()), rects);
  glUniform2f(p->Uniform("uWideSize"), float(std::max(1, wide_.setup().width)), float(std::max(1, wide_.setup().height)));
  FullscreenPass();
  return true;
}

bool PostChain::Run(const FrameScene& frame, const SceneTextures& scene, GLuint target, int targetX, int targetY) {
  const int width = scene.width, height = scene.height;
  const PostFlags& f = frame.post;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);

  const bool occlusion = f.ambientOcclusion && frame.hasCamera;
  const bool blurFocus = f.depthOfField && frame.hasCamera;
  if (occlusion && !Occlusion(frame, scene)) return false;
  // One quarter-size read of the picture feeds the depth-of-field blur and the bloom, and
  // carries the smoothed occlusion to the composite.
  if (occlusion || blurFocus || f.bloom) {
    if (!Split(scene, occlusion)) return false;
    if (f.bloom && !BloomLevels()) return false;
    if (!Finish(f.bloom)) return false;
  }

  uint32_t key = 0;
  if (occlusion) key |= kOcclusionBit;
  if (f.vignette) key |= kVignetteBit;
  if (blurFocus) key |= kFocusBit;
  if (f.bloom) key |= kBloomBit;
  if (f.chromaticAberration) key |= kChromaticBit;
  key |= uint32_t(scene.samples) << kCompositeSamplesShift;
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(targetX, targetY, width, height);
  ShaderProgram* composite = composite_->Get(key);
  if (!composite) return false;
  BindTexture(2, finished_.secondColorTexture());
  BindTexture(3, finished_.colorTexture());
  float focus = 10.0f;
  if (frame.hasCamera) {
    const rt::Vec3 point = frame.hasFocus ? frame.focusPoint : 0.5f * (frame.boundsMin + frame.boundsMax);
    focus = std::max(frame.nearClip, -rt::Vec3(frame.view * rt::Vec4(point, 1.0f)).z);
  }
  auto use = [&](ShaderProgram& p) {
    p.Use();
    BindScene(p, scene);
    glUniform1i(p.Uniform("uBloom"), 2);
    glUniform1i(p.Uniform("uBlur"), 3);
    glUniform1f(p.Uniform("uNear"), frame.nearClip);
    glUniform1f(p.Uniform("uFar"), frame.farClip);
    glUniform1f(p.Uniform("uFocus"), focus);
    glUniform1f(p.Uniform("uAspect"), float(width) / float(std::max(1, height)));
    glUniform1f(p.Uniform("uLensShift"), kLensShift);
  };
  // A multisampled scene shifts by whole pixels: where that is none, the composite without the
  // shift draws the same picture for a third of the reads.
  ShaderProgram* unshifted = nullptr;
  if (f.chromaticAberration && scene.samples > 0) unshifted = composite_->Get(key & ~uint32_t(kChromaticBit));
  if (!unshifted) {
    use(*composite);
    FullscreenPass();
  } else {
    SplitByLensShift(width, height, kLensBandRows, stillBoxes_, shiftedBoxes_);
    glEnable(GL_SCISSOR_TEST);
    auto draw = [&](ShaderProgram& p, const std::vector<PixelBox>& boxes) {
      use(p);
      for (const PixelBox& b : boxes) {
        glScissor(targetX + b.x, targetY + b.y, b.w, b.h);
        FullscreenPass();
      }
    };
    draw(*composite, shiftedBoxes_);
    draw(*unshifted, stillBoxes_);
    glDisable(GL_SCISSOR_TEST);
  }
  // Leave no multisampled texture bound where later passes expect plain ones.
  if (scene.samples > 0) {
    BindTexture(1, 0, GL_TEXTURE_2D_MULTISAMPLE);
    BindTexture(0, 0, GL_TEXTURE_2D_MULTISAMPLE);
  }
  glActiveTexture(GL_TEXTURE0);
  return true;
}

}  // namespace quorbit::desktop
