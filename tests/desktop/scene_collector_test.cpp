// Reading a frame from the engine: items grouped for instanced drawing, the UI in the order the
// engine hit-tests it, and only what is shown.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "desktop/scene_collector.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/physics.h"
#include "platform/prefs.h"

namespace quorbit::desktop {
namespace {

// Builds small scenes in a live engine and checks the FrameScene that the collector fills from
// them. Engine, collector and frame belong to the fixture, and gtest makes a new fixture for each
// test, so no scene leaks into the next one. A test adds objects through the helpers, calls
// Collect and reads the frame. Items are found under shapes[detail][shape], split into outlined,
// plain and transparent lists. Some tests collect twice into the same frame, so they also check
// that a new pass replaces what the last one left.
class Collect : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.SetLogToStderr(false);
    engine.screen() = {540, 960};
  }
  // The camera looks from `at` to the origin, so `at` must not be the origin itself. The default
  // keeps a small z because a view straight down would be parallel to the up vector and leave the
  // rotation no defined sideways axis.
  rt::GameObject& Camera(rt::Vec3 at = {0, 10, 0.01f}) {
    rt::GameObject& cam = engine.CreateObject("cam");
    cam.SetPosition(at);
    cam.SetRotation(glm::quatLookAt(glm::normalize(-at), rt::Vec3(0, 1, 0)));
    cam.AddComponent<rt::Camera>();
    return cam;
  }
  rt::MeshRenderer& Item(rt::MeshShape shape, rt::Vec3 at, rt::GameObject* parent = nullptr) {
    rt::GameObject& o = engine.CreateObject("item", parent);
    o.SetPosition(at);
    auto& mr = o.AddComponent<rt::MeshRenderer>();
    mr.shape = shape;
    mr.size = {0.5f, 0.5f, 0.5f};
    return mr;
  }
  rt::UIRect& Ui(const char* name, int sortOrder, rt::GameObject* parent = nullptr) {
    rt::GameObject& o = engine.CreateObject(name, parent);
    auto& r = o.AddComponent<rt::UIRect>();
    r.sortOrder = sortOrder;
    return r;
  }
  // Sums over the detail levels, so a test need not know which level an item's size on the screen
  // chose.
  size_t Count(const FrameScene& f, rt::MeshShape s) {
    size_t n = 0;
    for (const auto& detail : f.shapes) n += detail[size_t(s)].total();
    return n;
  }
  rt::Engine engine;
  SceneCollector collector;
  FrameScene frame;
};

TEST_F(Collect, GroupsItemsByShapeAndHowTheyAreDrawn) {
  Camera();
  Item(rt::MeshShape::Star, {0, 0, 0}).outline = true;
  Item(rt::MeshShape::Star, {1, 0, 0});
  // Alpha below one sends this star to the transparent list instead of the plain one, so the three
  // stars give one entry in each list.
  Item(rt::MeshShape::Star, {-1, 0, 0}).color.a = 0.5f;
  // The two gears cover both ways of being off: a disabled renderer here, an inactive object
  // below.
  Item(rt::MeshShape::Gear, {0, 0, 1}).SetEnabled(false);
  rt::MeshRenderer& hidden = Item(rt::MeshShape::Gear, {0, 0, -1});
  hidden.gameObject().SetActive(false);
  collector.Collect(engine, frame);
  size_t outlined = 0, plain = 0, transparent = 0;
  for (const auto& detail : frame.shapes) {
    outlined += detail[size_t(rt::MeshShape::Star)].outlined.size();
    plain += detail[size_t(rt::MeshShape::Star)].plain.size();
    transparent += detail[size_t(rt::MeshShape::Star)].transparent.size();
  }
  EXPECT_EQ(outlined, 1u);
  EXPECT_EQ(plain, 1u);
  EXPECT_EQ(transparent, 1u);
  EXPECT_EQ(Count(frame, rt::MeshShape::Gear), 0u);
  EXPECT_TRUE(frame.hasCamera);
  EXPECT_TRUE(frame.hasFocus);
}

TEST_F(Collect, InstanceCarriesTheWorldMatrixTimesTheSize) {
  Camera();
  rt::MeshRenderer& mr = Item(rt::MeshShape::Box, {2, 0, 0});
  mr.size = {1, 2, 3};
  mr.gloss = 0.25f;
  mr.outline = true;
  collector.Collect(engine, frame);
  // The box may land in either of the first two detail levels, so the test takes whichever list is
  // filled. The size check that follows must stop the test before all[0] is read from an empty
  // list.
  const auto& all = frame.shapes[0][0].outlined.empty() ? frame.shapes[1][0].outlined : frame.shapes[0][0].outlined;
  ASSERT_EQ(all.size(), 1u);
  const ItemInstance& i = all[0];
  // The object is not rotated, so the diagonal of the three rows is simply the size 1, 2, 3.
  EXPECT_FLOAT_EQ(i.row0.x, 1.0f);
  EXPECT_FLOAT_EQ(i.row1.y, 2.0f);
  EXPECT_FLOAT_EQ(i.row2.z, 3.0f);
  EXPECT_FLOAT_EQ(i.row0.w, 2.0f);  // translation
  EXPECT_FLOAT_EQ(i.normalScale.y, 0.25f);
  // Compared with PackMaterial's own result, so the test does not depend on how the values are
  // packed.
  EXPECT_FLOAT_EQ(i.normalScale.w, PackMaterial(0.25f, true, true));
}

TEST_F(Collect, FarItemsUseLowDetailAndItemsBehindTheCameraAreSkipped) {
  // From z 10 the camera looks along negative z: the first sphere is 1.5 units ahead, the second
  // 70 units ahead and the third 20 units behind.
  Camera({0, 0, 10});
  // Heap items (outlined) step down in detail with their size on the screen.
  Item(rt::MeshShape::Sphere, {0, 0, 8.5f}).outline = true;    // right in front: many pixels
  Item(rt::MeshShape::Sphere, {0, 0, -60.0f}).outline = true;  // far away: a few pixels
  Item(rt::MeshShape::Sphere, {0, 0, 30.0f}).outline = true;   // behind the camera
  // A stage part (a table slot's flat disc) as far away keeps its full, round outline.
  Item(rt::MeshShape::Cylinder, {0, 0, -60.0f}).size = {0.8f, 0.02f, 0.8f};
  collector.Collect(engine, frame);
  EXPECT_EQ(frame.shapes[0][size_t(rt::MeshShape::Sphere)].total(), 1u);
  // Either lower level will do for the far sphere. One here and one at full detail leave no place
  // for the sphere behind the camera.
  EXPECT_EQ(
      frame.shapes[1][size_t(rt::MeshShape::Sphere)].total() + frame.shapes[2][size_t(rt::MeshShape::Sphere)].total(),
      1u);
  EXPECT_EQ(frame.shapes[0][size_t(rt::MeshShape::Cylinder)].plain.size(), 1u);
}

TEST_F(Collect, UiFollowsSortOrderThenHierarchyWithChildrenAboveParents) {
  // "top" is created before "after" but its order 5 puts it last. "panel" and "after" tie at 0 and
  // keep their creation order, with the child directly behind its parent. "hidden" would come
  // after them all if it were active.
  rt::UIRect& panel = Ui("panel", 0);
  Ui("child", 0, &panel.gameObject());
  Ui("top", 5);
  Ui("after", 0);
  rt::UIRect& off = Ui("hidden", 9);
  off.gameObject().SetActive(false);
  collector.Collect(engine, frame);
  std::vector<std::string> order;
  for (const UiItem& u : frame.ui) order.push_back(u.object->name());
  EXPECT_EQ(order, (std::vector<std::string>{"panel", "child", "after", "top"}));
}

TEST_F(Collect, QualityComesFromTheEngineAndTheEnabledVolume) {
  // No camera is created here: the quality fields must be filled without one.
  engine.graphics().antiAliasing = 4;
  engine.graphics().shadows = rt::ShadowQuality::HardOnly;
  rt::GameObject& v = engine.CreateObject("volume");
  auto& volume = v.AddComponent<rt::PostProcessVolume>();
  volume.bloom = false;
  collector.Collect(engine, frame);
  EXPECT_EQ(frame.antiAliasing, 4);
  EXPECT_EQ(frame.shadows, rt::ShadowQuality::HardOnly);
  EXPECT_TRUE(frame.hasVolume);
  EXPECT_TRUE(frame.post.vignette);
  EXPECT_FALSE(frame.post.bloom);
  // A disabled volume counts as none, so the vignette seen in the first pass must be gone as well.
  volume.SetEnabled(false);
  collector.Collect(engine, frame);
  EXPECT_FALSE(frame.hasVolume);
  EXPECT_FALSE(frame.post.any());
}

TEST_F(Collect, SceneLightOrADefaultOne) {
  collector.Collect(engine, frame);
  EXPECT_LT(frame.lightDirection.y, 0.0f);
  auto& light = engine.CreateObject("sun").AddComponent<rt::DirectionalLight>();
  light.direction = {0, -1, 0};
  light.intensity = 0.5f;
  collector.Collect(engine, frame);
  // The direction already has unit length, so an exact comparison holds even if it is normalised
  // on the way.
  EXPECT_EQ(frame.lightDirection, rt::Vec3(0, -1, 0));
  EXPECT_FLOAT_EQ(frame.lightIntensity, 0.5f);
}

TEST_F(Collect, BurstsBecomeFadingSparks) {
  Camera();
  rt::GameObject& fx = engine.CreateObject("fx");
  auto& burst = fx.AddComponent<rt::ParticleBurst>();
  burst.count = 30;
  burst.lifetime = 1.0f;
  // The age is set by hand and the engine is not stepped, so the burst stands at exact points of
  // its one-second life: 0.2 and 0.9 keep all 30 sparks, 1.5 is past the end and leaves none.
  burst.age = 0.2f;
  collector.Collect(engine, frame);
  ASSERT_EQ(frame.particles.size(), 30u);
  const float early = frame.particles[0].color.a;
  burst.age = 0.9f;
  collector.Collect(engine, frame);
  ASSERT_EQ(frame.particles.size(), 30u);
  EXPECT_LT(frame.particles[0].color.a, early);
  burst.age = 1.5f;
  collector.Collect(engine, frame);
  EXPECT_TRUE(frame.particles.empty());
}

}  // namespace
}  // namespace quorbit::desktop
