#pragma once
// The parts of the "GameplayOffline" scene: the 3D stage (camera, walled play area, the ramp
// with the table, spawn point) and the HUD with its panels.
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace quorbit {
class GameManager;
class Player;
}  // namespace quorbit

namespace quorbit::scenes::offline {

/// Scene objects the match controller and its side refer to.
struct Stage {
  rt::Camera* camera = nullptr;
  rt::GameObject* plane = nullptr;          ///< floor centre: sets the drag depth
  std::vector<rt::Collider*> walls;         ///< 0 toward the table, 1 right, 2 far, 3 left
  rt::GameObject* wallCanOpen = nullptr;    ///< the glowing gate over wall 0
  rt::GameObject* spawn = nullptr;          ///< where items are poured from
  rt::GameObject* table = nullptr;          ///< slot holders 0 and 1, free-slot marker 2
  rt::BoxCollider* tableTrigger = nullptr;  ///< the release volume between the camera and the table
};

/// Builds the camera, light, floor, walls, ramp, table and spawn point.
[[nodiscard]] Stage BuildStage(rt::Engine& engine);

/// Builds the HUD, the continue offer, the result panel and the fade image, wired to the
/// controller and its side.
void BuildHud(rt::Engine& engine, GameManager& manager, Player& side);

}  // namespace quorbit::scenes::offline
