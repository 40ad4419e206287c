// The dark outline drawn around every heap item belongs to the item's own silhouette: an item
// behind another never shows its outline through the nearer one, however close behind it lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "desktop/window_fixture.h"

namespace quorbit::desktop::testing {
namespace {

// An item lying behind the front slab, overlapping it on the screen.
struct Behind {
  std::string name;
  rt::MeshShape shape;
  float gap;          ///< between the slab's back and the item's front (world units)
  float tiltDegrees;  ///< about the view's up axis
};

void PrintTo(const Behind& b, std::ostream* os) { *os << b.name; }

constexpr float kSlabZ = 0.5f;
constexpr float kSlabDepth = 0.5f;
constexpr float kItemSize = 2.0f;

void RegisterOverlapScene(rt::Engine& engine, const Behind* behind) {
  engine.RegisterScene("Overlap", 60, [behind](rt::Engine& e) {
    rt::GameObject& cam = e.CreateObject("Main Camera");
    cam.SetPosition({0.0f, 0.0f, 8.0f});
    cam.SetRotation(glm::quatLookAt(rt::Vec3(0, 0, -1), rt::Vec3(0, 1, 0)));
    auto& c = cam.AddComponent<rt::Camera>();
    c.fieldOfView = 50.0f;
    c.background = {0.16f, 0.2f, 0.36f, 1.0f};
    e.CreateObject("Light").AddComponent<rt::DirectionalLight>().direction = {-0.2f, -0.3f, -1.0f};
    Solid(e, "Front", rt::MeshShape::Box, {0.0f, 0.0f, kSlabZ}, {kItemSize, kItemSize, kSlabDepth},
          {0.87f, 0.87f, 0.85f, 1}, true, false);
    if (!behind) return;
    const float z = kSlabZ - 0.5f * kSlabDepth - behind->gap - 0.5f * kItemSize;
    rt::GameObject& item = Solid(e, "Behind", behind->shape, {1.1f, 0.3f, z}, rt::Vec3(kItemSize),
                                 {0.0f, 0.447f, 0.698f, 1}, true, false);
    item.SetRotation(rt::EulerDegrees({0.0f, behind->tiltDegrees, 0.0f}));
  });
}

class OutlineBehind : public WindowTest, public ::testing::WithParamInterface<Behind> {
 protected:
  Picture Take(const Behind* behind, const std::string& name) {
    engine_ = std::make_unique<rt::Engine>();
    engine_->SetLogToStderr(false);
    RegisterOverlapScene(*engine_, behind);
    engine_->LoadSceneNow("Overlap");
    ApplyQuality(*engine_, 0);
    return Shoot(name, 3);
  }
};

// The slab's face, kept a few pixels inside its silhouette, looks the same with the other
// item behind it as without.
TEST_P(OutlineBehind, NeverShowsThroughTheNearerItem) {
  const Picture alone = Take(nullptr, "alone");
  const Picture both = Take(&GetParam(), "both");
  ASSERT_FALSE(alone.rgb.empty());
  ASSERT_FALSE(both.rgb.empty());
  ASSERT_EQ(alone.width, both.width);
  // The slab's front face on a 540 x 960 window: 50 degrees of view over 960 pixels.
  const float perUnit = 480.0f / (std::tan(glm::radians(25.0f)) * (8.0f - kSlabZ - 0.5f * kSlabDepth));
  const int half = int(0.5f * kItemSize * perUnit) - 6;
  int marked = 0, worst = 0;
  for (int y = 480 - half; y < 480 + half; ++y)
    for (int x = 270 - half; x < 270 + half; ++x) {
      const unsigned char* a = alone.at(x, y);
      const unsigned char* b = both.at(x, y);
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(a[k]) - int(b[k])));
      worst = std::max(worst, d);
      marked += d > 24;
    }
  EXPECT_EQ(marked, 0) << "pixels of the slab changed by the item behind it (most by " << worst << ")";
}

INSTANTIATE_TEST_SUITE_P(Items, OutlineBehind,
                         ::testing::Values(Behind{"SphereTouching", rt::MeshShape::Sphere, 0.0f, 0.0f},
                                           Behind{"SphereClose", rt::MeshShape::Sphere, 0.03f, 0.0f},
                                           Behind{"BoxTouchingTurned", rt::MeshShape::Box, 0.0f, 40.0f},
                                           Behind{"GearClose", rt::MeshShape::Gear, 0.03f, 20.0f},
                                           Behind{"TorusFar", rt::MeshShape::Torus, 1.0f, 60.0f}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorbit::desktop::testing
