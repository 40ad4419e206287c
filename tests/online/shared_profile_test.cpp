// Two copies of the game started on one preferences file, one playing offline levels and one an
// online match: both copies' progress ends up in the files.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <regex>

#include "engine/prefs_file.h"
#include "online/process_match.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

// Waits until a game printed that its match was won or lost.
bool MatchDecided(const std::string& out, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const std::string text = ReadWholeFile(out);
    if (text.find("online match: won") != std::string::npos || text.find("online match: lost") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(SharedProfile, AnOfflineAndAnOnlineCopyOnOneFileBothKeepTheirProgress) {
  GameProcesses m;
  ASSERT_TRUE(m.StartServer());
  const std::string shared = m.File("shared.prefs");
  // The online copy comes first and holds the file; its opponent has a file of its own.
  m.StartOnline("online", "shared.prefs");
  const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(shared + ".lock") && std::chrono::steady_clock::now() < held)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(shared + ".lock"));
  // Its room is made before the opponent looks for one.
  ASSERT_TRUE(WaitForFileText(m.File("online.err"), "joined room", 30)) << m.Err("online");
  m.Start("offline", {"--headless", "--autoplay-levels", "3", "--autoplay-hints", "--seed", "11", "--prefs", shared});
  m.StartOnline("opponent", "opponent.prefs");

  ASSERT_EQ(m.game("offline").WaitFor(300), 0) << m.Err("offline");
  EXPECT_NE(m.Err("offline").find("uses its own profile " + shared + ".2"), std::string::npos) << m.Err("offline");
  std::smatch won;
  const std::string offlineOut = ReadWholeFile(m.Out("offline"));
  ASSERT_TRUE(std::regex_search(offlineOut, won, std::regex("autoplay: (\\d+) of 3 levels won"))) << offlineOut;

  for (const char* name : {"online", "opponent"}) ASSERT_TRUE(MatchDecided(m.Out(name), 360)) << m.Err(name);
  for (const char* name : {"online", "opponent"}) {
    m.game(name).Signal(SIGTERM);
    EXPECT_EQ(m.game(name).WaitFor(30), 0) << name;
  }
  const bool onlineWon = ReadWholeFile(m.Out("online")).find("online match: won") != std::string::npos;
  EXPECT_EQ(rt::FilePrefs(shared, {}).Get(pref::kElo), onlineWon ? 1015 : 992) << "the rating change";
  EXPECT_EQ(rt::FilePrefs(shared + ".2", {}).Get(pref::kLevel), std::stoi(won[1])) << "the offline levels";
}

}  // namespace
}  // namespace quorbit::testing
