// The match controller online: the match start, the per-frame match update (the search for an
// opponent, the start, and the end by score or by the opponent leaving), the rating result and
// the quit penalty; and the items' online pointer handling.
#include "online/online_mode.h"

#include <algorithm>
#include <string>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "match/quit_penalty.h"
#include "match/result_layout.h"
#include "match/scene_refs.h"
#include "online/object_online.h"
#include "online/online_access.h"
#include "online/online_rules.h"
#include "online/room_network_manager.h"
#include "online/seen_score.h"
#include "online/status_text.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "platform/saturating.h"

namespace quorbit::online {

namespace {
constexpr int32_t kOnlineHintCap = 4;
// Silent this long, the other player is said to be cut off (the server drops a player silent
// for three seconds, and the match then ends by its rules).
constexpr double kSilenceNoticeSeconds = 1.5;

void UpdatePlaying(GameManager& gm) {
  const Player* p1 = gm.player1.get();
  const Player* p2 = gm.player2.get();
  const Player* local = gm.mainPlayer.get();
  if ((p1 && p1->score > kWinningScore) || (p2 && p2->score > kWinningScore)) {
    gm.statusGame = StatusGame::End;
    gm.isWin = local && local->score > kWinningScore;
  }
  const rt::Room* room = gm.engine().network().currentRoom();
  if (room && room->playerCount() == 1) {
    gm.isWin = true;
    gm.statusGame = StatusGame::End;
    gm.endReason = EndReason::OpponentLeft;
  }
}

// A device cut off from its room can decide nothing any more: the match ends here at once,
// with no result and no quit penalty, and the way back to the menu is open.
void EndWithLostConnection(GameManager& gm) {
  gm.engine().Log("online: the room connection was lost during the match; it ends without a result");
  gm.isWin = false;
  gm.endReason = EndReason::ConnectionLost;
  gm.statusGame = StatusGame::End;
  if (rt::GameObject* exit = gm.buttonExitGame.get()) exit->SetActive(true);
}

// The master claimed a score this device never saw earned: the match is void here, the room
// service hears of it, and the way back to the menu is open.
void EndWithCheat(GameManager& gm) {
  gm.engine().Log("online: the room's master claimed a score this device never saw earned; the match is void");
  gm.engine().network().ReportCheat("score");
  gm.isWin = false;
  gm.endReason = EndReason::OpponentCheated;
  gm.statusGame = StatusGame::End;
  if (rt::GameObject* exit = gm.buttonExitGame.get()) exit->SetActive(true);
}

ObjectOnline* OnlinePartOf(Object& item) { return item.GetComponent<ObjectOnline>(); }
}  // namespace

// --- the match controller ----------------------------------------------------------------------

void OnlineMode::StartMatch(GameManager& gm) {
  rt::Prefs& prefs = gm.engine().prefs();
  if (PayPendingQuitPenalty(prefs))
    gm.engine().Log("online: an earlier match never came to its end here; its quit penalty is paid now (Elo " +
                    std::to_string(prefs.Get(pref::kElo)) + ")");
  // The timer is not used online, and the heap is poured by the room set-up.
  gm.numberHint = std::min(gm.engine().prefs().Get(pref::kHint), kOnlineHintCap);
  SetLabel(gm.numberHintText, std::to_string(gm.numberHint));
  gm.maxIDObject = kMaxIdObject;
}

void OnlineMode::UpdateMatch(GameManager& gm) {
  rt::Network& net = gm.engine().network();
  if ((gm.statusGame == StatusGame::Start || gm.statusGame == StatusGame::Playing) && !net.inRoom()) {
    EndWithLostConnection(gm);
    DropQuitPenalty(gm.engine().prefs());
    return;
  }
  const float ping = static_cast<float>(net.ping()) / 1000.0f;
  const float now = gm.engine().time().timeSinceLevelLoad;
  if ((gm.statusGame == StatusGame::Start || gm.statusGame == StatusGame::Playing) && !net.isMasterClient() &&
      !ClaimsAddUp(gm, now, FinishedPairs::kDestroyWaitSeconds + kClaimGraceSeconds + 2.0f * ping)) {
    EndWithCheat(gm);
    return;
  }
  finishedPairs_.RestoreOverdue(gm.engine().time().timeSinceLevelLoad, FinishedPairs::kDestroyWaitSeconds + 2.0f * ping);
  switch (gm.statusGame) {
    case StatusGame::Playing:
      UpdatePlaying(gm);
      ShowSilence(gm, gm.statusGame == StatusGame::Playing && net.playersSilentSeconds() > kSilenceNoticeSeconds);
      break;
    case StatusGame::Start: UpdateStart(gm); break;
    case StatusGame::SearchingForPlayer: UpdateSearching(gm); break;
    case StatusGame::Nothing: break;
    case StatusGame::End:
      // The match came to its end here (by its rules, or cut off with no result): nothing is owed.
      DropQuitPenalty(gm.engine().prefs());
      ShowSilence(gm, false);
      break;
  }
}

void OnlineMode::UpdateStart(GameManager& gm) {
  if (!onceTime_) return;
  rt::Network& net = gm.engine().network();
  gm.StartRoutine(gm.HandleStartStatus());
  // Only the master client may close its room (the server refuses anyone else).
  if (net.isMasterClient()) net.SetRoomOpen(false);
  if (rt::GameObject* exit = gm.buttonExitGame.get()) exit->SetActive(false);
  onceTime_ = false;
}

void OnlineMode::UpdateSearching(GameManager& gm) {
  rt::Engine& engine = gm.engine();
  timeSearching_ += engine.time().deltaTime;
  if (rt::Text* label = gm.timeSearchingText.get()) label->text = MinutesSeconds(static_cast<int>(timeSearching_));
  const RoomNetworkManager* room = RoomNetworkManager::Instance.get();
  const int32_t count = room ? room->countPlayer : 0;
  const int32_t size = engine.prefs().Get(pref::kSizeRoom);
  if (rt::Text* label = gm.statusNetworkText.get())
    label->text = "SEARCHING FOR PLAYER [" + std::to_string(count) + "/" + std::to_string(size) + "]" +
                  gm.GetConnectingDots();
  if (count < size) return;
  gm.statusGame = StatusGame::Start;
  // From here the match is running: leaving it costs the quit penalty, however it is left.
  HoldQuitPenalty(engine.prefs());
  // Both devices start from the master client's heap.
  if (IsMaster(engine))
    for (Object* item : engine.FindAll<Object>())
      if (ObjectOnline* o = OnlinePartOf(*item)) o->SyncPositionAndRotation_RPC();
}

void OnlineMode::ShowSilence(GameManager& gm, bool silent) {
  rt::Text* label = gm.statusNetworkText.get();
  if (!label || silent == silenceShown_) return;
  silenceShown_ = silent;
  if (silent) {
    gm.engine().Log("online: nothing heard from the other player for " +
                    std::to_string(kSilenceNoticeSeconds).substr(0, 3) + " s: CONNECTION LOST");
    label->text = EndReasonText(EndReason::ConnectionLost);
  } else {
    gm.engine().Log("online: the other player is heard again");
  }
  if (rt::GameObject* panel = label->gameObject().parent()) panel->SetActive(silent);
}

void OnlineMode::ShowEnd(GameManager& gm) {
  SetShown(gm.continuePanel, false);
  SetShown(gm.resultPanel, true);
  if (rt::Text* line = gm.resultReasonText.get()) {
    line->text = EndReasonText(gm.endReason);
    line->gameObject().SetActive(gm.endReason != EndReason::Decided);
  }
  rt::Prefs& prefs = gm.engine().prefs();
  if (gm.endReason == EndReason::ConnectionLost || gm.endReason == EndReason::OpponentCheated) {
    // Nobody won and nobody quit (or the result was a lie): the rating stays as it was.
    result_layout::Apply(gm.resultPanel.get(), result_layout::kOnlineNoResult);
    if (rt::Text* line = gm.eloText.get()) line->text = "ELO: " + std::to_string(prefs.Get(pref::kElo));
    return;
  }
  result_layout::Apply(gm.resultPanel.get(), gm.isWin ? result_layout::kOnlineWin : result_layout::kOnlineLoss);
  const int32_t elo = rt::SaturatingAdd(prefs.Get(pref::kElo), gm.isWin ? kEloWin : -kEloLoss);
  prefs.Set(pref::kElo, elo);
  if (rt::Text* line = gm.eloText.get())
    line->text = "ELO: " + std::to_string(elo) +
                 (gm.isWin ? " (+" + std::to_string(kEloWin) + ")" : " (-" + std::to_string(kEloLoss) + ")");
}

void OnlineMode::QuitMatch(GameManager& gm) {
  if (gm.statusGame == StatusGame::Start || gm.statusGame == StatusGame::Playing) {
    rt::Prefs& prefs = gm.engine().prefs();
    prefs.Set(pref::kElo, rt::SaturatingAdd(prefs.Get(pref::kElo), -kEloQuit));
    DropQuitPenalty(prefs);  // paid now, not again at the next start
  }
  gm.engine().network().Disconnect();
}

// The master client's heap is the match's: the other device's copies follow it.
bool OnlineMode::DecidesHeap(const GameManager& gm) const { return gm.engine().network().isMasterClient(); }

// --- items -------------------------------------------------------------------------------------

bool OnlineMode::TakesInput(const GameManager& gm) const { return gm.statusGame == StatusGame::Playing; }

void OnlineMode::Press(Object& item) {
  if (ObjectOnline* o = OnlinePartOf(item)) o->PointerPressed();
}

void OnlineMode::Release(Object& item) {
  if (ObjectOnline* o = OnlinePartOf(item)) o->PointerReleased();
}

void OnlineMode::DragStep(Object& item) {
  if (ObjectOnline* o = OnlinePartOf(item)) o->DragStep();
}

}  // namespace quorbit::online
