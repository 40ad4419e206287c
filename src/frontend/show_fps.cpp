#include "frontend/show_fps.h"

#include <cmath>
#include <limits>
#include <string>

namespace quorbit {

void ShowFPS::Update() {
  deltaTime += (engine().time().deltaTime - deltaTime) * 0.1f;
  // With the time scale at 0 the average decays towards 0; keep the last label rather than
  // turning an infinite rate into a number.
  const double fps = std::ceil(1.0 / static_cast<double>(deltaTime));
  if (!std::isfinite(fps) || fps > std::numeric_limits<int>::max() || fps < 0.0) return;
  if (rt::Text* label = fpsText.get()) label->text = "FPS: " + std::to_string(static_cast<int>(fps));
}

}  // namespace quorbit
