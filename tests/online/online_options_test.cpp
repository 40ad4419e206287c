// The command line and services of an online run: the server address and the simulated network.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "net/embedded_server.h"
#include "online/online_fixture.h"
#include "platform/network.h"
#include "quorbit/options.h"
#include "quorbit/services.h"

namespace quorbit::testing {
namespace {

// The accepted and refused rows mark the limits: port 1 passes while 0 and 65536 fail, digits
// followed by letters fail, and so does a missing colon, host or port. An IPv6 address keeps its
// brackets in the host.
TEST(OnlineOptions, ServerAddressesAreHostAndPort) {
  const struct {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"127.0.0.1:47800", true, "127.0.0.1", 47800},
      {"games.example:1", true, "games.example", 1},
      {"[::1]:9000", true, "[::1]", 9000},
      {"host", false, "", 0},
      {":47800", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:12ab", false, "", 0},
      {"two words:80", false, "", 0},
      {"host:", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string host;
    uint16_t port = 0;
    EXPECT_EQ(app::ParseServerAddress(c.text, host, port), c.ok) << c.text;
    // Host and port are compared for accepted rows only; what a refused parse leaves in them is
    // not pinned down.
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
  EXPECT_EQ(app::ParseOptions({"--server", "127.0.0.1:5000"}).options.server, "127.0.0.1:5000");
  // A malformed address and a missing value must both surface as a parse error.
  EXPECT_FALSE(app::ParseOptions({"--server", "nowhere"}).error.empty());
  EXPECT_FALSE(app::ParseOptions({"--server"}).error.empty());
}

TEST(OnlineOptions, NetworkSimulationTakesLossLagAndJitter) {
  const app::ParseResult good = app::ParseOptions({"--network-simulation", "10,50,20"});
  ASSERT_TRUE(good.error.empty()) << good.error;
  EXPECT_TRUE(good.options.simulateNetwork);
  EXPECT_FLOAT_EQ(good.options.lossPercent, 10.0f);
  EXPECT_EQ(good.options.lagMs, 50);
  EXPECT_EQ(good.options.jitterMs, 20);
  // In turn: too few fields, loss above 100, negative loss, a jitter of 60 against a lag of 50, a
  // lag that is no number, and finally too many fields.
  for (const char* bad : {"10,50", "101,50,20", "-1,50,20", "10,50,60", "10,x,20", "", "10,50,20,1"})
    EXPECT_FALSE(app::ParseOptions({"--network-simulation", bad}).error.empty()) << bad;
}

// Runs the same connection twice, first with the address in the config, then with only the
// environment variable set.
TEST(OnlineOptions, TheRoomServiceConnectsToTheServerGivenOrNamedInTheEnvironment) {
  net::EmbeddedServer server;
  net::ServerConfig config;
  config.port = 0;
  ASSERT_TRUE(server.Start(config, [](net::LogLevel, std::string_view) {}));
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  for (const bool fromEnvironment : {false, true}) {
    app::ServiceConfig services;
    // The variable is set just around MakeRoomService and removed right after it, so it cannot
    // leak into later tests.
    if (fromEnvironment) ::setenv("QUORBIT_SERVER", address.c_str(), 1);
    else services.server = address;
    std::unique_ptr<rt::Network> net = app::MakeRoomService(services);
    ::unsetenv("QUORBIT_SERVER");
    rt::Engine::Services engineServices;
    engineServices.network = std::move(net);
    rt::testing::EngineFixture f(std::move(engineServices));
    ASSERT_TRUE(f.engine().network().Connect("1.3"));
    bool connected = false;
    // Connecting takes several frames, so the loop steps and polls. The 1 ms sleep gives the
    // server real time to answer; without a connection the loop gives up after 3000 steps, at
    // least three seconds.
    for (int i = 0; i < 3000 && !connected; ++i) {
      f.Step();
      connected = f.engine().network().isConnected();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(connected) << (fromEnvironment ? "environment" : "--server");
  }
}

TEST(OnlineOptions, TheSimulationReachesTheClient) {
  app::ServiceConfig services;
  // No server is started for this address: the test never connects and only reads the settings
  // back from the client it made.
  services.server = "127.0.0.1:1";
  services.networkSimulation.enabled = true;
  services.networkSimulation.outgoingLagMs = 30;
  services.networkSimulation.outgoingLossPercent = 10;
  const std::unique_ptr<rt::Network> net = app::MakeRoomService(services);
  EXPECT_TRUE(net->networkSimulation().enabled);
  EXPECT_EQ(net->networkSimulation().outgoingLagMs, 30);
  EXPECT_FLOAT_EQ(net->networkSimulation().outgoingLossPercent, 10.0f);
}

}  // namespace
}  // namespace quorbit::testing
