#pragma once
// A frame-rate label: the real frame rate as whole frames per second, written once a second.
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class ShowFPS : public rt::Component {
 public:
  rt::Ref<rt::Text> fpsText;  ///< where "FPS: n" is written
  float deltaTime = 0.0f;     ///< smoothed frame time (s)

  /// Frames averaged before the label shows a rate; until then it shows nothing.
  static constexpr int kFramesBeforeShowing = 10;
  /// Once shown, the label is rewritten this often (real seconds) with the rate of that span.
  static constexpr double kRefreshSeconds = 1.0;

  /// Smooths the frame time and writes the label.
  void Update() override;

 private:
  bool sawFirstFrame_ = false;
  int frames_ = 0;            // frames averaged so far
  float startValue_ = 0.0f;   // deltaTime before the first frame was averaged
  double startWeight_ = 1.0;  // the share startValue_ still has in deltaTime
  bool shown_ = false;        // a rate is on the label
  double spanSeconds_ = 0.0;  // real time since the label was last written
  int spanFrames_ = 0;        // frames since then
};

}  // namespace quorbit
