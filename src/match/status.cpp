/*
 * Maps each match state to a fixed name; a value outside the enum, such as a cast number, gives
 * "Unknown".
 */
#include "match/status.h"

namespace quorbit {

const char* StatusGameName(StatusGame status) {
  switch (status) {
    case StatusGame::Nothing: return "Nothing";
    case StatusGame::SearchingForPlayer: return "SearchingForPlayer";
    case StatusGame::Start: return "Start";
    case StatusGame::Playing: return "Playing";
    case StatusGame::End: return "End";
  }
  return "Unknown";
}

}  // namespace quorbit
