// The tiny detail: items of a dense heap, a few dozen pixels across, get the cheapest meshes,
// which still read as their shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <glm/gtc/quaternion.hpp>

#include "desktop/frame_scene.h"
#include "desktop/mesh_builder.h"
#include "desktop/scene_collector.h"
#include "desktop/shape_meshes.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/physics.h"
#include "platform/prefs.h"

namespace quorbit::desktop {
namespace {

constexpr size_t kTiny = size_t(MeshDetail::Tiny);

TEST(TinyDetail, IsNeverDearerThanLowAndHalvesTheRoundestShapes) {
  for (int i = 0; i < static_cast<int>(rt::MeshShape::Count); ++i) {
    const auto s = static_cast<rt::MeshShape>(i);
    EXPECT_LE(MakeShapeMesh(s, MeshDetail::Tiny).triangleCount(), MakeShapeMesh(s, MeshDetail::Low).triangleCount())
        << ShapeName(s);
  }
  for (rt::MeshShape s : {rt::MeshShape::RoundedBox, rt::MeshShape::Heart, rt::MeshShape::Bean, rt::MeshShape::Moon,
                          rt::MeshShape::Torus, rt::MeshShape::Cross})
    EXPECT_LE(MakeShapeMesh(s, MeshDetail::Tiny).triangleCount() * 2, MakeShapeMesh(s, MeshDetail::Low).triangleCount() + 12)
        << ShapeName(s);
}

// A player compares a gear in the heap with its copy on the table: the teeth stay.
TEST(TinyDetail, GearKeepsEveryToothCorner) {
  auto tips = [](const MeshData& m) {
    std::set<std::pair<long, long>> out;
    for (const MeshVertex& v : m.vertices)
      if (std::hypot(v.position.x, v.position.z) > 0.45f)
        out.insert({std::lround(v.position.x * 1e3), std::lround(v.position.z * 1e3)});
    return out;
  };
  const auto full = tips(MakeShapeMesh(rt::MeshShape::Gear, MeshDetail::Full));
  EXPECT_EQ(full.size(), 20u);  // two tip corners a tooth
  EXPECT_EQ(tips(MakeShapeMesh(rt::MeshShape::Gear, MeshDetail::Tiny)), full);
}

class TinyCollect : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.SetLogToStderr(false);
    engine.screen() = {540, 960};
    rt::GameObject& cam = engine.CreateObject("cam");
    cam.SetPosition({0, 0, 10});
    cam.SetRotation(glm::quatLookAt(rt::Vec3(0, 0, -1), rt::Vec3(0, 1, 0)));
    cam.AddComponent<rt::Camera>();
  }
  size_t DetailOf(float distance) {
    rt::GameObject& o = engine.CreateObject("item");
    o.SetPosition({0, 0, 10 - distance});
    auto& mr = o.AddComponent<rt::MeshRenderer>();
    mr.shape = rt::MeshShape::Sphere;
    mr.size = {0.5f, 0.5f, 0.5f};
    mr.outline = true;
    collector.Collect(engine, frame);
    engine.Destroy(o);
    engine.Step(0.0f);
    for (size_t d = 0; d < frame.shapes.size(); ++d)
      if (frame.shapes[d][size_t(rt::MeshShape::Sphere)].total() == 1) return d;
    return frame.shapes.size();
  }
  rt::Engine engine;
  SceneCollector collector;
  FrameScene frame;
};

// The heap's items seen whole (some 40 px across the bounding box) are tiny; the same item
// nearer is low, then full.
TEST_F(TinyCollect, DetailFollowsTheItemsSizeOnScreen) {
  EXPECT_EQ(DetailOf(12.0f), kTiny);
  EXPECT_EQ(DetailOf(6.5f), size_t(MeshDetail::Low));
  EXPECT_EQ(DetailOf(2.0f), size_t(MeshDetail::Full));
}

}  // namespace
}  // namespace quorbit::desktop
