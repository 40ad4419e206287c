// Hints and extra time.
#include <algorithm>
#include <string>
#include <vector>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "match/scene_refs.h"
#include "match/sounds.h"
#include "platform/os.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {

namespace {
constexpr float kHintHoldSeconds = 0.1f;
constexpr float kExtraTimeSeconds = 30.0f;

// Items that still take part in the match, in the engine's order.
std::vector<Object*> LiveItems(rt::Engine& engine) {
  std::vector<Object*> items;
  for (Object* o : engine.FindAll<Object>())
    if (!o->gameObject().destroyPending()) items.push_back(o);
  return items;
}

void HintPress(Player& side, const rt::Ref<Object>& item) {
  if (Object* o = item.get())
    if (GameManager* gm = GameManager::Instance.get()) gm->mode().HintPress(side, *o);
}

void HintRelease(Player& side, const rt::Ref<Object>& item) {
  if (Object* o = item.get())
    if (GameManager* gm = GameManager::Instance.get()) gm->mode().HintRelease(side, *o);
}
}  // namespace

void Player::Hint() {
  if (GameManager* gm = GameManager::Instance.get()) gm->mode().Hint(*this);
}

void Player::HintOnline() { Hint(); }

void Player::ExtraTime() {
  if (GameManager* gm = GameManager::Instance.get()) gm->mode().ExtraTime(*this);
}

void Player::StartHint(const std::vector<int32_t>& matched, int32_t excludedId) {
  GameManager* gm = GameManager::Instance.get();
  // A boost is spent only on a match that is still running (not under the continue offer or
  // the result panel).
  if (!gm || gm->statusGame != StatusGame::Playing) return;
  if (gm->numberHint < 1 || !isStartHint) return;
  if (static_cast<int32_t>(matched.size()) >= gm->maxIDObject + 1) return;
  if (object1 || object2) return;

  // Ids still in play. Drawing among them directly is the same uniform choice as drawing
  // 0..maxIDObject again until a qualifying id comes up, and it always ends: with none, the
  // hint is ignored and nothing is spent.
  std::vector<int32_t> candidates;
  for (int32_t i = 0; i <= gm->maxIDObject; ++i)
    if (i != excludedId && std::find(matched.begin(), matched.end(), i) == matched.end()) candidates.push_back(i);
  if (candidates.empty()) return;
  const int32_t chosen = candidates[static_cast<size_t>(engine().os().RandomRange(0, static_cast<int>(candidates.size())))];

  Object* first = nullptr;
  Object* last = nullptr;
  for (Object* o : LiveItems(engine()))
    if (o->id == chosen) {
      if (!first) first = o;
      else last = o;
    }
  // Fewer than two items of that id (the heap is still pouring): nothing is spent.
  if (!first || !last) return;
  objectHandle1 = first;
  objectHandle2 = last;
  hint_ = StartRoutine(HandleHint(objectHandle1, objectHandle2));
  isStartHint = false;
}

rt::Routine Player::HandleHint(rt::Ref<Object> first, rt::Ref<Object> second) {
  // Cleared however the routine ends, also when its side goes away with it.
  struct Playing {
    Player& side;
    explicit Playing(Player& p) : side(p) { side.hintPlaying = true; }
    ~Playing() { side.hintPlaying = false; }
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;
  } playing(*this);
  HintPress(*this, first);
  co_await rt::WaitSeconds{kHintHoldSeconds};
  HintRelease(*this, first);
  co_await rt::NextFrame{};
  if (GameManager* gm = GameManager::Instance.get()) {
    rt::Prefs& prefs = engine().prefs();
    prefs.Set(pref::kHint, prefs.Get(pref::kHint) - 1);
    gm->numberHint -= 1;
    SetLabel(gm->numberHintText, std::to_string(gm->numberHint));
  }
  sounds::ClickRight();
  HintPress(*this, second);
  co_await rt::WaitSeconds{kHintHoldSeconds};
  HintRelease(*this, second);
  co_await rt::NextFrame{};
}

void Player::StopHint() {
  // A hint cut short gives back the right to start one (a continued level may use it).
  if (hintPlaying) isStartHint = true;
  StopRoutine(hint_);
  hint_ = {};
}

void Player::AddExtraTime() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm || gm->statusGame != StatusGame::Playing || gm->numberExtraTime <= 0) return;
  sounds::ClickRight();
  rt::Prefs& prefs = engine().prefs();
  prefs.Set(pref::kExtraTime, prefs.Get(pref::kExtraTime) - 1);
  gm->numberExtraTime -= 1;
  SetLabel(gm->numberExtraTimeText, std::to_string(gm->numberExtraTime));
  gm->time -= kExtraTimeSeconds;
  if (gm->time <= 0.0f) gm->time = 0.0f;
}

}  // namespace quorbit
