// "GameplayOnline": a two-player match on a shared heap through the room service.
#include <memory>

#include "match/escape_net.h"
#include "match/speed_limit.h"
#include "match/game_manager.h"
#include "match/player.h"
#include "online/connect_and_join_random_room.h"
#include "online/online_mode.h"
#include "online/room_network_manager.h"
#include "online/show_status_network.h"
#include "online/side_camera.h"
#include "platform/network.h"
#include "scenes/common_objects.h"
#include "scenes/item_catalog.h"
#include "scenes/online_parts.h"
#include "scenes/scenes.h"

namespace quorbit::scenes {

namespace {

// Scene views carry the same id on every device.
constexpr int kControllerViewId = 1;
// The two sides need ids that differ from each other and from the controller's 1: Player1 takes 2
// and Player2 takes 3. Swapping them on one build alone would pair the wrong sides across devices.
constexpr int kFirstSideViewId = 2;
constexpr int kSecondSideViewId = 3;

// Builds one side as its own object with a network view and a Player bound to that side's table.
// The object belongs to the engine, so the returned reference is only for wiring the controller.
Player& AddSide(rt::Engine& engine, const char* name, int viewId, rt::GameObject* table) {
  rt::GameObject& o = engine.CreateObject(name);
  o.AddComponent<rt::NetworkView>().SetViewId(viewId);
  Player& side = o.AddComponent<Player>();
  side.table = table;
  return side;
}

// Assembles the scene from the bottom up: stage, both sides, controller, HUD, then the room
// object. Each step uses references made by earlier ones, so the order matters.
void BuildGameplayOnline(rt::Engine& engine) {
  AddSceneServices(engine);
  const online::Stage stage = online::BuildStage(engine);

  Player& first = AddSide(engine, "Player1", kFirstSideViewId, stage.first.table);
  Player& second = AddSide(engine, "Player2", kSecondSideViewId, stage.second.table);

  rt::GameObject& managerObject = engine.CreateObject("GameManager");
  // The view first: the controller looks it up when it is created.
  managerObject.AddComponent<rt::NetworkView>().SetViewId(kControllerViewId);
  GameManager& gm = managerObject.AddComponent<GameManager>();
  gm.SetMode(std::make_unique<::quorbit::online::OnlineMode>());
  gm.statusGame = StatusGame::Nothing;
  gm.mainCamera = stage.camera;
  gm.plane = stage.plane;
  for (rt::Collider* wall : stage.walls) gm.listWall.emplace_back(wall);
  gm.wallCanOpen = stage.wallCanOpen;
  gm.vfx_destroy = rt::Template{kVfxDestroyTemplate};
  gm.spawnTransform = stage.spawn;
  // Pushed in ascending id order, so the position in `listObjects` equals the item id: entry 7 is
  // "Item007". Skipping or reordering a template would break that match.
  for (int id = 0; id < kItemTemplateCount; ++id) gm.listObjects.push_back(rt::Template{ItemTemplateName(id)});
  gm.player1 = &first;
  gm.player2 = &second;
  gm.listTriggerPlayer1.emplace_back(stage.first.tableTrigger);
  gm.listTriggerPlayer2.emplace_back(stage.second.tableTrigger);
  // No item may leave the match for good: a pair with one item off the stage never completes.
  managerObject.AddComponent<EscapeNet>();
  managerObject.AddComponent<SpeedLimit>();
  // The HUD has to come before the room object: `statusNetworkText` is not set anywhere in this
  // function, yet the status component below reads it from the controller.
  online::BuildHud(engine, gm);

  rt::GameObject& room = engine.CreateObject("RoomNetworkManager");
  room.AddComponent<RoomNetworkManager>();
  room.AddComponent<ConnectAndJoinRandomRoom>();
  auto& status = room.AddComponent<ShowStatusNetwork>();
  status.statusNetworkText = gm.statusNetworkText;
  auto& camera = room.AddComponent<SideCamera>();
  camera.cameraObject = &stage.camera->gameObject();
  // Only the second side's pose is handed over; the first side has none to pass, as the camera
  // already stands where the stage put it.
  camera.secondSidePosition = stage.second.cameraPosition;
  camera.secondSideRotation = stage.second.cameraRotation;
}

}  // namespace

void RegisterGameplayOnlineScene(rt::Engine& engine) { engine.RegisterScene("GameplayOnline", 3, BuildGameplayOnline); }

}  // namespace quorbit::scenes
