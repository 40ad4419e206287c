// Connecting and matchmaking: the mode key, the room kind, one attempt per scene load.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/embedded_server.h"
#include "online/connect_and_join_random_room.h"
#include "online/online_fixture.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit::testing {
namespace {

// A scene with nothing but the matchmaking behaviour, at the online scene's build index.
void RegisterJoinScene(Device& d, bool autoConnect = true) {
  // The builder runs on each load of the scene, after this function has returned, so autoConnect
  // is captured by value.
  d.engine().RegisterScene("JoinOnly", 3, [autoConnect](rt::Engine& e) {
    e.CreateObject("Join").AddComponent<ConnectAndJoinRandomRoom>().AutoConnect = autoConnect;
  });
}

void LoadJoinScene(Device& d, int32_t sizeRoom) {
  d.Use();
  // The size must be stored before the load, because the mode key is built from it: size 2 gives a
  // key ending in "SizeRoom2".
  d.engine().prefs().Set(pref::kSizeRoom, sizeRoom);
  d.engine().LoadSceneNow("JoinOnly");
}

// Counts lines, not occurrences, over the whole log. Lines from earlier scene loads stay in it, so
// expected counts are running totals.
int LinesContaining(Device& d, const std::string& text) {
  const auto& lines = d.engine().logLines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST(Matchmaking, TheFirstClientCreatesARoomOfItsKindAndTheNextJoinsIt) {
  TwoDevices d;
  RegisterJoinScene(d.a());
  RegisterJoinScene(d.b());
  LoadJoinScene(d.a(), 2);
  // The first device must be in its room before the second loads the scene; otherwise either could
  // become the creator, and the master checks below would depend on timing.
  ASSERT_TRUE(d.RunUntilReal([&] { return d.a().net().inRoom(); }, 10));
  LoadJoinScene(d.b(), 2);
  ASSERT_TRUE(d.RunUntilReal([&] { return d.b().net().inRoom(); }, 10));

  const std::string key = "QuorbitTypeGamePVPSizeRoom2";
  EXPECT_EQ(d.a().engine().prefs().Get(pref::kModeGame), key);
  const rt::Room* room = d.a().net().currentRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->maxPlayers, 2);
  // The mode key is both the name and the value of the single room property, and the same name is
  // listed for the lobby.
  EXPECT_EQ(room->customProperties, (rt::RoomProperties{{key, key}}));
  EXPECT_EQ(room->propertiesListedInLobby, std::vector<std::string>{key});
  EXPECT_TRUE(d.a().net().isMasterClient());
  EXPECT_FALSE(d.b().net().isMasterClient());
  EXPECT_EQ(d.b().net().currentRoom()->name, room->name);
  EXPECT_FALSE(d.a().net().autoJoinLobby());
  d.a().Use();
  EXPECT_EQ(d.a().engine().FindAll<ConnectAndJoinRandomRoom>().front()->GameVersion(), "1.3");
}

TEST(Matchmaking, ClientsOfDifferentRoomSizesNeverMeet) {
  TwoDevices d;
  RegisterJoinScene(d.a());
  RegisterJoinScene(d.b());
  LoadJoinScene(d.a(), 2);
  ASSERT_TRUE(d.RunUntilReal([&] { return d.a().net().inRoom(); }, 10));
  LoadJoinScene(d.b(), 3);
  ASSERT_TRUE(d.RunUntilReal([&] { return d.b().net().inRoom(); }, 10));
  EXPECT_EQ(d.b().engine().prefs().Get(pref::kModeGame), "QuorbitTypeGamePVPSizeRoom3");
  EXPECT_NE(d.b().net().currentRoom()->name, d.a().net().currentRoom()->name);
  EXPECT_TRUE(d.b().net().isMasterClient());
  EXPECT_EQ(d.b().net().currentRoom()->maxPlayers, 3);
  // The second client's arrival left the first room with its creator alone.
  EXPECT_EQ(d.a().net().currentRoom()->playerCount(), 1);
}

TEST(Matchmaking, WithoutAutoConnectNothingIsSent) {
  TwoDevices d;
  RegisterJoinScene(d.a(), false);
  LoadJoinScene(d.a(), 2);
  // The predicate never holds, so this simply lets 0.3 s pass; its false result is expected and
  // ignored.
  d.RunUntilReal([] { return false; }, 0.3);
  EXPECT_EQ(d.a().net().connectionState(), rt::ClientState::PeerCreated);
  EXPECT_EQ(LinesContaining(d.a(), "connecting to the room service"), 0);
}

// Steps a device in real time until `done` (bounded).
bool RunReal(Device& d, double seconds, const std::function<bool()>& done) {
  // The deadline is checked only between steps, so a slow step can overrun it. The condition is
  // evaluated once more at the end, which counts a success reached in the last step but means it
  // must be fit to call repeatedly.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end && !done()) {
    d.Step(TwoDevices::kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Needs a loaded scene that holds the behaviour, as front() has no empty case. Each load builds a
// new object, so fetch it again rather than keep the reference.
ConnectAndJoinRandomRoom& JoinOf(Device& d) {
  d.Use();
  return *d.engine().FindAll<ConnectAndJoinRandomRoom>().front();
}

TEST(Matchmaking, AFailedConnectionLogsItsCauseAndIsRetriedWithAGrowingPauseForAWhile) {
  uint16_t closedPort = 0;
  {
    // Port 0 lets the system pick a free port. Its number is read while the probe runs, then the
    // probe is killed so that nothing listens there.
    net::EmbeddedServer probe;
    net::ServerConfig config;
    config.port = 0;
    ASSERT_TRUE(probe.Start(config, [](net::LogLevel, std::string_view) {}));
    closedPort = probe.port();
    probe.Kill();
  }
  Device lone(closedPort, {}, 300);
  RegisterJoinScene(lone);
  LoadJoinScene(lone, 2);
  // The pauses add up to 3.5 s, and a fourth would bring them to 7.5 s, over the 5 s limit. That
  // makes one first attempt plus three retries, hence four causes.
  JoinOf(lone).RetryForSeconds = 5.0f;  // pauses of 0.5, 1 and 2 s fit; the next (4 s) would not
  std::vector<double> causeTimes;       // wall clock: attempts take real time
  const auto t0 = std::chrono::steady_clock::now();
  std::string retryText;
  ASSERT_TRUE(RunReal(lone, 10,
                      [&] {
                        // Adds at most one time per poll, when a new cause line has appeared, so
                        // the times are as fine as one step.
                        if (static_cast<int>(causeTimes.size()) < LinesContaining(lone, "Cause: "))
                          causeTimes.push_back(
                              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                        // Keeps the first non-empty status, since the text is empty again once
                        // retrying has ended.
                        if (retryText.empty()) retryText = JoinOf(lone).RetryStatus();
                        return LinesContaining(lone, "Cause: ") == 4;
                      }))
      << [&] {
           std::string all;
           for (const auto& l : lone.engine().logLines()) all += l + "\n";
           return all;
         }();
  // Waits longer than the 4 s pause that would come next, so an unwanted fifth attempt would show
  // in the counts below.
  RunReal(lone, 4.5, [] { return false; });
  EXPECT_EQ(LinesContaining(lone, "Cause: "), 4);
  EXPECT_EQ(LinesContaining(lone, "connecting to the room service"), 4);
  EXPECT_EQ(LinesContaining(lone, "connecting again"), 3);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(retryText.rfind("  RETRYING IN ", 0), 0u) << retryText;
  ASSERT_EQ(causeTimes.size(), 4u);
  // Each pause is longer than the one before.
  EXPECT_GT(causeTimes[2] - causeTimes[1], causeTimes[1] - causeTimes[0]);
  EXPECT_GT(causeTimes[3] - causeTimes[2], causeTimes[2] - causeTimes[1]);
  EXPECT_TRUE(JoinOf(lone).RetryStatus().empty());
  // A fresh scene load starts over.
  lone.Use();
  lone.engine().LoadSceneNow("JoinOnly");
  // The log still holds the four earlier causes, so the fifth belongs to the new load.
  ASSERT_TRUE(RunReal(lone, 5, [&] { return LinesContaining(lone, "Cause: ") == 5; }));
  EXPECT_EQ(LinesContaining(lone, "connecting to the room service"), 5);
}

TEST(Matchmaking, AClientRefusedByAFullServerGetsInOnceASlotFrees) {
  net::EmbeddedServer server;
  net::ServerConfig config;
  config.port = 0;
  config.maxClients = 1;
  ASSERT_TRUE(server.Start(config, [](net::LogLevel, std::string_view) {}));
  Device first(server.port()), second(server.port());
  RegisterJoinScene(first);
  RegisterJoinScene(second);
  LoadJoinScene(first, 2);
  // The first device must hold the only slot before the second tries to connect.
  ASSERT_TRUE(RunReal(first, 10, [&] { return first.net().inRoom(); }));
  LoadJoinScene(second, 2);
  // Steps both devices in turn, as RunReal drives only one. Note that the condition comes before
  // the time limit here.
  const auto both = [&](const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !done()) {
      first.Step(TwoDevices::kFrame);
      second.Step(TwoDevices::kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  // The refusal must be seen before the slot is freed; otherwise the second device might get in at
  // its first attempt and never retry.
  ASSERT_TRUE(both([&] { return LinesContaining(second, "Cause: MaxCcuReached") >= 1; }, 10));
  first.Use();
  first.net().Disconnect();
  ASSERT_TRUE(both([&] { return second.net().inRoom(); }, 15));
  // A lower bound, because the number of retries depends on when the slot frees relative to the
  // pauses.
  EXPECT_GE(LinesContaining(second, "connecting again"), 1);
}

}  // namespace
}  // namespace quorbit::testing
