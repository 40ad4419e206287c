#include "desktop/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "desktop/frame_hasher.h"
#include "desktop/shaders_scene.h"
#include "desktop/shadow_fit.h"
#include "desktop/shape_meshes.h"
#include "desktop/framebuffer.h"

namespace quorbit::desktop {
namespace {

// The shadow map at its largest; fitted to the play area it takes fewer texels of that size.
constexpr int kShadowMapSize = 1024;
static_assert(std::tuple_size_v<decltype(FrameScene::shapes)> == size_t(kDetailCount),
              "one batch list per mesh detail");

rt::Vec3 LinearOf(const rt::Color& c) {
  return {std::pow(std::max(c.r, 0.0f), 2.2f), std::pow(std::max(c.g, 0.0f), 2.2f), std::pow(std::max(c.b, 0.0f), 2.2f)};
}

// An instanced vertex shader after the instance placement it reads.
std::string Placed(const std::string& vs) { return shaders::kInstancePlacement + vs; }

bool BuildProgram(ShaderProgram& p, const char* name, const std::string& vs, const char* fs, std::string& error) {
  const std::string head = std::string(shaders::kVersion) + shaders::kCommon;
  return p.Build(name, head + vs, head + fs, error);
}

// Display output in bit 0, the shadow mode above it.
std::string SceneDefines(uint32_t key) {
  return "#define DISPLAY_OUT " + std::to_string(key & 1u) + "\n#define SHADOW_MODE " + std::to_string(key >> 1) + "\n";
}

std::unique_ptr<ProgramVariants> Variants(const char* name, const std::string& vs, const std::string& fs) {
  return std::make_unique<ProgramVariants>(name, vs, fs, SceneDefines);
}

// The part of the item bounds the camera can see, so a huge floor does not spread the shadow
// map over what is off screen.
void VisibleBounds(const FrameScene& s, rt::Vec3& lo, rt::Vec3& hi) {
  lo = s.boundsMin;
  hi = s.boundsMax;
  if (!s.hasCamera) return;
  const rt::Mat4 invView = glm::inverse(s.view);
  const rt::Mat4 invProj = glm::inverse(s.projection);
  // Farthest bounds corner along the view axis, capped by the far plane.
  float farthest = s.nearClip;
  for (int i = 0; i < 8; ++i) {
    const rt::Vec3 c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    farthest = std::max(farthest, -rt::Vec3(s.view * rt::Vec4(c, 1.0f)).z);
  }
  farthest = std::min(farthest, s.farClip);
  rt::Vec3 flo(std::numeric_limits<float>::max()), fhi(std::numeric_limits<float>::lowest());
  for (float depth : {s.nearClip, farthest}) {
    const rt::Vec4 clip = s.projection * rt::Vec4(0.0f, 0.0f, -depth, 1.0f);
    const float ndcZ = clip.z / clip.w;
    for (int i = 0; i < 4; ++i) {
      rt::Vec4 v = invProj * rt::Vec4((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, ndcZ, 1.0f);
      v /= v.w;
      const rt::Vec3 w(invView * v);
      flo = glm::min(flo, w);
      fhi = glm::max(fhi, w);
    }
  }
  const rt::Vec3 ilo = glm::max(lo, flo), ihi = glm::min(hi, fhi);
  if (ilo.x < ihi.x && ilo.y < ihi.y && ilo.z < ihi.z) {
    lo = ilo;
    hi = ihi;
  }
}

// Everything the stage picture depends on (a heap moving above it does not change it).
uint64_t StageSignature(const FrameScene& s, int width, int height, bool displayOut) {
  FrameHasher h;
  h.Value(width);
  h.Value(height);
  h.Value(displayOut);
  h.Value(s.view);
  h.Value(s.projection);
  h.Value(s.cameraPosition);
  h.Value(s.background);
  h.Value(s.lightDirection);
  h.Value(s.lightColor);
  h.Value(s.lightIntensity);
  h.Value(s.ambient);
  for (const auto& detail : s.shapes)
    for (const ShapeBatch& b : detail) h.Vector(b.plain);
  return h.h;
}

}  // namespace

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer() {
  if (particleBuffer_) glDeleteBuffers(1, &particleBuffer_);
  if (particleVao_) glDeleteVertexArrays(1, &particleVao_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
}

float SceneRenderer::OutlineWidth(int height) { return std::clamp(float(height) / 720.0f, 1.0f, 3.0f); }

bool SceneRenderer::Init(std::string& error) {
  const std::string lighting = std::string(shaders::kItemLighting) + shaders::kShadowLookup;
  item_ = Variants("item", Placed(std::string(shaders::kShadowLookup) + shaders::kItemVertex),
                   lighting + shaders::kItemFragment);
  tinyItem_ = Variants("tiny item", Placed(lighting + shaders::kTinyItemVertex),
                       std::string(shaders::kShadowLookup) + shaders::kTinyItemFragment);
  outline_ = Variants("outline", Placed(shaders::kOutlineVertex), shaders::kOutlineFragment);
  background_ = Variants("background", shaders::kFullscreenVertex, shaders::kBackgroundFragment);
  particle_ = Variants("particle", shaders::kParticleVertex, shaders::kParticleFragment);
  // Build the variants of the plainest quality now: a broken source shows up here.
  if (!item_->Build(1, error) || !item_->Build(4, error) || !tinyItem_->Build(1, error)) return false;
  if (!outline_->Build(1, error) || !background_->Build(1, error) || !particle_->Build(1, error)) return false;
  if (!BuildProgram(depth_, "shadow", Placed(shaders::kDepthVertex), shaders::kDepthFragment, error)) return false;
  if (!BuildProgram(cameraDepth_, "camera depth", Placed(shaders::kCameraDepthVertex), shaders::kDepthFragment, error))
    return false;
  for (size_t d = 0; d < meshes_.size(); ++d) {
    for (int i = 0; i < kShapeCount; ++i) {
      auto& mesh = meshes_[d][size_t(i)];
      mesh = std::make_unique<GpuMesh>();
      mesh->Upload(MakeShapeMesh(static_cast<rt::MeshShape>(i), static_cast<MeshDetail>(d)));
    }
  }
  glGenVertexArrays(1, &emptyVao_);
  glGenVertexArrays(1, &particleVao_);
  glGenBuffers(1, &particleBuffer_);
  glBindVertexArray(particleVao_);
  glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
  for (GLuint a = 0; a < 2; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                          reinterpret_cast<void*>(a * sizeof(rt::Vec4)));
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  return true;
}

void SceneRenderer::Prepare(const FrameScene& scene) {
  shadowsReady_ = false;
  // A frame with no camera comes here only to clear its column, and may come before the 3D
  // pass is built: there are no meshes to fill then.
  if (!meshes_[0][0]) return;
  ForEachMesh(scene, [](GpuMesh& m, const ShapeBatch& b) { m.SetInstances(b); });
  if (scene.hasCamera && scene.hasBounds && scene.shadows != rt::ShadowQuality::Disable) RenderShadowMap(scene);
}

void SceneRenderer::RenderShadowMap(const FrameScene& scene) {
  rt::Vec3 lo, hi;
  VisibleBounds(scene, lo, hi);
  const ShadowFit fit = FitShadowMap(lo, hi, rt::NormalizedOrZero(scene.lightDirection), kShadowMapSize);
  FramebufferSetup setup;
  setup.width = fit.width;
  setup.height = fit.height;
  setup.colorFormat = GL_NONE;
  setup.depthTexture = true;
  setup.depthCompare = true;
  if (!shadowMap_.Ensure(setup)) return;
  lightViewProj_ = fit.lightViewProj;
  shadowTexel_ = rt::Vec2(1.0f / float(fit.width), 1.0f / float(fit.height));

  shadowMap_.Bind();
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  depth_.Use();
  glUniformMatrix4fv(depth_.Uniform("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj_));
  ForEachMesh(scene, [](const GpuMesh& m, const ShapeBatch& b) { m.Draw(b.opaqueCount()); });
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  shadowsReady_ = true;
}

void SceneRenderer::DrawBackground(const FrameScene& scene, bool displayOut) {
  const rt::Vec3 bg = LinearOf(scene.background);
  ShaderProgram* p = background_->Get(displayOut ? 1 : 0);
  if (!p) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  p->Use();
  glUniform3fv(p->Uniform("uTop"), 1, glm::value_ptr(bg * 1.35f + rt::Vec3(0.01f)));
  glUniform3fv(p->Uniform("uBottom"), 1, glm::value_ptr(bg * 0.7f));
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}

void SceneRenderer::DrawParticles(const FrameScene& scene, bool displayOut) {
  if (scene.particles.empty()) return;
  glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
  const size_t n = scene.particles.size();
  if (n > particleCapacity_) particleCapacity_ = n + n / 2 + 64;
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particleCapacity_ * sizeof(ParticleInstance)), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(n * sizeof(ParticleInstance)), scene.particles.data());
  ShaderProgram* p = particle_->Get(displayOut ? 1 : 0);
  if (!p) return;
  p->Use();
  glUniformMatrix4fv(p->Uniform("uView"), 1, GL_FALSE, glm::value_ptr(scene.view));
  glUniformMatrix4fv(p->Uniform("uProjection"), 1, GL_FALSE, glm::value_ptr(scene.projection));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(particleVao_);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(n));
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
}

void SceneRenderer::SetLightUniforms(ShaderProgram& p, const FrameScene& scene, const rt::Mat4& viewProj) {
  glUniformMatrix4fv(p.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(p.Uniform("uCameraPosition"), 1, glm::value_ptr(scene.cameraPosition));
  const rt::Vec3 l = rt::NormalizedOrZero(scene.lightDirection);
  glUniform3fv(p.Uniform("uLightDirection"), 1, glm::value_ptr(glm::length(l) > 0.0f ? l : rt::Vec3(0, -1, 0)));
  const rt::Vec3 lightColor = LinearOf(scene.lightColor) * std::max(scene.lightIntensity, 0.0f) * 1.15f;
  glUniform3fv(p.Uniform("uLightColor"), 1, glm::value_ptr(lightColor));
  glUniform1f(p.Uniform("uAmbient"), std::max(scene.ambient, 0.0f) * 1.1f);
  glUniform3f(p.Uniform("uSky"), 0.95f, 0.98f, 1.05f);
  glUniform3f(p.Uniform("uGround"), 0.55f, 0.48f, 0.45f);
}

void SceneRenderer::UpdateKeptStage(const FrameScene& scene, const ItemPrograms& items, int width, int height,
                                    bool displayOut) {
  const uint64_t signature = StageSignature(scene, width, height, displayOut);
  if (stageValid_ && signature == stageSignature_) return;
  FramebufferSetup setup;
  setup.width = width;
  setup.height = height;
  if (!windowDepthKnown_) {
    windowDepthKnown_ = true;
    windowDepthFormat_ = WindowDepthFormat();
    stageDepthCopies_ = windowDepthFormat_ != GL_NONE;
  }
  if (stageDepthCopies_) setup.depthFormat = windowDepthFormat_;
  stageValid_ = stage_.Ensure(setup);
  if (!stageValid_) return;
  stageSignature_ = signature;
  stage_.Bind();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawItems(scene, items, [](const GpuMesh& m, const ShapeBatch& b) { m.DrawRange(b.outlined.size(), b.plain.size()); });
  DrawBackground(scene, displayOut);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SceneRenderer::Draw(const FrameScene& scene, int width, int height, bool displayOut, int x, int y, bool keepStage) {
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  const bool intoWindow = target == 0;
  glViewport(x, y, width, height);
  const rt::Vec3 bg = LinearOf(scene.background);
  const rt::Vec3 clear = displayOut ? rt::Vec3(scene.background.r, scene.background.g, scene.background.b) : bg;
  glClearColor(clear.x, clear.y, clear.z, 1.0f);
  // Drawn into a part of the window (the play column), the clear stays inside it.
  const bool part = x != 0 || y != 0;
  auto clearColumn = [&](GLbitfield what) {
    if (part) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(x, y, width, height);
    }
    glClear(what);
    if (part) glDisable(GL_SCISSOR_TEST);
  };
  if (!scene.hasCamera) {
    clearColumn(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }

  const rt::Mat4 viewProj = scene.projection * scene.view;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);

  int shadowMode = 0;
  if (shadowsReady_) shadowMode = scene.shadows == rt::ShadowQuality::All ? 2 : 1;
  ShaderProgram* pixelLit = item_->Get(uint32_t(shadowMode * 2 + (displayOut ? 1 : 0)));
  if (!pixelLit) return;
  // Tiny items are lit at their vertices; under shadows only their shadow lookup runs per pixel.
  ShaderProgram* tinyLit = tinyItem_->Get(uint32_t(shadowMode * 2 + (displayOut ? 1 : 0)));
  const ItemPrograms items{pixelLit, tinyLit ? tinyLit : pixelLit};
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowMap_.depthTexture());
  for (ShaderProgram* p : {items.pixelLit, items.tiny}) {
    p->Use();
    SetLightUniforms(*p, scene, viewProj);
    glUniformMatrix4fv(p->Uniform("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    glUniform2fv(p->Uniform("uShadowTexel"), 1, glm::value_ptr(shadowTexel_));
    glUniform1i(p->Uniform("uShadowMap"), 0);
  }
  // Without shadows nothing the heap does changes the stage: its kept picture, depth included,
  // is copied in for the heap to be hidden behind it (or, where the depth cannot be copied, its
  // depth is drawn again: cheap, no shading).
  const bool stageKept = keepStage && !shadowsReady_ &&
                         (UpdateKeptStage(scene, items, width, height, displayOut), stageValid_);
  if (!stageKept) stageValid_ = false;
  // The kept stage covers the whole column: one copy of its colour and depth replaces the clear
  // and the depth redraw, where the window's depth has the kept one's format.
  bool depthCopied = false;
  if (stageKept && stageDepthCopies_) {
    depthCopied = BlitRegionWithDepth(stage_.id(), 0, x, y, width, height);
    stageDepthCopies_ = depthCopied;
  }
  if (!depthCopied) clearColumn(stageKept ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glViewport(x, y, width, height);
  if (stageKept && !depthCopied) {
    BlitRegion(stage_.id(), 0, 0, 0, x, y, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    cameraDepth_.Use();
    glUniformMatrix4fv(cameraDepth_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    ForEachMesh(scene, [](const GpuMesh& m, const ShapeBatch& b) { m.DrawRange(b.outlined.size(), b.plain.size()); });
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  // The heap first (each batch near to far), then the stage around it: what the heap covers of
  // the floor and walls fails the depth test before it is shaded.
  DrawItems(scene, items, [](const GpuMesh& m, const ShapeBatch& b) { m.Draw(b.outlined.size()); });
  // Straight into the window everything would be one batch that a software rasteriser only
  // starts on at the end of the frame: handing over the heap here lets its pixels be filled
  // while the shells' triangles are still being set up.
  if (intoWindow) glFlush();
  if (!stageKept)
    DrawItems(scene, items,
              [](const GpuMesh& m, const ShapeBatch& b) { m.DrawRange(b.outlined.size(), b.plain.size()); });

  // Outline shells: the back faces pushed out a pixel or two, drawn behind the item.
  if (ShaderProgram* outline = outline_->Get(displayOut ? 1 : 0)) {
    outline->Use();
    glUniformMatrix4fv(outline->Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform2f(outline->Uniform("uViewport"), float(width), float(height));
    glUniform1f(outline->Uniform("uWidth"), OutlineWidth(height));
    glCullFace(GL_FRONT);
    ForEachMesh(scene, [](const GpuMesh& m, const ShapeBatch& b) { m.Draw(b.outlined.size()); });
    glCullFace(GL_BACK);
  }

  // The backdrop goes behind everything, on the far plane: only what nothing covers is shaded.
  if (!stageKept) DrawBackground(scene, displayOut);

  DrawParticles(scene, displayOut);

  // Blended items last, without writing depth.
  bool anyTransparent = false;
  ForEachMesh(scene, [&](const GpuMesh&, const ShapeBatch& b) { anyTransparent |= !b.transparent.empty(); });
  if (anyTransparent) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    DrawItems(scene, items,
              [](const GpuMesh& m, const ShapeBatch& b) { m.DrawRange(b.opaqueCount(), b.transparent.size()); });
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

}  // namespace quorbit::desktop
