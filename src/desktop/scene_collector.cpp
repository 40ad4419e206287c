#include "desktop/scene_collector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/physics.h"

namespace quorbit::desktop {
namespace {

constexpr size_t kMaxParticles = 8192;

// Small integer hash for stable per-particle randomness.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

float Unit(uint32_t h) { return float(h & 0xFFFFFF) / float(0xFFFFFF); }

bool Usable(const rt::Component& c) { return c.enabled(); }

}  // namespace

void SceneCollector::Collect(rt::Engine& engine, FrameScene& out) {
  out.Clear();
  walkIndex_ = 0;
  lightFound_ = false;
  focusSum_ = rt::Vec3(0.0f);
  focusCount_ = 0;

  if (rt::Camera* cam = engine.mainCamera()) {
    out.hasCamera = true;
    out.view = cam->viewMatrix();
    out.projection = cam->projectionMatrix();
    out.cameraPosition = cam->gameObject().position();
    out.background = cam->background;
    out.nearClip = cam->nearClip;
    out.farClip = cam->farClip;
  }
  out.shadows = engine.graphics().shadows;
  out.antiAliasing = engine.graphics().antiAliasing;

  for (rt::GameObject* root : engine.Roots()) {
    stack_.clear();
    stack_.push_back(root);
    while (!stack_.empty()) {
      rt::GameObject* o = stack_.back();
      stack_.pop_back();
      if (!o->activeSelf()) continue;
      VisitObject(*o, out);
      for (int i = o->childCount() - 1; i >= 0; --i)
        if (rt::GameObject* c = o->child(i)) stack_.push_back(c);
    }
  }
  if (focusCount_ > 0) {
    out.hasFocus = true;
    out.focusPoint = focusSum_ / float(focusCount_);
  }
  std::sort(out.ui.begin(), out.ui.end(), [](const UiItem& a, const UiItem& b) {
    return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.walkIndex < b.walkIndex;
  });
}

void SceneCollector::VisitObject(rt::GameObject& object, FrameScene& out) {
  for (const auto& sp : object.components()) {
    rt::Component* c = sp.get();
    if (!Usable(*c)) continue;
    if (auto* mr = dynamic_cast<rt::MeshRenderer*>(c)) {
      const int shape = std::clamp(static_cast<int>(mr->shape), 0, kShapeCount - 1);
      const rt::Vec3 size = glm::max(glm::abs(mr->size), rt::Vec3(1e-4f));
      ItemInstance inst;
      inst.model = glm::scale(object.localToWorld(), size);
      const glm::mat3 n = glm::inverseTranspose(glm::mat3(inst.model));
      inst.normalColumn0 = rt::Vec4(n[0], 0.0f);
      inst.normalColumn1 = rt::Vec4(n[1], 0.0f);
      inst.normalColumn2 = rt::Vec4(n[2], 0.0f);
      inst.color = rt::Vec4(mr->color.r, mr->color.g, mr->color.b, mr->color.a);
      inst.params = rt::Vec4(std::clamp(mr->gloss, 0.0f, 1.0f), mr->outline ? 1.0f : 0.0f, mr->castShadows ? 1.0f : 0.0f, 0.0f);
      ShapeBatch& batch = out.shapes[size_t(shape)];
      if (mr->color.a < 0.995f) batch.transparent.push_back(inst);
      else if (mr->outline) batch.outlined.push_back(inst);
      else batch.plain.push_back(inst);
      // World bounds of the unit box's corners.
      const rt::Vec3 centre(inst.model[3]);
      const rt::Vec3 half = 0.5f * (glm::abs(rt::Vec3(inst.model[0])) + glm::abs(rt::Vec3(inst.model[1])) + glm::abs(rt::Vec3(inst.model[2])));
      if (!out.hasBounds) {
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
    } else if (auto* ui = dynamic_cast<rt::UIRect*>(c)) {
      out.ui.push_back({ui->sortOrder, walkIndex_++, &object, ui});
    } else if (auto* burst = dynamic_cast<rt::ParticleBurst*>(c)) {
      AddParticles(*burst, object, out);
    } else if (auto* light = dynamic_cast<rt::DirectionalLight*>(c)) {
      if (!lightFound_) {
        lightFound_ = true;
        out.lightDirection = light->direction;
        out.lightColor = light->color;
        out.lightIntensity = light->intensity;
        out.ambient = light->ambient;
      }
    } else if (auto* volume = dynamic_cast<rt::PostProcessVolume*>(c)) {
      if (!out.hasVolume) {
        out.hasVolume = true;
        out.post = {volume->ambientOcclusion, volume->vignette, volume->depthOfField, volume->bloom,
                    volume->chromaticAberration};
      }
    } else if (auto* field = dynamic_cast<rt::InputField*>(c)) {
      if (field->focused) out.textFieldFocused = true;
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
    out.particles.push_back({rt::Vec4(p, radius),
                             rt::Vec4(col.r + (1.0f - col.r) * w, col.g + (1.0f - col.g) * w,
                                      col.b + (1.0f - col.b) * w, col.a * fade)});
  }
}

}  // namespace quorbit::desktop
