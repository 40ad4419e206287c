#pragma once
// The returning wall's look: while shown it is a translucent glowing barrier (a sheet of light
// standing on the wall with a bright edge along its foot and its crest) that fades in and out
// over the time the wall stays open for a dropped item.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/graphics.h"

namespace quorbit::scenes {

class GlowBarrier : public rt::Component {
 public:
  /// One part of the barrier and its alpha at full glow.
  struct Layer {
    rt::Ref<rt::MeshRenderer> mesh;
    float peakAlpha = 0.6f;
  };
  float seconds = 0.3f;  ///< how long the wall is shown for each item
  std::vector<Layer> layers;

  void Update() override;

 private:
  uint64_t lastFrame_ = 0;
  float shownFor_ = 0.0f;
};

/// Builds the barrier, hidden, as `name` standing on a wall top: its foot along `base` (world),
/// `width` across, `height` tall, leaning with `tilt` like the wall it stands on.
rt::GameObject& BuildGlowBarrier(rt::Engine& engine, const std::string& name, const rt::Vec3& base, float width,
                                 float height, float depth, const rt::Quat& tilt);

}  // namespace quorbit::scenes
