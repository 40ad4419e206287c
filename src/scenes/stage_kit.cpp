/*
 * Builds the physical stage from a few measurements: camera, ramp, table and release volume. The
 * ramp's height and tilt functions are the common ground, as wedge, rails, slots and tray are all
 * placed through them and so stay on one surface. Everything is worked out in the first side's
 * coordinates and `turn` is applied last, to finished points and rotations, which lets the same
 * numbers serve both sides.
 */
#include "scenes/stage_kit.h"

#include <cmath>

#include "scenes/scene_util.h"

namespace quorbit::scenes::kit {

namespace {

using rt::Vec3;

const rt::Color kPadColor{0.93f, 0.90f, 0.80f, 1.0f};
const rt::Color kMarkerColor{0.337f, 0.706f, 0.914f, 1.0f};

}  // namespace

// `position` and `lookAt` must differ, since their difference is normalized for the rotation.
rt::Camera& BuildCamera(rt::Engine& engine, const Vec3& position, const Vec3& lookAt, float fieldOfView) {
  rt::GameObject& o = engine.CreateObject("Main Camera");
  o.SetPosition(position);
  o.SetRotation(util::LookRotation(lookAt - position));
  auto& camera = o.AddComponent<rt::Camera>();
  camera.fieldOfView = fieldOfView;
  camera.nearClip = 0.5f;
  camera.farClip = 200.0f;
  camera.background = rt::Color{0.09f, 0.10f, 0.14f, 1.0f};
  return camera;
}

// The line is not clamped to the ramp's ends, and the wedge relies on that for its front edge.
// Starting at height 1 and z 2 with 45 degrees, z 5 gives 1 + 1 * 3 = 4.
float Ramp::HeightAt(float z) const { return startHeight + std::tan(glm::radians(degrees)) * (z - startZ); }

// The angle is negative because a positive turn about +x would tip +z downwards.
rt::Quat Ramp::Tilt() const { return glm::angleAxis(glm::radians(-degrees), Vec3(1, 0, 0)); }

void BuildRamp(rt::Engine& engine, const Ramp& ramp, float halfWidth, const WedgeFit& fit, const std::string& suffix,
               const rt::Quat& turn) {
  const float x = halfWidth;
  rt::GameObject& wedge = engine.CreateObject("Ramp" + suffix);
  auto& hull = wedge.AddComponent<rt::ConvexCollider>();
  const float backZ = ramp.endZ + fit.backOverlap;
  // Five points on each side outline the wedge. The object itself is not moved, so the points are
  // in stage coordinates.
  for (const float sx : {-x, x}) {
    hull.points.push_back(turn * Vec3(sx, 0.0f, fit.frontFootZ));
    hull.points.push_back(turn * Vec3(sx, ramp.HeightAt(fit.frontTopZ), fit.frontTopZ));
    hull.points.push_back(turn * Vec3(sx, 0.0f, backZ));
    hull.points.push_back(turn * Vec3(sx, ramp.HeightAt(ramp.endZ), ramp.endZ));
    hull.points.push_back(turn * Vec3(sx, ramp.HeightAt(ramp.endZ), backZ));
  }
  // The slab lies along the slope and is longer than its run in z: a run of 10 at 40 degrees gives
  // about 13.05. Its centre sits half its thickness under the surface, which puts its top face on
  // the ramp.
  const float slopeLength = (ramp.endZ - ramp.startZ) / std::cos(glm::radians(ramp.degrees));
  const float midZ = 0.5f * (ramp.startZ + ramp.endZ);
  const Vec3 normal = ramp.Normal();
  util::Decor(engine, nullptr, "RampSurface" + suffix, rt::MeshShape::Box, turn * (ramp.On(0.0f, midZ) - normal * 0.15f),
              {2.0f * x, 0.3f, slopeLength}, kRampColor, turn * ramp.Tilt());
  for (const float edge : {-1.0f, 1.0f}) {
    rt::GameObject& rail = engine.CreateObject((edge < 0 ? "RampRailLeft" : "RampRailRight") + suffix);
    auto& r = rail.AddComponent<rt::ConvexCollider>();
    const float inner = edge * x, outer = edge * (x + 0.3f);
    // Eight corners reach from 0.2 below the surface to 0.8 above it, measured straight up. At 40
    // degrees 0.8 upright is about 0.61 along the normal, close to the top of the drawn rail at
    // 0.6.
    for (const float rx : {inner, outer})
      for (const float z : {ramp.startZ, ramp.endZ})
        for (const float h : {-0.2f, 0.8f}) r.points.push_back(turn * Vec3(rx, ramp.HeightAt(z) + h, z));
    util::Decor(engine, &rail, "RailLook", rt::MeshShape::Box, turn * (ramp.On(edge * (x + 0.15f), midZ) + normal * 0.3f),
                {0.3f, 0.6f, slopeLength}, kWallColor, turn * ramp.Tilt());
  }
}

rt::GameObject& BuildTable(rt::Engine& engine, const std::string& name, const Ramp& ramp, const TableLayout& table,
                           const rt::Quat& turn, const rt::Color& trayColor) {
  rt::GameObject& o = engine.CreateObject(name);
  const float midZ = 0.5f * (table.nearZ + table.farZ);
  o.SetPosition(turn * ramp.On(0.0f, midZ));  // the table's own point lies on its tray
  const rt::Quat tilt = turn * ramp.Tilt();
  const Vec3 normal = ramp.Normal();
  // Creation order matters here: the slots have to come before the marker and the marker before
  // the tray to keep their child numbers.
  for (int slot = 0; slot < 2; ++slot) {
    const float x = slot == 0 ? -table.slotX : table.slotX;
    rt::GameObject& holder = util::Decor(engine, &o, slot == 0 ? "Slot1" : "Slot2", rt::MeshShape::Cylinder,
                                         turn * (ramp.On(x, midZ) + normal * 0.06f), {1.6f, 0.05f, 1.6f}, kPadColor,
                                         tilt);
    rt::GameObject& anchor = engine.CreateObject(slot == 0 ? "Anchor1" : "Anchor2", &holder);
    // The lift is straight up and not along the normal, which at 40 degrees would carry the anchor
    // about 0.64 toward the ramp's low end for each unit of height.
    anchor.SetPosition(turn * (ramp.On(x, midZ) + Vec3(0.0f, table.anchorHeight, 0.0f)));
  }
  // The ring starts on the first slot. Tray, pads and ring are centred 0.02, 0.06 and 0.1 off the
  // ramp, so they layer in that order.
  util::Decor(engine, &o, "FreeSlotMarker", rt::MeshShape::Ring, turn * (ramp.On(-table.slotX, midZ) + normal * 0.1f),
              {1.9f, 0.06f, 1.9f}, kMarkerColor, tilt);
  const float trayLength = (table.farZ - table.nearZ) / std::cos(glm::radians(ramp.degrees));
  util::Decor(engine, &o, "Tray", rt::MeshShape::RoundedBox, turn * (ramp.On(0.0f, midZ) + normal * 0.02f),
              {2.0f * table.halfWidth, 0.08f, trayLength}, trayColor, tilt);
  return o;
}

rt::BoxCollider& BuildReleaseVolume(rt::Engine& engine, const std::string& name, const Ramp& ramp,
                                    const TableLayout& table, const Vec3& camera, const Vec3& lookAt,
                                    float dragDepthTowardCamera, const rt::Quat& turn) {
  std::vector<Vec3> corners;
  // Eight corners: the table's four, and the same four raised 0.4 above the anchors to take in the
  // floating items.
  for (const float x : {-table.halfWidth, table.halfWidth})
    for (const float z : {table.nearZ, table.farZ})
      for (const float lift : {0.0f, table.anchorHeight + 0.4f}) corners.push_back(ramp.On(x, z) + Vec3(0, lift, 0));
  const util::SightBox sight = util::SightLineBox(corners, camera, lookAt, dragDepthTowardCamera);
  rt::GameObject& o = engine.CreateObject(name);
  // Camera and corners were both unturned when the box was fitted, so turning its frame and centre
  // together keeps the fit for the turned side.
  o.SetRotation(turn * sight.frame);
  o.SetPosition(turn * sight.centre);
  auto& box = o.AddComponent<rt::BoxCollider>();
  box.isTrigger = true;
  box.size = sight.size;
  return box;
}

}  // namespace quorbit::scenes::kit
