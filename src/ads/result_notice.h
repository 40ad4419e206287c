#pragma once
// The reward notice of the main menu: tells the player what a watched video granted.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class ResultNotice : public rt::Component {
 public:
  /// The notice of the current menu scene.
  static inline rt::InstanceSlot<ResultNotice> Instance;

  rt::Ref<rt::Text> nameText;  ///< the message line

  /// Writes `name` in straight double quotes into the message line.
  void SetName(const std::string& name);

  /// Registers the notice as Instance and hides it.
  void Awake() override;
};

}  // namespace quorbit
