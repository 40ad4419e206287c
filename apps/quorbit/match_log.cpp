/*
 * Turns the state of the running match into log lines by polling: each frame Update compares the
 * game with what was already reported and prints only what is new. A new GameManager goes through
 * StartWatching first, which clears that memory; then online matches are handled by UpdateOnline
 * and offline levels by the rest of Update. The counts of decided and won levels run on across
 * levels, and they rise even when there is no output to write to.
 */
#include "match_log.h"

#include "match/game_manager.h"
#include "match/level_rules.h"
#include "match/object.h"
#include "match/player.h"
#include "platform/network.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit::app {

namespace {
std::string Seconds(float s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(s));
  return buf;
}
}  // namespace

// Flushed line by line, so a run that is cut short still leaves what it logged.
void MatchLog::Line(const std::string& text) const {
  if (!out) return;
  std::fprintf(out, "%s\n", text.c_str());
  std::fflush(out);
}

void MatchLog::StartWatching(GameManager& gm) {
  watched_ = &gm;
  matched_ = 0;
  endReported_ = false;
  playingReported_ = false;
  foundReported_ = false;
  lastScores_[0] = lastScores_[1] = 0;
  // Kept for the whole level, so a later change of the stored preference does not rename the level
  // in its own lines. It counts from 0: a stored 4 is printed as level 5.
  level_ = level::Clamp(engine().prefs().Get(pref::kLevel));
  if (gm.statusNetwork == StatusNetwork::Offline)
    Line("level " + std::to_string(level_ + 1) + " started: " + std::to_string(level::PairCount(level_)) +
         " pairs to match in " + Seconds(level::MaxTimeSeconds(level_)));
}

void MatchLog::UpdateOnline(GameManager& gm) {
  const Player* p1 = gm.player1.get();
  const Player* p2 = gm.player2.get();
  if (!p1 || !p2) return;
  const std::string score = "player1 " + std::to_string(p1->score) + " - player2 " + std::to_string(p2->score);
  // Playing is accepted too, in case Start came and went between two frames.
  if ((gm.statusGame == StatusGame::Start || gm.statusGame == StatusGame::Playing) && !foundReported_) {
    foundReported_ = true;
    Line("online match: opponent found");
  }
  if (gm.statusGame == StatusGame::Playing && !playingReported_) {
    playingReported_ = true;
    Line(std::string("online match: playing as ") + (gm.mainPlayer == gm.player1 ? "player1" : "player2") + " (" +
         (engine().network().isMasterClient() ? "master client" : "joined") + ")");
  }
  // Both sides start at 0, so the opening 0 - 0 is not logged, and two scores changing in one
  // frame share a line.
  if (p1->score != lastScores_[0] || p2->score != lastScores_[1]) {
    lastScores_[0] = p1->score;
    lastScores_[1] = p2->score;
    Line("online match: " + score);
  }
  // Waits for the end handling to clear onceTimeEndGame, so the result is not read too early.
  if (gm.statusGame != StatusGame::End || endReported_ || gm.onceTimeEndGame) return;
  endReported_ = true;
  ++levelsDecided_;
  if (gm.isWin) ++levelsWon_;
  // A lost connection takes precedence over isWin in the text, yet the match still counts as
  // decided.
  const bool noResult = gm.endReason == EndReason::ConnectionLost;
  const std::string reason = EndReasonText(gm.endReason);
  Line(std::string("online match: ") +
       (noResult   ? "no result"
        : gm.isWin ? "won"
                   : "lost") +
       " (" + score + "), Elo " + std::to_string(engine().prefs().Get(pref::kElo)) +
       (reason.empty() ? "" : ", " + reason));
}

void MatchLog::Update() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  if (watched_.get() != gm) StartWatching(*gm);
  if (gm->statusNetwork == StatusNetwork::Online) {
    UpdateOnline(*gm);
    return;
  }
  const int pairs = level::PairCount(level_);

  if (const Player* side = gm->mainPlayer.get()) {
    // matched_ is a cursor into the list: at 3 with 5 entries, this prints matches 4 and 5 in one
    // frame. It runs before the end check, so the last pair is logged ahead of the result.
    while (matched_ < side->listIDDestroy.size()) {
      const int32_t id = side->listIDDestroy[matched_++];
      Line("pair matched: id " + std::to_string(id) + " (" + std::to_string(matched_) + "/" + std::to_string(pairs) +
           ") at " + Seconds(gm->time));
    }
  }

  if (gm->statusGame != StatusGame::End) {
    endReported_ = false;  // a continued level can end again
    return;
  }
  if (endReported_ || gm->onceTimeEndGame) return;
  endReported_ = true;
  // A level continued after its end is counted again: lost, then won, makes two decided and one
  // won.
  ++levelsDecided_;
  const std::string name = "level " + std::to_string(level_ + 1);
  if (gm->isWin) {
    ++levelsWon_;
    Line(name + " won in " + Seconds(gm->time) + ": " + std::to_string(matched_) + " matches");
  } else {
    Line(name + " lost: time is up at " + Seconds(gm->time) + ", " + std::to_string(matched_) + " of " +
         std::to_string(pairs) + " pairs matched");
  }
  // Every item still in play has its partner in play: a soak checks this at each level end.
  int live = 0;
  // Items already marked for destruction can still be found, so they are left out.
  for (const Object* o : engine().FindAll<Object>())
    if (!o->gameObject().destroyPending()) ++live;
  const size_t matched = gm->mainPlayer ? gm->mainPlayer->listIDDestroy.size() : 0;
  Line("level end: " + std::to_string(live) + " live items, " + std::to_string(pairs - static_cast<int>(matched)) +
       " unmatched pairs");
  // Read afresh, since the preference may have moved on since level_ was taken.
  const int32_t stored = level::Clamp(engine().prefs().Get(pref::kLevel));
  if (notSavedBecause.empty())
    Line("stored Level = " + std::to_string(stored) + " (the next start plays level " + std::to_string(stored + 1) +
         ")");
  else Line("Level = " + std::to_string(stored) + " for this run only (" + notSavedBecause + ")");
}

}  // namespace quorbit::app
