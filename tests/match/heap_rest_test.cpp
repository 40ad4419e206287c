// A heap at rest holds nothing up by itself: take away what lay under its upper items and they
// fall, whether their supports slept or rested.
#include <map>

#include "match_fixture.h"
#include "match/level_rules.h"

namespace quorbit::testing {
namespace {

bool AllAsleep(const std::vector<Object*>& items) {
  for (const Object* o : items)
    if (!o->rigidbody || !o->rigidbody->sleeping()) return false;
  return true;
}

TEST_F(MatchTest, TakingAwayTheLowerPartOfARestedHeapLetsTheRestFall) {
  engine().os().SetSeed(5);
  LoadLevel(139);
  const size_t items = static_cast<size_t>(2 * level::PairCount(139));
  ASSERT_TRUE(RunUntil([&] { return Items().size() == items && AllAsleep(Items()); }, static_cast<int>(20.0f / kFrame)));
  // Everything whose centre lies below 1 m goes: what is left cannot reach the floor, so each
  // of it stood on something taken away, directly or through others.
  constexpr float kCut = 1.0f;
  std::map<Object*, float> upper;
  for (Object* o : Items()) {
    const float y = o->gameObject().position().y;
    if (y < kCut) engine().Destroy(o->gameObject());
    else upper[o] = y;
  }
  ASSERT_GE(upper.size(), 10u);
  StepSeconds(3.0f);
  for (const auto& [o, was] : upper)
    EXPECT_LT(o->gameObject().position().y, was - 0.2f) << "id " << o->id << " stayed up at " << was;
}

}  // namespace
}  // namespace quorbit::testing
