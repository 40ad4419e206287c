/*
 * Measures at each physics step how far loose items sink into each other and into the stage, using
 * the contact points Bullet already holds, and counts items that drop below the floor. FixedUpdate
 * only gathers maxima and counts, and stops at the End state, so the numbers stand still once
 * Update prints them. Update also resets everything when it meets a new GameManager, which keeps
 * one level's figures out of the next.
 */
#include "heap_watch.h"

#include <algorithm>

#include "engine/bullet_physics.h"
#include "match/escape_net.h"
#include "match/game_manager.h"
#include "match/object.h"

namespace quorbit::app {

namespace {
// The heap item a Bullet body belongs to, or nullptr for the stage, anything else and items the
// match moves itself (held, on a table or flying there: they pass through the heap on purpose).
const Object* ItemOf(const btCollisionObject* body) {
  const auto* rec = static_cast<const rt::BodyRec*>(body->getUserPointer());
  const Object* item = rec && rec->dynamic && rec->object ? rec->object->GetComponent<Object>() : nullptr;
  return item && !item->isHandle && !item->player && !item->isLockedOnTable ? item : nullptr;
}

// A body flagged CF_NO_CONTACT_RESPONSE lets others pass through it, so an overlap with it is not
// sinking and does not count.
bool IsStage(const btCollisionObject* body) {
  const auto* rec = static_cast<const rt::BodyRec*>(body->getUserPointer());
  return rec && !rec->dynamic && !(body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

std::string Centimetres(float m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f cm", static_cast<double>(100.0f * m));
  return buf;
}
}  // namespace

void HeapWatch::Reset() {
  deepestItems_ = deepestStage_ = longestDeep_ = 0.0f;
  belowFloor_ = 0;
  deepFor_.clear();
  wasBelow_.clear();
  reported_ = false;
}

void HeapWatch::FixedUpdate() {
  const GameManager* gm = GameManager::Instance.get();
  auto* physics = dynamic_cast<rt::BulletPhysics*>(&engine().physics());
  if (!gm || !physics || gm->statusGame == StatusGame::End) return;
  const float dt = engine().time().fixedDeltaTime;
  btDispatcher& d = *physics->world().getDispatcher();
  // Rebuilt from nothing each step and swapped in below, so a pair that is no longer deep loses
  // its time. With a step of 0.02 s, three deep steps give 0.06 s; one shallow step, and the next
  // deep one starts again at 0.02 s.
  std::map<std::pair<const void*, const void*>, float> still;
  for (int i = 0; i < d.getNumManifolds(); ++i) {
    const btPersistentManifold& m = *d.getManifoldByIndexInternal(i);
    float deepest = 0.0f;
    // Bullet gives penetration as a negative distance; points still apart leave the depth at 0 and
    // the manifold is skipped.
    for (int p = 0; p < m.getNumContacts(); ++p) deepest = std::max(deepest, -m.getContactPoint(p).getDistance());
    if (deepest <= 0.0f) continue;
    const Object* a = ItemOf(m.getBody0());
    const Object* b = ItemOf(m.getBody1());
    if (a && b) {
      deepestItems_ = std::max(deepestItems_, deepest);
      if (deepest > deepOverlap) {
        // Ordered by address, so the pair keeps its key whichever body the manifold lists first.
        const auto key = std::make_pair(static_cast<const void*>(std::min(a, b)),
                                        static_cast<const void*>(std::max(a, b)));
        const auto was = deepFor_.find(key);
        const float seconds = (was != deepFor_.end() ? was->second : 0.0f) + dt;
        longestDeep_ = std::max(longestDeep_, seconds);
        still[key] = seconds;
      }
    } else if ((a && IsStage(m.getBody1())) || (b && IsStage(m.getBody0()))) {
      deepestStage_ = std::max(deepestStage_, deepest);
    }
  }
  deepFor_.swap(still);
  const EscapeNet* net = gm->gameObject().GetComponent<EscapeNet>();
  const float floor = net ? net->floorHeight : 0.0f;
  // Each address counts once per level, even if the item climbs back and falls again.
  for (const Object* o : engine().FindAll<Object>())
    if (!o->gameObject().destroyPending() && o->gameObject().position().y < floor && !wasBelow_[o]) {
      wasBelow_[o] = true;
      ++belowFloor_;
    }
}

void HeapWatch::Update() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  if (watched_.get() != gm) {
    watched_ = gm;
    Reset();
  }
  if (gm->statusGame != StatusGame::End) {
    reported_ = false;  // a continued level can end again
    return;
  }
  // The figures are not cleared here: after a continued level, the second line covers the whole
  // level.
  if (reported_ || !out) return;
  reported_ = true;
  char longest[32];
  std::snprintf(longest, sizeof longest, "%.2f s", static_cast<double>(longestDeep_));
  std::fprintf(
      out, "heap: deepest item overlap %s, deepest stage overlap %s, longest over %s %s, %d items below the floor\n",
      Centimetres(deepestItems_).c_str(), Centimetres(deepestStage_).c_str(), Centimetres(deepOverlap).c_str(), longest,
      belowFloor_);
  std::fflush(out);
}

}  // namespace quorbit::app
