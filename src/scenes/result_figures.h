#pragma once
// What the level's result panel shows of the level: the pairs matched and the time left (or
// the pairs still to go), counted up from zero when the panel opens, and on a win a short
// shower of confetti over the card. A loss stays calm: the figures and no celebration.
#include <array>
#include <cstdint>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit::scenes {

class ResultFigures : public rt::Component {
 public:
  static constexpr int kConfettiPieces = 28;

  rt::Ref<rt::GameObject> panel;  ///< the result panel (its showing starts the figures)
  rt::Ref<rt::Text> pairsValue;
  rt::Ref<rt::Text> secondValue;  ///< time left after a win, pairs to go after a loss
  rt::Ref<rt::Text> secondCaption;
  std::array<rt::Ref<rt::UIRect>, kConfettiPieces> confetti;  ///< small pieces under the card's top
  int32_t pairsInLevel = 0;
  float countUpSeconds = 0.8f;
  float confettiSeconds = 1.8f;

  void Update() override;

  /// "m:ss" for a number of seconds (rounded up, never below 0).
  [[nodiscard]] static std::string Clock(float seconds);

 private:
  void Start();
  void Show(float age);

  bool shown_ = false;
  bool win_ = false;
  float age_ = 0.0f;
  int32_t pairs_ = 0;
  float left_ = 0.0f;
};

}  // namespace quorbit::scenes
