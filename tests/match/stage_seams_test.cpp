// Thin items thrown over the ramp never sink into a joint of the stage out of sight: every one
// slides back down into the heap.
#include "match_fixture.h"
#include "scenes/item_catalog.h"

namespace quorbit::testing {
namespace {

// The thin silhouettes: ring, torus, gear and the flat disc.
constexpr int kThinIds[] = {11, 6, 19, 21};

struct Drop {
  const char* seam;
  float z, y;         // where the item's centre starts (the seams run along x)
  rt::Vec3 velocity;  // a throw into the seam
};

class StageSeamsTest : public MatchTest {
 protected:
  void SetUp() override { LoadSettledLevel(0, 4.0f); }

  bool InsideTheWalls(const Object& o) {
    const rt::Vec3 p = o.gameObject().position();
    return std::abs(p.x) < 4.0f && p.z > -4.5f && p.z < 3.5f + 0.46f * std::max(p.y, 0.0f) && p.y < 2.6f;
  }
};

TEST_F(StageSeamsTest, ThinItemsThrownIntoTheSeamsNeverComeToRestOutOfSight) {
  const Drop drops[] = {
      {"ramp back and rear bound", 10.42f, 7.2f, {0.0f, -2.0f, 3.0f}},
      {"ramp back and rear bound", 10.3f, 7.6f, {0.0f, -4.0f, 6.0f}},
      {"ramp back and rear bound", 9.8f, 8.6f, {0.0f, -8.0f, 14.0f}},
      {"ramp back and rear bound", 9.0f, 9.6f, {0.0f, -12.0f, 21.0f}},
      {"wall 0 and ramp front", 4.2f, 1.9f, {0.0f, -2.0f, -0.5f}},
      {"wall 0 and ramp front", 4.1f, 2.2f, {0.0f, -3.0f, 0.5f}},
      {"wall 0 and ramp front", 5.0f, 3.0f, {0.0f, -10.0f, -12.0f}},
      {"wall 0 and ramp front", 6.0f, 4.0f, {0.0f, -14.0f, -16.0f}},
  };
  int lodged = 0;
  // A crowd at a time: items thrown together push each other deeper into a joint.
  for (const Drop& d : drops) {
    std::vector<Object*> thrown;
    for (const int id : kThinIds)
      for (const float tilt : {90.0f, 60.0f})
        for (const float x : {-3.2f, -1.1f, 0.9f, 3.0f}) {
          const rt::Quat edgeOn = glm::angleAxis(glm::radians(tilt), rt::Vec3(1, 0, 0));
          const rt::Vec3 at(x + 0.02f * tilt / 90.0f, d.y + (tilt < 80.0f ? 0.5f : 0.0f), d.z);
          rt::GameObject* o = engine().Instantiate(rt::Template{scenes::ItemTemplateName(id)}, at, edgeOn);
          ASSERT_NE(o, nullptr);
          o->GetComponent<rt::Rigidbody>()->SetVelocity(d.velocity);
          thrown.push_back(o->GetComponent<Object>());
        }
    StepSeconds(5.0f);
    for (Object* item : thrown) {
      rt::Vec2 press;
      // Back in the heap, or lying where the player sees it and can press it.
      if (InsideTheWalls(*item) || PressPointOf(*item, press)) continue;
      ++lodged;
      const rt::Vec3 p = item->gameObject().position();
      ADD_FAILURE() << "id " << item->id << " thrown into the seam between " << d.seam << " rests out of sight at "
                    << p.x << " " << p.y << " " << p.z;
    }
    for (Object* item : thrown) engine().Destroy(item->gameObject());
    Step();
  }
  EXPECT_EQ(lodged, 0);
}

}  // namespace
}  // namespace quorbit::testing
