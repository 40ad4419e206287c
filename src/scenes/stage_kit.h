#pragma once
// The pieces both gameplay stages share: the stage palette, the camera, the ramp that rises
// from behind a wall toward the camera, the table on it, and its release volume. The online
// stage builds its second side by turning the first half a turn, so every builder takes a turn.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/physics.h"

namespace quorbit::scenes::kit {

inline constexpr rt::Color kFloorColor{0.20f, 0.23f, 0.30f, 1.0f};
inline constexpr rt::Color kWallColor{0.34f, 0.39f, 0.50f, 1.0f};
inline constexpr rt::Color kRampColor{0.27f, 0.31f, 0.40f, 1.0f};
inline constexpr rt::Color kTrayColor{0.42f, 0.30f, 0.22f, 1.0f};
inline constexpr rt::Color kSecondTrayColor{0.24f, 0.30f, 0.42f, 1.0f};
/// The light travels down and a little away from the camera: a lifted item's shadow falls just
/// below it, and items on the slots cast short shadows.
inline constexpr rt::Vec3 kLightFromAbove{0.06f, -1.0f, -0.22f};

/// The unturned identity.
inline constexpr rt::Quat kNoTurn{1, 0, 0, 0};

/// A camera at `position` looking at `lookAt`.
rt::Camera& BuildCamera(rt::Engine& engine, const rt::Vec3& position, const rt::Vec3& lookAt, float fieldOfView);

/// A ramp in the first side's coordinates: its surface starts `startHeight` above the floor at
/// `startZ` and rises at `degrees` toward +z up to `endZ`.
struct Ramp {
  float startZ = 0.0f;
  float endZ = 0.0f;
  float startHeight = 0.0f;
  float degrees = 40.0f;

  /// Height of the surface at z.
  [[nodiscard]] float HeightAt(float z) const;
  /// The point of the surface at (x, z).
  [[nodiscard]] rt::Vec3 On(float x, float z) const { return {x, HeightAt(z), z}; }
  /// Tilt of the surface: local +z runs up the slope, local +y is the surface normal.
  [[nodiscard]] rt::Quat Tilt() const;
  /// The surface normal.
  [[nodiscard]] rt::Vec3 Normal() const { return Tilt() * rt::Vec3(0, 1, 0); }
};

/// Where the solid wedge under a ramp reaches. Its surface is the ramp's, carried on down from
/// the ramp's start to `frontTopZ`; its front face runs from there down to `frontFootZ` on the
/// floor; behind the ramp's end its top runs flat for `backOverlap`. The front lies inside the
/// wall before the ramp and the back inside whatever stands behind it: static parts overlap, so
/// no joint is left between them where a thin item could wedge itself in.
struct WedgeFit {
  float frontFootZ = 0.0f;
  float frontTopZ = 0.0f;
  float backOverlap = 0.0f;
};

/// The solid wedge under the ramp (what items touch), the drawn slab on its surface and a rail
/// along each edge so nothing slides off sideways. `halfWidth` is the wedge's half extent in x;
/// names end in `suffix`.
void BuildRamp(rt::Engine& engine, const Ramp& ramp, float halfWidth, const WedgeFit& fit, const std::string& suffix,
               const rt::Quat& turn);

/// Where the table lies on its ramp.
struct TableLayout {
  float nearZ = 0.0f;
  float farZ = 0.0f;
  float halfWidth = 2.4f;
  float slotX = 1.15f;        ///< the slots' distance from the table's middle
  float anchorHeight = 1.0f;  ///< slot anchors float this far above the ramp
};

/// The table: slot holders with their anchors (children 0 and 1), the free-slot marker
/// (child 2) and the tray.
rt::GameObject& BuildTable(rt::Engine& engine, const std::string& name, const Ramp& ramp, const TableLayout& table,
                           const rt::Quat& turn, const rt::Color& trayColor);

/// The release trigger: a box along the line of sight from `camera` through the table and the
/// space over it where slot items float (all in the first side's coordinates), then turned.
rt::BoxCollider& BuildReleaseVolume(rt::Engine& engine, const std::string& name, const Ramp& ramp,
                                    const TableLayout& table, const rt::Vec3& camera, const rt::Vec3& lookAt,
                                    float dragDepthTowardCamera, const rt::Quat& turn);

}  // namespace quorbit::scenes::kit
