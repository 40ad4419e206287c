#pragma once
// CPU-side triangle meshes for the renderer: what the procedural shape builders produce and
// the GPU mesh uploads.
#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace quorbit::desktop {

/// One vertex: position, shading normal, and the smooth normal the outline shell is pushed along.
struct MeshVertex {
  rt::Vec3 position{0.0f};
  rt::Vec3 normal{0.0f, 1.0f, 0.0f};
  rt::Vec3 outlineNormal{0.0f, 1.0f, 0.0f};
};

/// An indexed triangle list, counter-clockwise seen from outside.
struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;

  /// Number of triangles.
  [[nodiscard]] size_t triangleCount() const { return indices.size() / 3; }
};

}  // namespace quorbit::desktop
