/*
 * Counts the result panel's figures up and, on a win, drops confetti. Update polls the panel: when
 * it turns visible, Start takes a snapshot of the match, and Show then draws from that snapshot
 * and the panel's age alone. Hiding the panel rearms this, so the next opening counts from zero
 * again.
 */
#include "scenes/result_figures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "match/game_manager.h"
#include "match/player.h"

namespace quorbit::scenes {

// Rounds up, so 61.2 reads 1:02; the small subtraction keeps float noise such as 60.00005 at 1:00.
std::string ResultFigures::Clock(float seconds) {
  const int s = std::max(0, int(std::ceil(seconds - 1e-4f)));
  const int rest = s % 60;
  return std::to_string(s / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

void ResultFigures::Start() {
  shown_ = true;
  age_ = 0.0f;
  const GameManager* gm = GameManager::Instance.get();
  win_ = gm && gm->isWin;
  const Player* side = gm ? gm->mainPlayer.get() : nullptr;
  // The cap keeps the pairs to go from turning negative.
  pairs_ = side ? std::min(int32_t(side->listIDDestroy.size()), pairsInLevel) : 0;
  // A win shows the full count, whatever the side's list holds.
  if (win_) pairs_ = pairsInLevel;
  left_ = gm ? std::max(0.0f, gm->maxTime - gm->time) : 0.0f;
  if (rt::Text* c = secondCaption.get()) c->text = win_ ? "TIME LEFT" : "PAIRS TO GO";
  for (size_t i = 0; i < confetti.size(); ++i)
    if (rt::UIRect* piece = confetti[i].get()) piece->gameObject().SetActive(win_);
}

void ResultFigures::Show(float age) {
  // Ease out: quick at first, settling on the figure.
  const float x = countUpSeconds > 0.0f ? std::clamp(age / countUpSeconds, 0.0f, 1.0f) : 1.0f;
  // Halfway through the time, x = 0.5 gives k = 0.75, so 15 of 20 pairs show.
  const float k = 1.0f - (1.0f - x) * (1.0f - x);
  const int shownPairs = int(std::lround(float(pairs_) * k));
  if (rt::Text* t = pairsValue.get()) t->text = std::to_string(shownPairs) + " / " + std::to_string(pairsInLevel);
  if (rt::Text* t = secondValue.get())
    t->text = win_ ? Clock(left_ * k) : std::to_string(int(std::lround(float(pairsInLevel - pairs_) * k)));

  if (!win_) return;
  // Confetti: each piece falls from above the card with its own delay, drift and sway.
  for (size_t i = 0; i < confetti.size(); ++i) {
    rt::UIRect* piece = confetti[i].get();
    if (!piece) continue;
    const float f = float(i);
    // Piece 3 waits 1.011 mod 0.9 = 0.111 s, held at height 300 until then.
    const float delay = std::fmod(f * 0.337f, 0.9f);
    const float t = std::max(0.0f, age - delay);
    const float x0 = -270.0f + std::fmod(f * 97.0f, 540.0f);
    piece->offset.x = x0 + 18.0f * std::sin(t * 5.0f + f);
    piece->offset.y = 300.0f - t * (260.0f + std::fmod(f * 37.0f, 120.0f));
    const bool falling = age < confettiSeconds + delay && t < confettiSeconds;
    piece->gameObject().SetActive(falling);
  }
}

void ResultFigures::Update() {
  const rt::GameObject* p = panel.get();
  if (!p || !p->activeInHierarchy()) {
    shown_ = false;
    return;
  }
  if (!shown_) Start();
  // Unscaled: the panel opens with the match stopped.
  age_ += engine().time().unscaledDeltaTime;
  Show(age_);
}

}  // namespace quorbit::scenes
