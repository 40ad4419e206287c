// build/quorbit as a person or a bot runs it: flags, headless runs, the built-in player, the
// report and a quit by signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "quorbit_version.h"

namespace quorbit::testing {
namespace {

// A plain substring search, so the report is checked by its exact key and value text, spacing
// included, without a JSON parser.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets its own fixture and so an empty directory: the first run starts without stored
// preferences, and later runs in the same test share them unless the file is removed. The
// directory goes away with the fixture.
class CliTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string prefs() const { return dir.File("prefs"); }
  std::string report() const { return dir.File("report.json"); }
};

TEST_F(CliTest, HelpListsTheFlags) {
  const ChildResult r = RunGame({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* flag :
       {"--headless", "--scene", "--prefs", "--seed", "--start-level", "--frame-time", "--seconds", "--report",
        "--autoplay", "--autoplay-hints", "--autoplay-levels", "--screenshot", "--quality", "--size", "--version"})
    EXPECT_TRUE(Has(r.out, flag)) << flag;
}

// Compares the whole of stdout, so one extra line of start-up output fails the test.
TEST_F(CliTest, VersionPrintsTheReleaseNumberAndExits) {
  const ChildResult r = RunGame({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("quorbit ") + kReleaseVersion + " (room protocol 2, match version 1.3)\n");
  EXPECT_TRUE(r.err.empty()) << r.err;
}

// Exit code 2 marks a bad command line, apart from the 1 of a run that failed. A missing value and
// an unreadable one have separate messages, and 140 is the first level past the allowed range.
TEST_F(CliTest, BadCommandLinesSayWhatIsWrongAndExitWithTwo) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--seconds"}, "--seconds needs a value"},
      {{"--seconds", "soon"}, "--seconds needs seconds"},
      {{"--start-level", "140"}, "--start-level needs a level from 0 to 139"},
      {{"--frame-time", "0"}, "--frame-time"},
      {{"--size", "100"}, "--size needs WIDTHxHEIGHT"},
      {{"--headless", "--scene", "Nowhere"}, "unknown scene \"Nowhere\""},
  };
  for (const auto& c : cases) {
    const ChildResult r = RunGame(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_TRUE(Has(r.err, c.says)) << r.err;
  }
}

// Nobody plays, so the 40 s limit passes within the 45 s run and all ten pairs, ids 0 to 9 twice
// each, are still there. The log counts levels from one, so stored level 0 is "level 1".
TEST_F(CliTest, AnUnplayedLevelZeroIsLostWhenItsTimeRunsOut) {
  const ChildResult r = RunGame(
      {"--headless", "--scene", "GameplayOffline", "--seconds", "45", "--prefs", prefs(), "--report", report()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "level 1 lost: time is up")) << r.out;
  const std::string json = ReadFile(report());
  EXPECT_TRUE(Has(json, "\"scene\": \"GameplayOffline\""));
  EXPECT_TRUE(Has(json, "\"statusGame\": \"End\""));
  EXPECT_TRUE(Has(json, "\"isWin\": false"));
  EXPECT_TRUE(Has(json, "\"maxTime\": 40"));
  EXPECT_TRUE(Has(json, "\"liveItemCount\": 20"));
  EXPECT_TRUE(Has(json, "\"liveItemIds\": [0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9]"));
  EXPECT_TRUE(Has(json, "\"CountRateGame\": 1"));
  // Started past the menu, the run still has the menu's first-run hints and boosts.
  EXPECT_TRUE(Has(json, "\"Hint\": 10"));
  EXPECT_TRUE(Has(json, "\"numberHint\": 2"));
  EXPECT_TRUE(Has(json, "\"numberExtraTime\": 1"));
}

// No --seconds is given: the run has to end by itself once the level is decided. Winning level 0
// stores 1, while the log calls the level just won "level 1".
TEST_F(CliTest, TheBuiltInPlayerWinsLevelZero) {
  const ChildResult r = RunGame({"--headless", "--autoplay", "--scene", "GameplayOffline", "--start-level", "0",
                                 "--seed", "7", "--prefs", prefs(), "--report", report()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "pair matched: id")) << r.out;
  EXPECT_TRUE(Has(r.out, "level 1 won in")) << r.out;
  EXPECT_TRUE(Has(r.out, "stored Level = 1")) << r.out;
  const std::string json = ReadFile(report());
  EXPECT_TRUE(Has(json, "\"isWin\": true")) << json;
  EXPECT_TRUE(Has(json, "\"Level\": 1")) << json;
  EXPECT_TRUE(Has(json, "\"CountRateGame\": 1")) << json;
  EXPECT_TRUE(Has(json, "\"liveItemCount\": 0")) << json;
}

class AutoplayLevelTest : public CliTest, public ::testing::WithParamInterface<int> {};

// Starting at 5 must log "level 6 won in" and store 6. No --scene is given, so the run also shows
// that --autoplay reaches a level by itself.
TEST_P(AutoplayLevelTest, TheBuiltInPlayerWinsInTime) {
  const int level = GetParam();
  const ChildResult r = RunGame({"--headless", "--autoplay", "--start-level", std::to_string(level), "--seed", "3",
                                 "--prefs", prefs(), "--report", report()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "level " + std::to_string(level + 1) + " won in")) << r.out;
  EXPECT_TRUE(Has(ReadFile(report()), "\"Level\": " + std::to_string(level + 1)));
}

INSTANTIATE_TEST_SUITE_P(Levels, AutoplayLevelTest, ::testing::Values(5, 20));

// --autoplay-levels turns the player on without --autoplay. A fresh profile has 10 hints, and two
// in each of two levels leave 6.
TEST_F(CliTest, TheBuiltInPlayerPressesOnThroughLevelsWithTheResultButtons) {
  const ChildResult r = RunGame({"--headless", "--autoplay-levels", "2", "--autoplay-hints", "--seed", "5", "--prefs",
                                 prefs(), "--report", report()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "level 1 won in")) << r.out;
  EXPECT_TRUE(Has(r.out, "level 2 started: 11 pairs")) << r.out;
  EXPECT_TRUE(Has(r.out, "level 2 won in")) << r.out;
  EXPECT_TRUE(Has(r.out, "autoplay: 2 of 2 levels won")) << r.out;
  const std::string json = ReadFile(report());
  EXPECT_TRUE(Has(json, "\"Level\": 2"));
  EXPECT_TRUE(Has(json, "\"Hint\": 6")) << json;  // two hints in each level
}

// With no --seconds, only the signal sent after one second ends the run. Exit code 0 and a written
// report show that the game took its normal way out instead of being killed.
TEST_F(CliTest, SigtermEndsTheRunAsAQuitWithThePreferencesSaved) {
  const ChildResult r = RunGame(
      {"--headless", "--scene", "GameplayOffline", "--start-level", "7", "--prefs", prefs(), "--report", report()},
      60.0, {}, 1.0);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "quit on signal 15")) << r.err;
  EXPECT_TRUE(Has(ReadFile(report()), "\"Level\": 7"));
  // A second run reads the saved store.
  const ChildResult again = RunGame(
      {"--headless", "--scene", "GameplayOffline", "--seconds", "0.1", "--prefs", prefs(), "--report", report()});
  // No --start-level this time, so "level 8" can come only from the stored Level 7.
  ASSERT_EQ(again.exitCode, 0);
  EXPECT_TRUE(Has(again.out, "level 8 started")) << again.out;
}

// Removing both display variables and naming a video driver that does not exist makes the window
// fail even on a desktop. Because --seconds gives the run an end, it may go on headless.
TEST_F(CliTest, WithoutADisplayItSaysHowToRunAndGoesOnHeadless) {
  const ChildResult r = RunGame({"--scene", "GameplayOffline", "--seconds", "0.2", "--prefs", prefs()}, 60.0,
                                {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=no-such-display"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "no window could be opened")) << r.err;
  EXPECT_TRUE(Has(r.err, "xvfb-run scripts/play")) << r.err;
  EXPECT_TRUE(Has(r.err, "--headless --autoplay")) << r.err;
  EXPECT_TRUE(Has(r.out, "level 1 started")) << r.out;
}

// A headless run has no picture to save, so going on would end in silence without the file. The
// run fails instead, even though --seconds would have ended it.
TEST_F(CliTest, WithoutADisplayARunAskedForAScreenshotFailsAndSaysSo) {
  const std::string shot = dir.File("shot.png");
  const ChildResult r = RunGame({"--screenshot", shot, "--seconds", "1", "--prefs", prefs()}, 60.0,
                                {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=no-such-display"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "no screenshot written to " + shot)) << r.err;
  EXPECT_FALSE(Has(r.err, "Running headless now")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(shot));
}

// HOME points into the test directory, and the two variables that could send the profile elsewhere
// are removed. A profile written by mistake would therefore land under this home, where the last
// check looks.
TEST_F(CliTest, HeadlessAndBuiltInPlayerRunsLeaveThePlayersProfileAlone) {
  const std::string home = dir.File("home");
  std::filesystem::create_directories(home);
  const ChildResult r = RunGame({"--headless", "--autoplay-levels", "1", "--seed", "5"}, 120.0,
                                {"HOME=" + home, "XDG_DATA_HOME", "QUORBIT_PREFS"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "scratch profile")) << r.err;
  EXPECT_TRUE(Has(r.out, "for this run only")) << r.out;
  EXPECT_FALSE(Has(r.out, "stored Level")) << r.out;
  EXPECT_FALSE(std::filesystem::exists(home + "/.local/share/quorbit")) << "a profile was written";
}

// HOME names a directory that is never made, and neither --headless nor the player is asked for,
// so this run would normally use the player's own profile. It must go on without saving and
// without creating the path.
TEST_F(CliTest, WithoutAHomeNothingIsCreatedAndOneLineSaysNothingIsSaved) {
  const std::string home = dir.File("no-such-home");
  const ChildResult r = RunGame({"--scene", "GameplayOffline", "--seconds", "0.2"}, 60.0,
                                {"HOME=" + home, "XDG_DATA_HOME", "QUORBIT_PREFS", "DISPLAY", "WAYLAND_DISPLAY",
                                 "SDL_VIDEODRIVER=no-such-display"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "nothing is saved this run")) << r.err;
  EXPECT_TRUE(Has(r.out, "for this run only") || !Has(r.out, "stored Level")) << r.out;
  EXPECT_FALSE(std::filesystem::exists(home)) << "the missing home was created";
}

TEST_F(CliTest, AFinalSaveThatFailsIsSaidAtExitAndFailsTheRun) {
  // The profile links into a folder that takes no new file, even from root (procfs): it opens
  // fine, but no save can be written.
  std::filesystem::create_symlink("/proc/quorbit-no-such-prefs", prefs());
  // --start-level 5 gives the run something to save, and the message must name that level so the
  // player knows what was lost.
  const ChildResult r = RunGame(
      {"--headless", "--scene", "GameplayOffline", "--seconds", "0.5", "--start-level", "5", "--prefs", prefs()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "NOT saved (Level 5")) << r.err;
}

// With neither --seconds nor a built-in player, a headless run would have nothing to end it, so
// the game stops with advice instead of falling back.
TEST_F(CliTest, WithoutADisplayARunWithNoEndSaysHowToRunAndStops) {
  const ChildResult r = RunGame({"--prefs", prefs()}, 60.0,
                                {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=no-such-display"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "xvfb-run scripts/play")) << r.err;
  EXPECT_FALSE(Has(r.err, "Running headless now")) << r.err;
}

// Only the order of the matched pairs is compared: it follows where the items fell.
TEST_F(CliTest, WithoutASeedRunsPlayDifferently) {
  std::vector<std::string> orders;
  for (int run = 0; run < 3; ++run) {
    // Removing the store makes every run start from the same state, so the unset seed is what
    // differs.
    std::filesystem::remove(prefs());
    const ChildResult r = RunGame({"--headless", "--autoplay", "--scene", "GameplayOffline", "--prefs", prefs()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string order;
    // The searched text is 17 characters long, so at + 17 is where the id starts, and it runs to
    // the next space: "pair matched: id 3 " adds "3,". Searching again from at + 1 finds the next
    // match.
    for (size_t at = r.out.find("pair matched: id "); at != std::string::npos;
         at = r.out.find("pair matched: id ", at + 1))
      order += r.out.substr(at + 17, r.out.find(' ', at + 17) - at - 17) + ",";
    orders.push_back(order);
  }
  // Fails only when all three orders agree, so two runs that match by chance are tolerated.
  EXPECT_FALSE(orders[0] == orders[1] && orders[1] == orders[2]) << orders[0];
}

TEST_F(CliTest, QualityAndSeedAreStoredAndRepeatable) {
  const std::vector<std::string> args = {"--headless", "--scene",  "GameplayOffline", "--seconds", "3",
                                         "--seed",     "11",       "--quality",       "3",         "--prefs",
                                         prefs(),      "--report", report()};
  ASSERT_EQ(RunGame(args).exitCode, 0);
  const std::string first = ReadFile(report());
  EXPECT_TRUE(Has(first, "\"Quality\": 3"));
  // The second run must not see what the first one stored, such as its count of games, or the
  // reports would differ for that reason alone. They are compared as whole text, so the report may
  // hold nothing that changes between runs, like the time of day.
  std::filesystem::remove(prefs());
  ASSERT_EQ(RunGame(args).exitCode, 0);
  EXPECT_EQ(ReadFile(report()), first);
}

}  // namespace
}  // namespace quorbit::testing
