#pragma once
// The availability indicator on a watch button: the button is usable only while a rewarded
// video is ready, and a small light shows green (ready) or red (not ready).
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class CheckButtonAd : public rt::Component {
 public:
  rt::Ref<rt::Image> statusRewardAd;            ///< the status light (optional)
  rt::Color redColor{0.84f, 0.37f, 0.0f, 1};    ///< no video ready (vermillion)
  rt::Color greenColor{0.0f, 0.62f, 0.45f, 1};  ///< a video is ready (bluish green)
  float time = 0.0f;                            ///< seconds since the last button refresh

  /// Seconds between button refreshes.
  static constexpr float kRefreshSeconds = 0.2f;
  /// The light is coloured once this much of a refresh period has passed.
  static constexpr float kLightAfter = 0.18f;

  /// Finds the button on the same object.
  void Start() override;
  /// Refreshes the button and the light.
  void Update() override;

 private:
  rt::Ref<rt::Button> button;
  bool lightSetThisPeriod_ = false;
};

}  // namespace quorbit
