#include "desktop/shape_meshes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "desktop/mesh_builder.h"
#include "platform/item_outlines.h"

namespace quorbit::desktop {
namespace {

using rt::Vec2;
using rt::Vec3;
constexpr float kPi = 3.14159265358979f;

// Crease angles: faceted shapes keep every edge hard, round ones smooth nearly everything.
constexpr float kFlat = 8.0f;
constexpr float kCrisp = 35.0f;
constexpr float kSmooth = 70.0f;

// A shared profile as the mesh builder takes it.
std::vector<ProfilePoint> Profile(const std::vector<Vec2>& points) {
  std::vector<ProfilePoint> out;
  for (const Vec2& p : points) out.push_back({p.x, p.y});
  return out;
}

// A count for each detail: full, low, tiny (an item a few dozen pixels across).
int Pick(int lod, int full, int low, int tiny) { return lod == 0 ? full : (lod == 1 ? low : tiny); }

std::vector<Vec2> Circle(int n, float r, float start = 0.0f) {
  std::vector<Vec2> out;
  for (int i = 0; i < n; ++i) {
    const float t = start + 2.0f * kPi * float(i) / float(n);
    out.push_back({r * std::cos(t), r * std::sin(t)});
  }
  return out;
}

void EnsureCounterClockwise(std::vector<Vec2>& poly) {
  if (SignedArea(poly) < 0.0f) std::reverse(poly.begin(), poly.end());
}

// Turns an outline extruded along z so its thickness runs along y (lying flat).
void LayFlat(MeshBuilder& b) { b.Transform(glm::rotate(rt::Mat4(1.0f), -0.5f * kPi, Vec3(1, 0, 0))); }

void Box(MeshBuilder& b, int) {
  const std::vector<Vec2> square = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  b.Extrude(square, 1.0f);
}

// A cube whose faces bulge into quarter-round edges of radius r (cube-sphere grid).
void RoundedBox(MeshBuilder& b, int lod) {
  const float r = 0.42f;
  const int arc = Pick(lod, 3, 1, 0);
  std::vector<float> coords;
  if (arc == 0) {
    // Tiny: a 2x2 grid per face, its corners pulled in by the same rounding.
    coords = {-1.0f, 0.0f, 1.0f};
  } else {
    for (int i = 0; i <= arc; ++i) coords.push_back(-1.0f + r * float(i) / float(arc));
    for (int i = arc; i >= 0; --i) coords.push_back(1.0f - r * float(i) / float(arc));
  }
  auto round = [&](Vec3 p) {
    const Vec3 inner = glm::clamp(p, Vec3(-(1.0f - r)), Vec3(1.0f - r));
    return inner + r * glm::normalize(p - inner);
  };
  struct Face {
    Vec3 n, t, u;
  };
  const Face faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                         {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
  const size_t n = coords.size();
  for (const Face& f : faces) {
    for (size_t i = 0; i + 1 < n; ++i) {
      for (size_t j = 0; j + 1 < n; ++j) {
        auto at = [&](size_t a, size_t c) { return round(f.n + f.t * coords[a] + f.u * coords[c]); };
        b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
      }
    }
  }
}

void Sphere(MeshBuilder& b, int lod) {
  std::vector<ProfilePoint> p;
  const int rings = Pick(lod, 10, 6, 5);
  for (int i = 0; i <= rings; ++i) {
    const float t = -0.5f * kPi + kPi * float(i) / float(rings);
    p.push_back({std::cos(t), std::sin(t)});
  }
  // Tiny: seven around in staggered rings, 56 triangles as close as 64 in lined-up ones.
  b.Revolve(p, Pick(lod, 18, 10, 7), 0.0f, false, lod == 2);
}

void Capsule(MeshBuilder& b, int lod) {
  std::vector<ProfilePoint> p;
  const int cap = Pick(lod, 5, 2, 2);
  for (int i = 0; i <= cap; ++i) {
    const float t = -0.5f * kPi + 0.5f * kPi * float(i) / float(cap);
    p.push_back({std::cos(t), -1.0f + std::sin(t)});
  }
  for (int i = 0; i <= cap; ++i) {
    const float t = 0.5f * kPi * float(i) / float(cap);
    p.push_back({std::cos(t), 1.0f + std::sin(t)});
  }
  // Tiny: six around its narrow girth is as close as the sphere's eight around a wider one.
  b.Revolve(p, Pick(lod, 18, 10, 6));
}

void Cylinder(MeshBuilder& b, int lod) { b.Revolve(Profile(rt::outlines::kCylinderProfile), Pick(lod, 22, 12, 8)); }

void Cone(MeshBuilder& b, int lod) { b.Revolve(Profile(rt::outlines::kConeProfile), Pick(lod, 24, 12, 8)); }

void Torus(MeshBuilder& b, int lod) {
  std::vector<ProfilePoint> tube;
  const int n = Pick(lod, 12, 6, 4);
  for (int i = 0; i < n; ++i) {
    const float t = -kPi + 2.0f * kPi * float(i) / float(n);
    tube.push_back({0.68f + 0.32f * std::cos(t), 0.32f * std::sin(t)});
  }
  // Listed so the outer equator climbs (outward faces).
  std::vector<ProfilePoint> ordered;
  for (int i = 0; i < n; ++i) ordered.push_back(tube[size_t((i + n / 2) % n)]);
  b.Revolve(ordered, Pick(lod, 22, 10, 7), 0.0f, true);
}

void Pyramid(MeshBuilder& b, int) { b.Revolve(Profile(rt::outlines::kConeProfile), 4, 0.25f * kPi); }

void Prism(MeshBuilder& b, int) { b.Extrude(rt::outlines::kPrismOutline, 0.9f); }

void Octahedron(MeshBuilder& b, int) { b.Revolve(Profile(rt::outlines::kOctahedronProfile), 4); }

// A faceted five-point star: short side walls rising to a ridge at the centre.
void Star(MeshBuilder& b, int) {
  using namespace rt::outlines;
  b.Slab(StarOutline(kStarPoints, 1.0f, kStarInner), {0, 0}, {{1.0f, 0.14f}, {0.0f, 0.42f}});
}

// A puffy heart (a pillow profile over the classic heart curve).
void Heart(MeshBuilder& b, int lod) {
  std::vector<Vec2> outline;
  const int n = Pick(lod, 36, 18, 12);
  for (int i = 0; i < n; ++i) outline.push_back(rt::outlines::HeartPoint(2.0f * kPi * float(i) / float(n)) / 16.0f);
  EnsureCounterClockwise(outline);
  std::vector<SlabLayer> layers;
  const int k = Pick(lod, 4, 2, 1);
  for (int i = 0; i <= k; ++i) {
    const float a = 0.5f * kPi * float(i) / float(k);
    layers.push_back({std::cos(a), 0.12f + 0.36f * std::sin(a)});
  }
  b.Slab(outline, {0.0f, -0.1f}, layers);
}

std::vector<Vec2> PlusOutline(float arm, float reach) {
  const float a = arm, r = reach;
  return {{a, -r}, {a, -a}, {r, -a}, {r, a}, {a, a}, {a, r}, {-a, r}, {-a, a}, {-r, a}, {-r, -a}, {-a, -a}, {-a, -r}};
}

// A chunky plus sign with chamfered faces.
void Cross(MeshBuilder& b, int lod) {
  // Tiny: the chamfer is under a pixel wide, a plain extruded plus reads the same.
  if (lod == 2) {
    b.Extrude(PlusOutline(0.36f, 1.0f), 0.38f);
    return;
  }
  const float inset = 0.12f;
  b.SlabRings({PlusOutline(0.36f, 1.0f), PlusOutline(0.36f - inset, 1.0f - inset)}, {0.26f, 0.38f}, {0, 0});
}

// A flat washer: thin walls around a wide hole, lying flat.
void Ring(MeshBuilder& b, int lod) {
  const int n = Pick(lod, 28, 14, 10);
  // Tiny: the hole, at 0.7 of the rim's radius, takes eight corners set between the rim's ten.
  const std::vector<Vec2> hole = lod == 2 ? Circle(8, 0.7f, kPi / 8.0f) : Circle(n, 0.7f);
  b.ExtrudeAnnulus(Circle(n, 1.0f), hole, 0.16f);
  LayFlat(b);
}

// A brilliant-cut gem: flat table, crown, girdle and a pointed pavilion.
void Diamond(MeshBuilder& b, int lod) { b.Revolve(Profile(rt::outlines::kDiamondProfile), Pick(lod, 10, 8, 8)); }

// The bent body as a grid; `tinyRows` is the tiny detail's count along the body: the one whose
// outline comes closest.
void BentBody(MeshBuilder& b, const rt::outlines::BentBody& body, int lod, int tinyRows) {
  const int rows = Pick(lod, 16, 8, tinyRows), cols = Pick(lod, 14, 7, 5);
  std::vector<Vec3> pts;
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j < cols; ++j)
      pts.push_back(body.At(kPi * float(i) / float(rows), 2.0f * kPi * float(j) / float(cols)));
  b.Grid(pts, rows + 1, cols);
}

void Bean(MeshBuilder& b, int lod) { BentBody(b, rt::outlines::kBean, lod, 5); }

void Moon(MeshBuilder& b, int lod) { BentBody(b, rt::outlines::kMoon, lod, 6); }

void Drop(MeshBuilder& b, int lod) {
  b.Revolve(Profile(rt::outlines::DropProfile(Pick(lod, 14, 7, 4))), Pick(lod, 20, 10, 8));
}

void Hexagon(MeshBuilder& b, int) { b.Revolve(Profile(rt::outlines::kCylinderProfile), 6, kPi / 6.0f); }

void Bolt(MeshBuilder& b, int) {
  std::vector<Vec2> bolt = rt::outlines::kBoltOutline;
  EnsureCounterClockwise(bolt);
  b.Extrude(bolt, 0.2f);
}

// A ten-tooth gear with a round hole, lying flat.
// The teeth stay the same at both details: a player compares heap and table copies.
void Gear(MeshBuilder& b, int lod) {
  const int teeth = 10;
  std::vector<Vec2> outer, inner;
  const float step = 2.0f * kPi / float(teeth);
  const float fractions[4] = {0.0f, 0.18f, 0.5f, 0.68f};  // root, tip start, tip end, root
  const float radii[4] = {0.78f, 1.0f, 1.0f, 0.78f};
  for (int t = 0; t < teeth; ++t) {
    for (int k = 0; k < 4; ++k) {
      const float a = step * (float(t) + fractions[k]);
      outer.push_back({radii[k] * std::cos(a), radii[k] * std::sin(a)});
      inner.push_back({0.3f * std::cos(a), 0.3f * std::sin(a)});
    }
  }
  if (lod == 2) {
    // Tiny: the same teeth around a six-sided hole (a dozen pixels across, under a pixel off).
    b.ExtrudeAnnulus(outer, Circle(6, 0.3f), 0.22f);
  } else {
    b.ExtrudeAnnulus(outer, inner, 0.22f);
  }
  LayFlat(b);
}

}  // namespace

MeshData MakeShapeMesh(rt::MeshShape shape, MeshDetail detail) {
  using S = rt::MeshShape;
  const int lod = static_cast<int>(detail);
  MeshBuilder b;
  float crease = kCrisp;
  switch (shape) {
    case S::Box:
      Box(b, lod);
      crease = kFlat;
      break;
    case S::RoundedBox:
      RoundedBox(b, lod);
      crease = kSmooth;
      break;
    case S::Sphere:
      Sphere(b, lod);
      crease = kSmooth;
      break;
    case S::Capsule:
      Capsule(b, lod);
      crease = kSmooth;
      break;
    case S::Cylinder: Cylinder(b, lod); break;
    case S::Cone: Cone(b, lod); break;
    case S::Torus:
      Torus(b, lod);
      crease = kSmooth;
      break;
    case S::Pyramid:
      Pyramid(b, lod);
      crease = kFlat;
      break;
    case S::Prism:
      Prism(b, lod);
      crease = kFlat;
      break;
    case S::Octahedron:
      Octahedron(b, lod);
      crease = kFlat;
      break;
    case S::Star:
      Star(b, lod);
      crease = kFlat;
      break;
    case S::Heart:
      Heart(b, lod);
      crease = kSmooth;
      break;
    case S::Cross:
      Cross(b, lod);
      crease = kFlat;
      break;
    case S::Ring: Ring(b, lod); break;
    case S::Diamond:
      Diamond(b, lod);
      crease = kFlat;
      break;
    case S::Bean:
      Bean(b, lod);
      crease = kSmooth;
      break;
    case S::Drop:
      Drop(b, lod);
      crease = kSmooth;
      break;
    case S::Hexagon:
      Hexagon(b, lod);
      crease = kFlat;
      break;
    case S::Moon:
      Moon(b, lod);
      crease = kSmooth;
      break;
    case S::Bolt:
      Bolt(b, lod);
      crease = kFlat;
      break;
    case S::Gear: Gear(b, lod); break;
    case S::Count:
      Box(b, lod);
      crease = kFlat;
      break;
  }
  b.FitUnitBox();
  return b.Build(crease);
}

const char* ShapeName(rt::MeshShape shape) {
  static constexpr const char* kNames[] = {"Box",   "RoundedBox", "Sphere",  "Capsule",    "Cylinder", "Cone",
                                           "Torus", "Pyramid",    "Prism",   "Octahedron", "Star",     "Heart",
                                           "Cross", "Ring",       "Diamond", "Bean",       "Drop",     "Hexagon",
                                           "Moon",  "Bolt",       "Gear"};
  const int i = static_cast<int>(shape);
  return (i >= 0 && i < static_cast<int>(rt::MeshShape::Count)) ? kNames[i] : "Box";
}

}  // namespace quorbit::desktop
