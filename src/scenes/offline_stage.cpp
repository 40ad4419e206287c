// The 3D stage of the offline level, seen from a portrait phone: a walled floor holding the
// heap in the upper part of the screen, and below it, beyond wall 0, a ramp rising toward the
// camera with the table on it. The ramp slopes down into the heap, so an item dropped over the
// table (a refused one, or one let go beside the slots) slides back over wall 0.
#include <algorithm>
#include <cmath>
#include <string>

#include "match/spawn_spout.h"
#include "platform/graphics.h"
#include "scenes/offline_parts.h"
#include "scenes/scene_util.h"

namespace quorbit::scenes::offline {

namespace {

using rt::Vec3;

// Camera: high behind the table, looking down at the floor centre (which is also `plane`).
constexpr Vec3 kCameraPosition{0.0f, 24.0f, 10.0f};
constexpr Vec3 kLookAt{0.0f, 0.0f, 0.0f};
constexpr float kFieldOfView = 40.0f;
constexpr float kDragDepthTowardCamera = 9.0f;  // how far in front of `plane` held items fly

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
const float kRampStartZ = kNearZ + kWall0Height * Wall0Lean() + kWallThickness / std::cos(glm::radians(kWall0LeanDegrees));
constexpr float kRampEndZ = 10.5f;
constexpr float kRampDegrees = 40.0f;

// The table on the ramp.
constexpr float kTableNearZ = 4.8f;
constexpr float kTableFarZ = 7.3f;
constexpr float kTableHalfWidth = 2.4f;
constexpr float kSlotX = 1.15f;
constexpr float kAnchorHeight = 1.0f;  // slot anchors float this far above the ramp

const Vec3 kSpawnPoint{0.0f, 11.0f, -0.5f};

const rt::Color kFloorColor{0.20f, 0.23f, 0.30f, 1.0f};
const rt::Color kWallColor{0.34f, 0.39f, 0.50f, 1.0f};
const rt::Color kRampColor{0.27f, 0.31f, 0.40f, 1.0f};
const rt::Color kTrayColor{0.42f, 0.30f, 0.22f, 1.0f};
const rt::Color kPadColor{0.93f, 0.90f, 0.80f, 1.0f};
const rt::Color kMarkerColor{0.337f, 0.706f, 0.914f, 1.0f};
const rt::Color kGateColor{0.941f, 0.894f, 0.259f, 0.85f};

float RampSlope() { return std::tan(glm::radians(kRampDegrees)); }
float RampHeightAt(float z) { return kWall0Height + RampSlope() * (z - kRampStartZ); }
// Tilt of the ramp surface: local +z runs up the slope, local +y is the surface normal.
rt::Quat RampTilt() { return glm::angleAxis(glm::radians(-kRampDegrees), Vec3(1, 0, 0)); }
Vec3 OnRamp(float x, float z) { return {x, RampHeightAt(z), z}; }

rt::Camera& BuildCamera(rt::Engine& engine) {
  rt::GameObject& o = engine.CreateObject("Main Camera");
  o.SetPosition(kCameraPosition);
  o.SetRotation(util::LookRotation(kLookAt - kCameraPosition));
  auto& camera = o.AddComponent<rt::Camera>();
  camera.fieldOfView = kFieldOfView;
  camera.nearClip = 0.5f;
  camera.farClip = 200.0f;
  camera.background = rt::Color{0.09f, 0.10f, 0.14f, 1.0f};
  return camera;
}

std::vector<rt::Collider*> BuildWalls(rt::Engine& engine) {
  const float width = 2.0f * (kHalfWidth + kWallThickness);
  const float depth = kNearZ - kFarZ;
  const float midZ = 0.5f * (kNearZ + kFarZ);
  util::SolidBox(engine, "Floor", {0.0f, -0.25f, 2.0f}, {14.0f, 0.5f, 22.0f}, kFloorColor);
  // Wall 0: a slab tilted back about x, its inner bottom edge on the floor at kNearZ.
  const float lean = glm::radians(kWall0LeanDegrees);
  const float slant = kWall0Height / std::cos(lean);
  const rt::Quat tilt = glm::angleAxis(lean, Vec3(1, 0, 0));
  const Vec3 wall0Centre = Vec3(0.0f, 0.0f, kNearZ) + tilt * Vec3(0.0f, 0.5f * slant, 0.5f * kWallThickness);
  rt::GameObject& w0 = util::SolidBox(engine, "Wall0", wall0Centre, {width, slant, kWallThickness}, kWallColor, tilt);
  rt::GameObject& w1 = util::SolidBox(engine, "Wall1", {kHalfWidth + kWallThickness * 0.5f, kWallHeight * 0.5f, midZ},
                                      {kWallThickness, kWallHeight, depth}, kWallColor);
  rt::GameObject& w2 = util::SolidBox(engine, "Wall2", {0.0f, kWallHeight * 0.5f, kFarZ - kWallThickness * 0.5f},
                                      {width, kWallHeight, kWallThickness}, kWallColor);
  rt::GameObject& w3 = util::SolidBox(engine, "Wall3", {-kHalfWidth - kWallThickness * 0.5f, kWallHeight * 0.5f, midZ},
                                      {kWallThickness, kWallHeight, depth}, kWallColor);
  return {w0.GetComponent<rt::Collider>(), w1.GetComponent<rt::Collider>(), w2.GetComponent<rt::Collider>(),
          w3.GetComponent<rt::Collider>()};
}

// The ramp: a solid wedge behind wall 0 (what items touch), a drawn slab on its surface and a
// low rail along each side so nothing slides off sideways.
void BuildRamp(rt::Engine& engine) {
  const float x = kHalfWidth + kWallThickness;
  rt::GameObject& wedge = engine.CreateObject("Ramp");
  auto& hull = wedge.AddComponent<rt::ConvexCollider>();
  // Its front follows the outer face of the leaning wall 0, leaving no gap between them.
  const float wallFootZ = kNearZ + kWallThickness / std::cos(glm::radians(kWall0LeanDegrees));
  for (const float sx : {-x, x}) {
    hull.points.push_back({sx, 0.0f, wallFootZ});
    hull.points.push_back({sx, kWall0Height, kRampStartZ});
    hull.points.push_back({sx, 0.0f, kRampEndZ});
    hull.points.push_back({sx, RampHeightAt(kRampEndZ), kRampEndZ});
  }
  const float slopeLength = (kRampEndZ - kRampStartZ) / std::cos(glm::radians(kRampDegrees));
  const float midZ = 0.5f * (kRampStartZ + kRampEndZ);
  const Vec3 normal = RampTilt() * Vec3(0, 1, 0);
  util::Decor(engine, nullptr, "RampSurface", rt::MeshShape::Box, OnRamp(0.0f, midZ) - normal * 0.15f,
              {2.0f * x, 0.3f, slopeLength}, kRampColor, RampTilt());
  for (const float side : {-1.0f, 1.0f}) {
    rt::GameObject& rail = engine.CreateObject(side < 0 ? "RampRailLeft" : "RampRailRight");
    auto& r = rail.AddComponent<rt::ConvexCollider>();
    const float inner = side * x, outer = side * (x + 0.3f);
    for (const float rx : {inner, outer})
      for (const float z : {kRampStartZ, kRampEndZ})
        for (const float h : {-0.2f, 0.8f}) r.points.push_back({rx, RampHeightAt(z) + h, z});
    util::Decor(engine, &rail, "RailLook", rt::MeshShape::Box,
                OnRamp(side * (x + 0.15f), midZ) + normal * 0.3f, {0.3f, 0.6f, slopeLength}, kWallColor, RampTilt());
  }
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
  const float length = kRampEndZ - outerFarZ + 2.0f * kThick;
  const float midZ = 0.5f * (kRampEndZ + outerFarZ);
  const float upper = kHeight - kWallHeight;
  rt::GameObject& bounds = engine.CreateObject("StageBounds");
  auto add = [&](Vec3 centre, Vec3 size) {
    auto& box = bounds.AddComponent<rt::BoxCollider>();
    box.center = centre;
    box.size = size;
  };
  for (const float side : {-1.0f, 1.0f}) {
    add({side * (outerX + 0.5f * kThick), 0.5f * kWallHeight, midZ}, {kThick, kWallHeight, length});
    add({side * (kHalfWidth + 0.5f * kThick), kWallHeight + 0.5f * upper, midZ}, {kThick, upper, length});
  }
  add({0.0f, 0.5f * kWallHeight, outerFarZ - 0.5f * kThick}, {2.0f * outerX, kWallHeight, kThick});
  add({0.0f, kWallHeight + 0.5f * upper, kFarZ - 0.5f * kThick}, {2.0f * outerX, upper, kThick});
  add({0.0f, 0.5f * kHeight, kRampEndZ + 0.5f * kThick}, {2.0f * outerX, kHeight, kThick});
}

// The release trigger along the line of sight through the table.
rt::BoxCollider& BuildTableTrigger(rt::Engine& engine, const std::vector<Vec3>& tableCorners) {
  const util::SightBox sight = util::SightLineBox(tableCorners, kCameraPosition, kLookAt, kDragDepthTowardCamera);
  rt::GameObject& o = engine.CreateObject("TableTrigger");
  o.SetRotation(sight.frame);
  o.SetPosition(sight.centre);
  auto& box = o.AddComponent<rt::BoxCollider>();
  box.isTrigger = true;
  box.size = sight.size;
  return box;
}

// The table: slot holders with their anchors (children 0 and 1), the free-slot marker
// (child 2), the tray and its pads; and the release trigger.
rt::GameObject& BuildTable(rt::Engine& engine, rt::BoxCollider** trigger) {
  rt::GameObject& table = engine.CreateObject("Table");
  const float midZ = 0.5f * (kTableNearZ + kTableFarZ);
  table.SetPosition(OnRamp(0.0f, midZ));  // the table's own point lies on its tray
  const rt::Quat tilt = RampTilt();
  const Vec3 normal = tilt * Vec3(0, 1, 0);
  for (int slot = 0; slot < 2; ++slot) {
    const float x = slot == 0 ? -kSlotX : kSlotX;
    rt::GameObject& holder = util::Decor(engine, &table, slot == 0 ? "Slot1" : "Slot2", rt::MeshShape::Cylinder,
                                         OnRamp(x, midZ) + normal * 0.06f, {1.6f, 0.05f, 1.6f}, kPadColor, tilt);
    rt::GameObject& anchor = engine.CreateObject(slot == 0 ? "Anchor1" : "Anchor2", &holder);
    anchor.SetPosition(OnRamp(x, midZ) + Vec3(0.0f, kAnchorHeight, 0.0f));
  }
  util::Decor(engine, &table, "FreeSlotMarker", rt::MeshShape::Ring, OnRamp(-kSlotX, midZ) + normal * 0.1f,
              {1.9f, 0.06f, 1.9f}, kMarkerColor, tilt);
  const float trayLength = (kTableFarZ - kTableNearZ) / std::cos(glm::radians(kRampDegrees));
  util::Decor(engine, &table, "Tray", rt::MeshShape::RoundedBox, OnRamp(0.0f, midZ) + normal * 0.02f,
              {2.0f * kTableHalfWidth, 0.08f, trayLength}, kTrayColor, tilt);

  // What the camera must see as "the table": the tray and the space where slot items float.
  std::vector<Vec3> corners;
  for (const float x : {-kTableHalfWidth, kTableHalfWidth})
    for (const float z : {kTableNearZ, kTableFarZ})
      for (const float lift : {0.0f, kAnchorHeight + 0.4f}) corners.push_back(OnRamp(x, z) + Vec3(0, lift, 0));
  *trigger = &BuildTableTrigger(engine, corners);
  return table;
}

}  // namespace

Stage BuildStage(rt::Engine& engine) {
  Stage stage;
  stage.camera = &BuildCamera(engine);
  util::AddLightAndLook(engine, Vec3(-0.35f, -1.0f, -0.45f));
  stage.walls = BuildWalls(engine);
  BuildRamp(engine);
  BuildBounds(engine);
  stage.table = &BuildTable(engine, &stage.tableTrigger);

  stage.wallCanOpen = &util::Decor(engine, nullptr, "WallCanOpen", rt::MeshShape::Box,
                                   {0.0f, kWall0Height + 0.06f, kNearZ + kWall0Height * Wall0Lean() + 0.15f},
                                   {2.0f * kHalfWidth, 0.12f, kWallThickness + 0.1f}, kGateColor);
  stage.wallCanOpen->SetActive(false);

  stage.spawn = &engine.CreateObject("SpawnPoint");
  stage.spawn->SetPosition(kSpawnPoint);
  stage.spawn->AddComponent<SpawnSpout>();
  stage.plane = &engine.CreateObject("Plane");
  stage.plane->SetPosition(kLookAt);
  return stage;
}

}  // namespace quorbit::scenes::offline
