// The match's hooks into the room service, answered by the online code (online/match_seams.h).
// Offline scenes never reach most of them; where they do (a disconnect from the menu or a
// match), the online code does nothing when no room service is connected.
#include "match/online_hooks.h"

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "online/match_seams.h"

namespace quorbit::online {

void OnControllerCreated(GameManager& manager) { ControllerCreated(manager); }
void UpdateOnlineMatch(GameManager& manager) { RunMatchUpdate(manager, manager.timeSearching, manager.onceTime); }
int32_t ControllerViewId(const GameManager& manager) { return ControllerView(manager); }
void SendSetIDPlayer(GameManager& manager) { AnnounceClient(manager); }
void Disconnect(rt::Engine& engine) { LeaveRoomService(engine); }

void SendItemPressed(Object& item) { ItemPressed(item); }
void SendItemReleased(Object& item) { ItemReleased(item); }
void DragHeldItem(Object& item) { ItemDragStep(item); }

void OnPlayerStart(Player& player) { SideStarted(player); }
void SyncScore(Player& player) { SideScoreChanged(player); }
void HintOnline(Player& player) { SideHint(player); }
void CreatePairEffects(Player& player) { PairEffects(player); }
void DestroyPair(Player& player, int32_t id) { PairDestroy(player, id); }

}  // namespace quorbit::online
