/*
 * Keeps one mesh in GPU buffers and draws many copies of it with instancing. Upload comes first
 * and records the attribute layout in the vertex array; SetInstances then refills the instance
 * buffer, and Draw or DrawRange picks a run of instances from it. Between calls the instance
 * attributes point at instance 0, which both SetInstances and Draw rely on.
 */
#include "desktop/gpu_mesh.h"

#include <cstdint>

namespace quorbit::desktop {
namespace {

// The instance data takes locations 3 to 7, after the three vertex attributes at 0 to 2. Shader
// inputs and the order of the Vec4s in ItemInstance have to agree with this.
constexpr GLuint kInstanceFirstLocation = 3;  // three matrix rows, normal scale and material, colour
constexpr GLuint kInstanceVec4s = 5;

}  // namespace

GpuMesh::~GpuMesh() {
  if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
  if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
  if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

// Call it once per object, with a context current, since it generates new names into the members.
void GpuMesh::Upload(const MeshData& mesh) {
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  glGenBuffers(1, &instanceBuffer_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(MeshVertex)), mesh.vertices.data(),
               GL_STATIC_DRAW);
  const auto stride = GLsizei(sizeof(MeshVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, outlineNormal)));
  // The index buffer binding is part of the vertex array's state, so it must not be unbound before
  // the vertex array is.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(),
               GL_STATIC_DRAW);
  indexCount_ = GLsizei(mesh.indices.size());
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  for (GLuint i = 0; i < kInstanceVec4s; ++i) {
    glEnableVertexAttribArray(kInstanceFirstLocation + i);
    // A divisor of 1 advances the attribute once per instance, not once per vertex.
    glVertexAttribDivisor(kInstanceFirstLocation + i, 1);
  }
  PointInstanceAttributes(0);
  glBindVertexArray(0);
}

// Changes the bound vertex array, so vao_ has to be bound. For firstInstance 2, location 5 starts
// two ItemInstances plus two Vec4s into the buffer.
void GpuMesh::PointInstanceAttributes(size_t firstInstance) const {
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  const auto stride = GLsizei(sizeof(ItemInstance));
  const size_t base = firstInstance * sizeof(ItemInstance);
  for (GLuint i = 0; i < kInstanceVec4s; ++i) {
    glVertexAttribPointer(kInstanceFirstLocation + i, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + i * sizeof(rt::Vec4)));
  }
}

void GpuMesh::SetInstances(const ShapeBatch& batch) {
  const size_t n = batch.total();
  // The previous contents stay in the buffer, so the caller has to draw a count of 0 for an empty
  // batch.
  if (n == 0) return;
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  // Grows with headroom and never shrinks: 100 instances reserve 100 + 50 + 16 = 166, so small
  // increases keep the same size.
  if (n > capacity_) capacity_ = n + n / 2 + 16;
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_ * sizeof(ItemInstance)), nullptr, GL_STREAM_DRAW);
  size_t at = 0;
  // This order is what callers of DrawRange count on: with 3 outlined and 5 plain instances, the
  // transparent ones start at 8.
  for (const auto* part : {&batch.outlined, &batch.plain, &batch.transparent}) {
    if (part->empty()) continue;
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(at * sizeof(ItemInstance)),
                    GLsizeiptr(part->size() * sizeof(ItemInstance)), part->data());
    at += part->size();
  }
}

void GpuMesh::Draw(size_t count) const { DrawRange(0, count); }

// The range has to lie within the instances last given to SetInstances; nothing here checks it.
void GpuMesh::DrawRange(size_t first, size_t count) const {
  if (count == 0) return;
  glBindVertexArray(vao_);
  // GL 3.3 has no base instance: move the instance attribute pointers instead.
  if (first != 0) PointInstanceAttributes(first);
  glDrawElementsInstanced(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr, GLsizei(count));
  // The vertex array remembers the moved pointers, so without this the next draw from 0 would
  // start at the wrong instance.
  if (first != 0) PointInstanceAttributes(0);
  glBindVertexArray(0);
}

}  // namespace quorbit::desktop
