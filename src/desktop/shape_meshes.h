#pragma once
// The procedural mesh of every rt::MeshShape, each filling the box -0.5..0.5 on every axis so
// MeshRenderer::size gives its full extents.
//
// Axes, so templates can pick sizes: Cylinder, Cone (tip +y), Capsule, Torus, Pyramid (tip +y),
// Octahedron, Ring, Diamond (point -y), Drop (tip +y), Hexagon and Gear turn about y; Star,
// Heart, Cross, Prism, Moon and Bolt are outlines in the xy plane with their thickness along z;
// Bean bends in the xy plane, long along x.
#include "desktop/mesh_data.h"
#include "platform/graphics.h"

namespace quorbit::desktop {

/// How finely a shape is tessellated: Low serves items that cover few pixels, Tiny the smallest
/// (a dense heap seen whole), where a software rasteriser pays mostly per triangle.
enum class MeshDetail { Full, Low, Tiny };
inline constexpr int kDetailCount = 3;

/// Builds the mesh for one shape (Count gives a box).
[[nodiscard]] MeshData MakeShapeMesh(rt::MeshShape shape, MeshDetail detail = MeshDetail::Full);

/// Short display name of a shape (logs, tests).
[[nodiscard]] const char* ShapeName(rt::MeshShape shape);

}  // namespace quorbit::desktop
