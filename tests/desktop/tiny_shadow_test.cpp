// Tiny items are lit at their vertices, but a shadow still falls on them pixel by pixel: an
// item a few dozen pixels across under a floating slab is darker than the same item in the open.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "desktop/frame_scene.h"
#include "desktop/scene_collector.h"
#include "desktop/shape_meshes.h"
#include "desktop/window_fixture.h"

namespace quorbit::desktop::testing {
namespace {

constexpr rt::Vec3 kItemAt{0.0f, 0.4f, 0.0f};

// A high camera over a floor, a red ball and a slab that shades the ball (or stands aside).
void RegisterShadeScene(rt::Engine& engine, bool slabOverBall) {
  engine.RegisterScene("Shade", 1, [slabOverBall](rt::Engine& e) {
    rt::GameObject& cam = e.CreateObject("Main Camera");
    const rt::Vec3 at(0.0f, 18.0f, 8.0f);
    cam.SetPosition(at);
    cam.SetRotation(glm::quatLookAt(glm::normalize(kItemAt - at), rt::Vec3(0, 1, 0)));
    cam.AddComponent<rt::Camera>().fieldOfView = 50.0f;
    // Light from the side and above: the slab up and to the right shades the ball, and the
    // camera sees the ball past the slab.
    e.CreateObject("Light").AddComponent<rt::DirectionalLight>().direction = {-1.0f, -1.0f, 0.0f};
    e.CreateObject("Volume").AddComponent<rt::PostProcessVolume>();
    auto solid = [&e](const char* name, rt::MeshShape shape, rt::Vec3 pos, rt::Vec3 size, rt::Color c, bool outline) {
      Solid(e, name, shape, pos, size, c, outline, false).GetComponent<rt::MeshRenderer>()->gloss = 0.3f;
    };
    solid("Floor", rt::MeshShape::Box, {0, -0.25f, 0}, {9, 0.5f, 9}, {0.9f, 0.9f, 0.9f, 1}, false);
    solid("Ball", rt::MeshShape::Sphere, kItemAt, {0.8f, 0.8f, 0.8f}, {0.55f, 0.06f, 0.06f, 1}, true);
    const rt::Vec3 slab = slabOverBall ? kItemAt + rt::Vec3(2.5f, 2.5f, 0.0f) : rt::Vec3(2.5f, 2.9f, -3.5f);
    solid("Slab", rt::MeshShape::Box, slab, {4.0f, 0.1f, 4.0f}, {0.3f, 0.5f, 0.8f, 1}, true);
  });
}

class TinyShadowTest : public WindowTest {
 protected:
  Picture ShootShade(bool slabOverBall, const std::string& name) {
    engine_ = std::make_unique<rt::Engine>();
    engine_->SetLogToStderr(false);
    RegisterShadeScene(*engine_, slabOverBall);
    engine_->LoadSceneNow("Shade");
    ApplyQuality(*engine_, 3);
    return Shoot(name, 3);
  }
};

bool Red(const unsigned char* c) { return c[0] > 50 && c[0] > 2 * c[1] + 20 && c[0] > 2 * c[2] + 20; }

TEST_F(TinyShadowTest, ATinyItemUnderASlabIsInItsShadow) {
  // The ball is drawn at the tiny detail, as the heap's items are.
  {
    rt::Engine engine;
    engine.SetLogToStderr(false);
    RegisterShadeScene(engine, true);
    engine.LoadSceneNow("Shade");
    engine.screen() = {540, 960};
    SceneCollector collector;
    FrameScene frame;
    collector.Collect(engine, frame);
    EXPECT_EQ(frame.shapes[size_t(MeshDetail::Tiny)][size_t(rt::MeshShape::Sphere)].total(), 1u);
  }
  const Picture open = ShootShade(false, "open");
  const Picture shaded = ShootShade(true, "shaded");
  ASSERT_FALSE(open.rgb.empty());
  ASSERT_FALSE(shaded.rgb.empty());
  double openLight = 0.0, shadedLight = 0.0;
  int pixels = 0;
  for (int y = 0; y < open.height; ++y)
    for (int x = 0; x < open.width; ++x) {
      if (!Red(open.at(x, y))) continue;
      ++pixels;
      openLight += open.at(x, y)[0];
      shadedLight += shaded.at(x, y)[0];
    }
  ASSERT_GT(pixels, 200) << "the ball is on screen";
  ASSERT_LT(pixels, 5000) << "the ball is small";
  // Direct light and highlight gone: well under the lit ball, though ambient light remains.
  EXPECT_LT(shadedLight, 0.8 * openLight);
}

}  // namespace
}  // namespace quorbit::desktop::testing
