#pragma once
// A frame-rate label: the smoothed real frame time, shown as whole frames per second.
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class ShowFPS : public rt::Component {
 public:
  rt::Ref<rt::Text> fpsText;  ///< where "FPS: n" is written
  float deltaTime = 0.0f;     ///< smoothed frame time (s)

  /// Frames averaged before the label shows a rate; until then it shows nothing.
  static constexpr int kFramesBeforeShowing = 10;

  /// Smooths the frame time and writes the label.
  void Update() override;

 private:
  bool sawFirstFrame_ = false;
  int frames_ = 0;             // frames averaged so far
  float startValue_ = 0.0f;    // deltaTime before the first frame was averaged
  double startWeight_ = 1.0;   // the share startValue_ still has in deltaTime
};

}  // namespace quorbit
