#pragma once
// Prints one line per match event (level started, pair matched, level won or lost, stored
// level; online: play starts, a score changes, the match is won or lost) so a person can follow
// a run without a window. Survives scene loads.
#include <cstdio>
#include <string>

#include "platform/engine.h"

namespace quorbit {
class GameManager;
}

namespace quorbit::app {

class MatchLog : public rt::Component {
 public:
  /// Where the lines go (stdout unless a test says otherwise).
  std::FILE* out = stdout;
  /// Why the level reached is not kept past this run ("" when the profile saves it).
  std::string notSavedBecause;

  /// Prints what happened in the match since the last frame.
  void Update() override;

  /// Levels decided so far, and how many of them were won.
  [[nodiscard]] int levelsDecided() const { return levelsDecided_; }
  [[nodiscard]] int levelsWon() const { return levelsWon_; }

 private:
  void Line(const std::string& text) const;
  void StartWatching(GameManager& gm);
  void UpdateOnline(GameManager& gm);

  rt::Ref<GameManager> watched_;
  int level_ = 0;
  size_t matched_ = 0;
  bool endReported_ = false;
  bool playingReported_ = false;    // online: the start of play was printed
  bool foundReported_ = false;      // online: the opponent's arrival was printed
  int32_t lastScores_[2] = {0, 0};  // online: the scores last printed
  int levelsDecided_ = 0;
  int levelsWon_ = 0;
};

}  // namespace quorbit::app
