// The offline side of the room-service hooks: no room, no calls. The online code replaces these
// bodies with the real remote calls.
#include "match/online_hooks.h"

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"

namespace quorbit::online {

void OnControllerCreated(GameManager&) {}
void UpdateOnlineMatch(GameManager&) {}
int32_t ControllerViewId(const GameManager&) { return -1; }
void SendSetIDPlayer(GameManager&) {}
void Disconnect(rt::Engine&) {}

void SendItemPressed(Object&) {}
void SendItemReleased(Object&) {}
void DragHeldItem(Object&) {}

void OnPlayerStart(Player&) {}
void SyncScore(Player&) {}
void HintOnline(Player&) {}
void CreatePairEffects(Player&) {}
void DestroyPair(Player&, int32_t) {}

}  // namespace quorbit::online
