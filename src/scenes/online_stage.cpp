// The 3D stage of the online match: a square walled floor holding the shared heap, and on two
// opposite sides, beyond walls 0 and 2, a ramp rising toward that side's camera with the side's
// table on it. The second side is the first turned half a turn about the vertical axis, so each
// player sees the same picture from behind their own table.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/graphics.h"
#include "scenes/online_parts.h"
#include "scenes/scene_util.h"

namespace quorbit::scenes::online {

namespace {

using rt::Vec3;

// The first side's camera: high behind its table, looking down at the floor centre (`plane`).
constexpr Vec3 kCameraPosition{0.0f, 24.0f, 10.5f};
constexpr Vec3 kLookAt{0.0f, 0.0f, 0.0f};
constexpr float kFieldOfView = 40.0f;
constexpr float kDragDepthTowardCamera = 9.0f;  // how far in front of `plane` held items fly

// Play area inside the walls: x and z in [-kHalf, kHalf].
constexpr float kHalf = 4.0f;
constexpr float kWallThickness = 0.3f;
constexpr float kLowWallHeight = 1.6f;  // walls 0 and 2, toward the tables
constexpr float kWallHeight = 2.6f;     // walls 1 and 3

// A ramp starts on the outer face of its wall at the wall's height and rises toward the camera.
constexpr float kRampStartZ = kHalf + kWallThickness;
constexpr float kRampEndZ = 11.0f;
constexpr float kRampDegrees = 40.0f;

// The table on the ramp (first side's coordinates).
constexpr float kTableNearZ = 4.9f;
constexpr float kTableFarZ = 7.4f;
constexpr float kTableHalfWidth = 2.4f;
constexpr float kSlotX = 1.15f;
constexpr float kAnchorHeight = 1.0f;

const Vec3 kSpawnPoint{0.0f, 7.0f, 0.0f};

const rt::Color kFloorColor{0.20f, 0.23f, 0.30f, 1.0f};
const rt::Color kWallColor{0.34f, 0.39f, 0.50f, 1.0f};
const rt::Color kRampColor{0.27f, 0.31f, 0.40f, 1.0f};
const rt::Color kTrayColors[2] = {{0.42f, 0.30f, 0.22f, 1.0f}, {0.24f, 0.30f, 0.42f, 1.0f}};
const rt::Color kPadColor{0.93f, 0.90f, 0.80f, 1.0f};
const rt::Color kMarkerColor{0.337f, 0.706f, 0.914f, 1.0f};
const rt::Color kGateColor{0.941f, 0.894f, 0.259f, 0.85f};

// Half a turn about y takes the first side's layout to the second side's.
rt::Quat SideTurn(int side) { return side == 0 ? rt::Quat(1, 0, 0, 0) : glm::angleAxis(glm::radians(180.0f), Vec3(0, 1, 0)); }

float RampSlope() { return std::tan(glm::radians(kRampDegrees)); }
float RampHeightAt(float z) { return kLowWallHeight + RampSlope() * (z - kRampStartZ); }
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
  const float width = 2.0f * (kHalf + kWallThickness);
  const float depth = 2.0f * kHalf;
  const float mid = kHalf + kWallThickness * 0.5f;
  util::SolidBox(engine, "Floor", {0.0f, -0.25f, 0.0f}, {14.0f, 0.5f, 26.0f}, kFloorColor);
  rt::GameObject& w0 = util::SolidBox(engine, "Wall0", {0.0f, kLowWallHeight * 0.5f, mid},
                                      {width, kLowWallHeight, kWallThickness}, kWallColor);
  rt::GameObject& w1 = util::SolidBox(engine, "Wall1", {mid, kWallHeight * 0.5f, 0.0f},
                                      {kWallThickness, kWallHeight, depth}, kWallColor);
  rt::GameObject& w2 = util::SolidBox(engine, "Wall2", {0.0f, kLowWallHeight * 0.5f, -mid},
                                      {width, kLowWallHeight, kWallThickness}, kWallColor);
  rt::GameObject& w3 = util::SolidBox(engine, "Wall3", {-mid, kWallHeight * 0.5f, 0.0f},
                                      {kWallThickness, kWallHeight, depth}, kWallColor);
  return {w0.GetComponent<rt::Collider>(), w1.GetComponent<rt::Collider>(), w2.GetComponent<rt::Collider>(),
          w3.GetComponent<rt::Collider>()};
}

// A side's ramp: a solid wedge behind its wall, a drawn slab on it and a rail along each edge.
void BuildRamp(rt::Engine& engine, int side) {
  const rt::Quat turn = SideTurn(side);
  const std::string suffix = std::to_string(side + 1);
  const float x = kHalf + kWallThickness;
  rt::GameObject& wedge = engine.CreateObject("Ramp" + suffix);
  auto& hull = wedge.AddComponent<rt::ConvexCollider>();
  for (const float sx : {-x, x}) {
    hull.points.push_back(turn * Vec3(sx, 0.0f, kRampStartZ));
    hull.points.push_back(turn * Vec3(sx, kLowWallHeight, kRampStartZ));
    hull.points.push_back(turn * Vec3(sx, 0.0f, kRampEndZ));
    hull.points.push_back(turn * Vec3(sx, RampHeightAt(kRampEndZ), kRampEndZ));
  }
  const float slopeLength = (kRampEndZ - kRampStartZ) / std::cos(glm::radians(kRampDegrees));
  const float midZ = 0.5f * (kRampStartZ + kRampEndZ);
  const Vec3 normal = RampTilt() * Vec3(0, 1, 0);
  util::Decor(engine, nullptr, "RampSurface" + suffix, rt::MeshShape::Box, turn * (OnRamp(0.0f, midZ) - normal * 0.15f),
              {2.0f * x, 0.3f, slopeLength}, kRampColor, turn * RampTilt());
  for (const float edge : {-1.0f, 1.0f}) {
    rt::GameObject& rail = engine.CreateObject((edge < 0 ? "RampRailLeft" : "RampRailRight") + suffix);
    auto& r = rail.AddComponent<rt::ConvexCollider>();
    const float inner = edge * x, outer = edge * (x + 0.3f);
    for (const float rx : {inner, outer})
      for (const float z : {kRampStartZ, kRampEndZ})
        for (const float h : {-0.2f, 0.8f}) r.points.push_back(turn * Vec3(rx, RampHeightAt(z) + h, z));
    util::Decor(engine, &rail, "RailLook", rt::MeshShape::Box,
                turn * (OnRamp(edge * (x + 0.15f), midZ) + normal * 0.3f), {0.3f, 0.6f, slopeLength}, kWallColor,
                turn * RampTilt());
  }
}

// A side's table: slot holders with their anchors (children 0 and 1), the free-slot marker
// (child 2) and the tray; its release volume, hidden until the room set-up shows it.
SideStage BuildSide(rt::Engine& engine, int side) {
  const rt::Quat turn = SideTurn(side);
  const std::string suffix = std::to_string(side + 1);
  SideStage out;
  rt::GameObject& table = engine.CreateObject("TableOnline" + suffix);
  const float midZ = 0.5f * (kTableNearZ + kTableFarZ);
  const rt::Quat tilt = turn * RampTilt();
  const Vec3 normal = RampTilt() * Vec3(0, 1, 0);
  for (int slot = 0; slot < 2; ++slot) {
    const float x = slot == 0 ? -kSlotX : kSlotX;
    rt::GameObject& holder = util::Decor(engine, &table, slot == 0 ? "Slot1" : "Slot2", rt::MeshShape::Cylinder,
                                         turn * (OnRamp(x, midZ) + normal * 0.06f), {1.6f, 0.05f, 1.6f}, kPadColor, tilt);
    rt::GameObject& anchor = engine.CreateObject(slot == 0 ? "Anchor1" : "Anchor2", &holder);
    anchor.SetPosition(turn * (OnRamp(x, midZ) + Vec3(0.0f, kAnchorHeight, 0.0f)));
  }
  util::Decor(engine, &table, "FreeSlotMarker", rt::MeshShape::Ring, turn * (OnRamp(-kSlotX, midZ) + normal * 0.1f),
              {1.9f, 0.06f, 1.9f}, kMarkerColor, tilt);
  const float trayLength = (kTableFarZ - kTableNearZ) / std::cos(glm::radians(kRampDegrees));
  util::Decor(engine, &table, "Tray", rt::MeshShape::RoundedBox, turn * (OnRamp(0.0f, midZ) + normal * 0.02f),
              {2.0f * kTableHalfWidth, 0.08f, trayLength}, kTrayColors[side], tilt);
  out.table = &table;

  std::vector<Vec3> corners;
  for (const float x : {-kTableHalfWidth, kTableHalfWidth})
    for (const float z : {kTableNearZ, kTableFarZ})
      for (const float lift : {0.0f, kAnchorHeight + 0.4f}) corners.push_back(OnRamp(x, z) + Vec3(0, lift, 0));
  // Built in the first side's coordinates, then turned to this side.
  const util::SightBox sight = util::SightLineBox(corners, kCameraPosition, kLookAt, kDragDepthTowardCamera);
  rt::GameObject& trigger = engine.CreateObject("TableTrigger" + suffix);
  trigger.SetRotation(turn * sight.frame);
  trigger.SetPosition(turn * sight.centre);
  auto& box = trigger.AddComponent<rt::BoxCollider>();
  box.isTrigger = true;
  box.size = sight.size;
  trigger.SetActive(false);
  out.tableTrigger = &trigger;

  out.cameraPosition = turn * kCameraPosition;
  out.cameraRotation = turn * util::LookRotation(kLookAt - kCameraPosition);
  return out;
}

}  // namespace

Stage BuildStage(rt::Engine& engine) {
  Stage stage;
  stage.camera = &BuildCamera(engine);
  util::AddLightAndLook(engine, Vec3(-0.35f, -1.0f, -0.25f));
  stage.walls = BuildWalls(engine);
  for (int side = 0; side < 2; ++side) BuildRamp(engine, side);
  stage.first = BuildSide(engine, 0);
  stage.second = BuildSide(engine, 1);

  stage.wallCanOpen = &util::Decor(engine, nullptr, "WallCanOpen", rt::MeshShape::Box,
                                   {0.0f, kLowWallHeight + 0.06f, kHalf + kWallThickness * 0.5f},
                                   {2.0f * kHalf, 0.12f, kWallThickness + 0.1f}, kGateColor);
  stage.wallCanOpen->SetActive(false);

  stage.spawn = &engine.CreateObject("SpawnPoint");
  stage.spawn->SetPosition(kSpawnPoint);
  stage.plane = &engine.CreateObject("Plane");
  stage.plane->SetPosition(kLookAt);
  return stage;
}

}  // namespace quorbit::scenes::online
