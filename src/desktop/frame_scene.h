#pragma once
// What one frame draws, read from the engine's objects: the camera, the light, the items per
// shape (ready for instanced drawing), particles, the post-processing flags and the UI list.
// Vectors keep their capacity from frame to frame, so steady frames allocate nothing.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/ui.h"

namespace quorbit::desktop {

inline constexpr int kShapeCount = static_cast<int>(rt::MeshShape::Count);

/// One item as the instanced shaders read it (layout matters: it is uploaded as is). Kept to
/// five vectors: a software rasteriser fetches every one of them for every vertex.
struct ItemInstance {
  rt::Vec4 row0{1, 0, 0, 0};  ///< rows of the affine world matrix (unit mesh to world)
  rt::Vec4 row1{0, 1, 0, 0};
  rt::Vec4 row2{0, 0, 1, 0};
  rt::Vec4 normalScale{1, 1, 1, 0};  ///< 1 / squared axis scales; w packs gloss + 2 outline + 4 shadows
  rt::Vec4 color{1.0f};              ///< sRGB colour and alpha
};

/// Packs gloss (0..1) and the two flags into one float the shaders unpack.
[[nodiscard]] inline float PackMaterial(float gloss, bool outline, bool castsShadows) {
  return std::min(std::max(gloss, 0.0f), 0.999f) + (outline ? 2.0f : 0.0f) + (castsShadows ? 4.0f : 0.0f);
}

/// The instances of one shape, split by how they are drawn.
struct ShapeBatch {
  std::vector<ItemInstance> outlined;     ///< opaque with an outline shell
  std::vector<ItemInstance> plain;        ///< opaque
  std::vector<ItemInstance> transparent;  ///< alpha below 1, blended after the opaque ones
  [[nodiscard]] size_t opaqueCount() const { return outlined.size() + plain.size(); }
  [[nodiscard]] size_t total() const { return opaqueCount() + transparent.size(); }
};

/// One particle sprite: world position and radius, sRGB colour and alpha.
struct ParticleInstance {
  rt::Vec4 positionSize{0.0f};
  rt::Vec4 color{1.0f};
};

/// The full-screen effects switched on by the scene's volume.
struct PostFlags {
  bool ambientOcclusion = false;
  bool vignette = false;
  bool depthOfField = false;
  bool bloom = false;
  bool chromaticAberration = false;
  [[nodiscard]] bool any() const {
    return ambientOcclusion || vignette || depthOfField || bloom || chromaticAberration;
  }
};

/// A UI element to draw: its object and rectangle, ordered by sortOrder then walk order.
struct UiItem {
  int sortOrder = 0;
  int walkIndex = 0;
  rt::GameObject* object = nullptr;
  rt::UIRect* rect = nullptr;
};

struct FrameScene {
  // Camera.
  bool hasCamera = false;
  rt::Mat4 view{1.0f};
  rt::Mat4 projection{1.0f};
  rt::Vec3 cameraPosition{0.0f};
  rt::Color background{0.1f, 0.1f, 0.12f, 1.0f};
  float nearClip = 0.3f;
  float farClip = 1000.0f;

  // Light (a default one when the scene has none).
  rt::Vec3 lightDirection{-0.3f, -1.0f, -0.4f};
  rt::Color lightColor{1.0f, 0.97f, 0.9f, 1.0f};
  float lightIntensity = 1.0f;
  float ambient = 0.35f;

  // Items, by detail (0 full, 1 low, 2 tiny) and shape.
  std::array<std::array<ShapeBatch, kShapeCount>, 3> shapes;
  rt::Vec3 boundsMin{0.0f};
  rt::Vec3 boundsMax{0.0f};
  bool hasBounds = false;
  /// Centre of the items that carry an outline (the heap), for the depth-of-field focus.
  rt::Vec3 focusPoint{0.0f};
  bool hasFocus = false;
  std::vector<ParticleInstance> particles;

  // Quality.
  bool hasVolume = false;
  PostFlags post;
  rt::ShadowQuality shadows = rt::ShadowQuality::All;
  int antiAliasing = 0;

  // UI.
  std::vector<UiItem> ui;
  bool textFieldFocused = false;

  /// Empties every list, keeping capacity.
  void Clear() {
    hasCamera = false;
    lightDirection = {-0.3f, -1.0f, -0.4f};
    lightColor = {1.0f, 0.97f, 0.9f, 1.0f};
    lightIntensity = 1.0f;
    ambient = 0.35f;
    for (auto& detail : shapes)
      for (ShapeBatch& s : detail) {
        s.outlined.clear();
        s.plain.clear();
        s.transparent.clear();
      }
    hasBounds = false;
    hasFocus = false;
    particles.clear();
    hasVolume = false;
    post = {};
    ui.clear();
    textFieldFocused = false;
  }
};

}  // namespace quorbit::desktop
