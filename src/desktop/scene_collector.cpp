#include "desktop/scene_collector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/physics.h"

namespace quorbit::desktop {
namespace {

// Shared by all bursts of a frame: 16 bursts at their own limit of 512 fill it, and later ones in
// the walk add nothing.
constexpr size_t kMaxParticles = 8192;
// Items covering fewer pixels than these (radius of the bounding box) use the low-detail and
// the tiny meshes.
constexpr float kLowDetailRadiusPixels = 64.0f;
constexpr float kTinyDetailRadiusPixels = 50.0f;
// Larger parts (floor, walls, ramp) frame the play area rather than stand in it.
constexpr float kPlayAreaPartRadius = 3.0f;

// Small integer hash for stable per-particle randomness.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Uses 24 bits because a float holds integers up to 2^24 exactly; the result spans 0 to 1, both
// included.
float Unit(uint32_t h) { return float(h & 0xFFFFFF) / float(0xFFFFFF); }

bool Usable(const rt::Component& c) { return c.enabled(); }

}  // namespace

void SceneCollector::Collect(rt::Engine& engine, FrameScene& out) {
  out.Clear();
  walkIndex_ = 0;
  lightFound_ = false;
  focusSum_ = rt::Vec3(0.0f);
  hasWide_ = false;
  focusCount_ = 0;

  if (rt::Camera* cam = engine.mainCamera()) {
    out.hasCamera = true;
    out.view = cam->viewMatrix();
    out.projection = cam->projectionMatrix();
    out.cameraPosition = cam->gameObject().position();
    out.background = cam->background;
    out.nearClip = cam->nearClip;
    out.farClip = cam->farClip;
    // Frustum planes (inward normals) from the view-projection rows.
    const rt::Mat4 vp = out.projection * out.view;
    // glm indexes column first, so vp[c][0] over c gathers row 0.
    const rt::Vec4 r0(vp[0][0], vp[1][0], vp[2][0], vp[3][0]);
    const rt::Vec4 r1(vp[0][1], vp[1][1], vp[2][1], vp[3][1]);
    const rt::Vec4 r2(vp[0][2], vp[1][2], vp[2][2], vp[3][2]);
    const rt::Vec4 r3(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
    const rt::Vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    // Unit normals make the plane test yield distances in world units, comparable with an item's
    // radius.
    for (int i = 0; i < 6; ++i) frustum_[i] = planes[i] / std::max(1e-6f, glm::length(rt::Vec3(planes[i])));
    // With a 90 degree vertical field of view, projection[1][1] is 1, so a canvas 800 high gives
    // 400 pixels per unit at distance 1.
    pixelsPerUnit_ = out.projection[1][1] * 0.5f * rt::CanvasRect(engine.screen()).h;
  }
  out.shadows = engine.graphics().shadows;
  out.antiAliasing = engine.graphics().antiAliasing;

  engine.Roots(roots_);
  for (rt::GameObject* root : roots_) {
    stack_.clear();
    stack_.push_back(root);
    while (!stack_.empty()) {
      rt::GameObject* o = stack_.back();
      stack_.pop_back();
      // Skipping here leaves the children unpushed, so an inactive object hides its whole subtree.
      if (!o->activeSelf()) continue;
      VisitObject(*o, out);
      // Pushed last to first so they pop in child order; the UI walk index relies on this.
      for (int i = o->childCount() - 1; i >= 0; --i)
        if (rt::GameObject* c = o->child(i)) stack_.push_back(c);
    }
  }
  // Wide parts supply the bounds only when nothing in the play area did.
  if (!out.hasBounds && hasWide_) {
    out.boundsMin = wideMin_;
    out.boundsMax = wideMax_;
    out.hasBounds = true;
  }
  if (focusCount_ > 0) {
    out.hasFocus = true;
    out.focusPoint = focusSum_ / float(focusCount_);
  }
  // Opaque items near to far, so hidden parts of the heap fail the depth test before shading.
  if (out.hasCamera) {
    // The view matrix's third row, negated. Its translation is left out of the comparison because
    // it shifts every depth equally.
    const rt::Vec3 forward(-out.view[0][2], -out.view[1][2], -out.view[2][2]);
    auto nearer = [&forward](const ItemInstance& a, const ItemInstance& b) {
      return forward.x * a.row0.w + forward.y * a.row1.w + forward.z * a.row2.w <
             forward.x * b.row0.w + forward.y * b.row1.w + forward.z * b.row2.w;
    };
    for (auto& detail : out.shapes)
      for (ShapeBatch& b : detail) {
        std::sort(b.outlined.begin(), b.outlined.end(), nearer);
        std::sort(b.plain.begin(), b.plain.end(), nearer);
      }
  }
  // std::sort is not stable, so the unique walk index settles equal sort orders and keeps
  // overlapping elements from swapping between frames.
  std::sort(out.ui.begin(), out.ui.end(), [](const UiItem& a, const UiItem& b) {
    return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.walkIndex < b.walkIndex;
  });
}

// The static_casts in VisitObject rest on this result. A type matching none of the casts is cached
// as Other, so it too pays for the chain only once.
SceneCollector::Kind SceneCollector::KindOf(const rt::Component& c) {
  const std::type_info* type = &typeid(c);
  for (const auto& [known, kind] : kinds_)
    if (known == type) return kind;
  Kind kind = Kind::Other;
  if (dynamic_cast<const rt::MeshRenderer*>(&c)) kind = Kind::Mesh;
  else if (dynamic_cast<const rt::UIRect*>(&c)) kind = Kind::Ui;
  else if (dynamic_cast<const rt::ParticleBurst*>(&c)) kind = Kind::Particles;
  else if (dynamic_cast<const rt::DirectionalLight*>(&c)) kind = Kind::Light;
  else if (dynamic_cast<const rt::PostProcessVolume*>(&c)) kind = Kind::Volume;
  else if (dynamic_cast<const rt::InputField*>(&c)) kind = Kind::Field;
  kinds_.emplace_back(type, kind);
  return kind;
}

void SceneCollector::VisitObject(rt::GameObject& object, FrameScene& out) {
  for (const auto& sp : object.components()) {
    rt::Component* c = sp.get();
    if (!Usable(*c)) continue;
    const Kind kind = KindOf(*c);
    if (kind == Kind::Other) continue;
    if (kind == Kind::Mesh) {
      auto* mr = static_cast<rt::MeshRenderer*>(c);
      const int shape = std::clamp(static_cast<int>(mr->shape), 0, kShapeCount - 1);
      const rt::Vec3 size = glm::max(glm::abs(mr->size), rt::Vec3(1e-4f));
      const rt::Mat4 model = glm::scale(object.localToWorld(), size);
      const rt::Vec3 centre(model[3]);
      const rt::Vec3 half = 0.5f *
                            (glm::abs(rt::Vec3(model[0])) + glm::abs(rt::Vec3(model[1])) + glm::abs(rt::Vec3(model[2])));
      const float radius = glm::length(half);
      int detail = 0;
      if (out.hasCamera) {
        bool outside = false;
        for (const rt::Vec4& p : frustum_) outside |= glm::dot(rt::Vec3(p), centre) + p.w < -radius;
        if (outside) continue;
        // Only the heap's items step down in detail, where hundreds of them are small. The
        // stage's few parts keep their full outline at every window size: a table slot is a
        // wide flat disc whose rim would show the coarser polygon on a small window.
        const float depth = -(out.view * rt::Vec4(centre, 1.0f)).z;
        const float pixels = depth > 1e-3f ? radius * pixelsPerUnit_ / depth : kLowDetailRadiusPixels;
        if (!mr->outline) detail = 0;
        else if (pixels < kTinyDetailRadiusPixels) detail = 2;
        else if (pixels < kLowDetailRadiusPixels) detail = 1;
      }
      ItemInstance inst;
      const rt::Mat4 rows = glm::transpose(model);
      inst.row0 = rows[0];
      inst.row1 = rows[1];
      inst.row2 = rows[2];
      // Normals go through M * S^-2 (= M^-T when M is a rotation times a scale).
      const rt::Vec3 axisSq(glm::dot(rt::Vec3(model[0]), rt::Vec3(model[0])),
                            glm::dot(rt::Vec3(model[1]), rt::Vec3(model[1])),
                            glm::dot(rt::Vec3(model[2]), rt::Vec3(model[2])));
      inst.normalScale = rt::Vec4(1.0f / glm::max(axisSq, rt::Vec3(1e-12f)),
                                  PackMaterial(mr->gloss, mr->outline, mr->castShadows));
      inst.color = rt::Vec4(mr->color.r, mr->color.g, mr->color.b, mr->color.a);
      ShapeBatch& batch = out.shapes[size_t(detail)][size_t(shape)];
      if (mr->color.a < 0.995f) batch.transparent.push_back(inst);
      else if (mr->outline) batch.outlined.push_back(inst);
      else batch.plain.push_back(inst);
      // World bounds of the unit box's corners, of what stands in the play area: the floor and
      // the walls around it would spread the shadow map over far more than the heap.
      if (!mr->outline && radius > kPlayAreaPartRadius) {
        wideMin_ = hasWide_ ? glm::min(wideMin_, centre - half) : centre - half;
        wideMax_ = hasWide_ ? glm::max(wideMax_, centre + half) : centre + half;
        hasWide_ = true;
      } else if (!out.hasBounds) {
        out.boundsMin = centre - half;
        out.boundsMax = centre + half;
        out.hasBounds = true;
      } else {
        out.boundsMin = glm::min(out.boundsMin, centre - half);
        out.boundsMax = glm::max(out.boundsMax, centre + half);
      }
      if (mr->outline) {
        focusSum_ += centre;
        ++focusCount_;
      }
    } else if (kind == Kind::Ui) {
      auto* ui = static_cast<rt::UIRect*>(c);
      out.ui.push_back({ui->sortOrder, walkIndex_++, &object, ui});
    } else if (kind == Kind::Particles) {
      AddParticles(*static_cast<rt::ParticleBurst*>(c), object, out);
    } else if (kind == Kind::Light) {
      auto* light = static_cast<rt::DirectionalLight*>(c);
      if (!lightFound_) {
        lightFound_ = true;
        out.lightDirection = light->direction;
        out.lightColor = light->color;
        out.lightIntensity = light->intensity;
        out.ambient = light->ambient;
      }
    } else if (kind == Kind::Volume) {
      auto* volume = static_cast<rt::PostProcessVolume*>(c);
      if (!out.hasVolume) {
        out.hasVolume = true;
        out.post = {volume->ambientOcclusion, volume->vignette, volume->depthOfField, volume->bloom,
                    volume->chromaticAberration};
      }
    } else if (kind == Kind::Field) {
      if (static_cast<rt::InputField*>(c)->focused) out.textFieldFocused = true;
    }
  }
}

void SceneCollector::AddParticles(const rt::ParticleBurst& burst, const rt::GameObject& object, FrameScene& out) {
  if (burst.lifetime <= 0.0f || burst.age >= burst.lifetime) return;
  const rt::Vec3 origin = object.position();
  const float scale = std::max(0.05f, object.lossyScale().x);
  const float t = std::max(0.0f, burst.age);
  const float life = t / burst.lifetime;
  const auto seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&burst) >> 4);
  const int count = std::clamp(burst.count, 0, 512);
  for (int k = 0; k < count && out.particles.size() < kMaxParticles; ++k) {
    const uint32_t h1 = Hash(seed ^ Hash(uint32_t(k) * 3 + 1));
    const uint32_t h2 = Hash(h1 + 0x9e3779b9U);
    const uint32_t h3 = Hash(h2 + 0x7f4a7c15U);
    // Directions biased upwards: a fountain that reads as a pop.
    const float z = 0.15f + 0.85f * Unit(h1);
    const float a = 6.2831853f * Unit(h2);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const rt::Vec3 dir(r * std::cos(a), z, r * std::sin(a));
    const float speed = burst.speed * (0.45f + 0.55f * Unit(h3)) * scale;
    // Air drag slows the spread; a light gravity pulls the sparks down.
    const float travelled = speed * t / (1.0f + 1.6f * t);
    const rt::Vec3 p = origin + dir * travelled + rt::Vec3(0.0f, -2.2f * scale * t * t, 0.0f);
    const float radius = scale * (0.05f + 0.07f * Unit(h3 ^ 0x55u)) * (1.0f - 0.6f * life);
    const float fade = 1.0f - life * life;
    // A little warm/white variation around the burst's colour.
    const float w = 0.25f * Unit(h2 ^ 0xabcu);
    const rt::Color& col = burst.color;
    out.particles.push_back({rt::Vec4(p, radius), rt::Vec4(col.r + (1.0f - col.r) * w, col.g + (1.0f - col.g) * w,
                                                           col.b + (1.0f - col.b) * w, col.a * fade)});
  }
}

}  // namespace quorbit::desktop
