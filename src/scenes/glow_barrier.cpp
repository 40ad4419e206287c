#include "scenes/glow_barrier.h"

#include <algorithm>

namespace quorbit::scenes {

void GlowBarrier::Update() {
  const rt::Time& time = engine().time();
  // Updates run only while the wall is shown: a gap in frames means it was just shown again.
  if (time.frameCount != lastFrame_ + 1) shownFor_ = 0.0f;
  else shownFor_ += time.deltaTime;
  lastFrame_ = time.frameCount;
  const float fadeIn = std::clamp(shownFor_ / (seconds * 0.3f), 0.0f, 1.0f);
  const float fadeOut = std::clamp((seconds - shownFor_) / (seconds * 0.35f), 0.0f, 1.0f);
  if (rt::MeshRenderer* m = mesh.get()) m->color.a = std::max(0.02f, peakAlpha * std::min(fadeIn, fadeOut));
}

}  // namespace quorbit::scenes
