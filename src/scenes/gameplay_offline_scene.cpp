// "GameplayOffline": one level against the timer.
#include "match/escape_net.h"
#include "match/speed_limit.h"
#include <memory>

#include "match/game_manager.h"
#include "match/offline_mode.h"
#include "match/player.h"
#include "scenes/common_objects.h"
#include "scenes/item_catalog.h"
#include "scenes/offline_parts.h"
#include "scenes/scenes.h"

namespace quorbit::scenes {

namespace {

// Builds the scene from the bottom up: the stage comes first because the player takes its table
// and the manager its camera, plane, walls and spawn point, and the HUD comes last because it is
// given both the manager and the player.
void BuildGameplayOffline(rt::Engine& engine) {
  AddSceneServices(engine);
  const offline::Stage stage = offline::BuildStage(engine);

  rt::GameObject& sideObject = engine.CreateObject("Player");
  Player& side = sideObject.AddComponent<Player>();
  side.table = stage.table;

  rt::GameObject& managerObject = engine.CreateObject("GameManager");
  GameManager& gm = managerObject.AddComponent<GameManager>();
  // The mode object is handed over to the manager, which owns it from here on.
  gm.SetMode(std::make_unique<OfflineMode>());
  gm.statusGame = StatusGame::Playing;
  gm.mainCamera = stage.camera;
  gm.plane = stage.plane;
  for (rt::Collider* wall : stage.walls) gm.listWall.emplace_back(wall);
  gm.wallCanOpen = stage.wallCanOpen;
  gm.mainPlayer = &side;
  gm.vfx_destroy = rt::Template{kVfxDestroyTemplate};
  gm.spawnTransform = stage.spawn;
  // Pushed in id order, so in a list that starts empty an item's id is also its index: id 3 lands
  // at listObjects[3].
  for (int id = 0; id < kItemTemplateCount; ++id) gm.listObjects.push_back(rt::Template{ItemTemplateName(id)});

  // No item may leave the level for good (a quick drag flings one off the stage).
  managerObject.AddComponent<EscapeNet>();
  managerObject.AddComponent<SpeedLimit>();

  offline::BuildHud(engine, gm, side);
}

}  // namespace

void RegisterGameplayOfflineScene(rt::Engine& engine) {
  engine.RegisterScene("GameplayOffline", 2, BuildGameplayOffline);
}

}  // namespace quorbit::scenes
