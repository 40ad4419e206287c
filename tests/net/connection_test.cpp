// Connecting, failing to connect, losing the server, ping, offline mode and the inert client.
#include <algorithm>
#include <chrono>
#include <thread>

#include "net/client_session.h"
#include "net_fixture.h"

namespace nettest {
namespace {

/// A port nobody listens on (a server's, just stopped).
uint16_t DeadPort() {
  TestServer s;
  const uint16_t port = s.port();
  // The server is started only to obtain a port number, then stopped so that a later Connect meets
  // no listener or an embedded server can bind the port itself.
  s.server().Stop();
  return port;
}

TEST(Connection, FailsWithExceptionOnConnectWhenNoServerAnswers) {
  Device a(DeadPort(), 500);
  // Connect returning true only means that the attempt began; the failure arrives later as an
  // event, while the client is being pumped.
  ASSERT_TRUE(a.net().Connect("1.2"));
  EXPECT_EQ(a.net().connectionStateName(), "ConnectingToMasterserver");
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.GotPrefix("failed"); }));
  // Comparing the whole list also proves that no other event, such as a connect or a disconnect,
  // was reported along the way.
  EXPECT_EQ(a.events, (std::vector<std::string>{"failed ExceptionOnConnect"}));
  EXPECT_EQ(a.net().connectionStateName(), "Disconnected");
  EXPECT_FALSE(a.net().isConnected());
}

TEST(Connection, AnAddressThatDoesNotResolveFailsWithInvalidServerAddress) {
  struct Listener : net::SessionListener {
    std::vector<rt::DisconnectCause> failed;
    void OnFailedToConnect(rt::DisconnectCause c) override { failed.push_back(c); }
  } listener;
  net::ClientSession session(listener, [](std::string_view) {});
  // The session is driven directly here, without an engine around it. Connect accepts even this
  // address, and by the end of one Service call the listener must hold the cause and the state
  // must be back to Disconnected.
  ASSERT_TRUE(session.Connect("", 1, "1.2", false));
  session.Service();
  EXPECT_EQ(listener.failed, (std::vector<rt::DisconnectCause>{rt::DisconnectCause::InvalidServerAddress}));
  EXPECT_EQ(session.state(), rt::ClientState::Disconnected);
}

TEST(Connection, AServerKilledMidRoomLeavesEachClientDisconnected) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b);
  MeetInRoom(a, b);
  a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  server.server().Kill();  // no goodbye: the clients find out by silence
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.GotPrefix("disconnected") && b.GotPrefix("disconnected"); }));
  for (Device* d : {&a, &b}) {
    // The cause tells silence from a goodbye: a killed server gives ServerTimeout, while the
    // orderly Stop in the next test gives DisconnectByServerLogic.
    EXPECT_TRUE(d->Got("disconnected ServerTimeout"));
    EXPECT_EQ(d->net().connectionStateName(), "Disconnected");
    EXPECT_FALSE(d->net().inRoom());
    EXPECT_EQ(d->net().currentRoom(), nullptr);
  }
  // The game carries on: calls and objects now do nothing.
  EXPECT_EQ(a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0)), nullptr);
  // A few more frames run after the loss, so that anything still acting on the old room would show
  // up here.
  PumpFor({&a, &b}, 0.05);
}

TEST(Connection, AServerThatShutsDownTellsItsClients) {
  TestServer server;
  Device a(server.port());
  StartMatchmaking(a);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  server.server().Stop();
  ASSERT_TRUE(PumpUntil(
      {&a}, [&] { return a.GotPrefix("disconnected"); }, 3));
  EXPECT_TRUE(a.Got("disconnected DisconnectByServerLogic"));
}

TEST(Connection, AFullServerRefusesWithMaxCcuReached) {
  net::ServerConfig config = TestServerConfig();
  config.maxClients = 1;
  TestServer server(config);
  Device a(server.port()), b(server.port());
  StartMatchmaking(a);
  // The first client must be in its room before the second connects, or it might not be the one
  // holding the only place.
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  ASSERT_TRUE(b.net().Connect("1.2"));
  // The refusal counts as a failed connect, not a disconnect, because the second client never got
  // in. Its Connect still returned true, since the answer has to come from the server.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.GotPrefix("failed"); }));
  EXPECT_TRUE(b.Got("failed MaxCcuReached"));
  EXPECT_TRUE(a.net().inRoom());
}

TEST(Connection, PingFollowsAnInjectedLag) {
  TestServer server;
  Device a(server.port());
  StartMatchmaking(a);
  // Waiting for a first round-trip measurement makes sure that the later ping values come from
  // real samples.
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom() && a.net().rttMicros() > 0; }));
  rt::NetworkSimulation lag;
  lag.enabled = true;
  lag.outgoingLagMs = 150;
  lag.incomingLagMs = 150;
  a.net().SetNetworkSimulation(lag);
  // The lag is added in each direction, so a round trip takes at least 150 + 150 = 300 ms on top
  // of the real delay. Once the lag is off, the ping has to fall below that same mark.
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().ping() >= 300; }));
  lag.enabled = false;
  a.net().SetNetworkSimulation(lag);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().ping() < 300; }));
  EXPECT_TRUE(a.net().inRoom());
}

TEST(Connection, TheEmbeddedServerStartsWhenNoServerIsSetAndASecondCopyJoinsIt) {
  const uint16_t port = DeadPort();
  const auto services = [port] {
    rt::Engine::Services s;
    net::RoomNetworkSettings settings;  // no server host: the embedded one
    settings.serverPort = port;
    s.network = net::MakeRoomNetwork(settings);
    return s;
  };
  rt::testing::EngineFixture e1(services()), e2(services());
  auto& n1 = static_cast<net::RoomNetwork&>(e1.engine().network());
  auto& n2 = static_cast<net::RoomNetwork&>(e2.engine().network());
  rt::RoomOptions o;
  o.maxPlayers = 2;
  o.customRoomProperties = {{kModeKey, kModeKey}};
  o.customRoomPropertiesForLobby = {kModeKey};
  rt::Subscription s1 = n1.onConnectedToMaster.Subscribe([&] { EXPECT_TRUE(n1.CreateRoom(o)); });
  rt::Subscription s2 = n2.onConnectedToMaster.Subscribe([&] {
    EXPECT_TRUE(n2.JoinRandomRoom({{kModeKey, kModeKey}}, 2, rt::MatchmakingMode::SerialMatching));
  });
  n1.SetAutoJoinLobby(false);
  n2.SetAutoJoinLobby(false);
  const auto pump = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      e1.Step();
      e2.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  ASSERT_TRUE(n1.Connect("1.2"));
  EXPECT_TRUE(n1.embeddedServer().running());
  pump([&] { return n1.inRoom(); });
  ASSERT_TRUE(n2.Connect("1.2"));
  EXPECT_FALSE(n2.embeddedServer().running());  // the port was taken: it joins the first copy's server
  pump([&] { return n2.inRoom(); });
  ASSERT_TRUE(n1.inRoom() && n2.inRoom());
  EXPECT_EQ(n1.currentRoom()->name, n2.currentRoom()->name);
}

TEST(Connection, OfflineModeRunsRoomsCallsAndObjectsOnThisClientAlone) {
  Device a(DeadPort());
  RegisterItem(a, {"Hit"});
  ASSERT_TRUE(a.net().SetOfflineMode(true));
  // Offline mode refuses a real connect yet reports itself as connected, so game code that checks
  // isConnected goes on working.
  EXPECT_FALSE(a.net().Connect("1.2"));
  EXPECT_TRUE(a.net().isConnected());
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Got("connected"); }));
  // No room was created beforehand: offline, a random join succeeds anyway and leaves this client
  // as the sole player and master.
  ASSERT_TRUE(a.net().JoinRandomRoom({{kModeKey, kModeKey}}, 2, rt::MatchmakingMode::SerialMatching));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Got("joined"); }));
  EXPECT_TRUE(a.net().inRoom());
  EXPECT_TRUE(a.net().isMasterClient());
  EXPECT_EQ(a.net().connectionStateName(), "Joined");
  EXPECT_EQ(a.net().currentRoom()->playerCount(), 1);
  EXPECT_EQ(a.net().ping(), 0);
  rt::GameObject* item = a.net().InstantiateRoomObject("Item", rt::Vec3(1, 2, 3), rt::Quat(1, 0, 0, 0));
  ASSERT_NE(item, nullptr);
  rt::NetworkView* v = item->GetComponent<rt::NetworkView>();
  EXPECT_TRUE(v->isMine() && v->isRoomObject());
  v->Rpc("Hit", rt::RpcTarget::AllBuffered, {1});
  v->Rpc("Hit", rt::RpcTarget::MasterClient, {2});
  // There is no pumping between the calls and this check, so both must have run inside Rpc itself.
  // The buffered call and the master-only call each reach this client, which is sender and master
  // at once.
  EXPECT_TRUE(a.Got("call Hit from 1: 1") && a.Got("call Hit from 1: 2"));
  EXPECT_TRUE(a.net().Destroy(*item));
  a.net().Disconnect();
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Got("disconnected DisconnectByClientLogic"); }));
  // Disconnecting also switches offline mode off, so a later Connect is not refused on its
  // account.
  EXPECT_FALSE(a.net().offlineMode());
  EXPECT_EQ(a.net().connectionStateName(), "Disconnected");
}

TEST(Connection, TheBaseClientNeverConnects) {
  rt::testing::EngineFixture f;  // no network service: the inert default
  rt::Network& n = f.engine().network();
  EXPECT_FALSE(n.Connect("1.2"));
  // A few frames pass so that a connection starting late would be noticed.
  f.Step(3);
  EXPECT_EQ(n.connectionStateName(), "PeerCreated");
  EXPECT_FALSE(n.isConnected() || n.inRoom() || n.isMasterClient());
  EXPECT_EQ(n.ping(), 0);
  EXPECT_EQ(n.currentRoom(), nullptr);
  EXPECT_FALSE(n.JoinRandomRoom({}, 2, rt::MatchmakingMode::FillRoom));
  rt::GameObject& o = f.engine().CreateObject("o");
  auto& view = o.AddComponent<rt::NetworkView>();
  view.SetViewId(3);
  int runs = 0;
  view.RegisterRpc("X", [&](const rt::RpcArgs&, const rt::RpcInfo&) { ++runs; });
  // The view has an id and a registered handler, so only the inert network can be what keeps the
  // call from running.
  view.Rpc("X", rt::RpcTarget::All);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(view.isMine());
  EXPECT_EQ(n.InstantiateRoomObject("X", rt::Vec3(0), rt::Quat(1, 0, 0, 0)), nullptr);
}

TEST(Connection, SubscriptionsEndWithTheirHolder) {
  rt::Signal<int> signal;
  int a = 0, b = 0;
  rt::Subscription sa = signal.Subscribe([&](int v) { a += v; });
  {
    rt::Subscription sb = signal.Subscribe([&](int v) { b += v; });
    signal.Emit(1);
  }
  // The inner holder is gone by now, so only the first listener hears this: a becomes 1 + 2 = 3
  // while b stays at 1.
  signal.Emit(2);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
  rt::Subscription late;
  // Assigning to sa ends its first listener. The new one stores its subscription in late, outside
  // the lambda, because one held inside would end when the lambda returns.
  sa = signal.Subscribe([&](int) { late = signal.Subscribe([&](int v) { b += 10 * v; }); });  // added while emitting
  signal.Emit(1);
  // Had the new listener run in the same emit, b would be 1 + 10 = 11. The two listeners counted
  // next are the one held by sa and the one held by late.
  EXPECT_EQ(b, 1);  // not called in the emit that added it
  EXPECT_EQ(signal.listenerCount(), 2u);
}

// The session runs on the clock it is given: on a simulated one, a long silence or a stall is
// a matter of moving that clock, not of waiting.
namespace simulated {

struct Listener : net::SessionListener {
  std::vector<std::string> events;
  void OnConnectedToMaster() override { events.push_back("master"); }
  void OnJoinedRoom() override { events.push_back("joined"); }
  void OnDisconnected(rt::DisconnectCause c) override {
    events.push_back(std::string("disconnected ") + rt::DisconnectCauseName(c));
  }
  [[nodiscard]] bool Has(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

// A session on `now` in a room of its own on `server`; the simulated clock follows the real one
// until then (the transport's handshake takes real time).
bool InARoom(net::ClientSession& session, Listener& l, int64_t& now, uint16_t port) {
  if (!session.Connect("127.0.0.1", port, "1.2", false)) return false;
  const auto step = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      session.Service();
      session.Flush();
      now += 1000;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  if (!step([&] { return l.Has("master"); })) return false;
  net::CreateRoom room;
  room.maxPlayers = 2;
  return session.CreateRoom(room) && step([&] { return l.Has("joined"); });
}

TEST(SimulatedClock, AStalledSessionLeavesItsRoomAtOnceWhenItRunsAgain) {
  TestServer server;
  Listener l;
  int64_t now = net::NowMicros();
  std::vector<std::string> log;
  net::ClientSession session(
      l, [&](std::string_view line) { log.emplace_back(line); }, [&] { return now; });
  ASSERT_TRUE(InARoom(session, l, now, server.port()));
  now += 2'500'000;  // under the server's limit: nothing happens
  session.Service();
  EXPECT_TRUE(session.inRoom());
  now += 3'500'000;  // over it: the server has dropped this player
  session.Service();
  EXPECT_FALSE(session.inRoom());
  EXPECT_TRUE(l.Has("disconnected ServerTimeout"));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& s) { return s.find("not serviced for 3500 ms") != std::string::npos; }));
}

TEST(SimulatedClock, ASilentServerIsLostAfterItsTimeoutOfSimulatedTime) {
  TestServer server;
  Listener l;
  int64_t now = net::NowMicros();
  net::ClientSession session(
      l, [](std::string_view) {}, [&] { return now; });
  ASSERT_TRUE(InARoom(session, l, now, server.port()));
  server.server().Kill();
  for (int i = 0; i < 40 && session.inRoom(); ++i) {  // 0.5 s of simulated time a step
    now += 500'000;
    session.Service();
    session.Flush();
  }
  // Ten seconds of silence went by on the session's clock, in a few milliseconds of the wall's.
  EXPECT_TRUE(l.Has("disconnected ServerTimeout"));
}

}  // namespace simulated

}  // namespace
}  // namespace nettest
