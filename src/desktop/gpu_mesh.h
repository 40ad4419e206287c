#pragma once
// One shape on the GPU: its vertex and index buffers and a per-instance buffer that is refilled
// every frame (orphaned, so the driver never stalls on the previous frame's copy).
#include <cstddef>

#include "desktop/frame_scene.h"
#include "desktop/gl_api.h"
#include "desktop/mesh_data.h"

namespace quorbit::desktop {

class GpuMesh {
 public:
  GpuMesh() = default;
  ~GpuMesh();
  GpuMesh(const GpuMesh&) = delete;
  GpuMesh& operator=(const GpuMesh&) = delete;

  /// Uploads the mesh and sets up the instance attributes.
  void Upload(const MeshData& mesh);
  /// Replaces the instances: outlined ones first, then plain, then transparent.
  void SetInstances(const ShapeBatch& batch);
  /// Draws the first `count` instances.
  void Draw(size_t count) const;
  /// Draws the instances in [first, first + count) by re-pointing the instance attributes.
  void DrawRange(size_t first, size_t count) const;

 private:
  void PointInstanceAttributes(size_t firstInstance) const;

  GLuint vao_ = 0;
  GLuint vertexBuffer_ = 0;
  GLuint indexBuffer_ = 0;
  GLuint instanceBuffer_ = 0;
  GLsizei indexCount_ = 0;
  size_t capacity_ = 0;
};

}  // namespace quorbit::desktop
