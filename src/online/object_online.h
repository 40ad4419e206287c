#pragma once
// The online half of an item: its remote calls (senders with the _RPC suffix, receivers under
// the same names without it), the online press, drag and release, and the destruction of a
// matched pair by the master client.
//
// Presses and releases happen in the master client's order. The master client's own press and
// release go to every device at once; the other device addresses its presses and releases to
// the master client, which forwards each one to every device (itself first). Presses carry when
// they were made on the room's shared clock: of two presses of one item within a round trip the
// earlier one wins (the master client hands an item its own side pressed later to the other
// side), and a refused press is answered with who holds the item, so the other device lets go.
// The other device's releases carry their time too: the master client's copy of its move onto
// the table starts from then, so a pair completes on both devices at one moment. Each device
// frees a table the moment a pair completes there: the master client destroys the pair at once,
// and the other device keeps its own side's pair out of sight until that destruction arrives.
//
// The other device shows its own press, drag and placement at once: a press of an item on the
// heap is held and follows the local pointer before the master client's answer (the streamed
// state of that item is set aside meanwhile), and its release is placed at once, when the table
// has no pair completing. A refused press lets go visibly and a placement shown ahead of it is
// taken back; a press the master client never answers is given up after a bound, and so is its
// drag target. The master client answers every press of the other device, in order (a grant,
// or who holds the item), so that device tells which of its presses an answer belongs to and can
// press an item again before the answer to its earlier press has come.
#include <cstdint>
#include <deque>
#include <vector>

#include "match/network_parts.h"
#include "platform/engine.h"
#include "platform/network.h"

namespace quorbit {

class Object;
class Player;

class ObjectOnline : public rt::Component, public NetworkPart {
 public:
  int32_t holderViewId = 0;  ///< view id of the side holding the item, in the master client's order (0: none)
  bool localHold = false;    ///< this device pressed the item and has not sent the release yet

  /// Seconds the other device waits for the master client's answer to its press before it
  /// lets go (and stops sending drag targets), beyond two round trips.
  static constexpr float kPressAnswerSeconds = 1.0f;
  /// Seconds without a drag target after which the master client ends a second-side hold that
  /// has nobody behind it any more (the other device sends one every physics step while it holds).
  static constexpr float kDeadHoldSeconds = 3.0f;
  /// Seconds an item released over a table whose pair is completing waits there to be placed.
  static constexpr float kPlaceWaitSeconds = 1.5f;

  /// Registers the receivers on the item's network view.
  void Awake() override;
  /// Takes back a placement shown ahead of a press the master client never answered.
  void FixedUpdate() override;

  // Senders.
  /// Every device takes this item's world position and rotation.
  void SyncPositionAndRotation_RPC();
  /// The side with this view id picks the item up (unless the other side holds it).
  void HandleMouseDownOnline_RPC(int32_t playerViewId);
  /// The master client's drag target for the second side.
  void SyncPosMouseWorld_RPC(const rt::Vec3& position);
  /// The side lets the item go, over its own table or not (only after its own press).
  void HandleMouseUpOnline_RPC(int32_t playerViewId, bool isTrigger);
  /// Two destruction effects at the slots of the item's side, on every device.
  void CreateVFXDestroy_RPC();
  /// The pair is complete on this device: record it and have the master client destroy it.
  void HandleDestroy_RPC(int32_t playerViewId, int32_t idObject);

  // Receivers.
  void SyncPositionAndRotation(const rt::RpcArgs& args);
  void HandleMouseDownOnline(const rt::RpcArgs& args, const rt::RpcInfo& info);
  void SyncPosMouseWorld(const rt::RpcArgs& args);
  void HandleMouseUpOnline(const rt::RpcArgs& args, const rt::RpcInfo& info);
  void CreateVFXDestroy(const rt::RpcArgs& args);
  void HandleDestroy(const rt::RpcArgs& args, const rt::RpcInfo& info);
  /// The master client destroys a pair for every device once it has completed on its own table.
  rt::Routine HandleMasterClientDestroy();

  // The item's online pointer handling (the match's press, release and drag step call these).
  /// A press accepted by the item: picks it up for the local side.
  void PointerPressed();
  /// The release of that press: lets it go over the table or onto the heap.
  void PointerReleased();
  /// One physics step of a held item: feeds the drag target, then the velocity rule.
  void DragStep();

  /// Lets the item fall back onto the heap, where it follows the master client's copy again.
  void ReturnToHeap();

  /// Players (ids) that reported the current pair through this item.
  [[nodiscard]] const std::vector<int>& pairReporters() const { return pairReporters_; }
  /// True while this device moves the item by its own press (or its own placement) ahead of
  /// the master client's answer; its streamed state waits meanwhile.
  [[nodiscard]] bool predicting() const { return predicting_; }
  /// True once the master client granted this device's current press.
  [[nodiscard]] bool granted() const { return granted_; }

 private:
  [[nodiscard]] Object* item() const;
  [[nodiscard]] int32_t viewId() const;
  [[nodiscard]] bool MatchesView(const rt::RpcArgs& args) const;
  [[nodiscard]] bool IsRequestFromOtherDevice(const rt::RpcInfo& info) const;
  void ApplyPress(Player& side, int32_t playerViewId, int64_t pressedAt);
  void ApplyRelease(Player& side, bool isTrigger);
  rt::Routine PlaceOnceTableFrees(rt::Ref<Player> side);
  [[nodiscard]] bool IsAnswerFromMasterClient(const rt::RpcInfo& info) const;
  /// This device's bookkeeping of an answer to one of its presses; true when nothing else is
  /// left to do with it.
  [[nodiscard]] bool TakeAnswer(Player* side);
  void SettleRequestedPress(Player& side, const rt::RpcArgs& args, const rt::RpcInfo& info);
  void PredictPress(Player& side);
  void EndPrediction();
  void TakeBackPlacement();
  void SetWallsIgnored(bool ignore);
  [[nodiscard]] float PressAnswerBound() const;

  std::vector<int> pairReporters_;
  bool destroyRequested_ = false;
  bool predicting_ = false;    // the item follows this device's own press or placement
  bool granted_ = false;       // the master client gave this device's press the item
  int predictedReleases_ = 0;  // releases placed here already whose master echo has not come back
  bool wallsIgnored_ = false;  // asked once, undone once (the physics keeps one entry per ask)
  float pressSentAt_ = 0.0f;   // when this device's press went out (time since level load)
  int64_t pressMadeAt_ = 0;    // when this device's press was made (shared clock)
  bool releaseOwed_ = false;   // this device's last press has had no release sent yet
  bool answered_ = false;      // the master client answered this device's last press
  enum class ReleaseShown : uint8_t { NotYet, Dropped, Other };
  std::deque<ReleaseShown> answersOwed_;  // this device's presses not answered yet, oldest first,
                                          // with how each one's release showed here
  int dropEchoesOwed_ = 0;                // echoes to come of releases shown here onto the heap already
  float lastTargetAt_ = 0.0f;             // master client: when the second side's hold last sent a drag target
  int64_t holdPressedAt_ = 0;             // master client: when the current hold's press was made (shared clock)
  int32_t lastHolderViewId_ = 0;          // master client: the side of the last hold that ended
  int64_t lastHoldPressedAt_ = 0;         // ... when its press was made, and when it ended (shared clock)
  int64_t lastHoldEndedAt_ = 0;
};

}  // namespace quorbit

namespace quorbit::online {

/// True while this device's own press of the item lasts (asked for, or granted).
[[nodiscard]] bool HeldHere(const Object& item);
/// True while a side holds the item, in the master client's order.
[[nodiscard]] bool HeldBySomeSide(const Object& item);

}  // namespace quorbit::online
