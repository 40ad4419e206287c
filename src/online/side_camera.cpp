/*
 * Polls for mainPlayer, then settles the view once.
 */
#include "online/side_camera.h"

#include "match/game_manager.h"

namespace quorbit {

void SideCamera::Update() {
  if (placed_) return;
  const GameManager* gm = GameManager::Instance.get();
  if (!gm || !gm->mainPlayer) return;
  // Set before the side check, so the first side stops polling too.
  placed_ = true;
  if (gm->mainPlayer != gm->player2) return;
  if (rt::GameObject* camera = cameraObject.get()) {
    camera->SetPosition(secondSidePosition);
    camera->SetRotation(secondSideRotation);
  }
}

}  // namespace quorbit
