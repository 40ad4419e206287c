#pragma once
// The game in a window: SDL2 + OpenGL presentation of an engine's scenes.
#include <optional>
#include <string>

#include "platform/engine.h"

namespace quorbit::desktop {

struct WindowOptions {
  int width = 540;
  int height = 960;
  std::string screenshotPath;   ///< write a PNG of the last frame there and exit
  double seconds = -1.0;        ///< stop after this many seconds (-1 = until closed)
};

/// Runs the engine in a window until it quits. Returns the process exit code, or std::nullopt
/// when no window can be opened (no display): the caller then explains how to run.
std::optional<int> RunWindow(rt::Engine& engine, const WindowOptions& options);

}  // namespace quorbit::desktop
