#pragma once
// Where an offline level and an online match part ways. The scene installs its mode on the
// controller; the match's shared code calls it at these points and never asks which mode runs.
#include <cstdint>

#include "match/status.h"

namespace quorbit {

class GameManager;
class Object;
class Player;

class MatchMode {
 public:
  virtual ~MatchMode() = default;

  /// The mode as the controller's `statusNetwork` reports it.
  [[nodiscard]] virtual StatusNetwork network() const = 0;

  // --- the match controller ---
  /// First frame, after the fade-in and the video request: the limits, the counts, the heap.
  virtual void StartMatch(GameManager& manager) = 0;
  /// Every frame, before the end test: the timer or the room's progress.
  virtual void UpdateMatch(GameManager& manager) = 0;
  /// The end handling's first step: the result panel and what the result stores.
  virtual void ShowEnd(GameManager& manager) = 0;
  /// The application quits.
  virtual void QuitMatch(GameManager& manager) = 0;
  /// True where this device's physics decides the heap (the escape net mends it only there).
  [[nodiscard]] virtual bool DecidesHeap(const GameManager& manager) const = 0;

  // --- items ---
  /// An item copy was created in this scene.
  virtual void ItemCreated(Object& item) = 0;
  /// True while pointer input may move items.
  [[nodiscard]] virtual bool TakesInput(const GameManager& manager) const = 0;
  /// A press the item accepted (it is held already): picks it up for the local side.
  virtual void Press(Object& item) = 0;
  /// The release of that press.
  virtual void Release(Object& item) = 0;
  /// One physics step of a held item.
  virtual void DragStep(Object& item) = 0;

  // --- sides ---
  /// A side's first frame.
  virtual void SideStarted(Player& side) = 0;
  /// A side's frame, before its keys.
  virtual void SideUpdate(Player& side) = 0;
  /// The hint of the local side (the hint button and the Space key).
  virtual void Hint(Player& side) = 0;
  /// The extra-time boost of the local side (the extra-time button and the E key).
  virtual void ExtraTime(Player& side) = 0;
  /// The hint's scripted press and release of one of its items, for `side`.
  virtual void HintPress(Player& side, Object& item) = 0;
  virtual void HintRelease(Player& side, Object& item) = 0;
  /// A pair lies complete at `side`'s table: the destruction effects.
  virtual void ShowPairEffects(Player& side) = 0;
  /// 0.06 s later: the pair is counted and destroyed.
  virtual void FinishPair(Player& side, int32_t pairId) = 0;
};

}  // namespace quorbit
