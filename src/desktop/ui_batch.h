#pragma once
// Batches UI quads (rounded rectangles, soft shadows, glyphs, built-in pictures) into one
// vertex stream, kept until Flush draws it in order (one draw per run of quads sharing a
// program). Until then the frame's UI can be compared with an earlier one by its signature.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "desktop/gl_api.h"
#include "desktop/program_variants.h"
#include "desktop/shader_program.h"
#include "platform/ui.h"

namespace quorbit::desktop {

class FontAtlas;

/// The id of a built-in picture by name, or -1 (drawn as flat colour).
[[nodiscard]] int PictureId(std::string_view name);

class UiBatch {
 public:
  UiBatch() = default;
  ~UiBatch();
  UiBatch(const UiBatch&) = delete;
  UiBatch& operator=(const UiBatch&) = delete;

  /// Builds the program and buffers; false with a reason when the driver refuses.
  [[nodiscard]] bool Init(std::string& error);
  /// Starts a frame on a screen of `width` x `height` pixels (time drives animated pictures).
  void Begin(int width, int height, float timeSeconds);
  /// The glyph atlas; its new glyphs are uploaded before each draw.
  void SetAtlas(FontAtlas* atlas) { atlas_ = atlas; }
  /// A filled rectangle with rounded corners (pixels); `softness` > 0 blurs its edge (shadows).
  void Rect(const rt::PixelRect& r, const rt::Color& color, float radius, float softness = 0.0f);
  /// A built-in picture inside the rectangle, tinted by `color`, clipped to the rounded corners.
  void Picture(const rt::PixelRect& r, int pictureId, const rt::Color& color, float radius);
  /// One glyph quad: screen rectangle and atlas rectangle in atlas pixels.
  void Glyph(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, const rt::Color& color);
  /// Draws everything queued so far.
  void Flush();
  /// Forgets everything queued without drawing it.
  void Discard();
  /// Everything the queued quads depend on: equal signatures draw equal pixels.
  [[nodiscard]] uint64_t Signature() const;
  /// The same without the time that animated pictures follow: equal still signatures draw equal
  /// pixels outside `AnimatedBounds`.
  [[nodiscard]] uint64_t StillSignature() const;
  /// The pixels the queued animated pictures cover (origin bottom-left); false when none is queued.
  [[nodiscard]] bool AnimatedBounds(int& x, int& y, int& w, int& h) const;

 private:
  [[nodiscard]] uint64_t Hash(bool withTime) const;
  struct Vertex {
    float x, y, u, v;
    float r, g, b, a;
    float lx, ly;
    float hw, hh, radius, softness;
    float mode;
  };
  void Quad(const rt::PixelRect& r, const rt::Color& c, float radius, float softness, float mode, float u0, float v0,
            float u1, float v1, int program);

  // A run of queued quads drawn with one program.
  struct Segment {
    int program = 0;
    size_t firstVertex = 0;
    size_t vertexCount = 0;
  };

  // Key 0 draws rectangles and glyphs; key 1 + kind one kind of picture.
  std::unique_ptr<ProgramVariants> programs_;
  GLuint vao_ = 0, vbo_ = 0, ebo_ = 0;
  size_t bufferCapacity_ = 0;  // vertices the GL buffer holds
  std::vector<Vertex> vertices_;
  std::vector<Segment> segments_;
  FontAtlas* atlas_ = nullptr;
  int width_ = 1, height_ = 1;
  float time_ = 0.0f;
};

}  // namespace quorbit::desktop
