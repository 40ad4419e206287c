// The service stays open for everyone while one host misbehaves: connections per address, half-
// open handshakes, connections that never say hello, honest bursts after a stall, a member
// filling the room's buffer, and log storms. Each attack runs against raw ENet peers while two
// real clients in a room keep exchanging calls on the same server.
#include <algorithm>
#include <memory>
#include <random>

#include "net/log_limiter.h"
#include "net_fixture.h"
#include "raw_peer.h"

namespace nettest {
namespace {

// Two real clients in one room; `Works` checks a call still goes through.
class Bystanders {
 public:
  explicit Bystanders(uint16_t port) : a(port), b(port) {
    view = &MakeSceneView(a, 1, {"Mark"});
    MakeSceneView(b, 1, {"Mark"});
    MeetInRoom(a, b);
  }
  void Works(int mark) {
    view->Rpc("Mark", rt::RpcTarget::All, {mark});
    EXPECT_TRUE(PumpUntil({&a, &b}, [&] { return b.Got("call Mark from 1: " + std::to_string(mark)); }));
  }
  Device a, b;
  rt::NetworkView* view = nullptr;
};

// Services every peer until `done` (bounded), also stepping the bystanders.
bool ServiceUntil(std::vector<std::unique_ptr<RawPeer>>& peers, Bystanders& room, const std::function<bool()>& done,
                  double seconds) {
  return PumpUntil(
      {&room.a, &room.b},
      [&] {
        for (auto& p : peers) p->Service();
        return done();
      },
      seconds);
}

size_t CountConnected(const std::vector<std::unique_ptr<RawPeer>>& peers) {
  return static_cast<size_t>(
      std::count_if(peers.begin(), peers.end(), [](const auto& p) { return p->connected && !p->disconnected; }));
}

// A raw client that completes its hello, from `from`, or nullptr when it cannot get in within
// `seconds` (retrying its connect as a real client does).
std::unique_ptr<RawPeer> GetIn(uint16_t port, const char* from, Bystanders& room, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    auto p = std::make_unique<RawPeer>(port, from);
    const bool connected = PumpUntil(
        {&room.a, &room.b},
        [&] {
          p->Service();
          return p->connected || p->disconnected;
        },
        2);
    if (connected && p->connected) {
      p->Send(net::Hello{net::kProtocolVersion, "1.2"});
      if (PumpUntil(
              {&room.a, &room.b},
              [&] {
                p->Service();
                return p->First<net::Welcome>().has_value() || p->disconnected;
              },
              2) &&
          p->First<net::Welcome>())
        return p;
    }
  }
  return nullptr;
}

TEST(Admission, OneAddressHoldsAtMostEightConnections) {
  TestServer server;
  Bystanders room(server.port());
  std::vector<std::unique_ptr<RawPeer>> attackers;
  for (int i = 0; i < 20; ++i) attackers.push_back(std::make_unique<RawPeer>(server.port(), "127.0.0.2"));
  // Wait until every attempt either connected or gave up.
  ServiceUntil(
      attackers, room,
      [&] {
        return std::all_of(attackers.begin(), attackers.end(),
                           [](const auto& p) { return p->connected || p->disconnected; });
      },
      6);
  EXPECT_EQ(CountConnected(attackers), 8u);
  // Another address still gets in, and the room goes on.
  EXPECT_NE(GetIn(server.port(), "127.0.0.3", room, 5), nullptr);
  room.Works(1);
}

TEST(Admission, HalfOpenHandshakesFreeTheirSlotsWithinFiveSeconds) {
  net::ServerConfig c = TestServerConfig();
  c.maxClients = 8;  // with the spare slots: 24 connections at once
  TestServer server(c);
  Bystanders room(server.port());
  // Three hosts fill every free slot with handshakes they never finish.
  std::vector<std::unique_ptr<HalfOpenFlood>> floods;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
    floods.push_back(std::make_unique<HalfOpenFlood>(server.port(), from, 8));
  PumpFor({&room.a, &room.b}, 0.3);
  const auto start = std::chrono::steady_clock::now();
  auto honest = GetIn(server.port(), "127.0.0.5", room, 8);
  ASSERT_NE(honest, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  room.Works(2);
}

TEST(Admission, ConnectionsThatNeverSayHelloCannotTakeTheReservedSlots) {
  net::ServerConfig c = TestServerConfig();
  c.maxClients = 16;
  c.limits.reservedSlots = 8;
  c.limits.helloTimeoutMs = 20000;  // they would hold their slots for the whole test
  TestServer server(c);
  Bystanders room(server.port());
  std::vector<std::unique_ptr<RawPeer>> idle;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
    for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<RawPeer>(server.port(), from));
  ServiceUntil(
      idle, room,
      [&] {
        return std::all_of(idle.begin(), idle.end(), [](const auto& p) { return p->connected || p->disconnected; });
      },
      6);
  // Honest clients keep getting in (and the crowded-out idle ones are told why).
  for (const char* from : {"127.0.0.6", "127.0.0.7", "127.0.0.8"})
    EXPECT_NE(GetIn(server.port(), from, room, 5), nullptr) << from;
  EXPECT_TRUE(ServiceUntil(
      idle, room,
      [&] {
        return std::any_of(idle.begin(), idle.end(), [](const auto& p) {
          return p->disconnected && p->closeCode == static_cast<uint32_t>(net::CloseCode::Silent);
        });
      },
      5));
  room.Works(3);
}

TEST(Admission, AnHonestClientsBacklogAfterAStallIsNoFlood) {
  TestServer server;
  Bystanders room(server.port());
  std::vector<std::unique_ptr<RawPeer>> peers;
  peers.push_back(GetIn(server.port(), "127.0.0.2", room, 5));
  ASSERT_NE(peers[0], nullptr);
  RawPeer& p = *peers[0];
  // 400 messages a second held back for six seconds arrive at once, then the rate goes on.
  std::vector<uint8_t> ping;
  ASSERT_TRUE(net::Encode(net::ClientMessage(net::Ping{1}), ping));
  PumpFor({&room.a, &room.b}, 0.5);
  for (int i = 0; i < 2400; ++i) p.SendBytes(ping, true);
  for (int tick = 0; tick < 40; ++tick) {
    for (int i = 0; i < 20; ++i) p.SendBytes(ping, true);
    PumpFor({&room.a, &room.b}, 0.05);
    p.Service();
  }
  EXPECT_FALSE(p.disconnected) << "close code " << p.closeCode;
  room.Works(4);
}

TEST(Admission, AMemberFillingTheRoomBufferLeavesTheMasterRoomForItsObjects) {
  TestServer server;
  Bystanders room(server.port());
  // The joined client buffers calls until the server refuses them.
  rt::NetworkView& bv = MakeSceneView(room.b, 2, {"Junk"});
  MakeSceneView(room.a, 2, {"Junk"});
  for (int i = 0; i < 1100; ++i) bv.Rpc("Junk", rt::RpcTarget::AllBuffered, {i});
  ASSERT_TRUE(PumpUntil({&room.a, &room.b}, [&] { return room.b.GotPrefix("error"); }));
  PumpFor({&room.a, &room.b}, 0.3);
  // The master client still makes a whole heap of room objects.
  size_t made = 0;
  RegisterItem(room.a);
  RegisterItem(room.b);
  for (int i = 0; i < 102; ++i)
    if (room.a.net().InstantiateRoomObject("Item", rt::Vec3(0.0f), rt::Quat(1, 0, 0, 0))) ++made;
  EXPECT_EQ(made, 102u);
  PumpFor({&room.a, &room.b}, 0.5);
  EXPECT_FALSE(room.a.GotPrefix("error"));
  room.Works(5);
}

TEST(Admission, AJoinAndLeaveStormLogsACountNotALineEach) {
  net::ServerConfig c = TestServerConfig();
  c.limits.logRepeatWindowMs = 120000;  // the whole storm in one window, however slow the machine
  TestServer server(c);
  Bystanders room(server.port());
  const size_t before = server.log().size();
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int round = 0; round < 25; ++round) {
    auto p = GetIn(server.port(), "127.0.0.2", room, 5);
    ASSERT_NE(p, nullptr);
    p->Send(net::CreateRoom{2, true, true, {}, {}});
    p->Send(net::Leave{});
    ASSERT_TRUE(PumpUntil({&room.a, &room.b}, [&] {
      p->Service();
      return p->First<net::JoinBegin>().has_value();
    }));
  }
  PumpFor({&room.a, &room.b}, 0.3);
  room.Works(6);
  // The counts of what was left out are written at the end of their window, or when the server stops.
  server.server().Stop();
  const std::vector<std::string> log = server.log();
  const size_t written = log.size() - before;
  // Six kinds of line per round (connect, hello, create, join, leave, close): 20 of each at most.
  EXPECT_LE(written, 6u * 20u + 20u) << [&] {  // plus a count per kind and the shutdown lines
    std::string all;
    for (size_t i = before; i < log.size(); ++i) all += log[i] + "\n";
    return all;
  }();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("more lines like") != std::string::npos; }));
}

TEST(Admission, VersionsAPeerMakesUpAreOneKindOfLineInTheLog) {
  net::ServerConfig c = TestServerConfig();
  c.limits.logRepeatWindowMs = 120000;  // the whole storm in one window, however slow the machine
  TestServer server(c);
  // Letters only, a new one each time: no digit for the old grouping to blot out.
  std::mt19937 rng(9);
  for (int i = 0; i < 60; ++i) {
    const std::string from = "127.0.3." + std::to_string(1 + i);  // one address each: no per-address cap
    RawPeer p(server.port(), from.c_str());
    ASSERT_TRUE(p.WaitFor([&] { return p.connected; }));
    std::string version;
    for (int k = 0; k < 10; ++k) version += static_cast<char>('a' + rng() % 26);
    p.Send(net::Hello{net::kProtocolVersion, version});
    ASSERT_TRUE(p.WaitFor([&] { return p.First<net::Welcome>().has_value(); }));
  }
  const auto log = server.log();
  const auto hellos = std::count_if(log.begin(), log.end(), [](const std::string& l) {
    return l.find("connected with version") != std::string::npos;
  });
  EXPECT_LE(hellos, static_cast<long>(c.limits.logRepeatBurst));
}

TEST(LogLimiter, QuotedTextIsNeverPartOfALinesKind) {
  EXPECT_EQ(net::LogLimiter::KindOf("client 1 connected with version \"abc\""),
            net::LogLimiter::KindOf("client 2 connected with version \"xyz zy\""));
  EXPECT_NE(net::LogLimiter::KindOf("call \"a\" refused"), net::LogLimiter::KindOf("call \"a\" taken"));
  // A kind given by the writer counts its lines together whatever they say.
  net::LogLimiter limiter(1000, 2);
  std::vector<std::string> out;
  for (const char* l : {"call alpha", "call beta", "call gamma"})
    limiter.Log("call", l, 0, [&](const std::string& t) { out.push_back(t); });
  EXPECT_EQ(out.size(), 2u);
}

TEST(Admission, WhatAClientSentIsEscapedInTheLog) {
  TestServer server;
  Bystanders room(server.port());
  auto p = std::make_unique<RawPeer>(server.port(), "127.0.0.2");
  ASSERT_TRUE(p->WaitFor([&] { return p->connected; }));
  // Invalid UTF-8 and a C1 control sequence (the decoder already refuses C0 control characters).
  p->Send(net::Hello{net::kProtocolVersion, std::string("1.2\xff\xfe\xc2\x9b[2J\xc3\xa9")});
  ASSERT_TRUE(p->WaitFor([&] { return p->First<net::Welcome>().has_value(); }));
  PumpFor({&room.a, &room.b}, 0.2);
  bool found = false;
  for (const std::string& line : server.log()) {
    if (line.find("connected with version") == std::string::npos || line.find("1.2") == std::string::npos) continue;
    if (line.find("1.2\\xff\\xfe\\xc2\\x9b[2J\xc3\xa9") == std::string::npos) continue;
    found = true;
    for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7f && c != 0xff && c != 0xfe) << line;
  }
  EXPECT_TRUE(found);
  room.Works(7);
}

TEST(LogLimiter, CountsWhatItLeavesOutAndTellsKindsApart) {
  net::LogLimiter limiter(1000, 3);
  std::vector<std::string> out;
  const auto write = [&](const std::string& l) { out.push_back(l); };
  for (int i = 0; i < 10; ++i)
    limiter.Log("client " + std::to_string(i) + " (127.0.0.1:" + std::to_string(4000 + i) + ") joined", 0, write);
  limiter.Log("room room-0123456789ab closed (empty)", 10, write);
  EXPECT_EQ(out.size(), 4u);
  limiter.Flush(2'000'000, write);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_NE(out.back().find("7 more lines like \"client 3"), std::string::npos) << out.back();
  EXPECT_EQ(net::LogLimiter::KindOf("client 12 (10.0.0.1:5) left"),
            net::LogLimiter::KindOf("client 9 (10.0.0.7:61000) left"));
  EXPECT_NE(net::LogLimiter::KindOf("client 1 left"), net::LogLimiter::KindOf("client 1 joined"));
}

TEST(LogLimiter, EscapesControlCharactersAndInvalidBytes) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"1.2", "1.2"},
                                         {"a\\b", "a\\\\b"},
                                         {"\xff\xfe", "\\xff\\xfe"},
                                         {"tab\there", "tab\\x09here"},
                                         {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
                                         {"\xc2\x85", "\\xc2\\x85"},           // a C1 control character
                                         {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},  // overlong
                                         {std::string(70, 'x'), std::string(64, 'x') + "..."}})
    EXPECT_EQ(net::EscapeClientText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace nettest
