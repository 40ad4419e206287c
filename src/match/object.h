#pragma once
// One pickable item: its pair id, the press, the drag after the pointer, the release over the
// table or back onto the heap, and the short routines that go with them.
#include "platform/engine.h"
#include "platform/physics.h"

namespace quorbit {

class Player;

class Object : public rt::Component {
 public:
  int32_t id = 0;                       ///< pair identity (template position)
  bool isHandle = false;                ///< held: from an accepted press to its release
  bool isClicedByMasterClient = false;  ///< online: held by the first side
  rt::Ref<Player> player;               ///< the side holding it or whose table it is on
  rt::Ref<rt::Rigidbody> rigidbody;     ///< looked up on the first frame
  rt::Ref<rt::Collider> collider;       ///< looked up on the first frame
  rt::RoutineHandle c;                  ///< the scale-restoring routine of the last press
  rt::Vec3 eulerAngleTable{0.0f};       ///< orientation on the table (degrees, z then x then y)
  rt::Vec3 firstScale{1.0f};            ///< local scale on the first frame
  rt::Vec3 posMouseWorld{0.0f};         ///< the point a held item flies to

  /// True while the item belongs to a pair that is completing on a table: presses on it are
  /// ignored until the pair is destroyed, so a table can never be left half-finished.
  bool isLockedOnTable = false;
  /// Seconds of the next move onto a table that have passed already (a release made that long
  /// ago elsewhere); the move takes them off its length, and this is cleared when it starts.
  float moveToTableHeadStart = 0.0f;

  /// Creation: the scene's mode takes the copy (offline it drops the network parts); outside a
  /// match the copy drops them and this behaviour too.
  void Awake() override;
  /// First frame: looks up the body and collider and remembers the normal size.
  void Start() override;
  /// Every physics step: a held item flies after the pointer.
  void FixedUpdate() override;
  /// The pointer went down on the item: it is picked up.
  void OnPointerDown() override;
  /// The pointer went up after that press: over the table, or back onto the heap.
  void OnPointerUp() override;

  /// Scripted press (the offline hint): held, no sound, no scale routine.
  void HandleMouseDown();
  /// The local side picks the item up (gravity off, walls ignored, out of its first slot).
  void PickUp();
  /// Scripted release (the offline hint): always to the table, without sounds.
  void HandleMouseUp();
  /// A released item falls back into the heap.
  void DropToHeap();
  /// Flies the item into its side's free slot in 0.75 s; completes the pair in the second slot.
  rt::Routine HandleMoveToTable();
  /// Starts HandleMoveToTable on this item (its first step runs at once and claims the slot).
  void StartMoveToTable();
  /// Lets the item pass wall 0 for 0.3 s while the returning wall is shown.
  rt::Routine HandleWallCanOpen();
  /// When the item lies in its side's first slot: it leaves the slot (the free-slot marker
  /// shows again) and nothing pulls it back there.
  void TakeFromFirstSlot();
  /// Leaves the second slot of its side before the pair has completed (online: a placement
  /// shown ahead of a refused press is taken back); the first item is free again.
  void TakeFromSecondSlot();
  /// True when the item was let go over a completing table: weightless, its side set, in no
  /// slot and not held; it waits there for the next press.
  [[nodiscard]] bool Hanging() const;
  /// True when the item lies in its side's first slot and its flight there is over.
  [[nodiscard]] bool RestingInFirstSlot() const;
  /// Makes the item ignore (or collide with again) walls 0 to 3.
  void IgnoreWalls(bool ignore);
  /// One physics step of the velocity rule towards posMouseWorld.
  void FlyToTarget();
  /// The pointer's world point at the drag depth (the item's own position without a camera).
  [[nodiscard]] rt::Vec3 GetMouseWorldPos() const;

 private:
  rt::Routine HandleReturnNormalScale();
  [[nodiscard]] bool TakesInput() const;

  rt::RoutineHandle moveToTable_;  // the running HandleMoveToTable, stopped when picked again
};

}  // namespace quorbit
