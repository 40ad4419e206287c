#pragma once
// DejaVu Sans (regular and bold) rasterised with stb_truetype at the exact pixel size asked for,
// cached in one glyph atlas texture, so text stays crisp at every size.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "desktop/gl_api.h"

namespace quorbit::desktop {

/// Where a glyph sits in the atlas and how it is placed on the baseline (pixels).
struct GlyphInfo {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  ///< atlas pixels
  int width = 0, height = 0;             ///< bitmap size
  int xOffset = 0, yOffset = 0;          ///< bitmap top-left from the pen, y down
  float advance = 0.0f;
  float scale = 1.0f;  ///< > 1 when drawn larger than rasterised
  bool drawable = false;
};

/// Vertical metrics at one pixel size.
struct FontMetrics {
  float ascent = 0.0f;
  float descent = 0.0f;  ///< negative
  float lineHeight = 0.0f;
};

class FontAtlas {
 public:
  FontAtlas();
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  /// Loads DejaVuSans.ttf and DejaVuSans-Bold.ttf from the first directory that has them
  /// (a missing bold face falls back to the regular one). False when none was found.
  [[nodiscard]] bool Load(const std::vector<std::string>& directories);
  /// True once a face was loaded.
  [[nodiscard]] bool loaded() const { return loaded_; }
  /// The file the regular face came from.
  [[nodiscard]] const std::string& path() const { return path_; }

  /// Metrics for text of `pixelSize` (the em size in pixels).
  [[nodiscard]] FontMetrics Metrics(bool bold, int pixelSize) const;
  /// The glyph of a code point at a pixel size, rasterised on first use.
  const GlyphInfo& Glyph(bool bold, int pixelSize, uint32_t codepoint);
  /// Sends newly rasterised glyphs to the texture (creating it on first use).
  void Upload();
  /// Starts a frame: clears the cache when the atlas filled up during the last one.
  void BeginFrame();
  /// The atlas texture (single red channel of coverage).
  [[nodiscard]] GLuint texture() const { return texture_; }
  /// Counts the times the atlas was cleared: glyph rectangles of one generation stay valid.
  [[nodiscard]] uint64_t generation() const { return generation_; }
  /// Width and height of the atlas in pixels.
  [[nodiscard]] int size() const { return kSize; }

  /// The directories searched by default: $QUORBIT_FONT_DIR, then the usual system places.
  [[nodiscard]] static std::vector<std::string> DefaultDirectories(const std::string& preferred);

 private:
  static constexpr int kSize = 2048;
  struct Face;
  [[nodiscard]] bool Pack(int w, int h, int& x, int& y);
  void Reset();

  std::unique_ptr<Face> faces_[2];
  bool loaded_ = false;
  std::string path_;
  std::unordered_map<uint64_t, GlyphInfo> cache_;
  std::vector<uint8_t> pixels_;
  int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
  int dirtyTop_ = kSize, dirtyBottom_ = 0;
  bool full_ = false;
  uint64_t generation_ = 0;
  GLuint texture_ = 0;
  GlyphInfo blank_;
};

/// Decodes one UTF-8 code point at `i` and advances `i` (an invalid byte gives U+FFFD).
[[nodiscard]] uint32_t NextCodepoint(std::string_view text, size_t& i);

}  // namespace quorbit::desktop
