#pragma once
// The returning wall's look: while shown it is a translucent glowing barrier that fades in and
// out over the time the wall stays open for a dropped item.
#include "platform/engine.h"
#include "platform/graphics.h"

namespace quorbit::scenes {

class GlowBarrier : public rt::Component {
 public:
  float seconds = 0.3f;  ///< how long the wall is shown for each item
  float peakAlpha = 0.6f;
  rt::Ref<rt::MeshRenderer> mesh;

  void Update() override;

 private:
  uint64_t lastFrame_ = 0;
  float shownFor_ = 0.0f;
};

}  // namespace quorbit::scenes
