// Two copies of the game, each its own process, play against each other through the room
// server process: a whole match with and without a simulated bad network, and a player that is
// killed or quits in the middle of one.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "support/processes.h"

namespace quorbit::testing {
namespace {

// A room server process and two game processes against it.
class ProcessMatch {
 public:
  explicit ProcessMatch(std::vector<std::string> extraGameArgs = {}) : extra_(std::move(extraGameArgs)) {}

  bool StartServer() {
    server_ = std::make_unique<Process>(BuildBinary("quorbit-server"),
                                        std::vector<std::string>{"--port", "0", "--ws-port", "any", "--log-level", "warn"},
                                        dir_.File("server.out"), dir_.File("server.err"));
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
    const std::string server = webSocket ? "ws://127.0.0.1:" + std::to_string(wsPort_) : "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> args{"--headless", "--autoplay", "--autoplay-hints", "--scene", "GameplayOnline",
                                  "--server", server, "--seconds", "400",
                                  "--report", Report(name), "--prefs", dir_.File(name + ".prefs")};
    args.insert(args.end(), extra_.begin(), extra_.end());
    games_[name] = std::make_unique<Process>(BuildBinary("quorbit"), args, Out(name), dir_.File(name + ".err"));
  }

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
    for (const char* name : {"a", "b"}) ASSERT_TRUE(WaitForFileText(m->Out(name), "online match: playing", 60)) << m->Err(name);
  // In the middle of the match: a pair has been scored on both devices.
  for (ProcessMatch* m : {&killed, &quitting})
    for (const char* name : {"a", "b"}) ASSERT_TRUE(WaitForFileText(m->Out(name), kScoreLine, 120)) << m->Err(name);
  killed.game("a").Signal(SIGKILL);
  quitting.game("a").Signal(SIGTERM);
  EXPECT_EQ(quitting.game("a").WaitFor(30), 0);
  for (ProcessMatch* m : {&killed, &quitting}) ASSERT_TRUE(Ended(*m, "b", 60)) << m->Err("b");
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
    ASSERT_TRUE(WaitUntil([&] { return p.match.Err("a").find("joined room") != std::string::npos; }, 30)) << p.match.Err("a");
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
