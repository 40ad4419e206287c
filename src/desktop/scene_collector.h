#pragma once
// Walks the engine's live objects once per frame and fills a FrameScene. Reads only.
#include <typeinfo>
#include <vector>

#include "desktop/frame_scene.h"

namespace quorbit::desktop {

class SceneCollector {
 public:
  /// Reads the current frame of `engine` into `out` (cleared first).
  void Collect(rt::Engine& engine, FrameScene& out);

 private:
  /// What the renderer reads from a component, by its concrete type.
  enum class Kind : unsigned char { Other, Mesh, Ui, Particles, Light, Volume, Field };
  /// The kind of `c`, worked out once per concrete type: most components (bodies, game logic)
  /// are none of the above, and a chain of failed casts for each of them every frame adds up.
  Kind KindOf(const rt::Component& c);

  void VisitObject(rt::GameObject& object, FrameScene& out);
  void AddParticles(const rt::ParticleBurst& burst, const rt::GameObject& object, FrameScene& out);

  std::vector<std::pair<const std::type_info*, Kind>> kinds_;
  std::vector<rt::GameObject*> stack_;
  rt::Vec3 wideMin_{0.0f}, wideMax_{0.0f};
  bool hasWide_ = false;
  std::vector<rt::GameObject*> roots_;
  rt::Vec4 frustum_[6];
  float pixelsPerUnit_ = 0.0f;  // projected size of one world unit at distance 1
  int walkIndex_ = 0;
  bool lightFound_ = false;
  rt::Vec3 focusSum_{0.0f};
  int focusCount_ = 0;
};

}  // namespace quorbit::desktop
