#include "scenes/loading_dots.h"

#include <cmath>

namespace quorbit::scenes {

void LoadingDots::Update() {
  const rt::Button* b = button.get();
  if (!b) return;
  const bool ready = b->interactable;
  time_ += engine().time().unscaledDeltaTime;
  if (rt::GameObject* line = readyLine.get(); line && line->activeSelf() != ready) line->SetActive(ready);
  for (size_t i = 0; i < dots.size(); ++i) {
    rt::Image* dot = dots[i].get();
    if (!dot) continue;
    if (dot->gameObject().activeSelf() == ready) dot->gameObject().SetActive(!ready);
    // One bright dot runs along the three, a little more than once a second.
    const float phase = std::fmod(time_ * 2.4f - float(i) * 0.33f, 1.0f);
    dot->color.a = 0.35f + 0.65f * std::max(0.0f, 1.0f - std::abs(phase < 0.0f ? phase + 1.0f : phase) * 3.0f);
  }
}

}  // namespace quorbit::scenes
