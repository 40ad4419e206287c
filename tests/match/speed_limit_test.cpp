// The speed limit on loose items: a poured item lands, and a knocked one flies, no faster than
// the limit; near the spout the pour moves freely.
#include "match/speed_limit.h"
#include "match_fixture.h"

namespace quorbit::testing {
namespace {

class SpeedLimitTest : public MatchTest {
 protected:
  void SetUp() override { LoadSettledLevel(0, 4.0f); }
  const SpeedLimit& Limit() { return *gm().gameObject().GetComponent<SpeedLimit>(); }
};

TEST_F(SpeedLimitTest, LooseItemsMoveNoFasterThanTheLimitExceptAtTheSpout) {
  struct Case {
    const char* what;
    rt::Vec3 at, velocity;
    bool limited;
  };
  const float spoutY = gm().spawnTransform->position().y;
  const Case cases[] = {
      {"falling onto the heap", {0.0f, 6.0f, 0.0f}, {0.0f, -20.0f, 0.0f}, true},
      {"knocked sideways", {-1.0f, 3.0f, 0.0f}, {15.0f, 4.0f, 0.0f}, true},
      {"just poured, at the spout", {0.0f, spoutY - 0.5f, -0.5f}, {0.0f, -18.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    Object* item = VisibleItem();
    ASSERT_NE(item, nullptr);
    item->gameObject().SetPosition(c.at);
    item->rigidbody->SetVelocity(c.velocity);
    Step(1, 0.02f);  // one physics step
    const float speed = glm::length(item->rigidbody->velocity());
    if (c.limited) EXPECT_LE(speed, Limit().maxSpeed + 0.25f) << c.what;  // the step's own gravity
    else EXPECT_GT(speed, Limit().maxSpeed + 5.0f) << c.what;
  }
}

}  // namespace
}  // namespace quorbit::testing
