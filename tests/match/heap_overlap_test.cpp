// Items that meet deep inside each other are soon pushed apart. Every
// item starts at the same spawn point (one a frame, so two can start in the same place) and is
// pushed down at 12-20 m/s, so a fresh contact can be deep; it must not stay deep.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "engine/bullet_physics.h"
#include "match_fixture.h"

namespace quorbit::testing {
namespace {

constexpr float kDeep = 0.05f;  // m: plainly visible on screen for items of 0.5-0.8 m

bool Moving(const btCollisionObject* o) {
  const auto* rec = static_cast<const rt::BodyRec*>(o->getUserPointer());
  return rec && rec->dynamic;
}

using Pair = std::pair<const btCollisionObject*, const btCollisionObject*>;

// The item pairs (both moving bodies) whose deepest contact point is deeper than kDeep.
std::vector<Pair> DeepPairs(rt::BulletPhysics& physics) {
  std::vector<Pair> out;
  btDispatcher& d = *physics.world().getDispatcher();
  for (int i = 0; i < d.getNumManifolds(); ++i) {
    const btPersistentManifold& m = *d.getManifoldByIndexInternal(i);
    if (!Moving(m.getBody0()) || !Moving(m.getBody1())) continue;
    float deepest = 0.0f;
    for (int p = 0; p < m.getNumContacts(); ++p) deepest = std::max(deepest, -m.getContactPoint(p).getDistance());
    if (deepest > kDeep) out.emplace_back(std::min(m.getBody0(), m.getBody1()), std::max(m.getBody0(), m.getBody1()));
  }
  return out;
}

TEST_F(MatchTest, ItemsPouredIntoEachOtherAreSoonPushedApart) {
  engine().os().SetSeed(1);
  LoadLevel(139);
  auto& physics = static_cast<rt::BulletPhysics&>(engine().physics());
  std::map<Pair, int> deepFor;  // frames each pair has been deep in a row
  int longest = 0;
  int mostAtOnce = 0;
  for (int f = 0; f < static_cast<int>(10.0f / kFrame); ++f) {
    Step();
    std::map<Pair, int> now;
    for (const Pair& p : DeepPairs(physics)) now[p] = deepFor[p] + 1;
    deepFor = std::move(now);
    for (const auto& [pair, frames] : deepFor) longest = std::max(longest, frames);
    mostAtOnce = std::max(mostAtOnce, static_cast<int>(deepFor.size()));
  }
  // Before: 141 frames (2.3 s) and 57 pairs at once. A flat cylinder or hull pinned between the
  // floor and the heap can still take about a second to come free.
  EXPECT_LE(longest, 75) << "two items stayed more than " << kDeep << " m inside each other for " << longest << " frames";
  EXPECT_LT(mostAtOnce, 30) << "pairs deeper than " << kDeep << " m at once";
}

}  // namespace
}  // namespace quorbit::testing
