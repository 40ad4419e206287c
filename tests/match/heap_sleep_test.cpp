// A poured heap comes to rest and falls asleep a few seconds after its last item, at every
// size: a heap in contact is one island, and while any item rocks all of them stay awake.
#include "match/level_rules.h"
#include "match_fixture.h"

namespace quorbit::testing {
namespace {

TEST_F(MatchTest, TheHeapSleepsSoonAfterThePourAtEverySize) {
  for (const int level : {0, 35, 70, 139}) {
    engine().os().SetSeed(static_cast<uint64_t>(level) + 3);
    LoadLevel(level);
    const size_t items = static_cast<size_t>(2 * level::PairCount(level));
    ASSERT_TRUE(RunUntil([&] { return Items().size() == items; }, 600)) << "level " << level;
    // The last item falls from the spawn point for about a second and a half.
    const bool asleep = RunUntil(
        [&] {
          for (const Object* o : Items())
            if (!o->rigidbody || !o->rigidbody->sleeping()) return false;
          return true;
        },
        static_cast<int>(5.5f / kFrame));
    EXPECT_TRUE(asleep) << "level " << level << ": the heap is still awake 5.5 s after the pour";
    for (const Object* o : Items()) {
      EXPECT_LT(o->gameObject().position().y, 2.6f) << "level " << level << ": id " << o->id << " rests in mid-air";
      EXPECT_GT(o->gameObject().position().y, 0.0f) << "level " << level;
    }
  }
}

}  // namespace
}  // namespace quorbit::testing
