/*
 * Builds an open-topped pen seen from a camera above it: light, post-processing volume, floor and
 * four walls. The wall constants drive the layout, so wall centres and lengths follow from the
 * pen's half width. The spawn point comes last and is handed back to the caller, centred above the
 * opening.
 */
#include "platform/graphics.h"
#include "platform/physics.h"
#include "scenes/menu_parts.h"

namespace quorbit::scenes::menu {
namespace {

constexpr float kFloorHalf = 5.0f;
constexpr float kWallHeight = 4.0f;
constexpr float kWallThickness = 0.5f;

// The collider is added either way, so an undrawn wall still has its full collision box. A drawn
// wall's mesh takes the same size, which keeps looks and collision in step.
void AddWall(rt::Engine& engine, const char* name, rt::Vec3 position, rt::Vec3 size, bool visible) {
  rt::GameObject& wall = engine.CreateObject(name);
  wall.SetPosition(position);
  auto& box = wall.AddComponent<rt::BoxCollider>();
  box.size = size;
  if (visible) {
    auto& mesh = wall.AddComponent<rt::MeshRenderer>();
    mesh.shape = rt::MeshShape::RoundedBox;
    mesh.size = size;
    mesh.color = rt::Color{0.20f, 0.24f, 0.34f, 1};
    mesh.gloss = 0.2f;
  }
}

}  // namespace

rt::GameObject& AddMenuStage(rt::Engine& engine) {
  rt::GameObject& cameraObject = engine.CreateObject("MenuCamera");
  cameraObject.SetPosition({0.0f, 15.0f, 10.0f});
  // From 15 up and 10 back, a 56 degree downward pitch meets the floor close to the origin
  // (atan(15/10) is about 56.3), so moving the camera means recomputing the angle.
  cameraObject.SetRotation(rt::EulerDegrees({-56.0f, 0.0f, 0.0f}));
  auto& camera = cameraObject.AddComponent<rt::Camera>();
  camera.fieldOfView = 60.0f;
  camera.background = rt::Color{0.10f, 0.12f, 0.19f, 1};

  rt::GameObject& light = engine.CreateObject("MenuLight");
  light.AddComponent<rt::DirectionalLight>();

  rt::GameObject& volume = engine.CreateObject("PostProcessVolume");
  volume.AddComponent<rt::PostProcessVolume>();

  rt::GameObject& floor = engine.CreateObject("MenuFloor");
  // Half the 0.5 thickness below zero puts the floor's top at y = 0, where the walls start.
  floor.SetPosition({0.0f, -0.25f, 0.0f});
  auto& floorBox = floor.AddComponent<rt::BoxCollider>();
  floorBox.size = {kFloorHalf * 2.0f + 2.0f, 0.5f, kFloorHalf * 2.0f + 2.0f};
  auto& floorMesh = floor.AddComponent<rt::MeshRenderer>();
  floorMesh.shape = rt::MeshShape::Box;
  floorMesh.size = floorBox.size;
  floorMesh.color = rt::Color{0.16f, 0.19f, 0.28f, 1};
  floorMesh.gloss = 0.1f;
  floorMesh.castShadows = false;

  const float h = kWallHeight * 0.5f;
  // Walls are placed by their centres: 5 + 0.25 = 5.25 leaves the inner face at exactly 5. The
  // length of 11 reaches the outer faces at 5.5, so walls overlap at the corners and leave no gap.
  const float edge = kFloorHalf + kWallThickness * 0.5f;
  const float length = kFloorHalf * 2.0f + kWallThickness * 2.0f;
  AddWall(engine, "MenuWallBack", {0, h, -edge}, {length, kWallHeight, kWallThickness}, true);
  AddWall(engine, "MenuWallLeft", {-edge, h, 0}, {kWallThickness, kWallHeight, length}, true);
  AddWall(engine, "MenuWallRight", {edge, h, 0}, {kWallThickness, kWallHeight, length}, true);
  // The front wall stays invisible so it never hides the heap from the camera.
  AddWall(engine, "MenuWallFront", {0, h, edge}, {length, kWallHeight, kWallThickness}, false);

  rt::GameObject& spawn = engine.CreateObject("MenuSpawnPoint");
  spawn.SetPosition({0.0f, 9.0f, 0.0f});
  return spawn;
}

}  // namespace quorbit::scenes::menu
