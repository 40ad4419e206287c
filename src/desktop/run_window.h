#pragma once
// The game in a window: SDL2 + OpenGL presentation of an engine's scenes.
#include <functional>
#include <optional>
#include <string>

#include "desktop/text_painter.h"
#include "platform/engine.h"

namespace quorbit::desktop {

/// What a window run measured (benchmarks and tests read it).
struct WindowStats {
  double firstFrameSeconds = -1.0;   ///< from the RunWindow call to the first frame on screen
  int frames = 0;                    ///< frames drawn
  double averageFrameSeconds = 0.0;  ///< mean wall time of a frame after the first
  int samples = 0;                   ///< antialiasing samples of the last frame (after clamping)
  bool postProcessing = false;       ///< the last frame ran the post chain
  bool vsync = false;                ///< the swap waited for the display
  int reusedFrames = 0;              ///< frames that copied an unchanged 3D image instead of drawing it
  int reusedWholeFrames = 0;         ///< of those, frames that copied the whole unchanged screen (UI too)
  bool sound = false;                ///< a sound device was opened for the engine's audio
  int droppedParts = 0;              ///< parts of the quality the frame budget left out at the end
  int mostDroppedParts = 0;          ///< the most it left out at once
};

struct QualityInUse;

/// What a drawn frame holds, for tests that check the picture as the player sees it.
struct FrameProbe {
  int frame = 0;
  int width = 0, height = 0;                                   ///< the drawable, pixels
  const std::vector<DrawnText>* texts = nullptr;               ///< every text the frame drew, in drawing order
  std::function<double(const rt::PixelRect&)> meanBrightness;  ///< of a part of the frame, read back (slow: tests only)
};

struct WindowOptions {
  int width = 540;
  int height = 960;
  std::string screenshotPath;       ///< write a PNG of the last frame there and exit
  bool screenshotWhenDone = false;  ///< with no time or frame limit: shoot when the game quits, not at once
  double seconds = -1.0;            ///< stop after this many seconds (-1 = until closed)
  int frames = -1;                  ///< stop after this many frames (-1 = no limit)
  float frameTime = 0.0f;           ///< > 0: each frame steps the engine by this much and runs unpaced
  bool vsync = true;        ///< let swaps wait for the display where it syncs (else the loop sleeps to its refresh)
  bool frameBudget = true;  ///< leave out costly parts of the quality while frames run long (real-time runs)
  /// Test hook: the cost the frame budget is told each frame, from what the frame drew, in
  /// place of the measured time (the budget then runs in fixed-frame-time runs too).
  std::function<double(const QualityInUse&)> frameCost;
  bool fullscreen = false;       ///< start fullscreen (F11 toggles)
  bool reuseStillFrames = true;  ///< copy the 3D image while the scene stands still (off: draw every frame)
  std::string fontDirectory;     ///< where DejaVuSans.ttf lies ("" = $QUORBIT_FONT_DIR, then system places)
  std::function<void(int frame)> beforeFrame;  ///< runs before each frame reads its events (tests push SDL events)
  std::function<void(const FrameProbe&)> afterFrame;  ///< runs on each drawn frame before it is shown
  WindowStats* stats = nullptr;                       ///< filled in when the run ends
};

/// Runs the engine in a window until it quits. Returns the process exit code, or std::nullopt
/// when no window can be opened (no display): the caller then explains how to run.
std::optional<int> RunWindow(rt::Engine& engine, const WindowOptions& options);

}  // namespace quorbit::desktop
