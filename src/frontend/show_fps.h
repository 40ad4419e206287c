#pragma once
// A frame-rate label: the smoothed scaled frame time, shown as whole frames per second.
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class ShowFPS : public rt::Component {
 public:
  rt::Ref<rt::Text> fpsText;  ///< where "FPS: n" is written
  float deltaTime = 0.0f;     ///< smoothed frame time (s)

  /// Smooths the frame time and writes the label.
  void Update() override;
};

}  // namespace quorbit
