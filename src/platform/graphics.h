#pragma once
// What the renderer needs to know: engine-wide quality settings, the post-processing volume of a
// scene, how each object looks (mesh renderer), particle bursts and the light.
#include <string>
#include <vector>

#include "platform/engine.h"

namespace rt {

/// Shadow quality levels.
enum class ShadowQuality { Disable, HardOnly, All };

/// Engine-wide graphics quality; outlasts scene loads.
class Graphics {
 public:
  /// Antialiasing samples per pixel: 0 (off), 2, 4 or 8.
  int antiAliasing = 0;
  ShadowQuality shadows = ShadowQuality::All;
  /// Parts of the chosen quality that the window leaves out for now to keep up its frame rate on
  /// a slow machine, costliest first; they come back when there is room. The window sets them
  /// each frame (all false without one); the chosen quality itself stays as set.
  bool antiAliasingLeftOut = false;
  bool effectsLeftOut = false;
  bool shadowsLeftOut = false;
};

/// A scene's post-processing volume: each flag switches one full-screen effect.
class PostProcessVolume : public Component {
 public:
  bool ambientOcclusion = true;
  bool vignette = true;
  bool depthOfField = true;
  bool bloom = true;
  bool chromaticAberration = true;
};

/// The shapes the renderer can draw. Sizes come from `MeshRenderer::size` (full extents).
enum class MeshShape {
  Box,
  RoundedBox,
  Sphere,
  Capsule,
  Cylinder,
  Cone,
  Torus,
  Pyramid,
  Prism,
  Octahedron,
  Star,
  Heart,
  Cross,
  Ring,
  Diamond,
  Bean,
  Drop,
  Hexagon,
  Moon,
  Bolt,
  Gear,
  Count
};

/// How an object looks: a shape, its extents (local units, before the object's scale) and colour.
class MeshRenderer : public Component {
 public:
  MeshShape shape = MeshShape::Box;
  Vec3 size{1.0f};
  Color color{1, 1, 1, 1};
  float gloss = 0.5f;  ///< 0 = matte, 1 = shiny
  bool castShadows = true;
  bool outline = false;  ///< draw a thin dark outline (items in the heap)
};

/// A short burst of particles at the object's position; the object destroys itself after
/// `lifetime` seconds (scaled time).
class ParticleBurst : public Component {
 public:
  int count = 40;
  float speed = 4.0f;
  float lifetime = 1.0f;
  Color color{1.0f, 0.85f, 0.3f, 1.0f};
  float age = 0.0f;  ///< seconds since the burst started
  void Update() override;
};

/// The scene's directional light.
class DirectionalLight : public Component {
 public:
  Vec3 direction{-0.3f, -1.0f, -0.4f};
  Color color{1.0f, 0.97f, 0.9f, 1.0f};
  float intensity = 1.0f;
  float ambient = 0.35f;
};

}  // namespace rt
