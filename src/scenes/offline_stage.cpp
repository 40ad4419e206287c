// The 3D stage of the offline level, seen from a portrait phone: a walled floor holding the
// heap in the upper part of the screen, and below it, beyond wall 0, a ramp rising toward the
// camera with the table on it. The ramp slopes down into the heap, so an item dropped over the
// table (a refused one, or one let go beside the slots) slides back over wall 0.
#include <cmath>

#include "match/pointer.h"
#include "match/spawn_spout.h"
#include "platform/graphics.h"
#include "scenes/glow_barrier.h"
#include "scenes/offline_parts.h"
#include "scenes/scene_util.h"
#include "scenes/stage_kit.h"

namespace quorbit::scenes::offline {

namespace {

using rt::Vec3;

// Camera: high behind the table, looking down at the floor centre (which is also `plane`).
constexpr Vec3 kCameraPosition{0.0f, 24.0f, 10.0f};
constexpr Vec3 kLookAt{0.0f, 0.0f, 0.0f};
constexpr float kFieldOfView = 40.0f;

// Play area inside the walls: x in [-kHalfWidth, kHalfWidth], z in [kFarZ, kNearZ].
constexpr float kHalfWidth = 4.0f;
constexpr float kFarZ = -4.5f;
constexpr float kNearZ = 3.5f;  // inner face of wall 0
constexpr float kWallThickness = 0.3f;
constexpr float kWall0Height = 1.6f;
constexpr float kWallHeight = 2.6f;
// Wall 0 stands between the camera and the heap. It leans back along the camera's line of
// sight over it, so its top edge never hides an item lying against it.
constexpr float kWall0LeanDegrees = 16.0f;

float Wall0Lean() { return std::tan(glm::radians(kWall0LeanDegrees)); }
// The ramp starts behind the top of wall 0 at its height and rises toward the camera.
const kit::Ramp kRamp{kNearZ + kWall0Height * Wall0Lean() + kWallThickness / std::cos(glm::radians(kWall0LeanDegrees)),
                      10.5f, kWall0Height, 40.0f};
constexpr kit::TableLayout kTable{4.8f, 7.3f, 2.4f, 1.15f, 1.0f};

const Vec3 kSpawnPoint{0.0f, 11.0f, -0.5f};

// Static parts overlap where they meet (walls reach into the floor, the bounds into the walls
// and each other), so no zero-width joint is left for a thin item to wedge itself into.
constexpr float kOverlap = 0.25f;

// The wedge under the ramp carries the ramp's surface on down into the middle of wall 0's top,
// its front face inside the slab, and its back runs on into the rear bound.
kit::WedgeFit RampWedge() {
  const float lean = Wall0Lean();
  // Wall 0's top face spans from its inner edge to its outer edge; take the middle.
  const float topMidZ = kNearZ + kWall0Height * lean + 0.5f * kWallThickness * std::cos(glm::radians(kWall0LeanDegrees));
  const float footZ = topMidZ - lean * kRamp.HeightAt(topMidZ);
  return {footZ, topMidZ, 1.0f};
}

std::vector<rt::Collider*> BuildWalls(rt::Engine& engine) {
  const float width = 2.0f * (kHalfWidth + kWallThickness);
  const float depth = kNearZ - kFarZ;
  const float midZ = 0.5f * (kNearZ + kFarZ);
  util::SolidBox(engine, "Floor", {0.0f, -0.25f, 2.0f}, {14.0f, 0.5f, 22.0f}, kit::kFloorColor);
  // Wall 0: a slab tilted back about x, its inner bottom edge on the floor at kNearZ.
  const float lean = glm::radians(kWall0LeanDegrees);
  const float slant = kWall0Height / std::cos(lean);
  const float below = kOverlap / std::cos(lean);  // wall 0 runs on down into the floor
  const rt::Quat tilt = glm::angleAxis(lean, Vec3(1, 0, 0));
  const Vec3 wall0Centre = Vec3(0.0f, 0.0f, kNearZ) + tilt * Vec3(0.0f, 0.5f * (slant - below), 0.5f * kWallThickness);
  rt::GameObject& w0 = util::SolidBox(engine, "Wall0", wall0Centre, {width, slant + below, kWallThickness},
                                      kit::kWallColor, tilt);
  const float sideHeight = kWallHeight + kOverlap;
  const float sideY = 0.5f * (kWallHeight - kOverlap);
  rt::GameObject& w1 = util::SolidBox(engine, "Wall1", {kHalfWidth + kWallThickness * 0.5f, sideY, midZ},
                                      {kWallThickness, sideHeight, depth}, kit::kWallColor);
  rt::GameObject& w2 = util::SolidBox(engine, "Wall2", {0.0f, sideY, kFarZ - kWallThickness * 0.5f},
                                      {width, sideHeight, kWallThickness}, kit::kWallColor);
  rt::GameObject& w3 = util::SolidBox(engine, "Wall3", {-kHalfWidth - kWallThickness * 0.5f, sideY, midZ},
                                      {kWallThickness, sideHeight, depth}, kit::kWallColor);
  // The side walls' shadows would fall along the floor at their feet as a hard, even dark band
  // (the light comes from above, a little from the side): the walls are lit but cast none.
  for (rt::GameObject* side : {&w1, &w3}) side->GetComponent<rt::MeshRenderer>()->castShadows = false;
  return {w0.GetComponent<rt::Collider>(), w1.GetComponent<rt::Collider>(), w2.GetComponent<rt::Collider>(),
          w3.GetComponent<rt::Collider>()};
}

// Invisible bounds around the whole stage: an item let go in flight (its sideways speed kept)
// stays on the stage. Beside and behind the walls they stand flush with the walls' outer faces;
// above the walls they stand over the walls' inner faces, so nothing can come to lie on a wall
// top or behind a wall where the camera cannot see it. They lie outside everything the camera
// looks at, so no ray from the camera into the stage meets them.
void BuildBounds(rt::Engine& engine) {
  constexpr float kHeight = 80.0f, kThick = 2.0f;
  const float outerX = kHalfWidth + kWallThickness;
  const float outerFarZ = kFarZ - kWallThickness;
  const float length = kRamp.endZ - outerFarZ + 2.0f * kThick;
  const float midZ = 0.5f * (kRamp.endZ + outerFarZ);
  // Lower parts from under the floor to the wall tops, upper parts from inside the walls up.
  const float lowerY = 0.5f * (kWallHeight - kOverlap), lowerHeight = kWallHeight + kOverlap;
  const float upperBottom = kWallHeight - kOverlap;
  const float upper = kHeight - upperBottom;
  rt::GameObject& bounds = engine.CreateObject("StageBounds");
  auto add = [&](Vec3 centre, Vec3 size) {
    auto& box = bounds.AddComponent<rt::BoxCollider>();
    box.center = centre;
    box.size = size;
  };
  for (const float side : {-1.0f, 1.0f}) {
    add({side * (outerX - 0.5f * kOverlap + 0.5f * kThick), lowerY, midZ}, {kThick + kOverlap, lowerHeight, length});
    add({side * (kHalfWidth + 0.5f * kThick), upperBottom + 0.5f * upper, midZ}, {kThick, upper, length});
  }
  add({0.0f, lowerY, outerFarZ + 0.5f * kOverlap - 0.5f * kThick}, {2.0f * outerX, lowerHeight, kThick + kOverlap});
  add({0.0f, upperBottom + 0.5f * upper, kFarZ - 0.5f * kThick}, {2.0f * outerX, upper, kThick});
  add({0.0f, 0.5f * (kHeight - kOverlap), kRamp.endZ + 0.5f * kThick}, {2.0f * outerX, kHeight + kOverlap, kThick});
}

}  // namespace

Stage BuildStage(rt::Engine& engine) {
  Stage stage;
  stage.camera = &kit::BuildCamera(engine, kCameraPosition, kLookAt, kFieldOfView);
  util::AddLightAndLook(engine, kit::kLightFromAbove);
  stage.walls = BuildWalls(engine);
  kit::BuildRamp(engine, kRamp, kHalfWidth + kWallThickness, RampWedge(), "", kit::kNoTurn);
  BuildBounds(engine);
  stage.table = &kit::BuildTable(engine, "Table", kRamp, kTable, kit::kNoTurn, kit::kTrayColor);
  stage.tableTrigger = &kit::BuildReleaseVolume(engine, "TableTrigger", kRamp, kTable, kCameraPosition, kLookAt,
                                                kDragDepthTowardCamera, kit::kNoTurn);

  stage.wallCanOpen = &BuildGlowBarrier(
      engine, "WallCanOpen", {0.0f, kWall0Height, kNearZ + kWall0Height * Wall0Lean() + 0.15f}, 2.0f * kHalfWidth, 0.9f,
      kWallThickness + 0.1f, glm::angleAxis(glm::radians(kWall0LeanDegrees), Vec3(1, 0, 0)));

  stage.spawn = &engine.CreateObject("SpawnPoint");
  stage.spawn->SetPosition(kSpawnPoint);
  stage.spawn->AddComponent<SpawnSpout>();
  stage.plane = &engine.CreateObject("Plane");
  stage.plane->SetPosition(kLookAt);
  return stage;
}

}  // namespace quorbit::scenes::offline
