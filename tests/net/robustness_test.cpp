// The server trusts no client: malformed, truncated, oversized, flooding or silent clients are
// dropped, forwarded messages carry the real sender, and only the master may destroy or close.
#include <random>

#include "net_fixture.h"
#include "raw_peer.h"

namespace nettest {
namespace {

/// Every valid message a client sends, for truncation.
std::vector<std::vector<uint8_t>> ValidClientMessages() {
  std::vector<net::ClientMessage> ms{
      net::JoinRandom{2, 1, {{kModeKey, kModeKey}}},
      net::CreateRoom{2, true, true, {{"a", "b"}}, {"a"}},
      net::SetRoomOpen{false},
      net::RpcCall{0, 5, "SyncScore", {1, 2.5f, true}},
      net::InstantiateRequest{1000, 1, "Item", {}, 0},
      net::DestroyRequest{1000},
      net::Ping{123456789},
  };
  std::vector<std::vector<uint8_t>> out;
  for (const auto& m : ms) {
    out.emplace_back();
    EXPECT_TRUE(net::Encode(m, out.back()));
  }
  return out;
}

/// A working room on the same server: a call still goes through.
void ExpectRoomStillWorks(Device& a, Device& b, rt::NetworkView& av, int mark) {
  av.Rpc("Mark", rt::RpcTarget::All, {mark});
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Got("call Mark from 1: " + std::to_string(mark)); }));
}

class Abuse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.started());
    av = &MakeSceneView(a, 1, {"Mark"});
    MakeSceneView(b, 1, {"Mark"});
    MeetInRoom(a, b);
  }
  /// True once the server has dropped the peer.
  bool Dropped(RawPeer& p) {
    return PumpUntil({&a, &b}, [&] {
      p.Service();
      return p.disconnected;
    });
  }
  TestServer server;
  Device a{server.port()}, b{server.port()};
  rt::NetworkView* av = nullptr;
};

TEST_F(Abuse, RandomBytesFromRawPeersDropThemAndTheRoomCarriesOn) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    RawPeer p(server.port());
    ASSERT_TRUE(p.WaitFor([&] { return p.connected; }));
    if (round % 2) p.Send(net::Hello{net::kProtocolVersion, "1.2"});  // half of them after a proper hello
    std::vector<uint8_t> junk(1 + rng() % 600);
    for (auto& x : junk) x = static_cast<uint8_t>(rng());
    if (round % 2 && !junk.empty() && junk[0] == static_cast<uint8_t>(net::MsgType::Ping)) junk[0] = 0xee;
    p.SendBytes(junk, round % 3 != 0);
    ASSERT_TRUE(Dropped(p)) << "round " << round;
  }
  SendUdpGarbage(server.port(), 300, 11);
  ExpectRoomStillWorks(a, b, *av, 1);
}

TEST_F(Abuse, EveryTruncatedMessageDropsItsSender) {
  int cases = 0;
  for (const auto& whole : ValidClientMessages())
    for (size_t len = 1; len < whole.size(); ++len) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(len));
      if (net::DecodeClientMessage(cut.data(), cut.size())) continue;  // a valid shorter message
      auto p = Greeted(server.port());
      p->SendBytes(cut);
      ASSERT_TRUE(Dropped(*p)) << net::MsgTypeName(whole[0]) << " cut to " << len;
      ++cases;
    }
  EXPECT_GT(cases, 20);
  ExpectRoomStillWorks(a, b, *av, 2);
  const auto log = server.log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("malformed") != std::string::npos; }));
}

TEST_F(Abuse, OversizedMessagesDropTheirSender) {
  for (size_t size : {net::limits::kMaxMessageBytes + 1, size_t{40000}}) {
    auto p = Greeted(server.port());
    std::vector<uint8_t> big(size, 0x41);
    big[0] = static_cast<uint8_t>(net::MsgType::Rpc);
    p->SendBytes(big);
    ASSERT_TRUE(Dropped(*p)) << size;
    EXPECT_EQ(p->closeCode, static_cast<uint32_t>(net::CloseCode::Malformed));
  }
  // A stream message above one datagram's worth is malformed too.
  auto p = Greeted(server.port());
  std::vector<uint8_t> stream{static_cast<uint8_t>(net::MsgType::Stream), 0, 0, 0, 0};
  while (stream.size() <= net::limits::kMaxStreamMessageBytes) {
    const uint8_t block[8] = {};
    ASSERT_TRUE(net::AppendStreamEntry(stream, 0, 5, block, sizeof block));
  }
  p->SendBytes(stream, false, net::kChannelStream);
  ASSERT_TRUE(Dropped(*p));
  ExpectRoomStillWorks(a, b, *av, 3);
}

TEST_F(Abuse, AMessageBeforeHelloOrAServerMessageDropsTheSender) {
  {
    RawPeer p(server.port());
    ASSERT_TRUE(p.WaitFor([&] { return p.connected; }));
    p.Send(net::JoinRandom{2, 1, {}});
    ASSERT_TRUE(Dropped(p));
  }
  {
    // Speaking for somebody else: a forged event with another sender is not a client message.
    auto p = Greeted(server.port());
    std::vector<uint8_t> forged;
    ASSERT_TRUE(net::Encode(net::ServerMessage(net::RpcEvent{1, 1, "Mark", {99}}), forged));
    p->SendBytes(forged);
    ASSERT_TRUE(Dropped(*p));
  }
  PumpFor({&a, &b}, 0.05);
  EXPECT_FALSE(b.Got("call Mark from 1: 99"));
  ExpectRoomStillWorks(a, b, *av, 4);
}

TEST_F(Abuse, AFloodingClientIsDropped) {
  auto p = Greeted(server.port());
  // Well beyond the burst an honest client's backlog may reach.
  const int flood = static_cast<int>(TestServerConfig().limits.messageBurst) * 2 + 1000;
  for (int i = 0; i < flood; ++i) {
    std::vector<uint8_t> ping;
    ASSERT_TRUE(net::Encode(net::ClientMessage(net::Ping{static_cast<uint64_t>(i)}), ping));
    p->SendBytes(ping, false, net::kChannelPing);
  }
  ASSERT_TRUE(Dropped(*p));
  EXPECT_EQ(p->closeCode, static_cast<uint32_t>(net::CloseCode::Flooding));
  ExpectRoomStillWorks(a, b, *av, 5);
}

TEST_F(Abuse, ANonMasterMayNotDestroyCloseOrCreateAndItsCallsCarryItsOwnId) {
  // A room of three on its own server, with a raw client as its second player.
  TestServer other;
  Device host(other.port());
  RegisterItem(host);
  MakeSceneView(host, 1, {"Mark"});
  StartMatchmaking(host, "1.2", kModeKey, 3);
  ASSERT_TRUE(PumpUntil({&host}, [&] { return host.net().inRoom(); }));
  host.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  const int hostItem = Items(host)[0]->viewId();
  auto raw = Greeted(other.port());
  raw->Send(net::JoinRandom{3, 1, {{kModeKey, kModeKey}}});
  ASSERT_TRUE(PumpUntil({&host}, [&] {
    raw->Service();
    return raw->First<net::JoinEnd>().has_value() && host.net().currentRoom()->playerCount() == 2;
  }));
  const uint32_t rawId = raw->First<net::JoinBegin>()->localId;
  EXPECT_TRUE(raw->First<net::InstantiateEvent>().has_value());  // the live object came with the room
  raw->Send(net::DestroyRequest{static_cast<uint32_t>(hostItem)});
  raw->Send(net::SetRoomOpen{false});
  raw->Send(net::InstantiateRequest{5000, 1, "Item", {}, 0});
  raw->Send(net::RpcCall{0, 1, "Mark", {42}});
  ASSERT_TRUE(PumpUntil({&host}, [&] {
    raw->Service();
    return host.GotPrefix("call Mark");
  }));
  EXPECT_TRUE(host.Got("call Mark from " + std::to_string(rawId) + ": 42"));  // stamped with the real sender
  int refusals = 0;
  for (const auto& m : raw->Messages())
    if (const auto* e = std::get_if<net::ErrorEvent>(&m)) {
      EXPECT_EQ(e->code, static_cast<int16_t>(rt::NetError::NotMasterClient));
      ++refusals;
    }
  EXPECT_EQ(refusals, 3);
  EXPECT_EQ(Items(host).size(), 1u);  // still there
  EXPECT_TRUE(host.net().currentRoom()->isOpen);
  EXPECT_FALSE(raw->disconnected);  // refused, not dropped: a race with a master switch is not abuse
  ExpectRoomStillWorks(a, b, *av, 6);
}

TEST(Burst, ManyClientsConnectingAtOnceAreAllWelcomed) {
  TestServer server;
  std::vector<std::unique_ptr<RawPeer>> peers;
  // From 25 hosts, as many as each may hold at once.
  std::vector<std::string> hosts;
  for (int h = 0; h < 25; ++h) hosts.push_back("127.0.1." + std::to_string(h + 1));
  for (int i = 0; i < 200; ++i)
    peers.push_back(std::make_unique<RawPeer>(server.port(), hosts[static_cast<size_t>(i / 8)].c_str()));
  std::vector<bool> greeted(peers.size(), false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  size_t welcomed = 0;
  while (welcomed < peers.size() && std::chrono::steady_clock::now() < deadline) {
    welcomed = 0;
    for (size_t i = 0; i < peers.size(); ++i) {
      RawPeer& p = *peers[i];
      p.Service();
      if (p.connected && !greeted[i]) {
        p.Send(net::Hello{net::kProtocolVersion, "1.2"});
        greeted[i] = true;
      }
      if (p.First<net::Welcome>()) ++welcomed;
    }
  }
  EXPECT_EQ(welcomed, peers.size());
}

TEST(Silence, ASilentClientTimesOut) {
  net::ServerConfig c = TestServerConfig();
  c.limits.helloTimeoutMs = 200;
  c.limits.idleTimeoutMs = 1000;
  TestServer server(c);
  RawPeer mute(server.port());          // never says hello
  auto quiet = Greeted(server.port());  // says hello, then nothing
  ASSERT_TRUE(mute.WaitFor([&] {
    quiet->Service();
    return mute.disconnected && quiet->disconnected;
  }));
  EXPECT_EQ(mute.closeCode, static_cast<uint32_t>(net::CloseCode::Silent));
  EXPECT_EQ(quiet->closeCode, static_cast<uint32_t>(net::CloseCode::Silent));
  // A real client keeps itself alive with its pings.
  Device d(server.port());
  StartMatchmaking(d);
  PumpFor({&d}, 1.5);
  EXPECT_TRUE(d.net().inRoom());
}

TEST(Silence, AnotherProtocolVersionIsRefused) {
  TestServer server;
  RawPeer p(server.port());
  ASSERT_TRUE(p.WaitFor([&] { return p.connected; }));
  p.Send(net::Hello{net::kProtocolVersion + 1, "1.2"});
  ASSERT_TRUE(p.WaitFor([&] { return p.disconnected; }));
  ASSERT_TRUE(p.First<net::Refused>().has_value());
  EXPECT_EQ(p.First<net::Refused>()->cause, static_cast<uint8_t>(rt::DisconnectCause::IncompatibleProtocol));
}

}  // namespace
}  // namespace nettest
