#include "desktop/shape_meshes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "desktop/mesh_builder.h"

namespace quorbit::desktop {
namespace {

using rt::Vec2;
using rt::Vec3;
constexpr float kPi = 3.14159265358979f;

// Crease angles: faceted shapes keep every edge hard, round ones smooth nearly everything.
constexpr float kFlat = 8.0f;
constexpr float kCrisp = 35.0f;
constexpr float kSmooth = 70.0f;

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

void Box(MeshBuilder& b, bool) {
  const std::vector<Vec2> square = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  b.Extrude(square, 1.0f);
}

// A cube whose faces bulge into quarter-round edges of radius r (cube-sphere grid).
void RoundedBox(MeshBuilder& b, bool low) {
  const float r = 0.42f;
  const int arc = low ? 1 : 3;
  std::vector<float> coords;
  for (int i = 0; i <= arc; ++i) coords.push_back(-1.0f + r * float(i) / float(arc));
  for (int i = arc; i >= 0; --i) coords.push_back(1.0f - r * float(i) / float(arc));
  auto round = [&](Vec3 p) {
    const Vec3 inner = glm::clamp(p, Vec3(-(1.0f - r)), Vec3(1.0f - r));
    return inner + r * glm::normalize(p - inner);
  };
  struct Face { Vec3 n, t, u; };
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

void Sphere(MeshBuilder& b, bool low) {
  std::vector<ProfilePoint> p;
  const int rings = low ? 6 : 10;
  for (int i = 0; i <= rings; ++i) {
    const float t = -0.5f * kPi + kPi * float(i) / float(rings);
    p.push_back({std::cos(t), std::sin(t)});
  }
  b.Revolve(p, low ? 10 : 18);
}

void Capsule(MeshBuilder& b, bool low) {
  std::vector<ProfilePoint> p;
  const int cap = low ? 2 : 5;
  for (int i = 0; i <= cap; ++i) {
    const float t = -0.5f * kPi + 0.5f * kPi * float(i) / float(cap);
    p.push_back({std::cos(t), -1.0f + std::sin(t)});
  }
  for (int i = 0; i <= cap; ++i) {
    const float t = 0.5f * kPi * float(i) / float(cap);
    p.push_back({std::cos(t), 1.0f + std::sin(t)});
  }
  b.Revolve(p, low ? 10 : 18);
}

void Cylinder(MeshBuilder& b, bool low) { b.Revolve({{0, -1}, {1, -1}, {1, 1}, {0, 1}}, low ? 12 : 22); }

void Cone(MeshBuilder& b, bool low) { b.Revolve({{0, -1}, {1, -1}, {0, 1}}, low ? 12 : 24); }

void Torus(MeshBuilder& b, bool low) {
  std::vector<ProfilePoint> tube;
  const int n = low ? 6 : 12;
  for (int i = 0; i < n; ++i) {
    const float t = -kPi + 2.0f * kPi * float(i) / float(n);
    tube.push_back({0.68f + 0.32f * std::cos(t), 0.32f * std::sin(t)});
  }
  // Listed so the outer equator climbs (outward faces).
  std::vector<ProfilePoint> ordered;
  for (int i = 0; i < n; ++i) ordered.push_back(tube[size_t((i + n / 2) % n)]);
  b.Revolve(ordered, low ? 10 : 22, 0.0f, true);
}

void Pyramid(MeshBuilder& b, bool) { b.Revolve({{0, -1}, {1, -1}, {0, 1}}, 4, 0.25f * kPi); }

void Prism(MeshBuilder& b, bool) {
  const std::vector<Vec2> tri = {{-1.0f, -0.8660254f}, {1.0f, -0.8660254f}, {0.0f, 0.8660254f}};
  b.Extrude(tri, 0.9f);
}

void Octahedron(MeshBuilder& b, bool) { b.Revolve({{0, -1}, {1, 0}, {0, 1}}, 4); }

std::vector<Vec2> StarOutline(int points, float outer, float inner) {
  std::vector<Vec2> out;
  for (int i = 0; i < points * 2; ++i) {
    const float t = 0.5f * kPi + kPi * float(i) / float(points);
    const float r = (i % 2 == 0) ? outer : inner;
    out.push_back({r * std::cos(t), r * std::sin(t)});
  }
  return out;
}

// A faceted five-point star: short side walls rising to a ridge at the centre.
void Star(MeshBuilder& b, bool) { b.Slab(StarOutline(5, 1.0f, 0.46f), {0, 0}, {{1.0f, 0.14f}, {0.0f, 0.42f}}); }

// A puffy heart (a pillow profile over the classic heart curve).
void Heart(MeshBuilder& b, bool low) {
  std::vector<Vec2> outline;
  const int n = low ? 18 : 36;
  for (int i = 0; i < n; ++i) {
    const float t = 2.0f * kPi * float(i) / float(n);
    const float x = 16.0f * std::pow(std::sin(t), 3.0f);
    const float y = 13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t);
    outline.push_back({x / 16.0f, y / 16.0f});
  }
  EnsureCounterClockwise(outline);
  std::vector<SlabLayer> layers;
  const int k = low ? 2 : 4;
  for (int i = 0; i <= k; ++i) {
    const float a = 0.5f * kPi * float(i) / float(k);
    layers.push_back({std::cos(a), 0.12f + 0.36f * std::sin(a)});
  }
  b.Slab(outline, {0.0f, -0.1f}, layers);
}

std::vector<Vec2> PlusOutline(float arm, float reach) {
  const float a = arm, r = reach;
  return {{a, -r}, {a, -a}, {r, -a}, {r, a}, {a, a}, {a, r},
          {-a, r}, {-a, a}, {-r, a}, {-r, -a}, {-a, -a}, {-a, -r}};
}

// A chunky plus sign with chamfered faces.
void Cross(MeshBuilder& b, bool) {
  const float inset = 0.12f;
  b.SlabRings({PlusOutline(0.36f, 1.0f), PlusOutline(0.36f - inset, 1.0f - inset)}, {0.26f, 0.38f}, {0, 0});
}

// A flat washer: thin walls around a wide hole, lying flat.
void Ring(MeshBuilder& b, bool low) {
  const int n = low ? 14 : 28;
  b.ExtrudeAnnulus(Circle(n, 1.0f), Circle(n, 0.7f), 0.16f);
  LayFlat(b);
}

// A brilliant-cut gem: flat table, crown, girdle and a pointed pavilion.
void Diamond(MeshBuilder& b, bool low) { b.Revolve({{0, -1}, {1, 0.18f}, {0.64f, 0.58f}, {0, 0.58f}}, low ? 8 : 10); }

// An ellipsoid along x, bent around an arc in the xy plane; `taper` sharpens the tips.
void BentBody(MeshBuilder& b, float bend, float thickness, float taper, bool low) {
  const int rows = low ? 8 : 16, cols = low ? 7 : 14;
  const float bendRadius = 2.0f / bend;
  std::vector<Vec3> pts;
  for (int i = 0; i <= rows; ++i) {
    const float phi = kPi * float(i) / float(rows);
    const float x = -std::cos(phi);
    const float rho = thickness * std::pow(std::max(0.0f, std::sin(phi)), taper);
    for (int j = 0; j < cols; ++j) {
      const float th = 2.0f * kPi * float(j) / float(cols);
      // Loop counter-clockwise about +x: y = cos, z = sin.
      const float y = rho * std::cos(th), z = rho * std::sin(th);
      const float a = x * bend * 0.5f;
      pts.push_back({(bendRadius + y) * std::sin(a), (bendRadius + y) * std::cos(a) - bendRadius, z});
    }
  }
  b.Grid(pts, rows + 1, cols);
}

void Bean(MeshBuilder& b, bool low) { BentBody(b, 1.5f, 0.46f, 0.8f, low); }

void Moon(MeshBuilder& b, bool low) { BentBody(b, 3.7f, 0.3f, 1.3f, low); }

void Drop(MeshBuilder& b, bool low) {
  std::vector<ProfilePoint> p;
  const int n = low ? 7 : 14;
  for (int i = 0; i <= n; ++i) {
    const float t = kPi - kPi * float(i) / float(n);
    p.push_back({std::sin(t) * std::sin(0.5f * t), std::cos(t)});
  }
  b.Revolve(p, low ? 10 : 20);
}

void Hexagon(MeshBuilder& b, bool) { b.Revolve({{0, -1}, {1, -1}, {1, 1}, {0, 1}}, 6, kPi / 6.0f); }

void Bolt(MeshBuilder& b, bool) {
  std::vector<Vec2> bolt = {{0.25f, 1.0f}, {-0.55f, -0.08f}, {-0.02f, -0.08f},
                            {-0.3f, -1.0f}, {0.6f, 0.22f}, {0.08f, 0.22f}};
  EnsureCounterClockwise(bolt);
  b.Extrude(bolt, 0.2f);
}

// A ten-tooth gear with a round hole, lying flat.
// The teeth stay the same at both details: a player compares heap and table copies.
void Gear(MeshBuilder& b, bool) {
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
  b.ExtrudeAnnulus(outer, inner, 0.22f);
  LayFlat(b);
}

}  // namespace

MeshData MakeShapeMesh(rt::MeshShape shape, MeshDetail detail) {
  using S = rt::MeshShape;
  const bool low = detail == MeshDetail::Low;
  MeshBuilder b;
  float crease = kCrisp;
  switch (shape) {
    case S::Box: Box(b, low); crease = kFlat; break;
    case S::RoundedBox: RoundedBox(b, low); crease = kSmooth; break;
    case S::Sphere: Sphere(b, low); crease = kSmooth; break;
    case S::Capsule: Capsule(b, low); crease = kSmooth; break;
    case S::Cylinder: Cylinder(b, low); break;
    case S::Cone: Cone(b, low); break;
    case S::Torus: Torus(b, low); crease = kSmooth; break;
    case S::Pyramid: Pyramid(b, low); crease = kFlat; break;
    case S::Prism: Prism(b, low); crease = kFlat; break;
    case S::Octahedron: Octahedron(b, low); crease = kFlat; break;
    case S::Star: Star(b, low); crease = kFlat; break;
    case S::Heart: Heart(b, low); crease = kSmooth; break;
    case S::Cross: Cross(b, low); crease = kFlat; break;
    case S::Ring: Ring(b, low); break;
    case S::Diamond: Diamond(b, low); crease = kFlat; break;
    case S::Bean: Bean(b, low); crease = kSmooth; break;
    case S::Drop: Drop(b, low); crease = kSmooth; break;
    case S::Hexagon: Hexagon(b, low); crease = kFlat; break;
    case S::Moon: Moon(b, low); crease = kSmooth; break;
    case S::Bolt: Bolt(b, low); crease = kFlat; break;
    case S::Gear: Gear(b, low); break;
    case S::Count: Box(b, low); crease = kFlat; break;
  }
  b.FitUnitBox();
  return b.Build(crease);
}

const char* ShapeName(rt::MeshShape shape) {
  static constexpr const char* kNames[] = {
      "Box", "RoundedBox", "Sphere", "Capsule", "Cylinder", "Cone", "Torus", "Pyramid", "Prism", "Octahedron",
      "Star", "Heart", "Cross", "Ring", "Diamond", "Bean", "Drop", "Hexagon", "Moon", "Bolt", "Gear"};
  const int i = static_cast<int>(shape);
  return (i >= 0 && i < static_cast<int>(rt::MeshShape::Count)) ? kNames[i] : "Box";
}

}  // namespace quorbit::desktop
