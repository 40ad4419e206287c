// The procedural shapes: every one is closed, faces outwards, fills the unit box, and each
// reads as its own silhouette.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "desktop/mesh_builder.h"
#include "desktop/shape_meshes.h"

namespace quorbit::desktop {
namespace {

// Checks the meshes that MakeShapeMesh builds, for each shape at three detail levels: extent,
// closed surface, winding and unit normals. Other tests turn each shape into coverage masks along
// the three axes and compare them pair by pair, check the triangulation of a concave polygon, and
// compare triangle counts between detail levels. The loops and test parameters run up to the
// enum's Count, so a shape added before it is covered without a change here.
constexpr int kShapes = static_cast<int>(rt::MeshShape::Count);

// Rounds a position to steps of 0.0001, so vertices that share a place but differ in their normals
// count as one point. For example x = 0.25 and x = 0.25001 both give 2500.
std::tuple<long, long, long> Key(const rt::Vec3& p) {
  return {std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)};
}

class EveryShape : public ::testing::TestWithParam<std::tuple<int, MeshDetail>> {
 protected:
  // Built while the fixture is constructed; gtest has set the parameter by then.
  MeshData mesh = MakeShapeMesh(static_cast<rt::MeshShape>(std::get<0>(GetParam())), std::get<1>(GetParam()));
};

TEST_P(EveryShape, FillsTheUnitBoxExactly) {
  // The bounds start inside out, so the first vertex replaces both, and a mesh without vertices
  // fails the checks below.
  rt::Vec3 lo(1e9f), hi(-1e9f);
  for (const MeshVertex& v : mesh.vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(lo[a], -0.5f, 1e-4f);
    EXPECT_NEAR(hi[a], 0.5f, 1e-4f);
  }
}

TEST_P(EveryShape, IsClosedAndFacesOutwards) {
  // Four triangles, a tetrahedron, are the fewest that can close a solid.
  ASSERT_GE(mesh.triangleCount(), 4u);
  // The edge check below would also pass for a mesh turned inside out as a whole; only the sign of
  // the volume tells the two apart.
  EXPECT_GT(SignedVolume(mesh), 0.1f);
  // Every directed edge is matched by its reverse: no holes, no flipped triangles.
  std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
  for (size_t t = 0; t < mesh.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const auto a = Key(mesh.vertices[mesh.indices[t + size_t(k)]].position);
      const auto b = Key(mesh.vertices[mesh.indices[t + size_t((k + 1) % 3)]].position);
      ++edges[{a, b}];
    }
  int unmatched = 0;
  for (const auto& [edge, count] : edges) {
    // An edge used once as A to B needs B to A once. A hole leaves the reverse missing, and a
    // flipped triangle gives A to B twice with no reverse. Counts are compared, so an edge shared
    // by four triangles passes when its directions balance.
    const auto it = edges.find({edge.second, edge.first});
    if (it == edges.end() || it->second != count) ++unmatched;
  }
  EXPECT_EQ(unmatched, 0);
  for (const MeshVertex& v : mesh.vertices) {
    EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-3f);
    EXPECT_NEAR(glm::length(v.outlineNormal), 1.0f, 1e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, EveryShape,
                         ::testing::Combine(::testing::Range(0, kShapes),
                                            ::testing::Values(MeshDetail::Full, MeshDetail::Low, MeshDetail::Tiny)),
                         [](const auto& info) {
                           // gtest needs a unique name for each case, and the shape's name alone
                           // would occur three times.
                           return std::string(ShapeName(static_cast<rt::MeshShape>(std::get<0>(info.param)))) +
                                  (std::get<1>(info.param) == MeshDetail::Full  ? "Full"
                                   : std::get<1>(info.param) == MeshDetail::Low ? "Low"
                                                                                : "Tiny");
                         });

// Coverage mask of the mesh seen along one axis (orthographic, 32 x 32 over the unit square).
using Mask = std::array<bool, 32 * 32>;
Mask Silhouette(const MeshData& m, int axis) {
  Mask mask{};
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  for (size_t t = 0; t < m.indices.size(); t += 3) {
    const rt::Vec3& a = m.vertices[m.indices[t]].position;
    const rt::Vec3& b = m.vertices[m.indices[t + 1]].position;
    const rt::Vec3& c = m.vertices[m.indices[t + 2]].position;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Samples sit at cell centres: x = 0 gives -0.484375 and x = 31 gives 0.484375, so none
        // lies on the border of the unit square.
        const float px = (float(x) + 0.5f) / 32.0f - 0.5f, py = (float(y) + 0.5f) / 32.0f - 0.5f;
        auto edge = [&](const rt::Vec3& p, const rt::Vec3& q) {
          return (q[u] - p[u]) * (py - p[v]) - (q[v] - p[v]) * (px - p[u]);
        };
        const float e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
        // Both signs count as inside, because triangles on the far side of the shape appear with
        // the opposite winding.
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) mask[size_t(y * 32 + x)] = true;
      }
  }
  return mask;
}

// Shared cells divided by cells covered in either mask: 300 cells lying wholly within 400 give
// 0.75. Two empty masks count as equal, which also avoids dividing by zero.
double Overlap(const Mask& a, const Mask& b) {
  int both = 0, either = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? double(both) / double(either) : 1.0;
}

TEST(ShapeSilhouettes, EveryPairDiffersSeenFromSomeSide) {
  std::vector<std::array<Mask, 3>> views;
  for (int s = 0; s < kShapes; ++s) {
    const MeshData m = MakeShapeMesh(static_cast<rt::MeshShape>(s));
    views.push_back({Silhouette(m, 0), Silhouette(m, 1), Silhouette(m, 2)});
  }
  for (int i = 0; i < kShapes; ++i)
    for (int j = i + 1; j < kShapes; ++j) {
      // One differing view is enough, so the lowest overlap decides: 0.95, 0.92 and 0.7 give 0.7,
      // which passes the limit of 0.9.
      double best = 1.0;
      for (int a = 0; a < 3; ++a)
        best = std::min(best, Overlap(views[size_t(i)][size_t(a)], views[size_t(j)][size_t(a)]));
      // The most telling view must disagree on a good share of the outline. The box and the
      // rounded box share a square outline by design and part by their corners alone.
      const bool boxes = i == int(rt::MeshShape::Box) && j == int(rt::MeshShape::RoundedBox);
      EXPECT_LT(best, boxes ? 0.97 : 0.9)
          << ShapeName(static_cast<rt::MeshShape>(i)) << " vs " << ShapeName(static_cast<rt::MeshShape>(j));
    }
}

TEST(PolygonTriangulation, ConcaveOutlineKeepsItsArea) {
  const std::vector<rt::Vec2> bolt = {{0.25f, 1.0f},  {-0.55f, -0.08f}, {-0.02f, -0.08f},
                                      {-0.3f, -1.0f}, {0.6f, 0.22f},    {0.08f, 0.22f}};
  std::vector<rt::Vec2> ccw = bolt;
  // The points as listed already have a positive area, about 0.62; the reversal keeps the test
  // valid if they are ever listed the other way round.
  if (SignedArea(ccw) < 0) std::reverse(ccw.begin(), ccw.end());
  const std::vector<int> tris = TriangulatePolygon(ccw);
  // A simple polygon with n corners splits into n - 2 triangles: six corners give four triangles
  // and 12 indices.
  ASSERT_EQ(tris.size(), (ccw.size() - 2) * 3);
  float area = 0.0f;
  // Areas are summed with their sign, so a triangle wound the wrong way lowers the total instead
  // of hiding in it.
  for (size_t i = 0; i < tris.size(); i += 3)
    area += SignedArea({ccw[size_t(tris[i])], ccw[size_t(tris[i + 1])], ccw[size_t(tris[i + 2])]});
  EXPECT_NEAR(area, SignedArea(ccw), 1e-5f);
}

TEST(ShapeDetail, LowDetailIsCheaperForRoundShapes) {
  // Low detail must cost less than half: a full mesh of 400 triangles allows at most 199.
  for (rt::MeshShape s : {rt::MeshShape::Sphere, rt::MeshShape::RoundedBox, rt::MeshShape::Torus, rt::MeshShape::Heart,
                          rt::MeshShape::Drop, rt::MeshShape::Bean})
    EXPECT_LT(MakeShapeMesh(s, MeshDetail::Low).triangleCount() * 2, MakeShapeMesh(s).triangleCount()) << ShapeName(s);
}

}  // namespace
}  // namespace quorbit::desktop
