#include "scenes/splash_finish.h"

#include <algorithm>

namespace quorbit::scenes {

void SplashFinish::Update() {
  const BackgroundLogo* s = splash.get();
  if (!s) return;
  if (rt::Text* t = title.get()) {
    const rt::Image* logo = s->logo.get();
    t->color.a = logo ? logo->color.a : 1.0f;
  }
  if (rt::Image* c = cover.get()) {
    // Smooth at both ends, so no frame steps down far from the one before.
    const float x = std::clamp((s->time - (BackgroundLogo::kMenuAfter - darkenFor)) / darkenFor, 0.0f, 1.0f);
    c->color.a = x * x * (3.0f - 2.0f * x);
    c->enabledImage = c->color.a > 0.0f;
  }
}

}  // namespace quorbit::scenes
