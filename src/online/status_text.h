#pragma once
// The texts of the online status line: the connection state spaced into words and the animated
// dots that follow it.
#include <string>

namespace quorbit::online {

/// The state name with a space before every capital letter: "PeerCreated" -> " Peer Created".
[[nodiscard]] std::string StateText(const std::string& stateName);

/// " ." repeated n times, n = floor((seconds * 3) mod 4): 0 to 3 dots, one more every 1/3 s.
[[nodiscard]] std::string ConnectingDots(double secondsSinceSceneLoad);

/// Minutes and seconds of a whole number of seconds, at least two digits each: 90 -> "01:30".
[[nodiscard]] std::string MinutesSeconds(int totalSeconds);

}  // namespace quorbit::online
