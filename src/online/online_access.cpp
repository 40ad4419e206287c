/*
 * Resolves components, view ids and walls afresh at each call, keeping no state. A missing view or
 * object comes back as nullptr or -1 rather than as an error. ForgetDepartingSlots alone changes
 * match state.
 */
#include "online/online_access.h"

#include <cmath>

#include "match/object.h"
#include "match/player.h"
#include "platform/physics.h"

namespace quorbit::online {

rt::NetworkView* ViewOf(const rt::Component& c) { return c.GetComponent<rt::NetworkView>(); }

int32_t ViewIdOf(const rt::Component* c) {
  const rt::NetworkView* v = c ? ViewOf(*c) : nullptr;
  return v ? v->viewId() : -1;
}

Player* PlayerOfView(rt::Engine& engine, int32_t viewId) {
  rt::NetworkView* v = engine.network().FindView(viewId);
  return v ? v->gameObject().GetComponent<Player>() : nullptr;
}

bool IsMaster(rt::Engine& engine) { return engine.network().isMasterClient(); }

bool FarOutsidePlayArea(const MatchScene& scene, const rt::Vec3& p) {
  // Walls 0 and 2 stand across z, 1 and 3 across x; the floor and the ramps reach about twice
  // and four times as far.
  if (scene.listWall.size() < 4) return false;
  const rt::Collider* w0 = scene.listWall[0].get();
  const rt::Collider* w1 = scene.listWall[1].get();
  // Without both walls there is no bound to measure against, so the point counts as inside.
  if (!w0 || !w1) return false;
  // One wall per axis serves both directions, measured from the origin: walls at x = -5 and z = 8
  // put the limits at |x| 10 and |z| 32.
  const float halfX = std::abs(w1->gameObject().position().x);
  const float halfZ = std::abs(w0->gameObject().position().z);
  return std::abs(p.x) > 2.0f * halfX || std::abs(p.z) > 4.0f * halfZ || p.y < -2.0f;
}

void ForgetDepartingSlots(Player& side) {
  const auto departing = [](const rt::Ref<Object>& slot) {
    const Object* o = slot.get();
    return o && o->gameObject().destroyPending();
  };
  if (departing(side.object1)) side.object1 = nullptr;
  if (departing(side.object2)) side.object2 = nullptr;
}

}  // namespace quorbit::online
