/*
 * Gathers a frame's 2D quads in memory and draws them from a single vertex upload. Begin sets the
 * screen size and time and empties the queue; Rect, Picture and Glyph all go through Quad, which
 * adds four vertices and extends or opens a segment for the shader program in use. Flush draws the
 * segments in queue order, so later quads cover earlier ones, then empties the queue. The
 * signatures and AnimatedBounds read the queued quads, so they must be called before Flush or
 * Discard. Init must succeed before anything is flushed.
 */
#include "desktop/ui_batch.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "desktop/font_atlas.h"
#include "desktop/frame_hasher.h"
#include "desktop/shaders_scene.h"
#include "desktop/shaders_ui.h"

namespace quorbit::desktop {
namespace {

// Quads per draw call (the size of the shared index buffer); a longer run takes several.
constexpr size_t kMaxQuads = 8192;
// The only picture animated by the time uniform.
constexpr int kLogoProgram = 1;
constexpr int kCoverBase = 100;
constexpr int kCoverCount = 20;
// One past the last index in PictureId's name list. A tenth name there would get id 9 and share
// the covers' program.
constexpr int kCoverKind = 9;

// The program of a picture: its kind, the covers sharing one.
int ProgramFor(int pictureId) { return 1 + (pictureId >= kCoverBase ? kCoverKind : pictureId); }

// Undoes the one added by ProgramFor: key 0, used by rectangles and glyphs, gives -1, the logo's
// key 1 gives 0, and the covers' key 10 gives 9.
std::string UiDefines(uint32_t key) { return "#define PICTURE_KIND " + std::to_string(int(key) - 1) + "\n"; }

// The vertex layout, read from `firstVertex` on (the bound buffer's start when 0).
template <class V>
void PointAttributes(size_t firstVertex) {
  const auto stride = GLsizei(sizeof(V));
  struct Attr {
    GLuint loc;
    GLint n;
    size_t offset;
  };
  // Each entry reads n consecutive floats from the named member, so hw with 4 also takes in hh,
  // radius and softness. Reordering Vertex must keep these runs together.
  const Attr attrs[] = {{0, 2, offsetof(V, x)},  {1, 2, offsetof(V, u)},  {2, 4, offsetof(V, r)},
                        {3, 2, offsetof(V, lx)}, {4, 4, offsetof(V, hw)}, {5, 1, offsetof(V, mode)}};
  for (const Attr& a : attrs) {
    glEnableVertexAttribArray(a.loc);
    // The pointer refers to whichever buffer is bound to GL_ARRAY_BUFFER at this moment, so vbo_
    // must be bound before the call.
    glVertexAttribPointer(a.loc, a.n, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(a.offset + firstVertex * sizeof(V)));
  }
}

}  // namespace

// A name's position in the list is its id. Unknown names give -1, which Picture draws as a plain
// rectangle.
int PictureId(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNames = {"logo", "star",  "coin",  "hint", "clock",
                                                             "play", "close", "check", "video"};
  for (size_t i = 0; i < kNames.size(); ++i)
    if (name == kNames[i]) return int(i);
  if (name.size() > 5 && name.substr(0, 5) == "cover") {
    int n = -1;
    const auto digits = name.substr(5);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops at the first character that is not a digit, so the end check is what
    // rejects "cover3x". "cover7" gives 107 and "cover20" is out of range.
    if (ec == std::errc() && end == digits.data() + digits.size() && n >= 0 && n < kCoverCount) return kCoverBase + n;
  }
  return -1;
}

UiBatch::~UiBatch() {
  if (ebo_) glDeleteBuffers(1, &ebo_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool UiBatch::Init(std::string& error) {
  programs_ = std::make_unique<ProgramVariants>("ui", shaders::kUiVertex, shaders::kUiFragment, UiDefines);
  // Only the program for rectangles and glyphs is built here; Flush requests the picture programs
  // by key.
  if (!programs_->Build(0, error)) return false;
  vertices_.reserve(kMaxQuads * 4);
  segments_.reserve(256);
  std::vector<uint32_t> indices;
  indices.reserve(kMaxQuads * 6);
  for (uint32_t q = 0; q < kMaxQuads; ++q) {
    const uint32_t b = q * 4;
    // Two triangles sharing a diagonal: quad 1 uses 4, 5, 6 and 4, 6, 7. This relies on Quad
    // adding its corners in order around the rectangle.
    indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The element buffer binding is stored in the vertex array, so this must happen while vao_ is
  // bound; Flush then needs to bind only vao_ to get the indices.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
  PointAttributes<Vertex>(0);
  glBindVertexArray(0);
  return true;
}

void UiBatch::Begin(int width, int height, float timeSeconds) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  time_ = timeSeconds;
  vertices_.clear();
  segments_.clear();
}

void UiBatch::Quad(const rt::PixelRect& r, const rt::Color& c, float radius, float softness, float mode, float u0,
                   float v0, float u1, float v1, int program) {
  if (r.w <= 0.0f || r.h <= 0.0f || c.a <= 0.0f) return;
  // Neighbouring quads with the same program share a segment. Quads are not sorted by program, as
  // that would change which one lies on top.
  if (segments_.empty() || segments_.back().program != program) segments_.push_back({program, vertices_.size(), 0});
  segments_.back().vertexCount += 4;
  // Soft edges spill outside the rectangle: grow the quad to hold them.
  const float grow = softness > 0.0f ? softness * 1.5f : (mode >= 2.0f || mode == 0.0f ? 1.0f : 0.0f);
  const float hw = r.w * 0.5f, hh = r.h * 0.5f;
  const float cx = r.x + hw, cy = r.y + hh;
  // A 100 by 20 rectangle with softness 4 grows by 6 to 112 by 32. Its hw and hh stay 50 and 10,
  // while the offsets from the centre reach 56 and 16.
  const float x0 = cx - hw - grow, x1 = cx + hw + grow, y0 = cy - hh - grow, y1 = cy + hh + grow;
  auto v = [&](float x, float y, float u, float vv) {
    vertices_.push_back({x, y, u, vv, c.r, c.g, c.b, c.a, x - cx, y - cy, hw, hh, radius, softness, mode});
  };
  if (mode == 1.0f) {
    // Glyphs keep their exact rectangle, and v is flipped: the bottom corners take v1 and the top
    // ones v0.
    v(r.x, r.y, u0, v1);
    v(r.x + r.w, r.y, u1, v1);
    v(r.x + r.w, r.y + r.h, u1, v0);
    v(r.x, r.y + r.h, u0, v0);
  } else {
    v(x0, y0, 0, 0);
    v(x1, y0, 0, 0);
    v(x1, y1, 0, 0);
    v(x0, y1, 0, 0);
  }
}

void UiBatch::Rect(const rt::PixelRect& r, const rt::Color& color, float radius, float softness) {
  Quad(r, color, radius, softness, 0.0f, 0, 0, 0, 0, 0);
}

void UiBatch::Picture(const rt::PixelRect& r, int pictureId, const rt::Color& color, float radius) {
  if (pictureId < 0) {
    Rect(r, color, radius);
    return;
  }
  // Modes 0 and 1 belong to rectangles and glyphs, so pictures start at 2. Covers share a program
  // but keep distinct modes: cover 3 has id 103 and mode 105.
  Quad(r, color, radius, 0.0f, float(pictureId + 2), 0, 0, 0, 0, ProgramFor(pictureId));
}

void UiBatch::Glyph(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                    const rt::Color& color) {
  Quad({x0, y0, x1 - x0, y1 - y0}, color, 0.0f, 0.0f, 1.0f, u0, v0, u1, v1, 0);
}

void UiBatch::Discard() {
  vertices_.clear();
  segments_.clear();
}

uint64_t UiBatch::Signature() const { return Hash(true); }

// Leaves out the time, so it stays equal between frames that differ only in the time driving the
// logo.
uint64_t UiBatch::StillSignature() const { return Hash(false); }

bool UiBatch::AnimatedBounds(int& x, int& y, int& w, int& h) const {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (const Segment& seg : segments_) {
    if (seg.program != kLogoProgram) continue;
    for (size_t i = seg.firstVertex; i < seg.firstVertex + seg.vertexCount; ++i) {
      x0 = std::min(x0, vertices_[i].x);
      y0 = std::min(y0, vertices_[i].y);
      x1 = std::max(x1, vertices_[i].x);
      y1 = std::max(y1, vertices_[i].y);
    }
  }
  // The bounds start inverted and stay so when no logo is queued; the outputs are then left
  // untouched.
  if (x1 < x0) return false;
  // Whole pixels around it, a pixel more for the edge's smoothing.
  x = int(std::floor(x0)) - 1;
  y = int(std::floor(y0)) - 1;
  // Edges at 10.4 and 20.2 give x = 9 and w = 21 + 1 - 9 = 13.
  w = int(std::ceil(x1)) + 1 - x;
  h = int(std::ceil(y1)) + 1 - y;
  return true;
}

uint64_t UiBatch::Hash(bool withTime) const {
  FrameHasher h;
  h.Mix(uint64_t(width_));
  h.Mix(uint64_t(height_));
  h.Mix(atlas_ ? atlas_->generation() : 0);
  bool animated = false;
  for (const Segment& seg : segments_) {
    h.Mix(uint64_t(seg.program));
    h.Mix(seg.vertexCount);
    animated |= seg.program == kLogoProgram;
  }
  // Time counts only when a logo is queued; otherwise the signature would change every frame
  // although the quads did not.
  if (animated && withTime) h.Value(time_);
  h.Vector(vertices_);
  return h.h;
}

void UiBatch::Flush() {
  if (vertices_.empty()) {
    segments_.clear();
    return;
  }
  if (atlas_) atlas_->Upload();
  const float atlasSize = atlas_ ? float(atlas_->size()) : 1.0f;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas_ ? atlas_->texture() : 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha uses GL_ONE for the source so that coverage builds up: 0.5 over 0.5 gives 0.75, where
  // GL_SRC_ALPHA would give 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // One upload for the whole frame; the buffer only grows.
  if (vertices_.size() > bufferCapacity_) bufferCapacity_ = vertices_.size() + vertices_.size() / 2;
  // Passing null gives the buffer fresh storage, so the driver need not wait for earlier draws
  // that still read the old contents.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bufferCapacity_ * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data());
  for (const Segment& seg : segments_) {
    ShaderProgram* program = programs_->Get(uint32_t(seg.program));
    // A program that cannot be had costs only its own segment; the rest are still drawn.
    if (!program) continue;
    program->Use();
    glUniform2f(program->Uniform("uScreen"), float(width_), float(height_));
    glUniform1i(program->Uniform("uAtlas"), 0);
    glUniform2f(program->Uniform("uAtlasSize"), atlasSize, atlasSize);
    glUniform1f(program->Uniform("uTime"), time_);
    // The index buffer covers kMaxQuads quads, so a run of 10000 takes two draws, of 8192 and
    // 1808.
    for (size_t done = 0; done < seg.vertexCount; done += kMaxQuads * 4) {
      const size_t quads = std::min(kMaxQuads, (seg.vertexCount - done) / 4);
#ifdef __EMSCRIPTEN__
      // WebGL 2 draws no base vertex: the attributes start there instead.
      PointAttributes<Vertex>(seg.firstVertex + done);
      glDrawElements(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, nullptr);
#else
      // The indices start at 0 for each draw; the base vertex shifts them to this part of the
      // segment.
      glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, nullptr, GLint(seg.firstVertex + done));
#endif
    }
  }
  glBindVertexArray(0);
  // Depth testing and culling stay off, so a pass that needs them must enable them itself.
  glDisable(GL_BLEND);
  vertices_.clear();
  segments_.clear();
}

}  // namespace quorbit::desktop
