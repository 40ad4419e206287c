// The item templates: one per id, each a physical body with a fitting collider, a look that
// sets it apart, and the item behaviour; and what a copy keeps of itself where it is made.
#include <set>
#include <tuple>

#include "match/network_parts.h"
#include "match_fixture.h"
#include "platform/graphics.h"
#include "platform/network.h"
#include "scenes/item_catalog.h"

namespace quorbit::testing {
namespace {

// A level has to be loaded first: a copy made without a GameManager keeps no Object, as the Splash
// test further down shows, and the id check here would have nothing to read.
TEST_F(MatchTest, EveryIdHasATemplateWithBodyColliderLookAndItsId) {
  LoadLevel(0);
  for (int id = 0; id < scenes::kItemTemplateCount; ++id) {
    // No step runs inside the loop, so the parts are checked just as Instantiate left them, before
    // physics can move anything.
    rt::GameObject* item = engine().Instantiate(rt::Template{scenes::ItemTemplateName(id)}, {0, 5, 0}, {1, 0, 0, 0});
    ASSERT_NE(item, nullptr) << id;
    EXPECT_NE(item->GetComponent<rt::Rigidbody>(), nullptr) << id;
    EXPECT_NE(item->GetComponent<rt::Collider>(), nullptr) << id;
    const auto* mesh = item->GetComponent<rt::MeshRenderer>();
    // The mesh and the Object are asserted because the next lines dereference them; the other
    // parts only use EXPECT, so one bad id does not hide the rest.
    ASSERT_NE(mesh, nullptr) << id;
    EXPECT_TRUE(mesh->outline);
    const auto* object = item->GetComponent<Object>();
    ASSERT_NE(object, nullptr) << id;
    EXPECT_EQ(object->id, id);
    engine().Destroy(*item);
  }
  EXPECT_EQ(scenes::ItemTemplateName(7), "Item007");
  EXPECT_TRUE(engine().HasTemplate(scenes::kVfxDestroyTemplate));
}

// Each contact of a hull searches its points; hulls stay small and still stand as tall as the
// shape the player sees.
TEST_F(MatchTest, ItemHullsHaveAtMost32PointsAndSpanTheDrawnShape) {
  LoadLevel(0);
  int hulls = 0;
  for (int id = 0; id < scenes::kSilhouetteCount; ++id) {
    rt::GameObject* item = engine().Instantiate(rt::Template{scenes::ItemTemplateName(id)}, {0, 5, 0}, {1, 0, 0, 0});
    ASSERT_NE(item, nullptr);
    // Items with another kind of collider are passed over here, which is why the hulls are counted
    // and the total checked after the loop.
    if (const auto* hull = item->GetComponent<rt::ConvexCollider>()) {
      ++hulls;
      EXPECT_LE(hull->points.size(), 32u) << "id " << id;
      // The bounds start inside out so that the first point replaces both. Points at y -0.4 and
      // 0.4 give a height of 0.8, while a hull without points gives a negative one and fails the
      // height check.
      rt::Vec3 lo(1e9f), hi(-1e9f);
      for (const rt::Vec3& p : hull->points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
      const rt::Vec3 size = item->GetComponent<rt::MeshRenderer>()->size;
      // Height must agree within 1% either way, so a size.y of 0.8 allows 0.008. Width and depth
      // only have an upper limit: a hull may be slimmer than the drawn shape but not stick out of
      // it.
      EXPECT_NEAR(hi.y - lo.y, size.y, 0.01f * size.y) << "id " << id;
      EXPECT_LE(hi.x - lo.x, size.x * 1.001f) << "id " << id;
      EXPECT_LE(hi.z - lo.z, size.z * 1.001f) << "id " << id;
    }
    engine().Destroy(*item);
  }
  EXPECT_GE(hulls, 10);
}

TEST(ItemLooks, SilhouetteAndColourSetEveryIdApartAndNeverOnlyByRedVersusGreen) {
  // These two numbers must stay in step with the paint values that ItemLookOf returns; otherwise
  // the red and green check looks at the wrong colours.
  constexpr int kVermillion = 5, kBluishGreen = 2;
  std::set<std::pair<int, int>> looks;
  std::set<int> vermillion, green;
  for (int id = 0; id < scenes::kItemTemplateCount; ++id) {
    const scenes::ItemLook look = scenes::ItemLookOf(id);
    EXPECT_TRUE(looks.insert({look.silhouette, look.paint}).second) << "id " << id << " repeats a look";
    if (look.paint == kVermillion) vermillion.insert(look.silhouette);
    if (look.paint == kBluishGreen) green.insert(look.silhouette);
  }
  // A silhouette found in both sets would leave two items told apart by red against green alone,
  // which many colour-blind players cannot see.
  for (const int s : vermillion) EXPECT_EQ(green.count(s), 0u) << "silhouette " << s;
  // The first level's ten ids all differ in silhouette.
  std::set<int> first;
  for (int id = 0; id < 10; ++id) first.insert(scenes::ItemLookOf(id).silhouette);
  EXPECT_EQ(first.size(), 10u);
}

TEST_F(MatchTest, ACopyMadeWithoutAMatchControllerStaysAPlainBody) {
  engine().LoadSceneNow("Splash");
  ASSERT_EQ(GameManager::Instance.get(), nullptr);
  rt::GameObject* item = engine().Instantiate(rt::Template{"Item003"}, {0, 5, 0}, {1, 0, 0, 0});
  ASSERT_NE(item, nullptr);
  Step();
  EXPECT_EQ(item->GetComponent<Object>(), nullptr);
  EXPECT_NE(item->GetComponent<rt::Rigidbody>(), nullptr);
}

// Has no NetworkPart base, so it serves as the part to remove by type in one test and as the part
// that must survive in the other.
struct Marker : rt::Component {};

TEST_F(MatchTest, RemoveComponentsTakesEveryListedPartAway) {
  LoadLevel(0);
  rt::GameObject& o = engine().CreateObject("Parts");
  o.AddComponent<Marker>();
  // A second copy of the same type shows that removal does not end at the first match.
  o.AddComponent<Marker>();
  o.AddComponent<rt::AudioSource>();
  RemoveComponents<Marker>(o);
  RemoveNetworkParts(o);  // nothing of the network on an offline item: no change
  Step();
  EXPECT_TRUE(o.GetComponents<Marker>().empty());
  EXPECT_NE(o.GetComponent<rt::AudioSource>(), nullptr);
}

struct NetworkOnly : rt::Component, NetworkPart {};

TEST_F(MatchTest, RemoveNetworkPartsTakesTheMarkedPartsAndTheViewAndLeavesTheRest) {
  LoadLevel(0);
  rt::GameObject& o = engine().CreateObject("Parts");
  o.AddComponent<rt::AudioSource>();
  o.AddComponent<rt::NetworkView>();
  o.AddComponent<NetworkOnly>();
  o.AddComponent<NetworkOnly>();
  o.AddComponent<Marker>();
  RemoveNetworkParts(o);
  Step();
  EXPECT_EQ(o.GetComponent<rt::NetworkView>(), nullptr);
  EXPECT_TRUE(o.GetComponents<NetworkOnly>().empty());
  EXPECT_NE(o.GetComponent<rt::AudioSource>(), nullptr);
  EXPECT_NE(o.GetComponent<Marker>(), nullptr);
}

}  // namespace
}  // namespace quorbit::testing
