// Until the match's own hooks forward to the online code, this test executable links these
// definitions instead of the offline ones (the linker then never takes match/online_hooks.cpp
// from the library). They are the forwarding the match's hooks will hold.
#include "match/game_manager.h"
#include "match/object.h"
#include "match/online_hooks.h"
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
