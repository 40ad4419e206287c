/*
 * Both public functions fetch back-buffer pixels through one helper, then average them or write
 * them as a PNG; call them with the GL context current and before the buffer swap, which leaves
 * the back buffer's contents undefined.
 */
#include "desktop/screenshot.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "desktop/gl_api.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace quorbit::desktop {

namespace {

// Leaves framebuffer 0 bound for reading. Sizes must be positive, since a negative one would wrap
// to a huge size_t.
std::vector<uint8_t> ReadBackBuffer(int x, int y, int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // With GL's default alignment of 4, a 5-pixel row of 15 bytes would be padded to 16 and overrun
  // the tightly sized vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

}  // namespace

double MeanBrightness(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return 0.0;
  const std::vector<uint8_t> pixels = ReadBackBuffer(x, y, width, height);
  uint64_t sum = 0;
  for (const uint8_t v : pixels) sum += v;
  return double(sum) / (255.0 * double(pixels.size()));
}

bool SaveScreenshot(const std::string& path, int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "empty window";
    return false;
  }
  const std::vector<uint8_t> pixels = ReadBackBuffer(0, 0, width, height);
  // GL rows run bottom-up; PNG rows top-down.
  const size_t row = size_t(width) * 3;
  std::vector<uint8_t> flipped(pixels.size());
  // With height 3, output row 0 takes source row 2.
  for (int y = 0; y < height; ++y) std::memcpy(&flipped[size_t(y) * row], &pixels[size_t(height - 1 - y) * row], row);
  if (!stbi_write_png(path.c_str(), width, height, 3, flipped.data(), int(row))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace quorbit::desktop
