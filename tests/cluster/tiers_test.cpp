// Masters and game servers in this process, on a directory in memory or in a real
// redis-server: the client's way through a master into a game server's room and back, what the
// room service promises inside the game server, and every claim the game server must refuse.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "cluster/cluster_fixture.h"
#include "net/directory_memory.h"
#include "net/directory_redis.h"
#include "net/game_server.h"
#include "net/master_server.h"
#include "net/net_fixture.h"
#include "net/raw_peer.h"
#include "net/seat_token.h"

namespace clustertest {
namespace {

using rt::ClientState;

// Log lines of servers running on other threads.
class SharedLog {
 public:
  // The returned function keeps a pointer to this object, so the log must outlive the servers that
  // write to it; the tests declare it before them for that reason. Each line is copied, because a
  // string_view does not own its text.
  net::ServerLogSink sink() {
    return [this](net::LogLevel, std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  // Searches the lines logged so far for a substring, under the same lock the writers take. Lines
  // are never removed, so text once found stays found.
  bool Has(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A master on its own thread.
class Master {
 public:
  // The matchmaker is attached before Start, so the server has it before the first client can
  // connect. The thread is started only after a successful Start; callers check started() before
  // relying on the port. The directory is passed by reference and must outlive this object.
  Master(net::Directory& directory, SharedLog& log)
      : matchmaker_(directory, log.sink()), server_(Config(), log.sink()) {
    server_.SetMatchmaker(&matchmaker_);
    started_ = server_.Start();
    if (started_) thread_ = std::thread([this] { server_.Run(stop_); });
  }
  // Raises the flag and then joins, so Run has returned before the members it uses are destroyed.
  // Destroying a thread that is still joinable would end the process; after a failed Start there
  // is no thread to join.
  ~Master() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] uint16_t port() const { return server_.port(); }

 private:
  static net::ServerConfig Config() {
    net::ServerConfig c = nettest::TestServerConfig();
    return c;
  }
  // Declared before server_, which holds a pointer to it: members are destroyed in reverse order,
  // so the server goes first.
  net::DirectoryMatchmaker matchmaker_;
  net::RoomServer server_;
  std::atomic<bool> stop_{false};
  bool started_ = false;
  std::thread thread_;
};

// Returns null if the server does not start, so callers assert on the result before using it. The
// heartbeat lifetime is five intervals (1000 / 200), which leaves room for a late beat on a busy
// machine. The hello timeout is a parameter so that a test with a silent client need not wait out
// the default.
std::unique_ptr<net::GameServer> StartGameServer(std::shared_ptr<net::Directory> directory, SharedLog& log,
                                                 size_t threads, uint32_t helloTimeoutMs = 5000) {
  net::GameServerConfig c;
  c.server = nettest::TestServerConfig();
  c.server.limits.helloTimeoutMs = helloTimeoutMs;
  c.threads = threads;
  c.publicHost = "127.0.0.1";
  c.heartbeatMs = 200;
  c.heartbeatTtlMs = 1000;
  auto g = std::make_unique<net::GameServer>(c, std::move(directory), log.sink());
  if (!g->Start()) return nullptr;
  return g;
}

TEST(Tiers, AClientGoesThroughTheMasterIntoAGameServerRoomAndBack) {
  // Master and game server share this one directory object, and the test also reads it to see
  // which rooms are registered.
  auto directory = std::make_shared<net::MemoryDirectory>();
  SharedLog log;
  auto game = StartGameServer(directory, log, 2);
  ASSERT_TRUE(game);
  // Two threads give two listening ports, and they are consecutive.
  EXPECT_EQ(game->ports().size(), 2u);
  EXPECT_EQ(game->ports()[1], game->ports()[0] + 1);
  Master master(*directory, log);
  ASSERT_TRUE(master.started());

  LightClient c("127.0.0.1", master.port());
  c.Start(/*autoJoinLobby=*/true);
  ASSERT_TRUE(Pump(
      {&c}, [&] { return c.inRoom(); }, 10))
      << testing::PrintToString(c.events);
  // The whole sequence is compared, so an extra or missing state fails too. Joining occurs three
  // times: for the random join that finds no room, for creating one through the master, and for
  // entering it on the game server.
  EXPECT_EQ(c.states, (std::vector<ClientState>{ClientState::ConnectingToMasterserver, ClientState::ConnectedToMaster,
                                                ClientState::JoinedLobby, ClientState::Joining,
                                                ClientState::JoinedLobby,  // no room yet: it creates one
                                                ClientState::Joining, ClientState::DisconnectingFromMasterserver,
                                                ClientState::ConnectingToGameserver, ClientState::ConnectedToGameserver,
                                                ClientState::Joining, ClientState::Joined}));
  EXPECT_TRUE(c.session().isMaster());
  EXPECT_FALSE(c.session().gameServer().empty());
  EXPECT_EQ(directory->rooms().size(), 1u);

  // Leaving takes it back to the master, where it stays connected.
  c.matchmake = false;
  // Forgets the way in, so that the list compared below holds just the way back.
  c.states.clear();
  ASSERT_TRUE(c.session().LeaveRoom());
  ASSERT_TRUE(Pump(
      {&c}, [&] { return c.session().state() == ClientState::JoinedLobby; }, 10));
  EXPECT_EQ(c.states, (std::vector<ClientState>{ClientState::Leaving, ClientState::DisconnectingFromGameserver,
                                                ClientState::ConnectingToMasterserver, ClientState::ConnectedToMaster,
                                                ClientState::JoinedLobby}));
  EXPECT_NE(std::find(c.events.begin(), c.events.end(), "left room"), c.events.end());
  // The game server updates the directory from its own threads, possibly after the client is back
  // in the lobby, so the check polls instead of looking once.
  EXPECT_TRUE(WaitUntil([&] { return directory->rooms().empty(); }, 5))
      << (directory->rooms().empty() ? 0 : directory->rooms()[0].players) << " players";
}

TEST(Tiers, TwoGamesMeetThroughAMasterAndTheRoomKeepsItsPromises) {
  auto directory = std::make_shared<net::MemoryDirectory>();
  SharedLog log;
  auto game = StartGameServer(directory, log, 3);
  ASSERT_TRUE(game);
  Master master(*directory, log);
  ASSERT_TRUE(master.started());
  nettest::Device a(master.port());
  nettest::Device b(master.port());
  nettest::RegisterItem(a);
  nettest::RegisterItem(b);
  // Both devices get view 1 with the same method, so the call made on a has something to run on
  // when it reaches b.
  nettest::MakeSceneView(a, 1, {"SetIDPlayer"});
  nettest::MakeSceneView(b, 1, {"SetIDPlayer"});
  nettest::StartMatchmaking(a);
  ASSERT_TRUE(nettest::PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  // Buffered before the second player arrives: it must run there before "joined".
  a.net().FindView(1)->Rpc("SetIDPlayer", rt::RpcTarget::AllBuffered, {1});
  ASSERT_NE(a.net().InstantiateRoomObject("Item", rt::Vec3(1, 2, 3), rt::Quat(1, 0, 0, 0)), nullptr);
  nettest::StartMatchmaking(b);
  // Waits for both views of the meeting: b being in the room does not mean that a has already
  // heard of it, and the checks below read both sides.
  ASSERT_TRUE(nettest::PumpUntil({&a, &b}, [&] { return b.net().inRoom() && a.net().currentRoom()->playerCount() == 2; }));
  EXPECT_EQ(a.net().session().gameServer(), b.net().session().gameServer());
  EXPECT_EQ(a.net().currentRoom()->name, b.net().currentRoom()->name);
  EXPECT_TRUE(a.net().isMasterClient());
  EXPECT_FALSE(b.net().isMasterClient());
  // The event names the sender and then the argument: player 1 made the call and passed 1.
  const auto call = std::find(b.events.begin(), b.events.end(), "call SetIDPlayer from 1: 1");
  const auto joined = std::find(b.events.begin(), b.events.end(), "joined");
  ASSERT_NE(call, b.events.end());
  // Both iterators point into b's event list, so comparing them compares the order of arrival. The
  // assertion above makes sure that the call was found at all.
  EXPECT_LT(call, joined);
  // The item was created before b arrived, so b must have received it as part of joining.
  EXPECT_EQ(nettest::Items(b).size(), 1u);
  // The room is full: a third player gets a room of its own.
  nettest::Device c(master.port());
  nettest::StartMatchmaking(c);
  ASSERT_TRUE(nettest::PumpUntil({&a, &b, &c}, [&] { return c.net().inRoom(); }));
  EXPECT_NE(c.net().currentRoom()->name, a.net().currentRoom()->name);
  EXPECT_EQ(a.net().currentRoom()->playerCount(), 2);
  // The master client leaves: the other becomes master, as on a single server.
  a.net().Disconnect();
  ASSERT_TRUE(nettest::PumpUntil({&a, &b}, [&] { return b.net().isMasterClient(); }));
  EXPECT_TRUE(b.Got("left 1"));
}

// One claim against a game server through a raw connection: what came back.
struct ClaimOutcome {
  // Empty when no refusal message arrived, which is also the case when the connection was never
  // made.
  std::optional<net::SeatRefused> refused;
  bool joined = false;
  uint32_t closeCode = 0;
};

// Connects, sends the hello and whatever the arguments ask for, and collects the answer. With no
// claim and no join the peer stays silent after its hello. If the connection fails, the outcome
// keeps its defaults: not refused, not joined, close code 0.
ClaimOutcome Claim(uint16_t port, const std::optional<net::ClaimSeat>& claim, const std::string& version = "1.2",
                   bool sendJoinInstead = false) {
  nettest::RawPeer peer(port);
  ClaimOutcome out;
  if (!peer.WaitFor([&] { return peer.connected; })) return out;
  peer.Send(net::Hello{net::kProtocolVersion, version});
  if (claim) peer.Send(*claim);
  if (sendJoinInstead) peer.Send(net::JoinRandom{});
  // A refused claim is waited out until the disconnect, not just until the refusal message,
  // because the close code is known only then. An admitted one ends the wait at JoinEnd.
  peer.WaitFor([&] { return peer.disconnected || peer.First<net::JoinEnd>().has_value(); }, 5);
  out.refused = peer.First<net::SeatRefused>();
  out.joined = peer.First<net::JoinEnd>().has_value();
  out.closeCode = peer.closeCode;
  return out;
}

TEST(Tiers, AGameServerAdmitsAValidSeatOnceAndRefusesEveryOtherClaimWithItsCause) {
  Scratch scratch;
  RedisServer redis(scratch);
  ASSERT_TRUE(redis.Start());
  SharedLog log;
  // Two threads give two endpoints, so a seat for one can be presented at the other. The 400 ms
  // hello timeout lets the case that sends no claim finish well within the wait in Claim.
  auto game = StartGameServer(std::make_shared<net::RedisDirectory>(redis.address()), log, 2, 400);
  ASSERT_TRUE(game);
  net::RedisDirectory minter(redis.address());  // what a master does, by hand
  const auto ports = game->ports();
  const auto endpoints = game->endpoints();
  // There are just two endpoints, listed in the same order as the ports, so one that is not the
  // first must be the second.
  const auto portOf = [&](const std::string& endpoint) { return endpoint == endpoints[0] ? ports[0] : ports[1]; };
  const auto otherPort = [&](const std::string& endpoint) { return endpoint == endpoints[0] ? ports[1] : ports[0]; };
  net::CreateRoom options;
  options.maxPlayers = 2;
  int rooms = 0;
  // Each call makes a new room and a new token, so spending or spoiling one seat leaves the other
  // cases untouched. The returned seat names the endpoint it was reserved on.
  const auto mint = [&] {
    const auto token = *net::NewSeatToken();
    const auto r = minter.CreateAndReserve("room-" + std::to_string(++rooms), "1.2", options, 2, token);
    EXPECT_EQ(r.status, net::DirectoryStatus::Ok);
    return r.seat;
  };
  const auto claimOf = [](const net::Reservation& s) { return net::ClaimSeat{s.token, s.roomName}; };

  // This seat has to be admitted before the table runs, because the "reused" case presents it a
  // second time.
  const auto good = mint();
  const ClaimOutcome admitted = Claim(portOf(good.endpoint), claimOf(good));
  EXPECT_TRUE(admitted.joined);
  EXPECT_FALSE(admitted.refused);

  struct Case {
    const char* what;
    // Deferred until the loop below reaches the case, so a seat is minted right before its claim
    // and does not age while the table is built.
    std::function<ClaimOutcome()> run;
    net::SeatRefusal expected;
  };
  const std::vector<Case> cases{
      {"reused", [&] { return Claim(portOf(good.endpoint), claimOf(good)); }, net::SeatRefusal::Used},
      {"forged",
       [&] {
         // The room is real and the token well formed, but no reservation was made under that
         // token.
         const auto s = mint();
         return Claim(portOf(s.endpoint), net::ClaimSeat{*net::NewSeatToken(), s.roomName});
       },
       net::SeatRefusal::Unknown},
      {"another host's",
       [&] {
         // The seat is genuine but is shown at the other port of the same server process.
         const auto s = mint();
         return Claim(otherPort(s.endpoint), claimOf(s));
       },
       net::SeatRefusal::Foreign},
      {"another room's",
       [&] {
         const auto s = mint();
         return Claim(portOf(s.endpoint), net::ClaimSeat{s.token, "room-elsewhere"});
       },
       net::SeatRefusal::Foreign},
      {"another version's",
       [&] {
         // The room was created for version "1.2", while the hello announces "9.9".
         const auto s = mint();
         return Claim(portOf(s.endpoint), claimOf(s), "9.9");
       },
       net::SeatRefusal::WrongVersion},
      {"expired",
       [&] {
         // The short lifetime applies to this one seat; the normal value is restored at once so
         // that later seats are not affected.
         minter.SetReservationMs(1);
         const auto s = mint();
         minter.SetReservationMs(net::kSeatReservationMs);
         // The seat expires on the directory's clock (Redis's): wait until that clock passed it.
         const int64_t mintedBy = redis.NowMs();
         EXPECT_TRUE(mintedBy > 0 && redis.WaitPast(mintedBy + 1));
         return Claim(portOf(s.endpoint), claimOf(s));
       },
       net::SeatRefusal::Expired},
      {"missing (a join instead)", [&] { return Claim(ports[0], std::nullopt, "1.2", true); }, net::SeatRefusal::Missing},
      {"missing (nothing at all)", [&] { return Claim(ports[1], std::nullopt); }, net::SeatRefusal::Missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ClaimOutcome o = c.run();
    EXPECT_FALSE(o.joined);
    // Stops before the dereference below when the server sent no refusal.
    ASSERT_TRUE(o.refused);
    EXPECT_EQ(o.refused->reason, static_cast<uint8_t>(c.expected));
    EXPECT_EQ(o.closeCode, static_cast<uint32_t>(net::CloseCode::SeatRefused));
    EXPECT_TRUE(log.Has(std::string("refused seat of client")));
    EXPECT_TRUE(log.Has(net::SeatRefusalName(c.expected)));
  }
  // Of all the claims made here, the first alone was admitted.
  EXPECT_EQ(game->stats().seatsAdmitted, 1u);
  // The counter belongs to the server's threads and may trail what the client has seen, so it is
  // polled until it equals the number of cases.
  EXPECT_TRUE(WaitUntil([&] { return game->stats().seatsRefused == cases.size(); }, 2));
}

TEST(Tiers, AClientWhoseSeatIsRefusedTakesTheFailedToConnectPath) {
  auto directory = std::make_shared<net::MemoryDirectory>();
  SharedLog log;
  auto game = StartGameServer(directory, log, 1);
  ASSERT_TRUE(game);
  Master master(*directory, log);
  directory->SetReservationMs(1);  // every seat the master hands out is stale on arrival
  LightClient c("127.0.0.1", master.port());
  c.Start();
  // The rfind with position 0 is a prefix test. The emptiness check comes first because back() on
  // an empty vector is undefined.
  ASSERT_TRUE(Pump(
      {&c}, [&] { return !c.events.empty() && c.events.back().rfind("failed", 0) == 0; }, 10))
      << testing::PrintToString(c.events);
  EXPECT_EQ(c.events.back(), "failed DisconnectByServerLogic");
  EXPECT_EQ(c.session().state(), ClientState::Disconnected);
  EXPECT_TRUE(log.Has("token expired"));
}

TEST(Tiers, WithTheDirectoryOutOfReachTheGameHearsAFailedConnection) {
  Scratch scratch;
  RedisServer redis(scratch);  // never started: its socket does not exist
  // The second argument is a log function that drops the directory's own messages; the line
  // checked at the end comes through the master's log.
  net::RedisDirectory directory(redis.address(), [](std::string_view) {});
  SharedLog log;
  Master master(directory, log);
  // The master must start even though its directory cannot be reached; the failure surfaces when a
  // client asks for a room.
  ASSERT_TRUE(master.started());
  nettest::Device d(master.port());
  nettest::StartMatchmaking(d);
  ASSERT_TRUE(nettest::PumpUntil({&d}, [&] { return d.GotPrefix("failed"); }));
  EXPECT_TRUE(d.Got("failed DisconnectByServerLogic")) << testing::PrintToString(d.events);
  // The game must hear one kind of ending: a failed connection, and not a disconnection as well.
  EXPECT_FALSE(d.GotPrefix("disconnected"));
  EXPECT_TRUE(log.Has("the room directory is unreachable"));
}

}  // namespace
}  // namespace clustertest
