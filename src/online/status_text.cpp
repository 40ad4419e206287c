/*
 * Formats the online status texts; each function depends on its arguments alone.
 */
#include "online/status_text.h"

#include <cmath>
#include <cstdio>

#include "platform/os.h"

namespace quorbit::online {

std::string StateText(const std::string& stateName) { return rt::RegexReplace(stateName, "[A-Z]", " $0"); }

std::string ConnectingDots(double secondsSinceSceneLoad) {
  // The count cycles every 4/3 s: 0.5 s gives 1.5, one dot; 1.4 s gives 4.2 mod 4 = 0.2, none.
  const int n = static_cast<int>(std::floor(std::fmod(secondsSinceSceneLoad * 3.0, 4.0)));
  std::string dots;
  for (int i = 0; i < n; ++i) dots += " .";
  return dots;
}

std::string MinutesSeconds(int totalSeconds) {
  if (totalSeconds < 0) totalSeconds = 0;
  char text[32];
  // Minutes are not wrapped into hours: 6000 gives "100:00".
  std::snprintf(text, sizeof text, "%02d:%02d", totalSeconds / 60, totalSeconds % 60);
  return text;
}

}  // namespace quorbit::online
