/*
 * Turns code points into glyph rectangles in one single-channel atlas page held in memory and
 * copied to a GL texture. Glyph looks in the cache first, and on a miss finds room with Pack,
 * rasterises into the page and widens the band of dirty rows that Upload later sends. A page that
 * runs full is cleared only by the next BeginFrame, so each frame should go BeginFrame, Glyph
 * calls, Upload, then drawing.
 */
#include "desktop/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace quorbit::desktop {
namespace {

// Bigger glyphs are rasterised at this size and scaled: the atlas stays small.
constexpr int kMaxRasterSize = 160;

// An empty file counts as a failure, like one that cannot be opened.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out.empty();
}

}  // namespace

// The fontinfo keeps a pointer into data, so the bytes must stay unchanged and live as long as it
// does.
struct FontAtlas::Face {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
};

// Needs i < s.size(). Every path advances i by at least one, so a decoding loop ends even on
// broken text. A cut-off sequence consumes just its lead byte. For C3 A9: (3 << 6) | 0x29 = 0xE9.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  auto at = [&](size_t k) { return uint32_t(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  // Leads C0 and C1 are left out because they could only encode ASCII in overlong form.
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    const uint32_t c = (uint32_t(b0 & 0x1F) << 6) | at(1);
    i += 2;
    return c;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    const uint32_t c = (uint32_t(b0 & 0x0F) << 12) | (at(1) << 6) | at(2);
    i += 3;
    return c;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const uint32_t c = (uint32_t(b0 & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
    i += 4;
    return c;
  }
  i += 1;
  return 0xFFFD;
}

FontAtlas::FontAtlas() : pixels_(size_t(kSize) * kSize, 0) {}

// Deleting the texture needs the GL context still current.
FontAtlas::~FontAtlas() {
  if (texture_) glDeleteTextures(1, &texture_);
}

std::vector<std::string> FontAtlas::DefaultDirectories(const std::string& preferred) {
  std::vector<std::string> dirs;
  if (!preferred.empty()) dirs.push_back(preferred);
  if (const char* env = std::getenv("QUORBIT_FONT_DIR"); env && *env) dirs.emplace_back(env);
  for (const char* d : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
                        "/usr/share/fonts/truetype", "/usr/local/share/fonts", "/usr/share/fonts"})
    dirs.emplace_back(d);
  return dirs;
}

// Only the regular face is required: the first directory with a usable one ends the search, even
// if a later directory also has the bold. Members change only on success.
bool FontAtlas::Load(const std::vector<std::string>& directories) {
  for (const std::string& dir : directories) {
    auto regular = std::make_unique<Face>();
    const std::string path = dir + "/DejaVuSans.ttf";
    if (!ReadFile(path, regular->data)) continue;
    if (!stbtt_InitFont(&regular->info, regular->data.data(), stbtt_GetFontOffsetForIndex(regular->data.data(), 0)))
      continue;
    auto bold = std::make_unique<Face>();
    if (!ReadFile(dir + "/DejaVuSans-Bold.ttf", bold->data) ||
        !stbtt_InitFont(&bold->info, bold->data.data(), stbtt_GetFontOffsetForIndex(bold->data.data(), 0)))
      bold.reset();
    faces_[0] = std::move(regular);
    faces_[1] = std::move(bold);
    path_ = path;
    loaded_ = true;
    return true;
  }
  return false;
}

FontMetrics FontAtlas::Metrics(bool bold, int pixelSize) const {
  FontMetrics m;
  const Face* f = (bold && faces_[1]) ? faces_[1].get() : faces_[0].get();
  if (!f) return m;
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&f->info, &ascent, &descent, &gap);
  const float scale = stbtt_ScaleForMappingEmToPixels(&f->info, float(pixelSize));
  m.ascent = float(ascent) * scale;
  m.descent = float(descent) * scale;
  // Descent is negative, so subtracting it adds the part below the baseline.
  m.lineHeight = float(ascent - descent + gap) * scale;
  return m;
}

// Fills shelves left to right, one pixel apart so linear filtering does not pick up a neighbour.
// With shelfX_ 2000, a 60-wide glyph would need 2061 > 2048, so a new shelf starts; from shelfY_ 1
// and height 40 it starts at 42.
bool FontAtlas::Pack(int w, int h, int& x, int& y) {
  if (w + 2 > kSize || h + 2 > kSize) return false;
  if (shelfX_ + w + 1 > kSize) {
    shelfY_ += shelfHeight_ + 1;
    shelfX_ = 1;
    shelfHeight_ = 0;
  }
  if (shelfY_ + h + 1 > kSize) return false;
  x = shelfX_;
  y = shelfY_;
  shelfX_ += w + 1;
  shelfHeight_ = std::max(shelfHeight_, h);
  return true;
}

// Marks every row dirty so the old glyphs are wiped from the texture too, and raises the
// generation so that holders of old rectangles can tell they are stale.
void FontAtlas::Reset() {
  cache_.clear();
  std::fill(pixels_.begin(), pixels_.end(), uint8_t(0));
  shelfX_ = shelfY_ = 1;
  shelfHeight_ = 0;
  dirtyTop_ = 0;
  dirtyBottom_ = kSize;
  full_ = false;
  ++generation_;
}

void FontAtlas::BeginFrame() {
  // Clearing in mid-frame would reuse space that rectangles already handed out still point to.
  if (full_) Reset();
}

// The reference stays valid until the cache is cleared; growth of an unordered_map does not move
// its elements.
const GlyphInfo& FontAtlas::Glyph(bool bold, int pixelSize, uint32_t codepoint) {
  const Face* f = (bold && faces_[1]) ? faces_[1].get() : faces_[0].get();
  if (!f) return blank_;
  pixelSize = std::clamp(pixelSize, 1, 4096);
  // Bit 63 is the face, the size starts at bit 32 and the code point fills the low half. Without a
  // bold face, bold requests share the regular entries.
  const uint64_t key = (uint64_t(bold && faces_[1] ? 1 : 0) << 63) | (uint64_t(pixelSize) << 32) | codepoint;
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  // Cached glyphs still draw while the page is full. New ones come back blank and uncached, so
  // they are tried again after the reset.
  if (full_) return blank_;

  int glyph = stbtt_FindGlyphIndex(&f->info, int(codepoint));
  // Index 0 means the font lacks the character. Space and control codes are not replaced by a
  // visible mark.
  if (glyph == 0 && codepoint > 32) glyph = stbtt_FindGlyphIndex(&f->info, 0xFFFD);
  const int raster = std::min(pixelSize, kMaxRasterSize);
  const float scale = stbtt_ScaleForMappingEmToPixels(&f->info, float(raster));
  GlyphInfo g;
  // At 400 pixels the raster size is 160 and this is 2.5. The advance below is in final pixels,
  // but the box and offsets stay in raster pixels and need this factor when drawn.
  g.scale = float(pixelSize) / float(raster);
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&f->info, glyph, &advance, &bearing);
  g.advance = float(advance) * scale * g.scale;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&f->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
  g.width = x1 - x0;
  g.height = y1 - y0;
  g.xOffset = x0;
  g.yOffset = y0;
  // A glyph without ink, such as a space, takes no room but is cached for its advance.
  if (g.width > 0 && g.height > 0) {
    int x = 0, y = 0;
    if (!Pack(g.width, g.height, x, y)) {
      full_ = true;  // cleared at the start of the next frame
      return blank_;
    }
    stbtt_MakeGlyphBitmap(&f->info, &pixels_[size_t(y) * kSize + size_t(x)], g.width, g.height, kSize, scale, scale,
                          glyph);
    g.u0 = float(x);
    g.v0 = float(y);
    g.u1 = float(x + g.width);
    g.v1 = float(y + g.height);
    g.drawable = true;
    dirtyTop_ = std::min(dirtyTop_, y);
    dirtyBottom_ = std::max(dirtyBottom_, y + g.height);
  }
  return cache_.emplace(key, g).first->second;
}

// Needs a current GL context and leaves the atlas texture bound when it sends anything.
void FontAtlas::Upload() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!texture_) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, pixels_.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Top beyond bottom means nothing is dirty, and lets the next glyph's min and max set the
    // band.
    dirtyTop_ = kSize;
    dirtyBottom_ = 0;
    return;
  }
  if (dirtyBottom_ <= dirtyTop_) return;
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Sends full-width rows, so the source needs no row length setting.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyTop_, kSize, dirtyBottom_ - dirtyTop_, GL_RED, GL_UNSIGNED_BYTE,
                  &pixels_[size_t(dirtyTop_) * kSize]);
  dirtyTop_ = kSize;
  dirtyBottom_ = 0;
}

}  // namespace quorbit::desktop
