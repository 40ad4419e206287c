#pragma once
// Where a match reaches the room service. Offline these do nothing (or report "no room"); the
// online code fills them in online_hooks.cpp, so the match code keeps one path for both modes.
#include <cstdint>

#include "platform/engine.h"

namespace quorbit {
class GameManager;
class Object;
class Player;
}  // namespace quorbit

namespace quorbit::online {

// --- match controller ---
/// When the controller is created: look up its network view.
void OnControllerCreated(GameManager& manager);
/// The online branch of the per-frame match update (search, start, score and leaver tests).
void UpdateOnlineMatch(GameManager& manager);
/// The view id of the controller's network view (-1 when it has none).
[[nodiscard]] int32_t ControllerViewId(const GameManager& manager);
/// Sends the buffered remote call "SetIDPlayer" through the controller's view.
void SendSetIDPlayer(GameManager& manager);
/// Leaves the room service (nothing happens when not connected).
void Disconnect(rt::Engine& engine);

// --- items ---
/// Online press: "HandleMouseDownOnline" for the local side.
void SendItemPressed(Object& item);
/// Online release: the ray test result travels as "HandleMouseUpOnline".
void SendItemReleased(Object& item);
/// Online drag step of a held item (feeds posMouseWorld, then the velocity rule).
void DragHeldItem(Object& item);

// --- sides ---
/// First frame of a side online (its view, the main-player test).
void OnPlayerStart(Player& player);
/// The score sync of a side whose score changed.
void SyncScore(Player& player);
/// The online hint of a side.
void HintOnline(Player& player);
/// A pair completed at an online table: the effects for every device.
void CreatePairEffects(Player& player);
/// A pair completed at an online table: asks the master client to destroy it.
void DestroyPair(Player& player, int32_t id);

}  // namespace quorbit::online
