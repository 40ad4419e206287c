/*
 * Runs the screen fades and the time-scale reset as routines that advance once per frame. Both
 * fades set the image's starting colour, wait a frame, then derive alpha from the summed frame
 * times. The image is looked up again after each wait, so a fade ends if it disappears.
 */
#include "match/fades.h"

#include <utility>

namespace quorbit::fades {

namespace {
constexpr rt::Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};
}  // namespace

rt::Routine FadeIn(rt::Engine& engine, rt::Ref<rt::Image> image, float seconds) {
  float elapsed = 0.0f;
  if (rt::Image* fade = image.get()) {
    fade->enabledImage = true;
    fade->color = kBlack;
  }
  co_await rt::NextFrame{};
  while (rt::Image* fade = image.get()) {
    if (fade->color.a <= 0.0f) {
      fade->enabledImage = false;
      break;
    }
    elapsed += engine.time().deltaTime;
    // With seconds = 2 and elapsed = 0.5 the alpha is 0.75; a zero or negative length goes
    // straight to clear without dividing.
    fade->color.a = rt::Lerp(1.0f, 0.0f, seconds > 0.0f ? elapsed / seconds : 1.0f);
    co_await rt::NextFrame{};
  }
  co_await rt::NextFrame{};
}

rt::Routine FadeOut(rt::Engine& engine, rt::Ref<rt::Image> image, float seconds, std::string sceneName) {
  float elapsed = 0.0f;
  if (rt::Image* fade = image.get()) {
    fade->enabledImage = true;
    fade->color = rt::Color{0.0f, 0.0f, 0.0f, 0.0f};
  }
  co_await rt::NextFrame{};
  while (true) {
    rt::Image* fade = image.get();
    // A missing image ends only the fade: the scene below is still loaded.
    if (!fade || fade->color.a == 1.0f) break;
    elapsed += engine.time().deltaTime;
    fade->color.a = rt::Lerp(0.0f, 1.0f, seconds > 0.0f ? elapsed / seconds : 1.0f);
    co_await rt::NextFrame{};
  }
  engine.LoadScene(sceneName);
  co_await rt::NextFrame{};
}

rt::Routine ReturnTimeScaleNormal(rt::Engine& engine) {
  while (engine.time().timeScale != 1.0f) {
    engine.SetTimeScale(1.0f);
    co_await rt::NextFrame{};
  }
  co_await rt::NextFrame{};
}

}  // namespace quorbit::fades
