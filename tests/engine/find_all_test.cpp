// FindAll keeps to creation order and leaves out what is going away, also when it is asked
// every frame while components come and go.
#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace rt {
namespace {

struct Tag : Component {
  int value = 0;
};
struct SpecialTag : Tag {};

std::vector<int> Values(Engine& e) {
  std::vector<int> out;
  for (Tag* t : e.FindAll<Tag>()) out.push_back(t->value);
  return out;
}

TEST(FindAllTest, FollowsAddsDestroysAndSubtypesBetweenFrames) {
  testing::EngineFixture f;
  Engine& e = f.engine();
  auto add = [&](int v, bool special = false) -> GameObject& {
    GameObject& o = e.CreateObject("tagged");
    (special ? o.AddComponent<SpecialTag>() : o.AddComponent<Tag>()).value = v;
    return o;
  };
  GameObject& one = add(1);
  add(2, true);
  EXPECT_EQ(Values(e), (std::vector<int>{1, 2}));
  EXPECT_EQ(e.FindAll<SpecialTag>().size(), 1u);

  GameObject& three = add(3);
  EXPECT_EQ(Values(e), (std::vector<int>{1, 2, 3}));  // a component added after a lookup counts

  e.Destroy(one);
  EXPECT_EQ(Values(e), (std::vector<int>{2, 3}));  // pending destruction is left out at once
  f.Step();
  EXPECT_EQ(Values(e), (std::vector<int>{2, 3}));

  add(4, true);
  e.Destroy(*three.GetComponent<Tag>());
  EXPECT_EQ(Values(e), (std::vector<int>{2, 4}));
  f.Step();
  add(5);
  EXPECT_EQ(Values(e), (std::vector<int>{2, 4, 5}));
  std::vector<int> special;
  for (SpecialTag* t : e.FindAll<SpecialTag>()) special.push_back(t->value);
  EXPECT_EQ(special, (std::vector<int>{2, 4}));
}

}  // namespace
}  // namespace rt
