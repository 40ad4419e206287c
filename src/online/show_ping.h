#pragma once
// The ping label: "PING: " and the current round trip to the room service in milliseconds.
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class ShowPing : public rt::Component {
 public:
  /// Takes the text label on the same object.
  void Start() override;
  /// Writes the current ping.
  void Update() override;

 private:
  rt::Ref<rt::Text> pingText;
};

}  // namespace quorbit
