#pragma once
// Walks the engine's live objects once per frame and fills a FrameScene. Reads only.
#include <vector>

#include "desktop/frame_scene.h"

namespace quorbit::desktop {

class SceneCollector {
 public:
  /// Reads the current frame of `engine` into `out` (cleared first).
  void Collect(rt::Engine& engine, FrameScene& out);

 private:
  void VisitObject(rt::GameObject& object, FrameScene& out);
  void AddParticles(const rt::ParticleBurst& burst, const rt::GameObject& object, FrameScene& out);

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
