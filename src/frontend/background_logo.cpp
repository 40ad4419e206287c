/*
 * Turns accumulated frame time into two fade levels, then requests the menu scene.
 */
#include "frontend/background_logo.h"

namespace quorbit {

void BackgroundLogo::Update() {
  time += engine().time().deltaTime;
  float logoAlpha = 0.0f;
  if (time > 0.25f) {
    // At 1.0 s this is 0.75 / 1.5 = 0.5; it reaches 1 at 1.75 s.
    color = rt::Clamp01((time - 0.25f) / 1.5f);
    logoAlpha = color;
  } else {
    color = rt::Clamp01(1.0f - 4.0f * time);
  }
  if (rt::Image* bg = background.get()) bg->color = rt::Color{color, color, color, 1.0f};
  if (rt::Image* l = logo.get()) l->color = rt::Color{1.0f, 1.0f, 1.0f, logoAlpha};
  if (time > kMenuAfter) engine().LoadScene("MainMenu");
}

}  // namespace quorbit
