/*
 * Collects loose triangles in one corner list, three corners each, and turns them into an indexed
 * mesh with shading and outline normals. The shape methods all end in Triangle, which drops
 * slivers, so they may let corners coincide at poles and tips. Winding carries the facing
 * throughout: counter-clockwise from outside, with back faces listed in reverse. Transform and
 * FitUnitBox rewrite the corners collected so far, so they belong after the shapes and before
 * Build, which derives its normals from the final positions.
 */
#include "desktop/mesh_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

namespace quorbit::desktop {
namespace {

using rt::Vec2;
using rt::Vec3;

// Positive when b lies counter-clockwise of a; the ear clipping and the signed area both rest on
// this sign.
float Cross2(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }

// Quantised position key, so corners that coincide within rounding weld together.
uint64_t PositionKey(const Vec3& p) {
  // One step is 1/20000 unit, so 0.5 becomes 10000. Each axis keeps 21 bits, negatives in two's
  // complement, and wraps after 2097152 steps: positions about 104.86 units apart on an axis would
  // share a key, so a mesh must stay smaller than that.
  auto q = [](float v) { return static_cast<uint64_t>(static_cast<int64_t>(std::lround(v * 20000.0f)) & 0x1FFFFF); };
  return q(p.x) | (q(p.y) << 21) | (q(p.z) << 42);
}

// Used as the weight of a face in a shared normal. A square corner cut into 45 + 45 degrees then
// counts as much as one uncut 90, so the choice of diagonal doesn't tilt the normal.
float CornerAngle(const Vec3& at, const Vec3& b, const Vec3& c) {
  const Vec3 u = b - at;
  const Vec3 v = c - at;
  const float lu = glm::length(u);
  const float lv = glm::length(v);
  if (lu <= 0.0f || lv <= 0.0f) return 0.0f;
  // Rounding can push the cosine just past 1, where acos would return NaN.
  return std::acos(std::clamp(glm::dot(u, v) / (lu * lv), -1.0f, 1.0f));
}

// Expects a, b, c counter-clockwise. Points on an edge count as inside.
bool PointInTriangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c) {
  const float d1 = Cross2(b - a, p - a);
  const float d2 = Cross2(c - b, p - b);
  const float d3 = Cross2(a - c, p - c);
  return d1 >= 0.0f && d2 >= 0.0f && d3 >= 0.0f;
}

}  // namespace

void MeshBuilder::Triangle(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 n = glm::cross(b - a, c - a);
  // The cross product is twice the area long, so this drops triangles under about 5e-8 square
  // units, whose normals would be mostly rounding noise.
  if (glm::dot(n, n) < 1e-14f) return;
  corners_.push_back(a);
  corners_.push_back(b);
  corners_.push_back(c);
}

// Split along a-c. When two neighbouring corners coincide, one half has no area and is dropped
// while the other still closes the surface.
void MeshBuilder::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  Triangle(a, b, c);
  Triangle(a, c, d);
}

// Needs at least one profile point and a positive segment count. Angles start at +z and turn
// towards +x, so a profile listed upwards gets outward faces.
void MeshBuilder::Revolve(const std::vector<ProfilePoint>& profile, int segments, float startAngle, bool closedLoop,
                          bool staggered) {
  const float step = 2.0f * float(M_PI) / float(segments);
  const size_t n = profile.size();
  // Staggered, every other ring turns half a step.
  auto at = [&](int s, size_t ring) {
    const ProfilePoint& p = profile[ring % n];
    // The position wraps with ring % n, but the half turn uses the unwrapped ring. In a closed
    // loop of 5 points ring 5 would be turned and ring 0 not, though they are the same ring; an
    // even count keeps them equal.
    const float t = startAngle + step * (float(s) + (staggered && ring % 2 == 1 ? 0.5f : 0.0f));
    return Vec3(p.r * std::sin(t), p.y, p.r * std::cos(t));
  };
  const size_t spans = closedLoop ? n : n - 1;
  for (size_t i = 0; i < spans; ++i) {
    const ProfilePoint& p0 = profile[i];
    const ProfilePoint& p1 = profile[(i + 1) % n];
    // A flat cap is one polygon: fanned from a corner it takes two triangles fewer than from
    // the axis, with the same outline.
    if (!closedLoop && p0.r == 0.0f && p1.r > 0.0f && p0.y == p1.y) {
      // The bottom cap runs against the angle to face down; the top cap below runs with it to face
      // up. With 6 segments each takes 4 triangles.
      for (int s = 1; s + 1 < segments; ++s) Triangle(at(0, i + 1), at(s + 1, i + 1), at(s, i + 1));
      continue;
    }
    if (!closedLoop && p1.r == 0.0f && p0.r > 0.0f && p0.y == p1.y) {
      for (int s = 1; s + 1 < segments; ++s) Triangle(at(0, i), at(s, i), at(s + 1, i));
      continue;
    }
    if (!staggered) {
      // Where one ring lies on the axis, each quad shrinks to a single triangle. The last segment
      // ends at a full turn, which may differ from the start by rounding; Build welds that seam.
      for (int s = 0; s < segments; ++s) Quad(at(s, i), at(s + 1, i), at(s + 1, i + 1), at(s, i + 1));
      continue;
    }
    // Zigzag between a ring and the next: `shift` names the upper point just past each lower one.
    const int shift = i % 2 == 1 ? 1 : 0;
    for (int s = 0; s < segments; ++s) {
      // From an even ring the upper point s already sits half a step past the lower point s, so
      // the shift is 0. From an odd ring the lower one is ahead, and the next upper point is s +
      // 1.
      Triangle(at(s, i), at(s + 1, i), at(s + shift, i + 1));
      Triangle(at(s + 1, i), at(s + 1 + shift, i + 1), at(s + shift, i + 1));
    }
  }
}

void MeshBuilder::Extrude(const std::vector<Vec2>& polygon, float halfDepth) {
  // Both faces share one triangulation, the back with two corners swapped so that it faces -z. The
  // walls follow the outline, so it must be counter-clockwise for them to face outwards.
  const std::vector<int> tris = TriangulatePolygon(polygon);
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    const Vec2& a = polygon[size_t(tris[i])];
    const Vec2& b = polygon[size_t(tris[i + 1])];
    const Vec2& c = polygon[size_t(tris[i + 2])];
    Triangle({a, halfDepth}, {b, halfDepth}, {c, halfDepth});
    Triangle({a, -halfDepth}, {c, -halfDepth}, {b, -halfDepth});
  }
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const Vec2& p = polygon[i];
    const Vec2& q = polygon[(i + 1) % n];
    Quad({p, -halfDepth}, {q, -halfDepth}, {q, halfDepth}, {p, halfDepth});
  }
}

void MeshBuilder::ExtrudeAnnulus(const std::vector<Vec2>& outerLoop, const std::vector<Vec2>& innerLoop, float halfDepth) {
  if (outerLoop.size() < 3 || innerLoop.size() < 3) return;
  // Each loop from its point of least angle about the centre, with its angles in [0, 2pi).
  auto fromLeastAngle = [](const std::vector<Vec2>& loop, std::vector<Vec2>& points, std::vector<float>& angles) {
    std::vector<float> a;
    for (const Vec2& p : loop) {
      const float t = std::atan2(p.y, p.x);
      a.push_back(t < 0.0f ? t + 2.0f * float(M_PI) : t);
    }
    // For a loop that runs counter-clockwise about the origin this start makes the angles ascend:
    // 200, 290, 20, 110 degrees become 20, 110, 200, 290, and then 380 closes the turn.
    const size_t first = size_t(std::min_element(a.begin(), a.end()) - a.begin());
    for (size_t k = 0; k < loop.size(); ++k) {
      points.push_back(loop[(first + k) % loop.size()]);
      angles.push_back(a[(first + k) % loop.size()]);
    }
    angles.push_back(angles.front() + 2.0f * float(M_PI));  // the way back to the first point
  };
  std::vector<Vec2> outer, inner;
  std::vector<float> outerAngle, innerAngle;
  fromLeastAngle(outerLoop, outer, outerAngle);
  fromLeastAngle(innerLoop, inner, innerAngle);
  const size_t n = outer.size(), m = inner.size();
  const float h = halfDepth;
  // The faces between the loops, zipped by angle: each triangle steps one loop a point on, the
  // one whose next point comes first, so loops of different counts still meet without gaps.
  for (size_t i = 0, j = 0; i < n || j < m;) {
    // The bounds are tested first, so neither angle list is read past its closing entry. Once one
    // loop is used up the other takes the remaining steps. Loops of 4 and 3 points give 7
    // triangles a face.
    const bool stepOuter = j == m || (i < n && outerAngle[i + 1] <= innerAngle[j + 1]);
    const Vec2& in = inner[j % m];
    const Vec2& out = outer[i % n];
    const Vec2& next = stepOuter ? outer[(i + 1) % n] : inner[(j + 1) % m];
    Triangle({in, h}, {out, h}, {next, h});
    Triangle({in, -h}, {next, -h}, {out, -h});
    if (stepOuter) ++i;
    else ++j;
  }
  for (size_t i = 0; i < n; ++i) {
    const Vec2& p = outer[i];
    const Vec2& q = outer[(i + 1) % n];
    Quad({p, -h}, {q, -h}, {q, h}, {p, h});
  }
  for (size_t j = 0; j < m; ++j) {
    const Vec2& p = inner[j];
    const Vec2& q = inner[(j + 1) % m];
    // Walked the other way from the outer wall, so these faces look into the hole.
    Quad({q, -h}, {p, -h}, {p, h}, {q, h});
  }
}

void MeshBuilder::Slab(const std::vector<Vec2>& polygon, const Vec2& centre, const std::vector<SlabLayer>& layers) {
  std::vector<std::vector<Vec2>> rings;
  std::vector<float> z;
  for (const SlabLayer& l : layers) {
    std::vector<Vec2> ring;
    ring.reserve(polygon.size());
    // A scale of 0.8 puts a point 10 units from the centre at 8; a scale of 0 puts the whole ring
    // on the centre.
    for (const Vec2& p : polygon) ring.push_back(centre + (p - centre) * l.scale);
    rings.push_back(std::move(ring));
    z.push_back(l.z);
  }
  SlabRings(rings, z, centre);
}

void MeshBuilder::SlabRings(const std::vector<std::vector<Vec2>>& rings, const std::vector<float>& z, const Vec2& centre) {
  // Nothing is added when the heights don't match the rings. Every ring needs as many points as
  // the first, since all are indexed by its count.
  if (rings.empty() || rings.size() != z.size()) return;
  const size_t n = rings[0].size();
  auto at = [&](size_t layer, size_t i, float side) { return Vec3(rings[layer][i % n], z[layer] * side); };
  // Side wall around the first ring.
  for (size_t i = 0; i < n; ++i) Quad(at(0, i, -1.0f), at(0, i + 1, -1.0f), at(0, i + 1, 1.0f), at(0, i, 1.0f));
  // Front (side = +1) and mirrored back (side = -1, reversed winding).
  for (float side : {1.0f, -1.0f}) {
    for (size_t k = 0; k + 1 < rings.size(); ++k) {
      for (size_t i = 0; i < n; ++i) {
        const Vec3 a = at(k, i, side), b = at(k, i + 1, side);
        const Vec3 c = at(k + 1, i + 1, side), d = at(k + 1, i, side);
        // Mirroring z flips the facing, so the back lists the same four corners in reverse.
        if (side > 0.0f) Quad(a, b, c, d);
        else Quad(d, c, b, a);
      }
    }
    const size_t last = rings.size() - 1;
    // If the last ring has already shrunk onto the centre, this fan has no area and Triangle drops
    // it.
    const Vec3 mid(centre, z[last] * side);
    for (size_t i = 0; i < n; ++i) {
      if (side > 0.0f) Triangle(mid, at(last, i, side), at(last, i + 1, side));
      else Triangle(mid, at(last, i + 1, side), at(last, i, side));
    }
  }
}

// Columns wrap round but rows don't, so the ends stay open unless an end row shrinks to one point.
// 8 rows of 6 points give 42 quads; `points` must hold rows * columns entries.
void MeshBuilder::Grid(const std::vector<Vec3>& points, int rows, int columns) {
  auto p = [&](int r, int c) { return points[size_t(r * columns + (c % columns))]; };
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c < columns; ++c) Quad(p(r, c), p(r, c + 1), p(r + 1, c + 1), p(r + 1, c));
}

void MeshBuilder::Transform(const rt::Mat4& m) {
  // The w result is dropped without a divide, so the matrix should be affine. A mirroring one
  // would turn the faces inwards, as the corner order stays.
  for (Vec3& p : corners_) p = Vec3(m * rt::Vec4(p, 1.0f));
}

void MeshBuilder::FitUnitBox() {
  if (corners_.empty()) return;
  Vec3 lo(std::numeric_limits<float>::max());
  Vec3 hi(std::numeric_limits<float>::lowest());
  for (const Vec3& p : corners_) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // Each axis is scaled by itself, so proportions are not kept: a 2 x 1 x 4 box becomes a cube.
  // The floor avoids dividing by zero for a flat shape, whose thin axis ends up at 0.
  const Vec3 extent = glm::max(hi - lo, Vec3(1e-6f));
  const Vec3 mid = (lo + hi) * 0.5f;
  for (Vec3& p : corners_) p = (p - mid) / extent;
}

MeshData MeshBuilder::Build(float creaseDegrees) const {
  const size_t triCount = corners_.size() / 3;
  std::vector<Vec3> faceNormal(triCount);
  for (size_t t = 0; t < triCount; ++t) {
    faceNormal[t] = rt::NormalizedOrZero(
        glm::cross(corners_[3 * t + 1] - corners_[3 * t], corners_[3 * t + 2] - corners_[3 * t]));
  }
  std::unordered_map<uint64_t, std::vector<uint32_t>> byPosition;
  byPosition.reserve(corners_.size());
  // Each corner is listed in its own group too, so its own face takes part in its normals.
  for (size_t i = 0; i < corners_.size(); ++i) byPosition[PositionKey(corners_[i])].push_back(uint32_t(i));

  auto angleAt = [&](size_t corner) {
    const size_t t = corner / 3, k = corner % 3;
    return CornerAngle(corners_[3 * t + k], corners_[3 * t + (k + 1) % 3], corners_[3 * t + (k + 2) % 3]);
  };
  // Comparing cosines saves an acos per pair: for a crease of 30 degrees the limit is 0.866, so
  // faces 20 degrees apart (0.940) blend and those 90 apart (0) don't.
  const float cosCrease = std::cos(glm::radians(creaseDegrees));

  MeshData mesh;
  std::unordered_map<std::string, uint32_t> welded;
  welded.reserve(corners_.size());
  for (size_t i = 0; i < corners_.size(); ++i) {
    const Vec3& own = faceNormal[i / 3];
    Vec3 smooth(0.0f), outline(0.0f);
    for (uint32_t j : byPosition[PositionKey(corners_[i])]) {
      const Vec3& other = faceNormal[j / 3];
      const float w = angleAt(j);
      // The outline normal takes in every face at the position, whatever the crease, so corners
      // split by a hard edge still move together and the shell doesn't tear open there.
      outline += other * w;
      if (glm::dot(own, other) >= cosCrease) smooth += other * w;
    }
    MeshVertex v;
    v.position = corners_[i];
    v.normal = glm::length(smooth) > 0.0f ? glm::normalize(smooth) : own;
    v.outlineNormal = glm::length(outline) > 0.0f ? glm::normalize(outline) : v.normal;
    std::array<int32_t, 9> key{};
    const float* f = &v.position.x;
    const float values[9] = {
        f[0], f[1], f[2], v.normal.x, v.normal.y, v.normal.z, v.outlineNormal.x, v.outlineNormal.y, v.outlineNormal.z};
    // Welding needs position and both normals to match after rounding. Integers also make 0.0 and
    // -0.0 the same bytes, which raw floats would not.
    for (int k = 0; k < 9; ++k) key[size_t(k)] = int32_t(std::lround(values[k] * 20000.0f));
    std::string keyBytes(reinterpret_cast<const char*>(key.data()), sizeof(key));
    // The new index is used only if the key wasn't there; otherwise the entry found gives the
    // earlier vertex. A cube with hard edges goes from 36 corners to 24 vertices, three for each
    // of its 8 positions.
    auto [it, inserted] = welded.emplace(std::move(keyBytes), uint32_t(mesh.vertices.size()));
    if (inserted) mesh.vertices.push_back(v);
    mesh.indices.push_back(it->second);
  }
  return mesh;
}

// Cuts off one convex corner at a time until three are left, so a simple polygon of 5 points gives
// two ears plus the last triangle. The polygon must be counter-clockwise, or its convex corners
// would be taken for reflex ones.
std::vector<int> TriangulatePolygon(const std::vector<Vec2>& polygon) {
  std::vector<int> out;
  std::vector<int> remaining(polygon.size());
  for (size_t i = 0; i < polygon.size(); ++i) remaining[i] = int(i);
  size_t guard = 0;
  while (remaining.size() > 3 && guard++ < polygon.size() * polygon.size()) {
    bool clipped = false;
    const size_t n = remaining.size();
    for (size_t i = 0; i < n; ++i) {
      const int ia = remaining[(i + n - 1) % n], ib = remaining[i], ic = remaining[(i + 1) % n];
      const Vec2 &a = polygon[size_t(ia)], &b = polygon[size_t(ib)], &c = polygon[size_t(ic)];
      // Straight corners are passed over as well: their ear would have no area.
      if (Cross2(b - a, c - b) <= 0.0f) continue;  // reflex corner
      bool blocked = false;
      for (int other : remaining) {
        // Skipped by index because the ear's own corners lie on its border, which PointInTriangle
        // counts as inside.
        if (other == ia || other == ib || other == ic) continue;
        if (PointInTriangle(polygon[size_t(other)], a, b, c)) {
          blocked = true;
          break;
        }
      }
      if (blocked) continue;
      out.insert(out.end(), {ia, ib, ic});
      remaining.erase(remaining.begin() + std::ptrdiff_t(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // not a simple polygon: keep what was clipped
  }
  // Fewer than three points to begin with, or more than three left after an early stop, add
  // nothing here.
  if (remaining.size() == 3) out.insert(out.end(), remaining.begin(), remaining.end());
  return out;
}

float SignedArea(const std::vector<Vec2>& polygon) {
  float a = 0.0f;
  // Shoelace sum: the unit square from the origin gives 0 + 1 + 1 + 0, halved to 1.
  for (size_t i = 0; i < polygon.size(); ++i) a += Cross2(polygon[i], polygon[(i + 1) % polygon.size()]);
  return a * 0.5f;
}

// Adds the signed tetrahedra from the origin to each triangle. For a closed mesh the parts outside
// the body cancel, so the origin may lie anywhere; a unit cube gives 1, or -1 when inside out.
float SignedVolume(const MeshData& mesh) {
  double v = 0.0;
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const Vec3& a = mesh.vertices[mesh.indices[i]].position;
    const Vec3& b = mesh.vertices[mesh.indices[i + 1]].position;
    const Vec3& c = mesh.vertices[mesh.indices[i + 2]].position;
    v += double(glm::dot(a, glm::cross(b, c)));
  }
  return float(v / 6.0);
}

}  // namespace quorbit::desktop
