// The tiny meshes at the size a dense heap shows them: each item's outline stays close to the
// full mesh's, seen from any side, and the rings and flat ends the builder makes are exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include <glm/gtc/quaternion.hpp>

#include "desktop/mesh_builder.h"
#include "desktop/shape_meshes.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/prefs.h"
#include "scenes/item_catalog.h"
#include "scenes/scenes.h"

namespace quorbit::desktop {
namespace {

// The level-140 heap at 540x960 shows its items at up to 55 px a metre.
constexpr float kHeapPixelsPerMetre = 55.0f;
constexpr int kSubPixels = 2;  // coverage samples per pixel along each axis

struct Outline {
  std::vector<unsigned char> inside;
  int n = 0;
};

// Coverage of the mesh scaled to `size` metres, turned by `turn`, seen along z (orthographic).
Outline Cover(const MeshData& m, const glm::mat3& turn, const rt::Vec3& size, int n) {
  Outline o{std::vector<unsigned char>(size_t(n * n), 0), n};
  std::vector<rt::Vec2> p;
  const float scale = kHeapPixelsPerMetre * kSubPixels;
  for (const MeshVertex& v : m.vertices) {
    const rt::Vec3 q = turn * (v.position * size) * scale;
    p.push_back({q.x + 0.5f * float(n), q.y + 0.5f * float(n)});
  }
  auto edge = [](const rt::Vec2& a, const rt::Vec2& b, float x, float y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
  };
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    rt::Vec2 a = p[m.indices[t]], b = p[m.indices[t + 1]], c = p[m.indices[t + 2]];
    if (edge(a, b, c.x, c.y) < 0.0f) std::swap(b, c);
    const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x})))),
              x1 = std::min(n - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y})))),
              y1 = std::min(n - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        if (edge(a, b, px, py) >= 0.0f && edge(b, c, px, py) >= 0.0f && edge(c, a, px, py) >= 0.0f)
          o.inside[size_t(y * n + x)] = 1;
      }
  }
  return o;
}

std::vector<rt::Vec2> Rim(const Outline& o) {
  std::vector<rt::Vec2> out;
  auto at = [&](int x, int y) { return o.inside[size_t(y * o.n + x)] != 0; };
  for (int y = 1; y + 1 < o.n; ++y)
    for (int x = 1; x + 1 < o.n; ++x)
      if (at(x, y) && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1)))
        out.push_back({float(x), float(y)});
  return out;
}

// Mean distance in pixels from each rim point to the other rim, both ways.
float MeanRimDistance(const std::vector<rt::Vec2>& a, const std::vector<rt::Vec2>& b) {
  double sum = 0.0;
  for (const auto* from : {&a, &b}) {
    const auto& to = from == &a ? b : a;
    for (const rt::Vec2& p : *from) {
      float best = 1e9f;
      for (const rt::Vec2& q : to) best = std::min(best, glm::dot(p - q, p - q));
      sum += std::sqrt(best);
    }
  }
  return float(sum / double(std::max<size_t>(1, a.size() + b.size()))) / float(kSubPixels);
}

struct HeapItem {
  rt::MeshShape shape;
  rt::Vec3 size;
};

// Every silhouette as the item templates make it.
std::vector<HeapItem> HeapItems() {
  rt::Engine engine;
  engine.SetLogToStderr(false);
  scenes::RegisterAll(engine);
  std::vector<HeapItem> out;
  for (int id = 0; id < scenes::kSilhouetteCount; ++id) {
    rt::GameObject* o = engine.Instantiate(rt::Template{scenes::ItemTemplateName(id)}, rt::Vec3(0.0f),
                                           rt::Quat(1, 0, 0, 0));
    if (!o) continue;
    if (const auto* mr = o->GetComponent<rt::MeshRenderer>()) out.push_back({mr->shape, mr->size});
  }
  return out;
}

// At the heap's size the tiny outlines are off by under a pixel on average in most turns; the
// puffy heart, the worst, by 1.8 px in one turn of ten. A leaner mesh must not go past that.
TEST(TinySilhouette, StaysCloseToTheFullOutlineAtTheHeapsSize) {
  const std::vector<HeapItem> items = HeapItems();
  ASSERT_EQ(items.size(), size_t(scenes::kSilhouetteCount));
  for (const HeapItem& item : items) {
    const MeshData full = MakeShapeMesh(item.shape, MeshDetail::Full);
    const MeshData tiny = MakeShapeMesh(item.shape, MeshDetail::Tiny);
    const int n = int(std::ceil(glm::length(item.size) * kHeapPixelsPerMetre * kSubPixels)) + 8;
    std::mt19937 rng(11);
    std::normal_distribution<float> g;
    std::vector<float> means;
    for (int k = 0; k < 24; ++k) {
      const glm::mat3 turn = glm::mat3_cast(glm::normalize(glm::quat(g(rng), g(rng), g(rng), g(rng))));
      means.push_back(MeanRimDistance(Rim(Cover(full, turn, item.size, n)), Rim(Cover(tiny, turn, item.size, n))));
    }
    std::sort(means.begin(), means.end());
    EXPECT_LT(means[means.size() * 9 / 10], 2.0f) << ShapeName(item.shape);
  }
}

// The gear's tiny hole has fewer corners than its teeth: the faces between the two loops must
// still fill the ring exactly, with nothing open.
TEST(AnnulusOfUnequalLoops, FillsTheRingAndIsClosed) {
  for (const auto& [outerCount, innerCount] : {std::pair{40, 6}, std::pair{6, 40}, std::pair{10, 10}, std::pair{7, 3}}) {
    std::vector<rt::Vec2> outer, inner;
    for (int i = 0; i < outerCount; ++i) {
      const float t = 6.2831853f * float(i) / float(outerCount) + 0.1f;
      outer.push_back({std::cos(t), std::sin(t)});
    }
    for (int i = 0; i < innerCount; ++i) {
      const float t = 6.2831853f * float(i) / float(innerCount);
      inner.push_back({0.3f * std::cos(t), 0.3f * std::sin(t)});
    }
    MeshBuilder b;
    b.ExtrudeAnnulus(outer, inner, 0.5f);
    EXPECT_EQ(b.triangleCount(), size_t(2 * (outerCount + innerCount) + 2 * (outerCount + innerCount)))
        << outerCount << " around " << innerCount;
    const MeshData m = b.Build(30.0f);
    // A prism of height 1 over the ring: its volume is the ring's area.
    EXPECT_NEAR(SignedVolume(m), SignedArea(outer) - SignedArea(inner), 1e-4f) << outerCount << " around " << innerCount;
  }
}

// A flat end closes as one polygon: two triangles fewer than a fan from the axis, same solid.
TEST(RevolvedFlatEnds, CloseAsOnePolygon) {
  MeshBuilder b;
  b.Revolve({{0, -1}, {1, -1}, {1, 1}, {0, 1}}, 8);
  EXPECT_EQ(b.triangleCount(), size_t(6 + 16 + 6));
  const float octagon = 0.5f * 8.0f * std::sin(6.2831853f / 8.0f);
  EXPECT_NEAR(SignedVolume(b.Build(30.0f)), 2.0f * octagon, 1e-4f);
  // A pointed end (the next point off the axis is higher) still fans from the tip.
  MeshBuilder cone;
  cone.Revolve({{0, -1}, {1, -1}, {0, 1}}, 8);
  EXPECT_EQ(cone.triangleCount(), size_t(6 + 8));
}

// Staggered rings zigzag into a closed body, open profile or closed loop alike, filling about
// what the lined-up rings fill.
TEST(RevolvedStaggeredRings, CloseTheBody) {
  std::vector<ProfilePoint> sphere, tube;
  for (int i = 0; i <= 5; ++i) {
    const float t = -1.5707963f + 3.1415927f * float(i) / 5.0f;
    sphere.push_back({std::cos(t), std::sin(t)});
  }
  for (int i = 0; i < 4; ++i) {
    const float t = 3.1415927f * (float(i) * 0.5f - 1.0f);
    tube.push_back({0.7f + 0.3f * std::cos(t), 0.3f * std::sin(t)});
  }
  for (const auto& [profile, loop] : {std::pair{sphere, false}, std::pair{tube, true}}) {
    MeshBuilder lined, staggered;
    lined.Revolve(profile, 8, 0.0f, loop);
    staggered.Revolve(profile, 8, 0.0f, loop, true);
    EXPECT_EQ(staggered.triangleCount(), lined.triangleCount());
    const float v = SignedVolume(lined.Build(70.0f));
    EXPECT_NEAR(SignedVolume(staggered.Build(70.0f)), v, 0.08f * v) << (loop ? "loop" : "open");
  }
}

}  // namespace
}  // namespace quorbit::desktop
