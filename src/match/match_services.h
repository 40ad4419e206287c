#pragma once
// What the match asks of the rest of the game: the run's sounds and its rewarded video. Each
// scene adds one (scenes/common_objects.cpp) that passes the calls on to the sound manager and
// the ad controller; without one the match plays silently and asks for no video.
#include "platform/engine.h"

namespace quorbit {

class MatchServices : public rt::Component {
 public:
  /// The services of the current scene.
  static inline rt::InstanceSlot<MatchServices> Instance;

  void Awake() override { Instance = this; }

  /// Button click; also a picked-up or accepted item.
  virtual void ClickRight() = 0;
  /// A refused item.
  virtual void ClickWrong() = 0;
  /// A matched pair.
  virtual void Win() = 0;
  /// Asks for a rewarded video to be loaded.
  virtual void RequestRewardVideo() = 0;
  /// Shows the loaded rewarded video (its reward follows the stored reward kind).
  virtual void ShowRewardVideo() = 0;
};

}  // namespace quorbit
