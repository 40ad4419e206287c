/*
 * Binds the match's mode interface to purely local rules, so the controller, items and sides call
 * the same hooks whatever the mode. The class keeps no state of its own and works on the objects
 * passed in. Quitting and the per-frame side update have nothing to do here.
 */
#pragma once
// An offline level: one side against the timer; the table destroys its own pairs.
#include "match/match_mode.h"

namespace quorbit {

class OfflineMode final : public MatchMode {
 public:
  [[nodiscard]] StatusNetwork network() const override { return StatusNetwork::Offline; }

  void StartMatch(GameManager& manager) override;
  void UpdateMatch(GameManager& manager) override;
  void ShowEnd(GameManager& manager) override;
  void QuitMatch(GameManager&) override {}
  // No other device shares the heap, so the answer does not depend on the controller's state.
  [[nodiscard]] bool DecidesHeap(const GameManager&) const override { return true; }

  void ItemCreated(Object& item) override;
  [[nodiscard]] bool TakesInput(const GameManager&) const override { return true; }
  void Press(Object& item) override;
  void Release(Object& item) override;
  void DragStep(Object& item) override;

  void SideStarted(Player& side) override;
  void SideUpdate(Player&) override {}
  void Hint(Player& side) override;
  void ExtraTime(Player& side) override;
  void HintPress(Player& side, Object& item) override;
  void HintRelease(Player& side, Object& item) override;
  void ShowPairEffects(Player& side) override;
  void FinishPair(Player& side, int32_t pairId) override;
};

}  // namespace quorbit
