#include "online/room_network_manager.h"

#include <string>

#include "match/game_manager.h"
#include "match/player.h"
#include "match/pour.h"
#include "match/scene_refs.h"
#include "online/online_mode.h"

namespace quorbit {

namespace {
constexpr float kJoinSettleSeconds = 0.5f;
constexpr float kCountAfterSeconds = 0.04f;
constexpr const char* kTableOfFirstSide = "TableOnline1";
constexpr const char* kTableOfSecondSide = "TableOnline2";

void SetShown(const std::vector<rt::Ref<rt::GameObject>>& objects, bool shown) {
  for (const auto& o : objects) quorbit::SetShown(o, shown);
}

// Each side knows by its table whether it is the local player's.
void MarkLocalSide(rt::Engine& engine) {
  const bool master = engine.network().isMasterClient();
  for (Player* side : engine.FindAll<Player>()) {
    const rt::GameObject* table = side->table.get();
    if (!table) continue;
    if ((table->name() == kTableOfFirstSide && master) || (table->name() == kTableOfSecondSide && !master))
      side->isMainPlayer = true;
  }
}
}  // namespace

void RoomNetworkManager::Awake() {
  Instance = this;
  joined_ = engine().network().onJoinedRoom.Subscribe([this] { OnJoinedRoom(); });
}

void RoomNetworkManager::OnJoinedRoom() {
  MarkLocalSide(engine());
  StartRoutine(HandleObJoinedRoom());
}

void RoomNetworkManager::Update() {
  const GameManager* gm = GameManager::Instance.get();
  if (!gm || gm->statusGame != StatusGame::SearchingForPlayer) return;
  time += engine().time().deltaTime;
  if (time > kCountAfterSeconds)
    if (const rt::Room* room = engine().network().currentRoom()) countPlayer = room->playerCount();
}

rt::Routine RoomNetworkManager::HandleObJoinedRoom() {
  co_await rt::WaitSeconds{kJoinSettleSeconds};
  GameManager* gm = GameManager::Instance.get();
  if (!gm) co_return;
  // The first client in the room has heard no announcement yet; a later one has heard the
  // buffered announcements of those before it. A client that joins within a round trip of the
  // room's creation can be set up before the first announcement exists; the master client is
  // the first side whatever it heard, so such a client still takes the second side.
  const bool firstSide = gm->idPlayer == 0 && engine().network().isMasterClient();
  if (firstSide) {
    SetShown(gm->listTriggerPlayer1, true);
    SetShown(gm->listTriggerPlayer2, false);
    gm->mainPlayer = gm->player1;
    SetLabel(gm->namePlayer1Text, "YOU");
    SetLabel(gm->namePlayer2Text, "ENEMY");
  } else {
    SetShown(gm->listTriggerPlayer1, false);
    SetShown(gm->listTriggerPlayer2, true);
    gm->mainPlayer = gm->player2;
    SetLabel(gm->namePlayer2Text, "YOU");
    SetLabel(gm->namePlayer1Text, "ENEMY");
  }
  if (rt::Button* hint = gm->hintButton.get()) {
    hint->RemoveAllListeners();
    const rt::Ref<Player> side = gm->mainPlayer;
    hint->AddListener([side] {
      if (Player* p = side.get()) p->HintOnline();
    });
  }
  gm->SetIDPlayer_RPC();
  if (engine().network().isMasterClient()) StartRoutine(HandleSpawnObjectOnline());
  co_await rt::NextFrame{};
}

rt::Routine RoomNetworkManager::HandleSpawnObjectOnline() {
  if (GameManager* gm = GameManager::Instance.get()) gm->maxIDObject = online::OnlineMode::kMaxIdObject;
  bool reportedShortList = false;
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i <= online::OnlineMode::kMaxIdObject; ++i) {
      GameManager* gm = GameManager::Instance.get();
      if (!gm) co_return;
      if (i < static_cast<int32_t>(gm->listObjects.size())) {
        const std::string& name = gm->listObjects[static_cast<size_t>(i)].name;
        rt::GameObject* item = engine().network().InstantiateRoomObject(name, pour::NextSpawnPosition(*gm),
                                                                        pour::SpawnRotation(*gm), 0);
        if (item) pour::Push(*item);
      } else if (!reportedShortList) {
        reportedShortList = true;
        engine().LogError("the online heap needs item template " + std::to_string(i) + "; the list holds " +
                          std::to_string(gm->listObjects.size()));
      }
      co_await rt::WaitSeconds{pour::kInterval};
    }
  }
  co_await rt::NextFrame{};
}

}  // namespace quorbit
