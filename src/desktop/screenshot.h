#pragma once
// Reads the window's back buffer and writes it as a PNG.
#include <string>

namespace quorbit::desktop {

/// Saves the current back buffer (`width` x `height`) to `path`; false with a reason on failure.
[[nodiscard]] bool SaveScreenshot(const std::string& path, int width, int height, std::string& error);

/// The mean brightness of a rectangle of the current back buffer (pixels, origin bottom-left;
/// 0 black .. 1 white, the mean of R, G and B).
[[nodiscard]] double MeanBrightness(int x, int y, int width, int height);

}  // namespace quorbit::desktop
