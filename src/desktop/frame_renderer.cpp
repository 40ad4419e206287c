#include "desktop/frame_renderer.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "desktop/frame_hasher.h"

namespace quorbit::desktop {
namespace {

// The bars beside or above the play column: a deep slate close to the stage's own backdrop.
constexpr rt::Color kLetterbox{0.035f, 0.04f, 0.065f, 1.0f};

int SampleCount(int asked, int maxSamples) {
  if (asked < 2 || maxSamples < 2) return 0;
  int s = 2;
  while (s * 2 <= asked && s * 2 <= maxSamples) s *= 2;
  return s;
}

// Everything the 3D image depends on: equal signatures draw equal pictures.
uint64_t Signature(const FrameScene& f, int width, int height, int samples, bool post) {
  FrameHasher h;
  h.Value(width);
  h.Value(height);
  h.Value(samples);
  h.Value(post);
  h.Value(f.hasCamera);
  h.Value(f.view);
  h.Value(f.projection);
  h.Value(f.cameraPosition);
  h.Value(f.background);
  h.Value(f.nearClip);
  h.Value(f.farClip);
  h.Value(f.lightDirection);
  h.Value(f.lightColor);
  h.Value(f.lightIntensity);
  h.Value(f.ambient);
  h.Value(f.hasVolume);
  h.Value(f.post.ambientOcclusion);
  h.Value(f.post.vignette);
  h.Value(f.post.depthOfField);
  h.Value(f.post.bloom);
  h.Value(f.post.chromaticAberration);
  h.Value(f.shadows);
  h.Value(f.hasFocus);
  h.Value(f.focusPoint);
  for (const auto& detail : f.shapes)
    for (const ShapeBatch& b : detail) {
      h.Vector(b.outlined);
      h.Vector(b.plain);
      h.Vector(b.transparent);
    }
  h.Vector(f.particles);
  return h.h;
}

}  // namespace

FrameRenderer::FrameRenderer() : text_(font_, batch_), ui_(batch_, text_) {}

bool FrameRenderer::Init(const std::vector<std::string>& fontDirectories, std::string& error, std::string& fontWarning) {
  // Only what every frame needs: the 3D pass's programs and meshes are built by Prepare3D, in
  // a frame after the first (or by the first frame that draws 3D), so the first picture comes
  // up sooner.
  if (!batch_.Init(error)) return false;
  batch_.SetAtlas(&font_);
  if (!font_.Load(fontDirectories)) {
    fontWarning = "DejaVuSans.ttf not found (looked in";
    for (const std::string& d : fontDirectories) fontWarning += " " + d;
    fontWarning += "); text is not drawn. Install fonts-dejavu-core or set QUORBIT_FONT_DIR.";
  }
  font_.Upload();
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  if (!effectsReadResolvedCopy_) {
    // Multisampled targets may be textures the effects read: the fewest samples of the three.
    GLint colorTextureSamples = 0, depthTextureSamples = 0;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colorTextureSamples);
    glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depthTextureSamples);
    maxSamples_ = std::min({maxSamples_, colorTextureSamples, depthTextureSamples});
  }
  return true;
}

bool FrameRenderer::Prepare3D(std::string& error) {
  if (ready3D_) return true;
  if (!failure3D_.empty()) {
    error = failure3D_;
    return false;
  }
  if (!scene_.Init(error) || !post_.Init(error)) {
    failure3D_ = error;
    return false;
  }
  ready3D_ = true;
  return true;
}

bool FrameRenderer::CoveredByUi(int width, int height) const {
  // An opaque flat image over the whole window (a splash's backdrop) hides any 3D picture.
  for (const UiItem& item : frame_.ui) {
    const rt::Image* image = nullptr;
    bool plain = true;
    for (const auto& c : item.object->components()) {
      if (!c->enabled()) continue;
      if (auto* i = dynamic_cast<const rt::Image*>(c.get()); i && !image) image = i;
      else if (dynamic_cast<const rt::Button*>(c.get())) plain = false;  // tinted by its state
    }
    if (!plain || !image || !image->enabledImage || !image->picture.empty() || image->cornerRadius > 0.0f ||
        image->color.a < 1.0f)
      continue;
    const rt::PixelRect r = item.rect->ScreenRect();
    if (r.x <= 0.0f && r.y <= 0.0f && r.x + r.w >= float(width) && r.y + r.h >= float(height)) return true;
  }
  return false;
}

PlayColumn PlayColumnOf(int width, int height) {
  rt::Screen screen;
  screen.width = std::max(1, width);
  screen.height = std::max(1, height);
  const rt::PixelRect r = rt::CanvasRect(screen);
  return {int(r.x), int(r.y), std::max(1, int(r.w)), std::max(1, int(r.h))};
}

void FrameRenderer::ClearLetterbox(int width, int height, const PlayColumn& c) {
  if (c.x == 0 && c.y == 0 && c.w == width && c.h == height) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(kLetterbox.r, kLetterbox.g, kLetterbox.b, 1.0f);
  // Only the bars: the column is drawn over in full.
  const int bars[4][4] = {{0, 0, c.x, height},
                          {c.x + c.w, 0, width - c.x - c.w, height},
                          {c.x, 0, c.w, c.y},
                          {c.x, c.y + c.h, c.w, height - c.y - c.h}};
  for (const auto& b : bars) {
    if (b[2] <= 0 || b[3] <= 0) continue;
    glScissor(b[0], b[1], b[2], b[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
}

void FrameRenderer::Render(rt::Engine& engine, int width, int height, float timeSeconds, OverlayLayer* overlay) {
  width = std::max(1, width);
  height = std::max(1, height);
  collector_.Collect(engine, frame_);
  DropParts();
  postUsed_ = frame_.hasCamera && frame_.hasVolume && frame_.post.any();
  samplesUsed_ = postUsed_ && multisampledEffectsRefused_ ? 0 : SampleCount(frame_.antiAliasing, maxSamples_);

  // The 3D picture fills the portrait play column; a wider or taller window gets bars.
  const PlayColumn c = PlayColumnOf(width, height);
  const uint64_t signature = Signature(frame_, c.w, c.h, samplesUsed_, postUsed_) ^ (uint64_t(c.x) << 32 | uint64_t(c.y));

  // The UI is queued first and drawn last: queued, it tells whether anything on the screen
  // changed at all.
  font_.BeginFrame();
  text_.ClearRecord();
  const double passed = timeSeconds >= lastTime_ ? double(timeSeconds - lastTime_) : 0.0;
  lastTime_ = timeSeconds;
  // A new screen (the menu after the splash) shows its pictures moving.
  if (engine.sceneName() != lastScene_) {
    lastScene_ = engine.sceneName();
    pictures_.Wake();
  }
  batch_.Begin(width, height, float(pictures_.Advance(passed)));
  ui_.Draw(frame_, timeSeconds);
  if (overlay) overlay->DrawOverlay(batch_, text_, width, height, timeSeconds);
  const uint64_t frameSignature = signature * 1099511628211ull ^ batch_.Signature();
  const uint64_t frameStill = signature * 1099511628211ull ^ batch_.StillSignature();

  // A screen that stands still (a settled heap under an unchanged UI, a quiet menu) is one copy.
  reusedWhole_ = reuseAllowed_ && stillFrameValid_ && frameSignature == stillFrameSignature_;
  presentNeeded_ = true;
  if (reusedWhole_) {
    batch_.Discard();
    presentNeeded_ = !screenKept_;
    if (presentNeeded_) BlitRegion(stillFrame_.id(), 0, 0, 0, 0, 0, width, height);
    reused_ = true;
    lastSignature_ = signature;
    lastFrameSignature_ = frameSignature;
    lastFrameStill_ = stillFrameStill_;
    return;
  }

  // Only an animated picture (the menu's logo) moved over a screen that otherwise stands still:
  // the kept frame, then that picture's pixels drawn again, the 3D copy and the UI clipped to them.
  int ax = 0, ay = 0, aw = 0, ah = 0;
  if (reuseAllowed_ && stillFrameValid_ && frameStill == stillFrameStill_ && batch_.AnimatedBounds(ax, ay, aw, ah) &&
      ax >= c.x && ay >= c.y && ax + aw <= c.x + c.w && ay + ah <= c.y + c.h) {
    const bool hidden = CoveredByUi(width, height);
    if (hidden || (stillValid_ && signature == stillSignature_)) {
      BlitRegion(stillFrame_.id(), 0, 0, 0, 0, 0, width, height);
      glEnable(GL_SCISSOR_TEST);
      glScissor(ax, ay, aw, ah);
      if (!hidden) BlitRegion(still_.id(), 0, 0, 0, c.x, c.y, c.w, c.h);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, width, height);
      batch_.Flush();
      glDisable(GL_SCISSOR_TEST);
      // The pictures came to rest (this frame equals the last): the kept frame takes their
      // pixels, so the frames that follow are the kept frame alone.
      if (frameSignature == lastFrameSignature_) {
        BlitRegion(0, ax, ay, stillFrame_.id(), ax, ay, aw, ah);
        stillFrameSignature_ = frameSignature;
      }
      reused_ = true;
      lastSignature_ = signature;
      lastFrameSignature_ = frameSignature;
      lastFrameStill_ = frameStill;
      return;
    }
  }

  ClearLetterbox(width, height, c);

  // A scene that stands still under a changing UI is drawn once more into a copy, which later
  // frames reuse until anything in it changes.
  std::string error;
  const bool hidden = CoveredByUi(width, height) || (frame_.hasCamera && !Prepare3D(error));
  reused_ = !hidden && reuseAllowed_ && stillValid_ && signature == stillSignature_;
  if (hidden) {
    // Nothing of the 3D picture shows: none is drawn, and none kept from this frame.
    stillValid_ = false;
  } else if (reused_) {
    BlitRegion(still_.id(), 0, 0, 0, c.x, c.y, c.w, c.h);
  } else {
    DrawScene(c);
    stillValid_ = false;
    if (reuseAllowed_ && signature == lastSignature_) {
      FramebufferSetup setup;
      setup.width = c.w;
      setup.height = c.h;
      setup.depth = false;
      if (still_.Ensure(setup)) {
        BlitRegion(0, c.x, c.y, still_.id(), 0, 0, c.w, c.h);
        stillSignature_ = signature;
        stillValid_ = true;
      }
    }
  }
  lastSignature_ = hidden ? 0 : signature;

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  batch_.Flush();

  stillFrameValid_ = false;
  // Kept once two frames in a row match but for an animated picture, which later frames draw
  // over it.
  if (reuseAllowed_ && frameStill == lastFrameStill_) {
    FramebufferSetup setup;
    setup.width = width;
    setup.height = height;
    setup.depth = false;
    if (stillFrame_.Ensure(setup)) {
      BlitRegion(0, 0, 0, stillFrame_.id(), 0, 0, width, height);
      stillFrameSignature_ = frameSignature;
      stillFrameStill_ = frameStill;
      stillFrameValid_ = true;
    }
  }
  lastFrameSignature_ = frameSignature;
  lastFrameStill_ = frameStill;
}

void FrameRenderer::DropParts() {
  QualityPart ladder[3];
  int asked = 0;
  if (SampleCount(frame_.antiAliasing, maxSamples_) > 0) ladder[asked++] = QualityPart::Multisampling;
  if (frame_.hasCamera && frame_.hasVolume && frame_.post.any()) ladder[asked++] = QualityPart::PostEffects;
  if (frame_.hasCamera && frame_.shadows != rt::ShadowQuality::Disable) ladder[asked++] = QualityPart::Shadows;
  inUse_ = {};
  inUse_.asked = asked;
  const PostFlags& p = frame_.post;
  inUse_.askedKey = uint32_t(asked) | uint32_t(frame_.antiAliasing) << 4 | uint32_t(frame_.shadows) << 12 |
                    uint32_t(p.ambientOcclusion) << 16 | uint32_t(p.vignette) << 17 | uint32_t(p.depthOfField) << 18 |
                    uint32_t(p.bloom) << 19 | uint32_t(p.chromaticAberration) << 20 | uint32_t(frame_.hasVolume) << 21 |
                    1u << 31;
  inUse_.dropped = std::clamp(droppedParts_, 0, asked);
  for (int i = 0; i < inUse_.dropped; ++i) {
    switch (ladder[i]) {
      case QualityPart::Multisampling:
        frame_.antiAliasing = 0;
        inUse_.multisamplingDropped = true;
        break;
      case QualityPart::PostEffects:
        frame_.post = {};
        inUse_.postEffectsDropped = true;
        break;
      case QualityPart::Shadows:
        frame_.shadows = rt::ShadowQuality::Disable;
        inUse_.shadowsDropped = true;
        break;
    }
  }
}

void FrameRenderer::DrawScene(const PlayColumn& c) {
  const int width = c.w, height = c.h;
  scene_.Prepare(frame_);
  FramebufferSetup setup;
  setup.width = width;
  setup.height = height;
  if (postUsed_ && samplesUsed_ > 0 && effectsReadResolvedCopy_) {
    // Multisampled renderbuffers, resolved by one copy into the plain textures the effects read.
    ldrResolved_.Release();
    FramebufferSetup ms = setup;
    ms.colorFormat = GL_RGBA16F;
    ms.samples = samplesUsed_;
    FramebufferSetup plain = setup;
    plain.colorFormat = GL_RGBA16F;
    plain.depthTexture = true;
    if (!multisampled_.Ensure(ms) || !resolved_.Ensure(plain)) {
      // The driver offers no multisampled float target: the effects go on single-sampled.
      multisampledEffectsRefused_ = true;
      samplesUsed_ = 0;
      multisampled_.Release();
      DrawScene(c);
      return;
    }
    multisampled_.Bind();
    scene_.Draw(frame_, width, height, false);
    BlitFramebuffer(multisampled_.id(), resolved_.id(), width, height, true);
    SceneTextures textures;
    textures.width = width;
    textures.height = height;
    textures.color = resolved_.colorTexture();
    textures.depth = resolved_.depthTexture();
    if (post_.Run(frame_, textures, 0, c.x, c.y)) return;
    NoteRefusal(width, height);
  } else if (postUsed_) {
    // The effects read the multisampled target itself: no resolve pass of its own.
    SceneTextures textures;
    textures.width = width;
    textures.height = height;
    textures.samples = samplesUsed_;
    Framebuffer& target = samplesUsed_ > 0 ? multisampled_ : resolved_;
    // Targets of another path (a quality the frame budget stepped away from) are let go.
    (samplesUsed_ > 0 ? resolved_ : multisampled_).Release();
    ldrResolved_.Release();
    FramebufferSetup sceneSetup = setup;
    sceneSetup.colorFormat = GL_RGBA16F;
    sceneSetup.depthTexture = true;
    sceneSetup.samples = samplesUsed_;
    sceneSetup.sampled = true;
    if (target.Ensure(sceneSetup)) {
      target.Bind();
      scene_.Draw(frame_, width, height, false);
      textures.color = target.colorTexture();
      textures.depth = target.depthTexture();
      if (post_.Run(frame_, textures, 0, c.x, c.y)) return;
    }
    NoteRefusal(width, height);
  } else if (samplesUsed_ > 0) {
    resolved_.Release();
    FramebufferSetup ms = setup;
    ms.samples = samplesUsed_;
    FramebufferSetup plain = setup;
    plain.depth = false;
    if (multisampled_.Ensure(ms) && ldrResolved_.Ensure(plain)) {
      multisampled_.Bind();
      scene_.Draw(frame_, width, height, true);
      BlitFramebuffer(multisampled_.id(), ldrResolved_.id(), width, height, false);
      BlitRegion(ldrResolved_.id(), 0, 0, 0, c.x, c.y, width, height);
      return;
    }
    NoteRefusal(width, height);
  }
  // Straight into the window: the plain path, and what a refused offscreen target falls back to.
  multisampled_.Release();
  resolved_.Release();
  ldrResolved_.Release();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  scene_.Draw(frame_, width, height, true, c.x, c.y, reuseAllowed_);
}

void FrameRenderer::NoteRefusal(int width, int height) {
  if (!refusalNotice_.empty() || refusalTold_) return;
  refusalNotice_ = "the graphics driver refused an offscreen picture of " + std::to_string(width) + "x" +
                   std::to_string(height) + "; drawing the scene without post effects and multisampling while it does";
}

std::string FrameRenderer::TakeRefusalNotice() {
  if (refusalNotice_.empty()) return {};
  refusalTold_ = true;
  return std::exchange(refusalNotice_, {});
}

}  // namespace quorbit::desktop
