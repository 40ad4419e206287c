#pragma once
// The parts of the "GameplayOnline" scene: the shared 3D stage (the walled heap between two
// tables, one per side, each with its ramp and release volume) and the HUD.
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace quorbit {
class GameManager;
}  // namespace quorbit

namespace quorbit::scenes::online {

/// One side's part of the stage.
struct SideStage {
  rt::GameObject* table = nullptr;         ///< slot holders 0 and 1, free-slot marker 2
  rt::GameObject* tableTrigger = nullptr;  ///< the release volume in front of that side's camera
  rt::Vec3 cameraPosition{0.0f};           ///< the view from behind this table
  rt::Quat cameraRotation{1, 0, 0, 0};
};

/// Scene objects the match controller and the sides refer to.
struct Stage {
  rt::Camera* camera = nullptr;           ///< placed for the first side
  rt::GameObject* plane = nullptr;        ///< floor centre: sets the drag depth
  std::vector<rt::Collider*> walls;       ///< 0 toward the first table, 1 right, 2 toward the second, 3 left
  rt::GameObject* wallCanOpen = nullptr;  ///< the gate over wall 0
  rt::GameObject* spawn = nullptr;        ///< where the heap is poured from
  SideStage first;                        ///< "TableOnline1", the master client's side
  SideStage second;                       ///< "TableOnline2"
};

/// Builds the camera, light, floor, walls, both ramps and tables and the spawn point.
[[nodiscard]] Stage BuildStage(rt::Engine& engine);

/// Builds the HUD (scores, names, status line, search timer, ping, hint and exit buttons), the
/// result panel and the fade image, wired to the controller.
void BuildHud(rt::Engine& engine, GameManager& manager);

}  // namespace quorbit::scenes::online
