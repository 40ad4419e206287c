/*
 * Turns a create request into the random join that finds rooms like it, and decides from that join
 * whether the create may share a room.
 */
#include "net/room_kind.h"

#include <algorithm>

namespace net {

bool JoinsItsKind(const CreateRoom& options) {
  return options.visible && options.open && !SameKindAs(options, options.maxPlayers).expected.empty();
}

JoinRandom SameKindAs(const CreateRoom& options, uint8_t maxPlayers) {
  JoinRandom j;
  j.expectedMaxPlayers = maxPlayers;
  j.mode = static_cast<uint8_t>(rt::MatchmakingMode::FillRoom);  // the oldest waiter first
  for (const std::string& key : options.lobbyKeys) {
    const auto it = std::find_if(options.properties.begin(), options.properties.end(),
                                 [&](const auto& p) { return p.first == key; });
    // A listed key without a property is skipped, so it neither narrows the match nor counts
    // towards JoinsItsKind.
    if (it != options.properties.end()) j.expected.push_back(*it);
  }
  return j;
}

}  // namespace net
