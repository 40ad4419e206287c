#pragma once
// One side of the table: the two slots, the matched ids, the score and the hint state; the slot
// decision for a released item and the hint and extra-time operations.
#include <vector>

#include "platform/engine.h"

namespace quorbit {

class Object;

class Player : public rt::Component {
 public:
  bool isMainPlayer = false;  ///< the local player's side (gates the keys)
  /// The table: child 0 and child 1 hold the slot anchors as their child 0; child 2 is shown
  /// while the first slot is free.
  rt::Ref<rt::GameObject> table;
  rt::Ref<Object> object1;             ///< the first slot
  rt::Ref<Object> object2;             ///< the second slot
  std::vector<int32_t> listIDDestroy;  ///< ids matched by this side, in order
  bool isStartHint = true;             ///< a hint may start
  int32_t score = 0;                   ///< pairs matched by this side
  int32_t tempScore = 0;               ///< the score last shown and sent (online)
  rt::Ref<Object> objectHandle1;       ///< the two items of the current hint
  rt::Ref<Object> objectHandle2;
  /// True from the hint's first press until the frame after its last release: the side's own
  /// presses are ignored meanwhile, so none can catch an item between the hint's two items.
  bool hintPlaying = false;

  /// First frame: the scene's mode sets the side up (offline it is the local player's).
  void Start() override;
  /// Every frame: the mode's side update (online the score sync), the hint and extra-time keys.
  void Update() override;

  /// The slot decision for an item released over this side's table.
  void PlaceOnTable(Object& item, bool withSounds);
  /// The hint button offline: plays one pair onto the table (the scene's mode decides how).
  void Hint();
  /// The hint button online: the same operation, bound under the online scene's name.
  void HintOnline();
  /// Extra time: 30 more seconds (offline only; the online mode ignores it).
  void ExtraTime();
  /// The hint itself once the mode has allowed it: picks an id of the heap that is in neither
  /// `matched` nor `excludedId`, and plays its two items onto this side's table. Does nothing
  /// (and spends nothing) unless the match runs, a hint is left, none is under way and the
  /// table is empty.
  void StartHint(const std::vector<int32_t>& matched, int32_t excludedId);
  /// The extra time itself once the mode has allowed it: 30 seconds off the elapsed time, when
  /// the level runs and a boost is left.
  void AddExtraTime();
  /// The scripted press and release of the two hinted items.
  rt::Routine HandleHint(rt::Ref<Object> first, rt::Ref<Object> second);
  /// Ends a hint under way where it stands (the level is over): it presses and places no more.
  void StopHint();
  /// Two destruction effects at this side's slots.
  void SpawnPairEffects() const;

  /// Anchor of the first (0) or second (1) slot, or nullptr when the table lacks it.
  [[nodiscard]] rt::GameObject* SlotAnchor(int slot) const;
  /// Shows or hides the table's free-slot marker (child 2).
  void ShowFreeSlotMarker(bool shown) const;

 private:
  rt::RoutineHandle hint_;  // the hint under way
};

}  // namespace quorbit
