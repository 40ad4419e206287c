// The 3D stage of the online match: a square walled floor holding the shared heap, and on two
// opposite sides, beyond walls 0 and 2, a ramp rising toward that side's camera with the side's
// table on it. The second side is the first turned half a turn about the vertical axis, so each
// player sees the same picture from behind their own table.
#include <cmath>
#include <string>

#include "match/pointer.h"
#include "match/spawn_spout.h"
#include "platform/graphics.h"
#include "scenes/glow_barrier.h"
#include "scenes/online_parts.h"
#include "scenes/scene_util.h"
#include "scenes/stage_kit.h"

namespace quorbit::scenes::online {

namespace {

using rt::Vec3;

// The first side's camera: high behind its table, looking down at the floor centre (`plane`).
constexpr Vec3 kCameraPosition{0.0f, 24.0f, 10.5f};
constexpr Vec3 kLookAt{0.0f, 0.0f, 0.0f};
constexpr float kFieldOfView = 40.0f;

// Play area inside the walls: x and z in [-kHalf, kHalf].
constexpr float kHalf = 4.0f;
constexpr float kWallThickness = 0.3f;
constexpr float kLowWallHeight = 1.6f;  // walls 0 and 2, toward the tables
constexpr float kWallHeight = 2.6f;     // walls 1 and 3

// A ramp starts on the outer face of its wall at the wall's height and rises toward the camera.
constexpr kit::Ramp kRamp{kHalf + kWallThickness, 11.0f, kLowWallHeight, 40.0f};
// The wedge under a ramp reaches down into the middle of its wall, so the two leave no joint.
constexpr kit::WedgeFit kWedge{kHalf + 0.5f * kWallThickness, kHalf + 0.5f * kWallThickness, 0.0f};
// The table on the ramp (first side's coordinates).
constexpr kit::TableLayout kTable{4.9f, 7.4f, 2.4f, 1.15f, 1.0f};

const Vec3 kSpawnPoint{0.0f, 7.0f, 0.0f};

// Half a turn about y takes the first side's layout to the second side's.
rt::Quat SideTurn(int side) { return side == 0 ? kit::kNoTurn : glm::angleAxis(glm::radians(180.0f), Vec3(0, 1, 0)); }

std::vector<rt::Collider*> BuildWalls(rt::Engine& engine) {
  const float width = 2.0f * (kHalf + kWallThickness);
  const float depth = 2.0f * kHalf;
  const float mid = kHalf + kWallThickness * 0.5f;
  util::SolidBox(engine, "Floor", {0.0f, -0.25f, 0.0f}, {14.0f, 0.5f, 26.0f}, kit::kFloorColor);
  rt::GameObject& w0 = util::SolidBox(engine, "Wall0", {0.0f, kLowWallHeight * 0.5f, mid},
                                      {width, kLowWallHeight, kWallThickness}, kit::kWallColor);
  rt::GameObject& w1 = util::SolidBox(engine, "Wall1", {mid, kWallHeight * 0.5f, 0.0f},
                                      {kWallThickness, kWallHeight, depth}, kit::kWallColor);
  rt::GameObject& w2 = util::SolidBox(engine, "Wall2", {0.0f, kLowWallHeight * 0.5f, -mid},
                                      {width, kLowWallHeight, kWallThickness}, kit::kWallColor);
  rt::GameObject& w3 = util::SolidBox(engine, "Wall3", {-mid, kWallHeight * 0.5f, 0.0f},
                                      {kWallThickness, kWallHeight, depth}, kit::kWallColor);
  // As offline: the side walls cast no hard band of shadow along their feet.
  for (rt::GameObject* side : {&w1, &w3}) side->GetComponent<rt::MeshRenderer>()->castShadows = false;
  return {w0.GetComponent<rt::Collider>(), w1.GetComponent<rt::Collider>(), w2.GetComponent<rt::Collider>(),
          w3.GetComponent<rt::Collider>()};
}

// A side's table: slot holders with their anchors (children 0 and 1), the free-slot marker
// (child 2) and the tray; its release volume, hidden until the room set-up shows it.
SideStage BuildSide(rt::Engine& engine, int side) {
  const rt::Quat turn = SideTurn(side);
  const std::string suffix = std::to_string(side + 1);
  SideStage out;
  out.table = &kit::BuildTable(engine, "TableOnline" + suffix, kRamp, kTable, turn,
                               side == 0 ? kit::kTrayColor : kit::kSecondTrayColor);
  rt::BoxCollider& trigger = kit::BuildReleaseVolume(engine, "TableTrigger" + suffix, kRamp, kTable, kCameraPosition,
                                                     kLookAt, kDragDepthTowardCamera, turn);
  trigger.gameObject().SetActive(false);
  out.tableTrigger = &trigger.gameObject();
  out.cameraPosition = turn * kCameraPosition;
  out.cameraRotation = turn * util::LookRotation(kLookAt - kCameraPosition);
  return out;
}

}  // namespace

Stage BuildStage(rt::Engine& engine) {
  Stage stage;
  stage.camera = &kit::BuildCamera(engine, kCameraPosition, kLookAt, kFieldOfView);
  util::AddLightAndLook(engine, kit::kLightFromAbove);
  stage.walls = BuildWalls(engine);
  for (int side = 0; side < 2; ++side)
    kit::BuildRamp(engine, kRamp, kHalf + kWallThickness, kWedge, std::to_string(side + 1), SideTurn(side));
  stage.first = BuildSide(engine, 0);
  stage.second = BuildSide(engine, 1);

  stage.wallCanOpen = &BuildGlowBarrier(engine, "WallCanOpen", {0.0f, kLowWallHeight, kHalf + kWallThickness * 0.5f},
                                        2.0f * kHalf, 0.9f, kWallThickness + 0.1f, kit::kNoTurn);

  stage.spawn = &engine.CreateObject("SpawnPoint");
  stage.spawn->SetPosition(kSpawnPoint);
  stage.spawn->AddComponent<SpawnSpout>();
  stage.plane = &engine.CreateObject("Plane");
  stage.plane->SetPosition(kLookAt);
  return stage;
}

}  // namespace quorbit::scenes::online
