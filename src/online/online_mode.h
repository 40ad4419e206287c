#pragma once
// An online match: two sides on one shared heap, held in step through the room service. The
// master client decides the heap and destroys the pairs; each device drives its own side.
#include "match/match_mode.h"
#include "online/finished_pairs.h"

namespace quorbit::online {

class OnlineMode final : public MatchMode {
 public:
  /// The highest item id online: the shared heap holds 51 pairs.
  static constexpr int32_t kMaxIdObject = 50;

  [[nodiscard]] StatusNetwork network() const override { return StatusNetwork::Online; }

  void StartMatch(GameManager& manager) override;
  void UpdateMatch(GameManager& manager) override;
  void ShowEnd(GameManager& manager) override;
  void QuitMatch(GameManager& manager) override;
  [[nodiscard]] bool DecidesHeap(const GameManager& manager) const override;

  void ItemCreated(Object&) override {}
  [[nodiscard]] bool TakesInput(const GameManager& manager) const override;
  void Press(Object& item) override;
  void Release(Object& item) override;
  void DragStep(Object& item) override;

  void SideStarted(Player& side) override;
  void SideUpdate(Player& side) override;
  void Hint(Player& side) override;
  void ExtraTime(Player&) override {}
  void HintPress(Player& side, Object& item) override;
  void HintRelease(Player& side, Object& item) override;
  void ShowPairEffects(Player& side) override;
  void FinishPair(Player& side, int32_t pairId) override;

 private:
  void UpdateSearching(GameManager& manager);
  void UpdateStart(GameManager& manager);
  /// Shows "CONNECTION LOST" on the status line while the other player is silent.
  void ShowSilence(GameManager& manager, bool silent);

  FinishedPairs finishedPairs_;  // this device's own completed pairs, until the master client destroys them
  float timeSearching_ = 0.0f;   // seconds spent searching for a player
  bool onceTime_ = true;         // the start sequence has not been triggered yet
  bool silenceShown_ = false;    // the status line says the other player is cut off
};

}  // namespace quorbit::online
