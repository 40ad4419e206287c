// Two copies of the game, each its own process, play against each other through the room
// server process: a whole match with and without a simulated bad network, and a player that is
// killed or quits in the middle of one.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "engine/prefs_file.h"
#include "platform/pref_keys.h"
#include "support/processes.h"

namespace quorbit::testing {
namespace {

// A room server process and two game processes against it.
class ProcessMatch {
 public:
  explicit ProcessMatch(std::vector<std::string> extraGameArgs = {}) : extra_(std::move(extraGameArgs)) {}

  bool StartServer() {
    server_ = std::make_unique<Process>(
        BuildBinary("quorbit-server"),
        std::vector<std::string>{"--port", "0", "--ws-port", "any", "--log-level", "warn"}, dir_.File("server.out"),
        dir_.File("server.err"));
    if (!WaitForFileText(dir_.File("server.out"), "listening ", 10)) return false;
    std::smatch m;
    const std::string out = ReadWholeFile(dir_.File("server.out"));
    if (!std::regex_search(out, m, std::regex("listening \\S+ (\\d+)"))) return false;
    port_ = std::stoi(m[1]);
    if (!std::regex_search(out, m, std::regex("listening-ws \\S+ (\\d+)"))) return false;
    wsPort_ = std::stoi(m[1]);
    return true;
  }

  /// `webSocket`: through the server's WebSocket door (the UDP one otherwise).
  void StartGame(const std::string& name, bool webSocket = false) {
    const std::string server = webSocket ? "ws://127.0.0.1:" + std::to_string(wsPort_)
                                         : "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> args{"--headless",
                                  "--autoplay",
                                  "--autoplay-hints",
                                  "--scene",
                                  "GameplayOnline",
                                  "--server",
                                  server,
                                  "--seconds",
                                  "400",
                                  "--report",
                                  Report(name),
                                  "--prefs",
                                  dir_.File(name + ".prefs")};
    args.insert(args.end(), extra_.begin(), extra_.end());
    games_[name] = std::make_unique<Process>(BuildBinary("quorbit"), args, Out(name), dir_.File(name + ".err"));
  }

  [[nodiscard]] std::string File(const std::string& name) const { return dir_.File(name); }
  [[nodiscard]] std::string Out(const std::string& name) const { return dir_.File(name + ".out"); }
  [[nodiscard]] std::string Report(const std::string& name) const { return dir_.File(name + ".json"); }
  [[nodiscard]] std::string Err(const std::string& name) const { return ReadWholeFile(dir_.File(name + ".err")); }
  Process& game(const std::string& name) { return *games_.at(name); }

 private:
  ScratchDir dir_;
  std::vector<std::string> extra_;
  std::unique_ptr<Process> server_;
  int port_ = 0;
  int wsPort_ = 0;
  std::map<std::string, std::unique_ptr<Process>> games_;
};

// Waits until a game printed the end of its match.
bool Ended(ProcessMatch& m, const std::string& name, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const std::string out = ReadWholeFile(m.Out(name));
    if (out.find("online match: won") != std::string::npos || out.find("online match: lost") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The line a game prints whenever a score changes: "online match: player1 N - player2 M".
constexpr const char* kScoreLine = "online match: player1 ";
std::string LastScores(ProcessMatch& m, const std::string& name) { return LastLineWith(m.Out(name), kScoreLine); }

void ExpectOneWinnerAndAgreement(ProcessMatch& m) {
  const MatchOutcome a = ReadMatchOutcome(m.Report("a"));
  const MatchOutcome b = ReadMatchOutcome(m.Report("b"));
  EXPECT_EQ(a.statusGame, "End");
  EXPECT_EQ(b.statusGame, "End");
  EXPECT_NE(a.isWin, b.isWin);
  const MatchOutcome& winner = a.isWin ? a : b;
  const MatchOutcome& loser = a.isWin ? b : a;
  EXPECT_EQ(winner.elo, 1015);
  EXPECT_EQ(loser.elo, 992);
  EXPECT_EQ(a.scorePlayer1, b.scorePlayer1);
  EXPECT_EQ(a.scorePlayer2, b.scorePlayer2);
  EXPECT_GT(std::max(a.scorePlayer1, a.scorePlayer2), 25);
  EXPECT_EQ(a.destroyed, b.destroyed);
  EXPECT_FALSE(a.destroyed.empty());
}

// A plain match and one over a bad network run side by side.
TEST(TwoProcesses, PlayAWholeMatchWithAndWithoutABadNetwork) {
  ProcessMatch plain;
  ProcessMatch bad({"--network-simulation", "10,50,20"});
  for (ProcessMatch* m : {&plain, &bad}) {
    ASSERT_TRUE(m->StartServer());
    m->StartGame("a");
  }
  // Each first game has made its room before the second looks for one.
  for (ProcessMatch* m : {&plain, &bad})
    ASSERT_TRUE(WaitUntil([&] { return m->Err("a").find("joined room") != std::string::npos; }, 30)) << m->Err("a");
  for (ProcessMatch* m : {&plain, &bad}) m->StartGame("b");
  for (ProcessMatch* m : {&plain, &bad})
    for (const char* name : {"a", "b"}) ASSERT_TRUE(Ended(*m, name, 360)) << name << "\n" << m->Err(name);
  // Both stay in the room on their result screens until the last score echo has arrived (the
  // two print the same scores); a quit there changes no rating.
  for (ProcessMatch* m : {&plain, &bad})
    ASSERT_TRUE(WaitUntil([&] { return LastScores(*m, "a") == LastScores(*m, "b"); }, 30))
        << LastScores(*m, "a") << " / " << LastScores(*m, "b");
  for (ProcessMatch* m : {&plain, &bad})
    for (const char* name : {"a", "b"}) {
      m->game(name).Signal(SIGTERM);
      EXPECT_EQ(m->game(name).WaitFor(30), 0) << name;
    }
  SCOPED_TRACE("plain");
  ExpectOneWinnerAndAgreement(plain);
  SCOPED_TRACE("bad network");
  ExpectOneWinnerAndAgreement(bad);
}

// One player is killed outright, another quits, each in its own match.
TEST(TwoProcesses, AKilledPlayerLosesTheMatchAndAQuittingOneAlsoLosesFifteen) {
  ProcessMatch killed;
  ProcessMatch quitting;
  for (ProcessMatch* m : {&killed, &quitting}) {
    ASSERT_TRUE(m->StartServer());
    m->StartGame("a");
  }
  for (ProcessMatch* m : {&killed, &quitting})
    ASSERT_TRUE(WaitUntil([&] { return m->Err("a").find("joined room") != std::string::npos; }, 30)) << m->Err("a");
  for (ProcessMatch* m : {&killed, &quitting}) m->StartGame("b");
  for (ProcessMatch* m : {&killed, &quitting})
    for (const char* name : {"a", "b"})
      ASSERT_TRUE(WaitForFileText(m->Out(name), "online match: playing", 60)) << m->Err(name);
  // In the middle of the match: a pair has been scored on both devices.
  for (ProcessMatch* m : {&killed, &quitting})
    for (const char* name : {"a", "b"}) ASSERT_TRUE(WaitForFileText(m->Out(name), kScoreLine, 120)) << m->Err(name);
  killed.game("a").Signal(SIGKILL);
  const auto killedAt = std::chrono::steady_clock::now();
  quitting.game("a").Signal(SIGTERM);
  EXPECT_EQ(quitting.game("a").WaitFor(30), 0);
  for (ProcessMatch* m : {&killed, &quitting}) ASSERT_TRUE(Ended(*m, "b", 60)) << m->Err("b");
  // The survivor of the killed one is told the other side went silent, then wins by the rules
  // once the server has dropped it (3 s of silence).
  const double toWin = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
  RecordProperty("secondsToTheSurvivorsWin", std::to_string(toWin));
  EXPECT_LE(toWin, 20.0) << "a generous bound: the rule is three seconds of silence";
  const std::string survivor = killed.Err("b");
  const size_t notice = survivor.find("nothing heard from the other player");
  EXPECT_NE(notice, std::string::npos) << survivor;
  EXPECT_NE(ReadWholeFile(killed.Out("b")).find("OPPONENT LEFT"), std::string::npos) << ReadWholeFile(killed.Out("b"));
  // The killed one never came to the end of its match: its penalty is held, and its next start
  // pays it.
  EXPECT_EQ(rt::FilePrefs(killed.File("a.prefs"), {}).Get(pref::kEloQuitPending), 15);
  {
    Process again(BuildBinary("quorbit"),
                  {"--headless", "--scene", "MainMenu", "--seconds", "1", "--prefs", killed.File("a.prefs"), "--report",
                   killed.File("again.json")},
                  killed.File("again.out"), killed.File("again.err"));
    EXPECT_EQ(again.WaitFor(60), 0) << ReadWholeFile(killed.File("again.err"));
  }
  EXPECT_EQ(ReadMatchOutcome(killed.File("again.json")).elo, 985);
  EXPECT_EQ(rt::FilePrefs(killed.File("a.prefs"), {}).Get(pref::kEloQuitPending), 0);
  for (ProcessMatch* m : {&killed, &quitting}) {
    m->game("b").Signal(SIGTERM);
    EXPECT_EQ(m->game("b").WaitFor(30), 0);
    const MatchOutcome b = ReadMatchOutcome(m->Report("b"));
    EXPECT_TRUE(b.isWin);
    EXPECT_EQ(b.elo, 1015);
  }
  const MatchOutcome quitter = ReadMatchOutcome(quitting.Report("a"));
  EXPECT_EQ(quitter.elo, 985);
  EXPECT_EQ(quitter.statusGame, "Playing");
  // Paid once: nothing more is held for the next start.
  EXPECT_EQ(rt::FilePrefs(quitting.File("a.prefs"), {}).Get(pref::kEloQuitPending), 0);
  // The winners owe nothing either.
  for (ProcessMatch* m : {&killed, &quitting})
    EXPECT_EQ(rt::FilePrefs(m->File("b.prefs"), {}).Get(pref::kEloQuitPending), 0);
}

// A device stopped for 15 s in the middle of a match (suspended, a debugger, a frozen machine):
// the other side is told at once that it went silent and wins once the server drops it; the
// stopped one, when it runs again, learns that its match is over before it plays on.
TEST(TwoProcesses, ADeviceStoppedForFifteenSecondsLearnsTheMatchsEndBeforeItPlaysOn) {
  ProcessMatch m;
  ASSERT_TRUE(m.StartServer());
  m.StartGame("a");
  ASSERT_TRUE(WaitUntil([&] { return m.Err("a").find("joined room") != std::string::npos; }, 30)) << m.Err("a");
  m.StartGame("b");
  for (const char* name : {"a", "b"})
    ASSERT_TRUE(WaitForFileText(m.Out(name), "online match: playing", 60)) << m.Err(name);
  for (const char* name : {"a", "b"}) ASSERT_TRUE(WaitForFileText(m.Out(name), kScoreLine, 120)) << m.Err(name);
  m.game("a").Signal(SIGSTOP);
  const auto stoppedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(Ended(m, "b", 60)) << m.Err("b");
  EXPECT_NE(m.Err("b").find("nothing heard from the other player"), std::string::npos) << m.Err("b");
  EXPECT_NE(ReadWholeFile(m.Out("b")).find("online match: won"), std::string::npos);
  std::this_thread::sleep_until(stoppedAt + std::chrono::seconds(15));  // the stop itself is the point
  const size_t before = ReadWholeFile(m.Out("a")).size();
  m.game("a").Signal(SIGCONT);
  const auto resumedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForFileText(m.Out("a"), "online match: no result", 30)) << m.Err("a");
  RecordProperty("secondsFromResumeToEnd",
                 std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - resumedAt).count()));
  // Nothing was scored between the resume and the end it learned first.
  const std::string after = ReadWholeFile(m.Out("a")).substr(before);
  const size_t end = after.find("online match: no result");
  EXPECT_EQ(after.substr(0, end).find("pair matched"), std::string::npos) << after;
  const std::string scoreAfter = after.substr(0, end);
  // A score line may come with the state read on resuming (the server's last word), never one
  // played after it: the first line is either that or the end itself.
  EXPECT_LE(std::count(scoreAfter.begin(), scoreAfter.end(), '\n'), 1) << after;
  m.game("a").Signal(SIGTERM);
  EXPECT_EQ(m.game("a").WaitFor(30), 0);
  m.game("b").Signal(SIGTERM);
  EXPECT_EQ(m.game("b").WaitFor(30), 0);
}

// Through the WebSocket door: both players on it, and one on each door with either of them
// the room's master (the first in the room); each pair plays a whole match and agrees.
TEST(TwoProcesses, PlayWholeMatchesThroughTheWebSocketDoorAndAcrossBothDoors) {
  struct Pair {
    bool aWs, bWs;
    ProcessMatch match{std::vector<std::string>{}};
  };
  Pair pairs[] = {{true, true}, {false, true}, {true, false}};
  for (Pair& p : pairs) {
    ASSERT_TRUE(p.match.StartServer());
    p.match.StartGame("a", p.aWs);
  }
  for (Pair& p : pairs)
    ASSERT_TRUE(WaitUntil([&] { return p.match.Err("a").find("joined room") != std::string::npos; }, 30))
        << p.match.Err("a");
  for (Pair& p : pairs) p.match.StartGame("b", p.bWs);
  for (Pair& p : pairs)
    for (const char* name : {"a", "b"}) ASSERT_TRUE(Ended(p.match, name, 360)) << name << "\n" << p.match.Err(name);
  for (Pair& p : pairs)
    ASSERT_TRUE(WaitUntil([&] { return LastScores(p.match, "a") == LastScores(p.match, "b"); }, 30))
        << LastScores(p.match, "a") << " / " << LastScores(p.match, "b");
  for (Pair& p : pairs)
    for (const char* name : {"a", "b"}) {
      p.match.game(name).Signal(SIGTERM);
      EXPECT_EQ(p.match.game(name).WaitFor(30), 0) << name;
    }
  for (Pair& p : pairs) {
    SCOPED_TRACE(std::string("a over ") + (p.aWs ? "ws" : "udp") + ", b over " + (p.bWs ? "ws" : "udp"));
    ExpectOneWinnerAndAgreement(p.match);
  }
}

}  // namespace
}  // namespace quorbit::testing
