// The item templates: one per id, each a physical body with a fitting collider, a look that
// sets it apart, and the item behaviour; and what a copy keeps of itself where it is made.
#include <array>
#include <cmath>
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

// CIELAB (D65) of an sRGB colour: distances there follow what the eye sees.
std::array<double, 3> Lab(const rt::Color& c) {
  const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  const double r = lin(c.r), g = lin(c.g), b = lin(c.b);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double ColourDistance(const rt::Color& a, const rt::Color& b) {
  const auto la = Lab(a), lb = Lab(b);
  return std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
}

// Two ids that read alike in outline (the same kind of solid, or one family of lookalike
// silhouettes) are told apart by colour alone, so their colours must be far apart: 20 CIELAB
// units is well past a glance's threshold even under the heap's shading.
TEST(ItemLooks, NoTwoIdsShareBothACloseColourAndACloseSilhouette) {
  constexpr double kFarApart = 20.0;
  std::set<int> paints;
  for (int a = 0; a < scenes::kItemTemplateCount; ++a) {
    const scenes::ItemLook la = scenes::ItemLookOf(a);
    paints.insert(la.paint);
    for (int b = a + 1; b < scenes::kItemTemplateCount; ++b) {
      const scenes::ItemLook lb = scenes::ItemLookOf(b);
      const bool closeSilhouette = la.shape == lb.shape ||
                                   scenes::SilhouetteFamily(la.silhouette) == scenes::SilhouetteFamily(lb.silhouette);
      if (!closeSilhouette) continue;
      EXPECT_GE(ColourDistance(la.color, lb.color), kFarApart)
          << "ids " << a << " and " << b << " (silhouettes " << la.silhouette << ", " << lb.silhouette << ")";
    }
  }
  // A colour is shared by few ids: the palette is wide, and all of it is used.
  EXPECT_GE(paints.size(), 14u);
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
