/*
 * Before a physics step, slows loose, awake items that exceed the cap and leaves the rest
 * untouched.
 */
#include "match/speed_limit.h"

#include <limits>

#include "match/game_manager.h"
#include "match/object.h"
#include "platform/physics.h"

namespace quorbit {

void SpeedLimit::FixedUpdate() {
  const GameManager* gm = GameManager::Instance.get();
  if (!gm || !gm->mode().DecidesHeap(*gm)) return;
  const float cap = maxSpeed;
  // Written as a negation so that NaN, like zero or a negative cap, switches the limit off.
  if (!(cap > 0.0f)) return;
  const rt::GameObject* spawn = gm->spawnTransform.get();
  const float freeAbove = spawn ? spawn->position().y - spoutClearance : std::numeric_limits<float>::max();
  for (Object* item : engine().FindAll<Object>()) {
    // Held items, and those on a table or flying there, move as the match moves them.
    if (item->isHandle || item->player || item->isLockedOnTable) continue;
    if (item->gameObject().position().y > freeAbove) continue;
    rt::Rigidbody* body = item->rigidbody.get();
    if (!body || body->sleeping()) continue;
    const rt::Vec3 v = body->velocity();
    const float speed = glm::length(v);
    // Scaling the whole vector keeps the direction: (0, -20, 0) at a cap of 8 becomes (0, -8, 0).
    if (speed > cap) body->SetVelocity(v * (cap / speed));
  }
}

}  // namespace quorbit
