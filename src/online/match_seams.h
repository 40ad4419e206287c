#pragma once
// The online branches of the match: what the match controller, the items and the sides do in
// the online scene. The match reaches them through its hooks (match/online_hooks.h).
#include <cstdint>

#include "platform/engine.h"

namespace quorbit {
class GameManager;
class Object;
class Player;
}  // namespace quorbit

namespace quorbit::online {

// --- match controller ---
/// Registers "SetIDPlayer" on the controller's network view.
void ControllerCreated(GameManager& manager);
/// The view id of the controller's network view (-1 when it has none).
[[nodiscard]] int32_t ControllerView(const GameManager& manager);
/// Sends "SetIDPlayer" to everyone in the room, buffered.
void AnnounceClient(GameManager& manager);
/// The online branch of the per-frame match update; `timeSearching` and `onceTime` are the
/// controller's own search timer and start latch.
void RunMatchUpdate(GameManager& manager, float& timeSearching, bool& onceTime);
/// Leaves the room service (nothing happens when not connected).
void LeaveRoomService(rt::Engine& engine);

// --- items ---
/// A press the item accepted, online.
void ItemPressed(Object& item);
/// The release of that press, online.
void ItemReleased(Object& item);
/// The drag step of a held item, online.
void ItemDragStep(Object& item);
/// True while this device's own press of the item lasts (asked for, or granted).
[[nodiscard]] bool HeldHere(const Object& item);
/// True while a side holds the item, in the master client's order.
[[nodiscard]] bool HeldBySomeSide(const Object& item);

// --- sides ---
/// First frame of a side: registers "SyncScore" on its network view.
void SideStarted(Player& side);
/// A side's score differs from the value last shown and sent.
void SideScoreChanged(Player& side);
/// The online hint of a side.
void SideHint(Player& side);
/// A pair completed at a side's table: the effects on every device.
void PairEffects(Player& side);
/// A pair completed at a side's table: recorded, and destroyed by the master client.
void PairDestroy(Player& side, int32_t id);

}  // namespace quorbit::online
