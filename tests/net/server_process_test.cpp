// The room server a game starts for itself runs as a process of its own that outlives the game
// until its rooms are empty.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "roomnet/room_network.h"
#include "net/server_process.h"
#include "support/engine_fixture.h"

namespace {

// Starts the server program as a separate process, through a game's network or through
// ServerProcess directly, and follows it by pid until it exits. Pump steps the engines, which
// moves their networks along, while WaitForExit polls the child and steps nothing. The server is a
// child of this test process, so its exit code can still be collected after the game object that
// started it is gone. Both sides of a match use kMode as the room property to find each other.
const std::string kMode = "QuorbitTypeGamePVPSizeRoom2";

std::string ServerProgram() { return std::string(QUORBIT_BUILD_DIR) + "/quorbit-server"; }

// Used in two ways: an empty host with a program makes the network start its own server, while a
// host and port without a program join one that runs. One idle second keeps the wait for its exit
// short.
rt::Engine::Services Services(const std::string& host, uint16_t port, const std::string& program) {
  rt::Engine::Services s;
  net::RoomNetworkSettings settings;
  settings.serverHost = host;
  settings.serverPort = port;
  settings.serverProgram = program;
  settings.serverIdleSeconds = 1;
  s.network = net::MakeRoomNetwork(settings);
  return s;
}

bool Pump(const std::vector<rt::testing::EngineFixture*>& engines, const std::function<bool()>& done,
          double seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the deadline and before any step, so one that already holds
  // returns true without stepping.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (auto* e : engines) e->Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The exit code once `pid` (a child of this process) ends within `seconds`.
std::optional<int> WaitForExit(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG makes this a poll. A successful call also collects the child, so a second wait for
    // the same pid would run to its limit and return nullopt.
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

TEST(GameStartedServer, IsFoundBesideTheRunningProgram) {
  // Holds because the test program is built into the same directory as the server.
  EXPECT_EQ(net::ServerProgramBesideThisProgram(), ServerProgram());
}

TEST(GameStartedServer, OutlivesTheGameThatStartedItUntilItsRoomsAreEmpty) {
  // Held by pointer so that the game can be destroyed in the middle of the test.
  auto host = std::make_unique<rt::testing::EngineFixture>(Services("", 0, ServerProgram()));
  auto& hostNet = static_cast<net::RoomNetwork&>(host->engine().network());
  hostNet.SetAutoJoinLobby(false);
  rt::RoomOptions options;
  options.maxPlayers = 2;
  // The property is set on the room and also listed for the lobby, so that the other client's
  // JoinRandomRoom can match on it.
  options.customRoomProperties = {{kMode, kMode}};
  options.customRoomPropertiesForLobby = {kMode};
  rt::Subscription created = hostNet.onConnectedToMaster.Subscribe([&] { EXPECT_TRUE(hostNet.CreateRoom(options)); });
  ASSERT_TRUE(hostNet.Connect("1.2"));
  // Copied now, as the process object goes away with host while the pid is needed to the end. It
  // is known as soon as Connect returns, before any pumping.
  const pid_t server = hostNet.serverProcess().pid();
  ASSERT_GT(server, 0);
  EXPECT_FALSE(hostNet.embeddedServer().running());
  EXPECT_EQ(::getsid(server), server) << "a session of its own: a closed terminal does not end it";
  const uint16_t port = hostNet.serverProcess().port();
  ASSERT_TRUE(Pump({host.get()}, [&] { return hostNet.inRoom(); }));

  rt::testing::EngineFixture other(Services("127.0.0.1", port, ""));
  auto& otherNet = static_cast<net::RoomNetwork&>(other.engine().network());
  otherNet.SetAutoJoinLobby(false);
  rt::Subscription joined = otherNet.onConnectedToMaster.Subscribe([&] {
    EXPECT_TRUE(otherNet.JoinRandomRoom({{kMode, kMode}}, 2, rt::MatchmakingMode::SerialMatching));
  });
  ASSERT_TRUE(otherNet.Connect("1.2"));
  ASSERT_TRUE(Pump({host.get(), &other}, [&] { return otherNet.inRoom() && otherNet.currentRoom()->playerCount() == 2; }));

  // The game that started the server goes; the match's room stays, with the other player in it.
  created = {};
  // The subscription is let go first, since its handler refers to hostNet, which dies here.
  host.reset();
  ASSERT_TRUE(Pump({&other}, [&] { return otherNet.currentRoom() && otherNet.currentRoom()->playerCount() == 1; }));
  EXPECT_TRUE(otherNet.inRoom());
  // Signal 0 delivers nothing and only tests that the pid exists. An ended child that was not
  // collected would pass too, so the wait below is the real proof.
  EXPECT_EQ(::kill(server, 0), 0) << "the server still runs";
  // Two seconds is longer than the idle time of one, so the idle countdown must not run while a
  // player is in the room.
  ASSERT_FALSE(WaitForExit(server, 2.0)) << "it ended while a player was still in its room";

  // Its last client gone, it stops by itself.
  otherNet.Disconnect();
  // The condition is never true, so this steps for the full 0.2 seconds to let the goodbye go out;
  // the false result is expected.
  Pump(
      {&other}, [] { return false; }, 0.2);
  EXPECT_EQ(WaitForExit(server, 10.0), std::optional<int>(0));
}

TEST(GameStartedServer, APortAnotherServerHoldsIsJoinedInstead) {
  net::ServerProcess first;
  std::string error;
  ASSERT_TRUE(first.Start(ServerProgram(), "127.0.0.1", 0, 2, 8, error)) << error;
  net::ServerProcess second;
  // first was asked for port 0, so port() has to give the real port it got. The second Start must
  // notice that its child could not listen there and return false with a message.
  EXPECT_FALSE(second.Start(ServerProgram(), "127.0.0.1", first.port(), 2, 8, error));
  EXPECT_NE(error.find("did not start listening"), std::string::npos) << error;
  // A failed Start leaves no process behind to wait for, which pid 0 expresses.
  EXPECT_EQ(second.pid(), 0);
  // Nobody connects: the first stops by itself after its idle time.
  EXPECT_EQ(WaitForExit(first.pid(), 10.0), std::optional<int>(0));
}

}  // namespace
