// The match controller online: the client announcement and the per-frame match update (the
// search for an opponent, the start, and the end by score or by the opponent leaving).
#include <string>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "online/match_seams.h"
#include "online/object_online.h"
#include "online/online_access.h"
#include "online/room_network_manager.h"
#include "online/status_text.h"
#include "platform/prefs.h"

namespace quorbit::online {

namespace {
constexpr const char* kSetIDPlayer = "SetIDPlayer";
constexpr int32_t kWinningScore = 25;  // a score above this ends the match

void UpdatePlaying(GameManager& gm) {
  const Player* p1 = gm.player1.get();
  const Player* p2 = gm.player2.get();
  const Player* local = gm.mainPlayer.get();
  if ((p1 && p1->score > kWinningScore) || (p2 && p2->score > kWinningScore)) {
    gm.statusGame = StatusGame::End;
    gm.isWin = local && local->score > kWinningScore;
  }
  const rt::Room* room = gm.engine().network().currentRoom();
  if (room && room->playerCount() == 1) {
    gm.isWin = true;
    gm.statusGame = StatusGame::End;
    gm.endReason = EndReason::OpponentLeft;
  }
}

// A device cut off from its room can decide nothing any more: the match ends here at once,
// with no result and no quit penalty, and the way back to the menu is open.
void EndWithLostConnection(GameManager& gm) {
  gm.engine().Log("online: the room connection was lost during the match; it ends without a result");
  gm.isWin = false;
  gm.endReason = EndReason::ConnectionLost;
  gm.statusGame = StatusGame::End;
  if (rt::GameObject* exit = gm.buttonExitGame.get()) exit->SetActive(true);
}

void UpdateSearching(GameManager& gm, float& timeSearching) {
  rt::Engine& engine = gm.engine();
  timeSearching += engine.time().deltaTime;
  if (rt::Text* label = gm.timeSearchingText.get()) label->text = MinutesSeconds(static_cast<int>(timeSearching));
  const RoomNetworkManager* room = RoomNetworkManager::Instance.get();
  const int32_t count = room ? room->countPlayer : 0;
  const int32_t size = engine.prefs().GetInt("SizeRoom");
  if (rt::Text* label = gm.statusNetworkText.get())
    label->text = "SEARCHING FOR PLAYER [" + std::to_string(count) + "/" + std::to_string(size) + "]" +
                  gm.GetConnectingDots();
  if (count < size) return;
  gm.statusGame = StatusGame::Start;
  // Both devices start from the master client's heap.
  if (IsMaster(engine))
    for (Object* item : engine.FindAll<Object>())
      if (ObjectOnline* o = item->GetComponent<ObjectOnline>()) o->SyncPositionAndRotation_RPC();
}
}  // namespace

void ControllerCreated(GameManager& manager) {
  rt::NetworkView* view = ViewOf(manager);
  if (!view) return;
  const rt::Ref<GameManager> self(&manager);
  view->RegisterRpc(kSetIDPlayer, [self](const rt::RpcArgs& args, const rt::RpcInfo&) {
    if (GameManager* gm = self.get())
      if (const auto id = rt::ArgInt(args, 0)) gm->SetIDPlayer(*id);
  });
}

int32_t ControllerView(const GameManager& manager) { return ViewIdOf(&manager); }

void AnnounceClient(GameManager& manager) {
  if (rt::NetworkView* view = ViewOf(manager)) view->Rpc(kSetIDPlayer, rt::RpcTarget::AllBuffered, {view->viewId()});
}

void RunMatchUpdate(GameManager& manager, float& timeSearching, bool& onceTime) {
  rt::Network& net = manager.engine().network();
  if ((manager.statusGame == StatusGame::Start || manager.statusGame == StatusGame::Playing) && !net.inRoom()) {
    EndWithLostConnection(manager);
    return;
  }
  switch (manager.statusGame) {
    case StatusGame::Playing:
      UpdatePlaying(manager);
      break;
    case StatusGame::Start:
      if (onceTime) {
        manager.StartRoutine(manager.HandleStartStatus());
        // Only the master client may close its room (the server refuses anyone else).
        if (net.isMasterClient()) net.SetRoomOpen(false);
        if (rt::GameObject* exit = manager.buttonExitGame.get()) exit->SetActive(false);
        onceTime = false;
      }
      break;
    case StatusGame::SearchingForPlayer:
      UpdateSearching(manager, timeSearching);
      break;
    case StatusGame::Nothing:
    case StatusGame::End:
      break;
  }
}

void LeaveRoomService(rt::Engine& engine) { engine.network().Disconnect(); }

}  // namespace quorbit::online
