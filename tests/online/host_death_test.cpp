// Two copies of the game in a match when the copy hosting the room server dies with its server:
// the other copy is neither stranded nor punished.
#include <gtest/gtest.h>

#include <signal.h>

#include "engine/prefs_file.h"
#include "online/process_match.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

TEST(HostDeath, TheOtherCopyEndsWithinFifteenSecondsKeepsItsRatingAndSaysConnectionLost) {
  GameProcesses m;
  ASSERT_TRUE(m.StartServer());
  m.StartOnline("host", "host.prefs");
  // The host has made its room before the other looks for one.
  ASSERT_TRUE(WaitForFileText(m.File("host.err"), "joined room", 30)) << m.Err("host");
  m.StartOnline("other", "other.prefs");
  for (const char* name : {"host", "other"})
    ASSERT_TRUE(WaitForFileText(m.Out(name), "online match: playing", 60)) << m.Err(name);
  // The match is under way: a pair has been scored on both devices.
  for (const char* name : {"host", "other"})
    ASSERT_TRUE(WaitForFileText(m.Out(name), "online match: player1 ", 120)) << m.Err(name);

  // The host goes, and its server with it.
  m.game("host").Signal(SIGKILL);
  m.KillServer();
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForFileText(m.Out("other"), "online match: no result", 30)) << m.Err("other");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  RecordProperty("secondsToEnd", std::to_string(seconds));
  EXPECT_LE(seconds, 15.0);
  EXPECT_NE(ReadWholeFile(m.Out("other")).find("Elo 1000, CONNECTION LOST"), std::string::npos)
      << ReadWholeFile(m.Out("other"));

  // Leaving afterwards is no quit of a running match either.
  m.game("other").Signal(SIGTERM);
  EXPECT_EQ(m.game("other").WaitFor(30), 0);
  const std::string report = ReadWholeFile(m.Report("other"));
  EXPECT_NE(report.find("\"statusGame\": \"End\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"endReason\": \"CONNECTION LOST\""), std::string::npos) << report;
  EXPECT_EQ(rt::FilePrefs(m.File("other.prefs"), {}).Get(pref::kElo), 1000);
  // Said once, not once per call made into the void.
  const std::string err = m.Err("other");
  size_t refused = 0;
  for (size_t at = err.find("not in a room"); at != std::string::npos; at = err.find("not in a room", at + 1))
    ++refused;
  EXPECT_LE(refused, 2u) << err;
}

}  // namespace
}  // namespace quorbit::testing
