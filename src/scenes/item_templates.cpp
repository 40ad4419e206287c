// The 149 item templates "Item000".."Item148" (id = index) and the destruction effect.
//
// Each id combines one of 22 silhouettes with one of 14 colours. Silhouettes that read alike
// form a family whose ids never share a colour. A silhouette never comes in both vermillion
// and bluish green, so no two ids differ only by red versus green.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "match/object.h"
#include "online/item_network_parts.h"
#include "platform/graphics.h"
#include "platform/item_outlines.h"
#include "platform/physics.h"
#include "scenes/item_catalog.h"
#include "scenes/scenes.h"

namespace quorbit::scenes {

namespace {

constexpr float kPi = 3.14159265358979f;
using rt::MeshShape;
using rt::Vec2;
using rt::Vec3;

enum class Fit { Box, Sphere, Cylinder, Capsule, Hull, CrossBoxes };

struct Silhouette {
  MeshShape shape;
  Vec3 size;  // full extents of the mesh (m)
  Fit fit;
  Vec3 eulerAngleTable;  // degrees, z then x then y
};

// Outline shapes (Star, Heart, Cross, Prism, Moon, Bolt, Bean) face +z and lie face up on the
// table; round solids turn about y.
constexpr Vec3 kFaceUp{-90.0f, 0.0f, 0.0f};
constexpr Vec3 kUpright{0.0f, 0.0f, 0.0f};
constexpr Vec3 kOnItsSide{0.0f, 0.0f, 90.0f};

const std::array<Silhouette, kSilhouetteCount> kSilhouettes = {{
    {MeshShape::Box, {0.58f, 0.58f, 0.58f}, Fit::Box, {0.0f, 30.0f, 0.0f}},
    {MeshShape::Sphere, {0.62f, 0.62f, 0.62f}, Fit::Sphere, kUpright},
    {MeshShape::Star, {0.82f, 0.78f, 0.3f}, Fit::Hull, kFaceUp},
    {MeshShape::Cylinder, {0.5f, 0.72f, 0.5f}, Fit::Cylinder, kOnItsSide},
    {MeshShape::Heart, {0.8f, 0.72f, 0.34f}, Fit::Hull, kFaceUp},
    {MeshShape::Cone, {0.62f, 0.72f, 0.62f}, Fit::Hull, kUpright},
    {MeshShape::Torus, {0.78f, 0.26f, 0.78f}, Fit::Cylinder, kUpright},
    {MeshShape::Cross, {0.76f, 0.76f, 0.28f}, Fit::CrossBoxes, kFaceUp},
    {MeshShape::Capsule, {0.36f, 0.8f, 0.36f}, Fit::Capsule, kOnItsSide},
    {MeshShape::Pyramid, {0.7f, 0.62f, 0.7f}, Fit::Hull, {0.0f, 45.0f, 0.0f}},
    {MeshShape::Diamond, {0.7f, 0.6f, 0.7f}, Fit::Hull, kUpright},
    {MeshShape::Ring, {0.8f, 0.14f, 0.8f}, Fit::Cylinder, kUpright},
    {MeshShape::Prism, {0.76f, 0.66f, 0.56f}, Fit::Hull, kFaceUp},
    {MeshShape::Octahedron, {0.7f, 0.7f, 0.7f}, Fit::Hull, {0.0f, 45.0f, 0.0f}},
    {MeshShape::Bean, {0.8f, 0.44f, 0.4f}, Fit::Hull, kFaceUp},
    {MeshShape::Drop, {0.56f, 0.76f, 0.56f}, Fit::Hull, kOnItsSide},
    {MeshShape::Hexagon, {0.74f, 0.3f, 0.74f}, Fit::Hull, kUpright},
    {MeshShape::Moon, {0.8f, 0.5f, 0.26f}, Fit::Hull, kFaceUp},
    {MeshShape::Bolt, {0.5f, 0.8f, 0.2f}, Fit::Hull, kFaceUp},
    {MeshShape::Gear, {0.8f, 0.24f, 0.8f}, Fit::Cylinder, kUpright},
    {MeshShape::RoundedBox, {0.74f, 0.4f, 0.54f}, Fit::Box, kUpright},
    {MeshShape::Cylinder, {0.74f, 0.18f, 0.74f}, Fit::Cylinder, kUpright},  // a flat disc
}};

// Okabe-Ito colours and a light grey, then six more that stay at least 20 CIELAB units from
// every other (the heap at the last level shows all 149 ids, so eight colours repeated too often).
enum Paint {
  kOrange,
  kSkyBlue,
  kBluishGreen,
  kYellow,
  kBlue,
  kVermillion,
  kReddishPurple,
  kLightGrey,
  kCrimson,
  kLime,
  kViolet,
  kBrown,
  kPink,
  kCharcoal,
  kPaintCount
};
const std::array<rt::Color, kPaintCount> kPalette = {{
    {0.902f, 0.624f, 0.000f, 1.0f},
    {0.337f, 0.706f, 0.914f, 1.0f},
    {0.000f, 0.620f, 0.451f, 1.0f},
    {0.941f, 0.894f, 0.259f, 1.0f},
    {0.000f, 0.447f, 0.698f, 1.0f},
    {0.835f, 0.369f, 0.000f, 1.0f},
    {0.800f, 0.475f, 0.655f, 1.0f},
    {0.870f, 0.870f, 0.850f, 1.0f},
    {0.800f, 0.080f, 0.220f, 1.0f},
    {0.550f, 0.850f, 0.150f, 1.0f},
    {0.450f, 0.250f, 0.800f, 1.0f},
    {0.500f, 0.300f, 0.120f, 1.0f},
    {1.000f, 0.720f, 0.850f, 1.0f},
    {0.280f, 0.280f, 0.320f, 1.0f},
}};

// The paints in a ring. A silhouette wears seven neighbours of the ring, and the two
// silhouettes of a family the two halves, so a family never repeats a colour. Vermillion and
// bluish green sit half a ring apart: no silhouette wears both.
constexpr std::array<int, kPaintCount> kPaintRing = {
    kOrange, kSkyBlue, kVermillion,  kYellow,    kReddishPurple, kLime, kBrown,
    kBlue,   kCrimson, kBluishGreen, kLightGrey, kViolet,        kPink, kCharcoal,
};
constexpr int kPaintsPerSilhouette = kPaintCount / 2;

// Silhouettes that read alike at the heap's size (same kind of solid, or the same outline seen
// from above), in families of at most two; -1 ends a family of one.
constexpr std::array<std::array<int, 2>, 14> kFamilies = {{
    {0, 20},   // box, rounded box
    {1, 15},   // sphere, drop
    {2, -1},   // star
    {3, 21},   // cylinder, disc
    {4, -1},   // heart
    {5, 9},    // cone, pyramid
    {6, 11},   // torus, ring
    {7, -1},   // cross
    {8, 14},   // capsule, bean
    {10, 13},  // diamond, octahedron
    {12, -1},  // prism
    {16, 19},  // hexagon, gear
    {17, -1},  // moon
    {18, -1},  // bolt
}};

struct FamilySeat {
  int family = 0;
  int member = 0;
};

FamilySeat SeatOf(int silhouette) {
  for (size_t f = 0; f < kFamilies.size(); ++f)
    for (int m = 0; m < 2; ++m)
      if (kFamilies[f][static_cast<size_t>(m)] == silhouette) return {static_cast<int>(f), m};
  return {};
}

// Points of a revolved profile (radius, height) in the unit box, `segments` around y.
std::vector<Vec3> Revolve(const std::vector<Vec2>& profile, int segments, float startAngle = 0.0f) {
  float minY = profile.front()[1], maxY = minY, maxR = 0.0f;
  for (const auto& p : profile) {
    minY = std::min(minY, p[1]);
    maxY = std::max(maxY, p[1]);
    maxR = std::max(maxR, p[0]);
  }
  std::vector<Vec3> out;
  for (const auto& p : profile) {
    const float y = (p[1] - minY) / (maxY - minY) - 0.5f;
    const float r = 0.5f * p[0] / maxR;
    if (r < 1e-4f) {
      out.push_back({0.0f, y, 0.0f});
      continue;
    }
    for (int i = 0; i < segments; ++i) {
      const float a = startAngle + 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
      out.push_back({r * std::cos(a), y, r * std::sin(a)});
    }
  }
  return out;
}

// An xy outline extruded along z, fitted to the unit box.
std::vector<Vec3> Extrude(const std::vector<Vec2>& outline) {
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const auto& p : outline) {
    minX = std::min(minX, p[0]);
    maxX = std::max(maxX, p[0]);
    minY = std::min(minY, p[1]);
    maxY = std::max(maxY, p[1]);
  }
  std::vector<Vec3> out;
  for (const auto& p : outline)
    for (const float z : {-0.5f, 0.5f})
      out.push_back({(p[0] - minX) / (maxX - minX) - 0.5f, (p[1] - minY) / (maxY - minY) - 0.5f, z});
  return out;
}

// The star's hull: its tips (the notches lie inside).
std::vector<Vec2> StarTips() {
  const std::vector<Vec2> outline = rt::outlines::StarOutline(rt::outlines::kStarPoints, 1.0f, rt::outlines::kStarInner);
  std::vector<Vec2> out;
  for (size_t i = 0; i < outline.size(); i += 2) out.push_back(outline[i]);
  return out;
}

// The bolt's hull: its corners but the two notches.
std::vector<Vec2> BoltCorners() {
  std::vector<Vec2> out;
  for (size_t i = 0; i < rt::outlines::kBoltOutline.size(); ++i)
    if (i != rt::outlines::kBoltNotches[0] && i != rt::outlines::kBoltNotches[1])
      out.push_back(rt::outlines::kBoltOutline[i]);
  return out;
}

// Hulls keep to at most 32 points: each contact costs a support search over them, and a heap
// of hundreds of items makes many contacts every step. The counts below still follow each
// silhouette's outline closely.
constexpr int kHeartOutlinePoints = 16;  // x 2 faces = 32
constexpr int kBentRings = 5;            // x 6 around + 2 tips = 32
constexpr int kBentAround = 6;
constexpr int kDropRings = 4;   // x 7 around + 2 tips = 30 (an odd count stays round
constexpr int kDropAround = 7;  // in both directions across)

std::vector<Vec2> HeartOutline() {
  std::vector<Vec2> out;
  for (int i = 0; i < kHeartOutlinePoints; ++i)
    out.push_back(rt::outlines::HeartPoint(2.0f * kPi * static_cast<float>(i) / static_cast<float>(kHeartOutlinePoints)));
  return out;
}

// The bean's and the moon's body: rings around it between its two tips.
std::vector<Vec3> BentBody(const rt::outlines::BentBody& body) {
  std::vector<Vec3> pts;
  for (int i = 0; i <= kBentRings + 1; ++i) {
    const float phi = kPi * static_cast<float>(i) / static_cast<float>(kBentRings + 1);
    // The two tips are single points.
    const int around = (i == 0 || i == kBentRings + 1) ? 1 : kBentAround;
    for (int j = 0; j < around; ++j)
      pts.push_back(body.At(phi, 2.0f * kPi * static_cast<float>(j) / static_cast<float>(kBentAround)));
  }
  Vec3 lo(1e9f), hi(-1e9f);
  for (const Vec3& p : pts) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  for (Vec3& p : pts) p = (p - lo) / (hi - lo) - Vec3(0.5f);
  return pts;
}

// Hull points in the unit box for the shapes fitted by a convex hull.
std::vector<Vec3> UnitHull(MeshShape shape) {
  switch (shape) {
    case MeshShape::Star: return Extrude(StarTips());
    case MeshShape::Heart: return Extrude(HeartOutline());
    case MeshShape::Cone: return Revolve(rt::outlines::kConeProfile, 12);
    case MeshShape::Pyramid: return Revolve(rt::outlines::kConeProfile, 4, 0.25f * kPi);
    case MeshShape::Diamond: return Revolve(rt::outlines::kDiamondProfile, 10);
    case MeshShape::Prism: return Extrude(rt::outlines::kPrismOutline);
    case MeshShape::Octahedron: return Revolve(rt::outlines::kOctahedronProfile, 4);
    case MeshShape::Bean: return BentBody(rt::outlines::kBean);
    case MeshShape::Moon: return BentBody(rt::outlines::kMoon);
    case MeshShape::Hexagon: return Revolve(rt::outlines::kCylinderProfile, 6, kPi / 6.0f);
    case MeshShape::Bolt: return Extrude(BoltCorners());
    case MeshShape::Drop: return Revolve(rt::outlines::DropProfile(kDropRings + 1), kDropAround);
    default: return {};
  }
}

void AddCollider(rt::GameObject& item, const Silhouette& s) {
  const Vec3 size = s.size;
  switch (s.fit) {
    case Fit::Box: item.AddComponent<rt::BoxCollider>().size = size; break;
    case Fit::Sphere: item.AddComponent<rt::SphereCollider>().radius = 0.5f * std::max({size.x, size.y, size.z}); break;
    case Fit::Cylinder: {
      auto& c = item.AddComponent<rt::CylinderCollider>();
      c.radius = 0.5f * std::max(size.x, size.z);
      c.height = size.y;
      break;
    }
    case Fit::Capsule: {
      auto& c = item.AddComponent<rt::CapsuleCollider>();
      c.radius = 0.5f * std::max(size.x, size.z);
      c.height = size.y;
      break;
    }
    case Fit::Hull: {
      auto& c = item.AddComponent<rt::ConvexCollider>();
      for (const Vec3& p : UnitHull(s.shape)) c.points.push_back(p * size);
      break;
    }
    case Fit::CrossBoxes: {
      constexpr float kArm = 0.36f;  // half-width of an arm over the half-reach
      item.AddComponent<rt::BoxCollider>().size = Vec3(size.x, size.y * kArm, size.z);
      item.AddComponent<rt::BoxCollider>().size = Vec3(size.x * kArm, size.y, size.z);
      break;
    }
  }
}

}  // namespace

int SilhouetteFamily(int silhouette) { return SeatOf(silhouette).family; }

ItemLook ItemLookOf(int id) {
  const int silhouette = id % kSilhouetteCount;
  const int round = id / kSilhouetteCount;
  const FamilySeat seat = SeatOf(silhouette);
  // Families start at spread-out places of the ring, so one round's ids do not share a colour.
  const int start = (5 * seat.family) % kPaintCount;
  const int ring = (start + kPaintsPerSilhouette * seat.member + round % kPaintsPerSilhouette) % kPaintCount;
  const int paint = kPaintRing[static_cast<size_t>(ring)];
  return ItemLook{silhouette, kSilhouettes[static_cast<size_t>(silhouette)].shape, paint,
                  kPalette[static_cast<size_t>(paint)]};
}

std::string ItemTemplateName(int id) {
  char name[16];
  std::snprintf(name, sizeof name, "Item%03d", id);
  return name;
}

void RegisterItemTemplates(rt::Engine& engine) {
  for (int id = 0; id < kItemTemplateCount; ++id) {
    const std::string name = ItemTemplateName(id);
    const ItemLook look = ItemLookOf(id);
    const Silhouette s = kSilhouettes[static_cast<size_t>(look.silhouette)];
    engine.RegisterTemplate(name, [name, id, look, s](rt::Engine& e) -> rt::GameObject& {
      rt::GameObject& item = e.CreateObject(name);
      auto& body = item.AddComponent<rt::Rigidbody>();
      // Heavier items are the bigger ones; all stay near 1 kg so one push of 750 for a
      // physics step sends any of them down into the heap at 12-20 m/s.
      const float boxVolume = s.size.x * s.size.y * s.size.z;
      body.mass = std::clamp(0.75f + boxVolume * 1.5f, 0.75f, 1.25f);
      body.drag = 0.3f;
      // Enough angular drag that a heap stops rocking soon after the pour, little enough that
      // a poured or thrown item still tumbles.
      body.angularDrag = 3.0f;
      AddCollider(item, s);
      auto& mesh = item.AddComponent<rt::MeshRenderer>();
      mesh.shape = s.shape;
      mesh.size = s.size;
      mesh.color = look.color;
      mesh.gloss = 0.45f;
      mesh.outline = true;
      auto& object = item.AddComponent<Object>();
      object.id = id;
      object.eulerAngleTable = s.eulerAngleTable;
      // Online copies are room objects: a view, the streamed motion and the remote calls.
      // Offline and menu copies drop these when they are created.
      online::AddItemNetworkParts(item);
      return item;
    });
  }

  engine.RegisterTemplate(kVfxDestroyTemplate, [](rt::Engine& e) -> rt::GameObject& {
    rt::GameObject& vfx = e.CreateObject(kVfxDestroyTemplate);
    auto& burst = vfx.AddComponent<rt::ParticleBurst>();
    burst.count = 36;
    burst.speed = 3.5f;
    burst.lifetime = 0.9f;
    burst.color = rt::Color{1.0f, 0.85f, 0.3f, 1.0f};
    return vfx;
  });
}

}  // namespace quorbit::scenes
