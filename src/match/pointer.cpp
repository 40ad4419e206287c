/*
 * Turns the pointer's screen position into a drag target in the world and tests whether it lies
 * over a trigger box.
 */
#include "match/pointer.h"

#include "platform/physics.h"

namespace quorbit {

rt::Vec3 PointerWorldPosition(rt::Engine& engine, const MatchScene& scene, const rt::Vec3& fallback) {
  const rt::Camera* camera = scene.mainCamera.get();
  if (!camera) return fallback;
  const rt::Vec2 pointer = engine.input().pointerPosition();
  const rt::GameObject* plane = scene.plane.get();
  // The depth is measured along the camera's view: a play area 30 units away puts the target at
  // 21.
  const float depth = camera->WorldToScreenPoint(plane ? plane->position() : rt::Vec3(0.0f)).z;
  return camera->ScreenToWorldPoint(rt::Vec3(pointer.x, pointer.y, depth - kDragDepthTowardCamera));
}

bool PointerOverTrigger(rt::Engine& engine, const MatchScene& scene) {
  const rt::Camera* camera = scene.mainCamera.get();
  if (!camera) return false;
  rt::Physics& physics = engine.physics();
  physics.SyncTransforms();
  const auto hit = physics.Raycast(camera->ScreenPointToRay(engine.input().pointerPosition()), true);
  if (!hit || !hit->collider) return false;
  const auto* box = hit->collider->gameObject().GetComponent<rt::BoxCollider>();
  // Only the nearest hit counts, so a solid item in front of the volume makes the answer false.
  return box && box->isTrigger;
}

}  // namespace quorbit
