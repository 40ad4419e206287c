#pragma once
// What a watch button shows while no video is ready: three dots pulsing in turn in place of its
// small line, so a waiting button reads as "loading", not as a dead one. The button's own rule
// (usable only while a video is ready) stays with its availability indicator.
#include <array>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit::scenes {

class LoadingDots : public rt::Component {
 public:
  rt::Ref<rt::Button> button;              ///< whose state it shows
  rt::Ref<rt::GameObject> readyLine;       ///< shown while a video is ready (may be empty)
  std::array<rt::Ref<rt::Image>, 3> dots;  ///< shown while none is

  void Update() override;

 private:
  float time_ = 0.0f;
};

}  // namespace quorbit::scenes
