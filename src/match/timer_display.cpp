/*
 * Turns the match's elapsed time into a countdown each frame; text, colours and tick all follow
 * from the same seconds left. Start must record the calm colours first, because Update blends from
 * them and overwrites the widgets' own.
 */
#include "match/timer_display.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "match/game_manager.h"

namespace quorbit {

namespace {
rt::Color Mix(const rt::Color& a, const rt::Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

std::string TimerDisplay::Format(int seconds) {
  seconds = std::max(0, seconds);
  const int s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

void TimerDisplay::Start() {
  if (const rt::Slider* s = timeSlider.get()) barColor = s->fillColor;
  if (const rt::Text* t = timeText.get()) textColor = t->color;
}

void TimerDisplay::Update() {
  const GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  const float left = std::max(0.0f, gm->maxTime - gm->time);
  // Rounded up, so 0.2 s left still shows 0:01 and 0:00 appears only when the time is up.
  const int shown = static_cast<int>(std::ceil(left));
  if (rt::Text* t = timeText.get()) t->text = Format(shown);

  const bool running = gm->statusGame == StatusGame::Playing && engine().time().timeScale > 0.0f;
  const bool warning = running && left > 0.0f && left <= kWarningSeconds;
  // One pulse a second, brightest as each second begins; the tick marks the same moment.
  const float phase = left - std::floor(left);
  // With 9.5 s left the phase is 0.5 and the pulse 0.25; squaring makes it fade fast.
  const float pulse = warning ? phase * phase : 0.0f;
  if (rt::Slider* s = timeSlider.get())
    s->fillColor = warning ? Mix(barColor, warningColor, 0.45f + 0.55f * pulse) : barColor;
  if (rt::Text* t = timeText.get()) t->color = warning ? Mix(textColor, warningColor, 0.6f + 0.4f * pulse) : textColor;
  // Ticks only when the number falls by exactly one; after a pause lastShown_ is -1, so the first
  // frame stays silent.
  if (warning && shown == lastShown_ - 1)
    if (rt::AudioSource* tick = tickSource.get()) tick->Play();
  lastShown_ = running ? shown : -1;
}

}  // namespace quorbit
