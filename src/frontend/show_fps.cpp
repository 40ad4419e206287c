#include "frontend/show_fps.h"

#include <cmath>
#include <limits>
#include <string>

namespace quorbit {

namespace {
constexpr float kNewestWeight = 0.1f;
}

void ShowFPS::Update() {
  // The label's first frame carries the scene load (a tiny or a huge step), not a rate.
  if (!sawFirstFrame_) {
    sawFirstFrame_ = true;
    return;
  }
  if (frames_ == 0) startValue_ = deltaTime;
  // The real frame time, not the scaled one: the label says how often the screen is drawn, and
  // a stopped clock (a paused level) stops nothing of that.
  deltaTime += (engine().time().unscaledDeltaTime - deltaTime) * kNewestWeight;
  startWeight_ *= 1.0 - kNewestWeight;
  if (frames_ < kFramesBeforeShowing) ++frames_;
  if (frames_ < kFramesBeforeShowing) return;
  // Once shown, the label is rewritten once a second with that second's rate: a label that
  // flickers between neighbouring numbers would redraw a screen that otherwise stands still.
  spanSeconds_ += engine().time().unscaledDeltaTime;
  ++spanFrames_;
  if (shown_ && spanSeconds_ < kRefreshSeconds) return;
  // First the average of the frames seen, without the share its arbitrary start value still holds.
  const double mean = shown_ ? spanSeconds_ / spanFrames_
                             : (static_cast<double>(deltaTime) - startWeight_ * startValue_) / (1.0 - startWeight_);
  spanSeconds_ = 0.0;
  spanFrames_ = 0;
  // A run of zero-length frames drives the average towards 0: keep the last label rather than
  // turning an infinite rate into a number.
  const double fps = std::round(1.0 / mean);
  if (!std::isfinite(fps) || fps > std::numeric_limits<int>::max() || fps < 1.0) return;
  shown_ = true;
  if (rt::Text* label = fpsText.get()) label->text = "FPS: " + std::to_string(static_cast<int>(fps));
}

}  // namespace quorbit
