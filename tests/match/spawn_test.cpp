// Pouring the heap from the spawn point with real physics.
#include <algorithm>
#include <map>

#include "match_fixture.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

TEST_F(MatchTest, LevelZeroPoursTwentyItemsIdsZeroToNineTwice) {
  LoadLevel(0);
  EXPECT_EQ(gm().maxIDObject, 9);
  StepSeconds(1.0f);
  std::map<int, int> count;
  for (Object* o : Items()) ++count[o->id];
  ASSERT_EQ(count.size(), 10u);
  for (const auto& [id, n] : count) {
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 9);
    EXPECT_EQ(n, 2) << "id " << id;
  }
}

// Items poured side by side at speed used to lock each other in mid-air for good (each one's
// swept test stopping it at the other); at frame times off 1/60 s a few heaps in forty did.
TEST_F(MatchTest, NoPouredItemFreezesInMidAir) {
  constexpr float kOddFrame = 0.0166f;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    engine().os().SetSeed(seed);
    LoadLevel(0);
    std::map<Object*, int> stillFrames;
    for (int frame = 0; frame < 180; ++frame) {
      std::map<Object*, rt::Vec3> before;
      for (Object* o : Items()) before[o] = o->gameObject().position();
      Step(1, kOddFrame);
      for (Object* o : Items()) {
        const auto was = before.find(o);
        const bool fast = o->rigidbody && glm::length(o->rigidbody->velocity()) > 3.0f;
        const bool stuck = was != before.end() && glm::distance(was->second, o->gameObject().position()) < 1e-4f;
        stillFrames[o] = fast && stuck ? stillFrames[o] + 1 : 0;
        ASSERT_LT(stillFrames[o], 30) << "seed " << seed << ": item " << o->id << " hangs at y "
                                      << o->gameObject().position().y;
      }
    }
  }
}

// Two copies made before a physics step has moved the first one used to start in one place
// (one frame in six at 60 frames a second has no step); every copy starts clear of the others,
// at every frame rate from 30 to 144 a second.
TEST_F(MatchTest, NoCopyOfThePourStartsInsideAnother) {
  constexpr float kClear = 0.8f;  // m between centres: the largest item across
  for (const float frame : {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 144.0f}) {
    LoadLevel(139);
    std::map<const Object*, bool> seen;
    float closest = 100.0f;
    for (int i = 0; i < static_cast<int>(11.0f / frame) && seen.size() < 298; ++i) {
      Step(1, frame);
      const std::vector<Object*> items = Items();
      for (const Object* fresh : items) {
        if (seen[fresh]) continue;
        seen[fresh] = true;
        for (const Object* other : items)
          if (other != fresh)
            closest = std::min(closest, glm::distance(fresh->gameObject().position(), other->gameObject().position()));
      }
    }
    EXPECT_EQ(seen.size(), 298u) << frame;
    EXPECT_GT(closest, kClear) << "at " << 1.0f / frame << " frames a second";
  }
}

TEST_F(MatchTest, FirstPassPoursOneOfEveryIdBeforeAnyPartner) {
  LoadLevel(2);  // 12 pairs
  std::vector<int> order;
  for (int frame = 0; frame < 60 && order.size() < 24; ++frame) {
    order.clear();
    for (Object* o : Items()) order.push_back(o->id);
    Step();
  }
  ASSERT_EQ(order.size(), 24u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i % 12);
}

TEST_F(MatchTest, EveryItemStartsWithTheSpawnPointsRotation) {
  prefs().Set(pref::kLevel, 0);
  engine().LoadSceneNow("GameplayOffline");
  const rt::Quat turned = glm::angleAxis(glm::radians(35.0f), glm::normalize(rt::Vec3(0.3f, 1.0f, 0.2f)));
  gm().spawnTransform->SetRotation(turned);
  for (int frame = 0; frame < 30; ++frame) {
    const size_t before = Items().size();
    Step();
    // The newest item was made in this frame's routine phase and has not been stepped yet.
    const auto items = Items();
    if (items.size() > before) {
      EXPECT_LT(rt::AngleDegrees(items.back()->gameObject().rotation(), turned), 0.01f);
    }
  }
  EXPECT_EQ(Items().size(), 20u);
}

TEST_F(MatchTest, LevelOneThirtyNineHeapComesToRestInsideTheWalls) {
  LoadLevel(139);
  EXPECT_EQ(gm().maxIDObject, 148);
  StepSeconds(14.0f);
  const auto items = Items();
  ASSERT_EQ(items.size(), 298u);
  // The inner faces of the walls: x within +-4, z from -4.5 to 3.5 (plus wall 0's lean).
  int moving = 0;
  for (const Object* o : items) {
    const rt::Vec3 p = o->gameObject().position();
    EXPECT_GT(p.x, -4.0f) << o->id;
    EXPECT_LT(p.x, 4.0f) << o->id;
    EXPECT_GT(p.z, -4.5f) << o->id;
    EXPECT_LT(p.z, 3.5f + 0.46f * p.y) << o->id;
    EXPECT_GT(p.y, 0.0f) << o->id;
    EXPECT_LT(p.y, 2.6f) << o->id;
    if (glm::length(o->rigidbody->velocity()) > 0.2f) ++moving;
  }
  EXPECT_LE(moving, 3) << "the heap should have settled";
}

TEST_F(MatchTest, AShortTemplateListIsReportedAndPoursWhatItHas) {
  prefs().Set(pref::kLevel, 0);
  engine().LoadSceneNow("GameplayOffline");
  gm().listObjects.resize(6);
  StepSeconds(1.0f);
  EXPECT_EQ(Items().size(), 12u);
  const auto& lines = engine().logLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("template list holds 6") != std::string::npos; }));
}

}  // namespace
}  // namespace quorbit::testing
