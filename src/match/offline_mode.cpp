/*
 * Runs an offline level from the stored level number, which sets the time limit, the caps and the
 * number of pairs to match. StartMatch prepares these and starts the pour; UpdateMatch then
 * advances the clock until time or pairs decide the outcome, and ShowEnd presents it and stores
 * progress. Items go from Press through DragStep to Release, which sends them to the table or the
 * heap. FinishPair records each matched id in the side's listIDDestroy, whose size is what
 * UpdateMatch tests for a win.
 */
#include "match/offline_mode.h"

#include <algorithm>
#include <string>

#include "match/end_stillness.h"
#include "match/game_manager.h"
#include "match/level_rules.h"
#include "match/network_parts.h"
#include "match/object.h"
#include "match/player.h"
#include "match/pointer.h"
#include "match/result_layout.h"
#include "match/scene_refs.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {

// --- the match controller ----------------------------------------------------------------------

void OfflineMode::StartMatch(GameManager& gm) {
  rt::Prefs& prefs = gm.engine().prefs();
  const int32_t level = level::Clamp(prefs.Get(pref::kLevel));
  SetLabel(gm.levelText, "LEVEL " + std::to_string(level + 1));
  gm.maxTime = level::MaxTimeSeconds(level);
  const int32_t hintCap = level::HintCap(level);
  gm.engine().Log("hint cap for level " + std::to_string(level + 1) + ": " + std::to_string(hintCap));
  // The stock is limited by the level's cap: at stored level 7 the caps are 3 hints and 2 boosts,
  // so a player with 5 hints may use 3.
  gm.numberHint = std::min(prefs.Get(pref::kHint), hintCap);
  gm.numberExtraTime = std::min(prefs.Get(pref::kExtraTime), level::ExtraTimeCap(level));
  SetLabel(gm.numberHintText, std::to_string(gm.numberHint));
  SetLabel(gm.numberExtraTimeText, std::to_string(gm.numberExtraTime));
  gm.StartRoutine(gm.HandleSpawnObject());
}

void OfflineMode::UpdateMatch(GameManager& gm) {
  // The clock runs only in Playing, and once End is set no later frame can change the outcome.
  if (gm.statusGame != StatusGame::Playing) return;
  gm.time += gm.engine().time().deltaTime;
  // The bar falls from 1 to 0: 10 s into a 40 s limit it shows 0.75. A limit of zero shows an
  // empty bar instead of dividing by it.
  if (rt::Slider* slider = gm.timeSlider.get())
    slider->SetValue(rt::Lerp(1.0f, 0.0f, gm.maxTime > 0.0f ? gm.time / gm.maxTime : 1.0f));
  if (gm.time >= gm.maxTime) {
    gm.isWin = false;
    gm.statusGame = StatusGame::End;
  }
  // After the time test, so reaching the target as time runs out still wins.
  const int32_t target = level::PairCount(level::Clamp(gm.engine().prefs().Get(pref::kLevel)));
  const Player* side = gm.mainPlayer.get();
  if (side && static_cast<int32_t>(side->listIDDestroy.size()) >= target) {
    gm.isWin = true;
    gm.statusGame = StatusGame::End;
  }
}

void OfflineMode::ShowEnd(GameManager& gm) {
  end_stillness::Settle(gm);
  if (!gm.isWin) {
    SetShown(gm.continuePanel, true);
    SetShown(gm.resultPanel, false);
    result_layout::Apply(gm.resultPanel.get(), result_layout::kOfflineLoss);
    return;
  }
  SetShown(gm.continuePanel, false);
  SetShown(gm.resultPanel, true);
  result_layout::Apply(gm.resultPanel.get(), result_layout::kOfflineWin);
  rt::Prefs& prefs = gm.engine().prefs();
  const int32_t stored = level::Clamp(prefs.Get(pref::kLevel));
  // The clamped value is what advances: a stored -3 counts as 0 and becomes 1, while 139 or more
  // is left as stored.
  if (stored < level::kLastLevel) prefs.Set(pref::kLevel, stored + 1);
}

// --- items -------------------------------------------------------------------------------------

void OfflineMode::ItemCreated(Object& item) { RemoveNetworkParts(item.gameObject()); }

void OfflineMode::Press(Object& item) { item.PickUp(); }

void OfflineMode::Release(Object& item) {
  const GameManager* gm = GameManager::Instance.get();
  // The ray is cast first, whoever holds the item: it brings the physics up to date.
  if (gm && PointerOverTrigger(item.engine(), *gm) && item.player.get() && item.player == gm->mainPlayer) {
    item.player->PlaceOnTable(item, true);
    return;
  }
  // The drop comes first because it makes the walls solid again; after the routine's start it
  // would undo the passage through wall 0.
  item.DropToHeap();
  item.StartRoutine(item.HandleWallCanOpen());
}

void OfflineMode::DragStep(Object& item) {
  if (!item.rigidbody) return;
  // FlyToTarget steers towards posMouseWorld, so the point must be refreshed before it.
  item.posMouseWorld = item.GetMouseWorldPos();
  item.FlyToTarget();
}

// --- sides -------------------------------------------------------------------------------------

void OfflineMode::SideStarted(Player& side) { side.isMainPlayer = true; }

void OfflineMode::Hint(Player& side) { side.StartHint(side.listIDDestroy, -1); }

void OfflineMode::ExtraTime(Player& side) { side.AddExtraTime(); }

// The scripted press bypasses OnPointerDown, which refuses presses while hintPlaying is set.
void OfflineMode::HintPress(Player&, Object& item) { item.HandleMouseDown(); }

void OfflineMode::HintRelease(Player&, Object& item) { item.HandleMouseUp(); }

void OfflineMode::ShowPairEffects(Player& side) { side.SpawnPairEffects(); }

// The id is recorded for whichever side finished the pair, but the score rises only for the main
// player's side.
void OfflineMode::FinishPair(Player& side, int32_t pairId) {
  const GameManager* gm = GameManager::Instance.get();
  if (gm && &side == gm->mainPlayer.get()) side.score += 1;
  side.ShowFreeSlotMarker(true);
  if (Object* first = side.object1.get()) side.engine().Destroy(first->gameObject());
  if (Object* second = side.object2.get()) side.engine().Destroy(second->gameObject());
  side.listIDDestroy.push_back(pairId);
  side.isStartHint = true;
}

}  // namespace quorbit
