#pragma once
// The plain state of a match: its status, time, caps, counts and outcome. The controller owns
// one (it is a part of GameManager, which keeps these fields under their own names).
#include <cstdint>
#include <vector>

#include "match/end_reason.h"
#include "match/status.h"

namespace quorbit {

struct MatchState {
  int32_t idPlayer = 0;                                  ///< "SetIDPlayer" calls received
  StatusNetwork statusNetwork = StatusNetwork::Offline;  ///< fixed per scene (set with the mode)
  StatusGame statusGame = StatusGame::Start;             ///< the match state (the scene sets its start value)
  float time = 0.0f;                                     ///< seconds elapsed in the offline level
  float maxTime = 180.0f;                                ///< the offline level's limit (s)
  int32_t maxIDObject = 0;                               ///< highest item id in play
  std::vector<int32_t> listIDDestroy;                    ///< ids destroyed in the online match
  int32_t numberHint = 0;                                ///< hints usable in this match
  int32_t numberExtraTime = 0;                           ///< extra-time boosts usable in this match
  bool isWin = false;                                    ///< the outcome, valid in End
  bool onceTimeEndGame = true;                           ///< the end handling of this End has not run yet
  EndReason endReason = EndReason::Decided;              ///< online: why the match ended
};

}  // namespace quorbit
