// The service's own processes under attack by a client of the bare protocol: slow metrics
// scrapers, a directory reached without its credentials, tokens read out of Redis. Each case
// checks the bounded outcome; how fast it is belongs to scripts/attack-set.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "cluster/cluster_fixture.h"
#include "net/raw_peer.h"
#include "net/seat_token.h"

namespace clustertest {
namespace {

uint16_t MetricsPortOf(ServerProcess& p, std::string* address = nullptr) {
  std::smatch m;
  const std::string out = p.out();
  if (!std::regex_search(out, m, std::regex("metrics (\\S+) (\\d+)"))) return 0;
  if (address) *address = m[1].str();
  return static_cast<uint16_t>(std::stoi(m[2].str()));
}

// TCP connections that send half a request line and then nothing.
class SlowScrapers {
 public:
  SlowScrapers(uint16_t port, int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
      (void)::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      (void)::send(fd, "GET /met", 8, MSG_NOSIGNAL);
      fds_.push_back(fd);
    }
  }
  ~SlowScrapers() {
    for (int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
};

TEST(Hostile, AScrapeIsAnsweredWithTwoHundredSlowConnectionsOpen) {
  Scratch dir;
  ServerProcess all(dir, "all", {"--port", "0", "--metrics-port", "0"});
  ASSERT_TRUE(all.WaitListening());
  const uint16_t port = MetricsPortOf(all);
  ASSERT_NE(port, 0);
  SlowScrapers slow(port, 200);
  // HttpGet gives up after 2 s without an answer; one slow connection at a time would hold a
  // scrape for minutes.
  const std::string page = HttpGet(port, "/metrics");
  EXPECT_NE(page.find("HTTP/1.1 200 OK"), std::string::npos) << page;
  EXPECT_NE(page.find("quorbit_clients"), std::string::npos);
}

TEST(Hostile, MetricsStayOnLoopbackWhateverTheGamePortBindsTo) {
  Scratch dir;
  ServerProcess all(dir, "all", {"--port", "0", "--bind", "0.0.0.0", "--metrics-port", "0"});
  ASSERT_TRUE(all.WaitListening());
  std::string address;
  ASSERT_NE(MetricsPortOf(all, &address), 0);
  EXPECT_EQ(address, "127.0.0.1");
  ServerProcess told(dir, "told", {"--port", "0", "--metrics-port", "0", "--metrics-bind", "127.0.0.2"});
  ASSERT_TRUE(told.WaitListening());
  EXPECT_NE(MetricsPortOf(told, &address), 0);
  EXPECT_EQ(address, "127.0.0.2");
}

// A bare client of a master: hello, then one message; returns the seat it is handed.
std::optional<net::SeatReserved> SeatFrom(uint16_t masterPort, const net::ClientMessage& ask, const char* from = nullptr) {
  auto p = nettest::Greeted(masterPort, from);
  p->Send(ask);
  p->WaitFor([&] { return p->First<net::SeatReserved>().has_value() || p->disconnected; }, 10);
  return p->First<net::SeatReserved>();
}

// A bare client on a game host that claimed a seat: "joined" or the refusal's cause in `outcome`.
struct Seated {
  std::unique_ptr<nettest::RawPeer> peer;
  std::string outcome;
};
Seated Sit(uint16_t gamePort, const net::SeatToken& token, const std::string& room, const char* from = nullptr) {
  Seated s{nettest::Greeted(gamePort, from), {}};
  auto& p = s.peer;
  p->Send(net::ClaimSeat{token, room});
  p->WaitFor([&] { return p->First<net::JoinEnd>() || p->First<net::SeatRefused>() || p->disconnected; }, 10);
  if (p->First<net::JoinEnd>()) s.outcome = "joined";
  else if (auto r = p->First<net::SeatRefused>())
    s.outcome = net::SeatRefusalName(static_cast<net::SeatRefusal>(r->reason));
  else s.outcome = "no answer";
  return s;
}
std::string Claim(uint16_t gamePort, const net::SeatToken& token, const std::string& room) {
  return Sit(gamePort, token, room).outcome;
}

const net::CreateRoom kRoomOfTwo{2, true, true, {{kModeKey, kModeKey}}, {kModeKey}};
const net::JoinRandom kJoinRoomOfTwo{
    2, static_cast<uint8_t>(rt::MatchmakingMode::SerialMatching), {{kModeKey, kModeKey}}};

// Redis, one game server and one master, with the test's extra master options.
struct SplitRoles {
  explicit SplitRoles(const std::vector<std::string>& masterMore = {})
      : redis(dir),
        game(dir, "game", GameArgs(StartedRedis(), 1)),
        master(dir, "master", MasterArgs(redis.url(), masterMore)) {}
  std::string StartedRedis() {
    started = redis.Start();
    return redis.url();
  }
  bool ready() { return started && game.WaitListening() && master.WaitListening(); }
  Scratch dir;
  RedisServer redis;
  bool started = false;
  ServerProcess game, master;
};

// A Redis integer reply as a number (0 for none).
int Int(const std::string& reply) { return reply.empty() ? 0 : std::stoi(reply); }

// The directory's key count and how many of them have no expiry, as text.
std::vector<std::string> Keys(const RedisServer& redis) {
  const std::string n = redis.Command({"EVAL", "return #redis.call('KEYS', ARGV[1])", "0", "quorbit:*"});
  const std::string forever = redis.Command({"EVAL",
                                             "local c = 0 for _, k in ipairs(redis.call('KEYS', ARGV[1])) do if "
                                             "redis.call('PTTL', k) == -1 then c = c + 1 end end return c",
                                             "0", "quorbit:*"});
  return {n, forever};
}

TEST(Hostile, ACreationFloodOnOneConnectionLeavesTheDirectoryAndTheLogBounded) {
  SplitRoles roles({"--max-per-address", "8"});
  ASSERT_TRUE(roles.ready());
  auto flood = nettest::Greeted(roles.master.port(), "127.0.0.9");
  for (int i = 0; i < 3000; ++i) {
    flood->Send(kRoomOfTwo, true);
    if (i % 100 == 0) flood->Service();
  }
  // Every create is answered, with a seat or a refusal.
  ASSERT_TRUE(flood->WaitFor(
      [&] {
        size_t answers = 0;
        for (const auto& m : flood->Messages())
          answers += std::holds_alternative<net::SeatReserved>(m) || std::holds_alternative<net::CreateFailed>(m);
        return answers >= 3000;
      },
      60))
      << flood->Messages().size() << " answers";
  size_t seats = 0;
  for (const auto& m : flood->Messages()) seats += std::holds_alternative<net::SeatReserved>(m);
  EXPECT_LE(seats, 100u);
  // A heartbeat later the host's load is what it holds, and no key lives for ever.
  const std::string host = "127.0.0.1:" + std::to_string(roles.game.port());
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto k = Keys(roles.redis);
        return k[1] == "0" && Int(roles.redis.Command({"ZSCORE", "quorbit:hosts", host})) <= 2;
      },
      10))
      << Keys(roles.redis)[0] << " keys, " << Keys(roles.redis)[1] << " without expiry, host score "
      << roles.redis.Command({"ZSCORE", "quorbit:hosts", host});
  EXPECT_LE(Int(Keys(roles.redis)[0]), 40);
  // The master's log: a few lines per kind, not one per create.
  const std::string log = roles.master.log();
  EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 200) << log.substr(0, 2000);
}

TEST(Hostile, ASquatterHoldsOneSeatPerConnectionAndFewPerAddressSoAPairStillMeets) {
  SplitRoles roles({"--max-per-address", "8"});
  ASSERT_TRUE(roles.ready());
  // Six players wait alone in rooms of two, each from an address of its own (each room of a
  // listed tag of its own: a create of one kind would take the seat left in the first room).
  std::vector<Seated> waiting;
  for (int i = 0; i < 6; ++i) {
    const std::string from = "127.0.0." + std::to_string(11 + i);
    net::CreateRoom own = kRoomOfTwo;
    own.properties.push_back({"tag", std::to_string(i)});
    own.lobbyKeys.push_back("tag");
    const auto seat = SeatFrom(roles.master.port(), own, from.c_str());
    ASSERT_TRUE(seat);
    waiting.push_back(Sit(seat->port, seat->token, seat->roomName, from.c_str()));
    ASSERT_EQ(waiting.back().outcome, "joined");
  }
  // One connection asks for a seat again and again; five more from the same address once each.
  auto squatter = nettest::Greeted(roles.master.port(), "127.0.0.9");
  for (int i = 0; i < 95; ++i) squatter->Send(kJoinRoomOfTwo);
  ASSERT_TRUE(squatter->WaitFor([&] { return squatter->Messages().size() >= 96; }, 30));
  std::vector<std::unique_ptr<nettest::RawPeer>> more;
  for (int i = 0; i < 5; ++i) {
    more.push_back(nettest::Greeted(roles.master.port(), "127.0.0.9"));
    more.back()->Send(kJoinRoomOfTwo);
    ASSERT_TRUE(more.back()->WaitFor([&] { return more.back()->Messages().size() >= 2; }, 10));
  }
  const std::string held = roles.redis.Command({"EVAL",
                                                "local c = 0 for _, k in ipairs(redis.call('KEYS', 'quorbit:res:*')) "
                                                "do c = c + redis.call('ZCARD', k) end return c",
                                                "0"});
  EXPECT_LE(Int(held), 4) << "seats held unclaimed";
  // An honest newcomer still finds a waiting player.
  const auto seat = SeatFrom(roles.master.port(), kJoinRoomOfTwo, "127.0.0.30");
  ASSERT_TRUE(seat) << "no seat left for an honest player";
  Seated b = Sit(seat->port, seat->token, seat->roomName, "127.0.0.30");
  EXPECT_EQ(b.outcome, "joined");
  const auto begin = b.peer->First<net::JoinBegin>();
  ASSERT_TRUE(begin);
  EXPECT_EQ(begin->players.size(), 2u);
}

TEST(Hostile, WithoutTheDirectorysCredentialsNothingCanBeWrittenAndATokenReadFromItIsNoSeat) {
  Scratch dir;
  RedisServer redis(dir);
  const std::string password = "pw-4f1c9e-never-logged";
  redis.RequireAuth("quorbit", password);
  ASSERT_TRUE(redis.Start());
  const std::string auth = dir.File("directory-auth");
  std::ofstream(auth) << "# the room directory's account\nuser=quorbit\npassword=" << password << "\n";
  ::chmod(auth.c_str(), 0600);
  ServerProcess game(dir, "game", GameArgs(redis.url(), 1, {"--directory-auth", auth}));
  ServerProcess master(dir, "master", MasterArgs(redis.url(), {"--directory-auth", auth}));
  ASSERT_TRUE(game.WaitListening() && master.WaitListening()) << master.log() << game.log();

  const auto seat = SeatFrom(master.port(), kRoomOfTwo);
  ASSERT_TRUE(seat) << master.log();
  // Whoever reads Redis finds a digest, not the token, and the digest is no token.
  const std::string hex = net::TokenHex(seat->token);
  EXPECT_EQ(redis.Command({"EXISTS", "quorbit:tok:" + hex}), "0");
  EXPECT_EQ(redis.Command({"EXISTS", "quorbit:tok:" + net::StoredTokenKey(seat->token)}), "1");
  net::SeatToken forged{};
  const auto fromDigest = net::TokenFromHex(net::StoredTokenKey(seat->token).substr(0, 32));
  ASSERT_TRUE(fromDigest);
  forged = *fromDigest;
  EXPECT_EQ(Claim(seat->port, forged, seat->roomName), "unknown token");
  EXPECT_EQ(Claim(seat->port, seat->token, seat->roomName), "joined");

  // Someone who reaches the socket without the credentials can neither read nor plant a host.
  EXPECT_EQ(redis.CommandWithoutAuth({"HSET", "quorbit:host:127.0.0.1:9", "draining", "0"}).rfind("NOAUTH", 0), 0u);
  EXPECT_EQ(redis.CommandWithoutAuth({"ZADD", "quorbit:hosts", "0", "127.0.0.1:9"}).rfind("NOAUTH", 0), 0u);
  EXPECT_EQ(redis.CommandWithoutAuth({"KEYS", "*"}).rfind("NOAUTH", 0), 0u);
  // The secret is in no log line.
  EXPECT_EQ(master.log().find(password), std::string::npos);
  EXPECT_EQ(game.log().find(password), std::string::npos);
}

TEST(Hostile, ACredentialsFileOthersMayReadOrWrongCredentialsAreRefusedWithoutSayingTheSecret) {
  Scratch dir;
  RedisServer redis(dir);
  redis.RequireAuth("quorbit", "right-one");
  ASSERT_TRUE(redis.Start());
  const std::string open = dir.File("open-auth");
  std::ofstream(open) << "user=quorbit\npassword=right-one\n";
  ::chmod(open.c_str(), 0644);
  ServerProcess loose(dir, "loose", MasterArgs(redis.url(), {"--directory-auth", open}));
  EXPECT_EQ(loose.child().WaitFor(10), 1);
  EXPECT_NE(loose.log().find("may be read by anyone"), std::string::npos) << loose.log();

  const std::string wrong = dir.File("wrong-auth");
  std::ofstream(wrong) << "user=quorbit\npassword=wrong-one-7d2a\n";
  ::chmod(wrong.c_str(), 0600);
  ServerProcess master(dir, "master", MasterArgs(redis.url(), {"--directory-auth", wrong}));
  ASSERT_TRUE(master.WaitListening());
  auto p = nettest::Greeted(master.port());
  p->Send(kRoomOfTwo);
  ASSERT_TRUE(p->WaitFor([&] { return p->First<net::Refused>().has_value(); }, 10));
  EXPECT_TRUE(master.WaitLog("credentials were refused", 5)) << master.log();
  EXPECT_EQ(master.log().find("wrong-one-7d2a"), std::string::npos);
}

}  // namespace
}  // namespace clustertest
