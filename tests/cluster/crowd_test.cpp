// The single-process server against crowds of bare protocol clients: joiners that never
// acknowledge what a full room buffer sends them, and idle connections by the thousand. Each case
// checks the bounded outcome (memory, who gets in); how fast it is belongs to scripts/attack-set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "cluster/cluster_fixture.h"
#include "net/raw_peer.h"

namespace clustertest {
namespace {

// Resident memory of a process in bytes (0 when it cannot be read).
size_t ResidentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      size_t kb = 0;
      in >> kb;
      return kb * 1024;
    }
    in.ignore(4096, '\n');
  }
  return 0;
}

template <class T>
size_t CountOf(const nettest::RawPeer& p) {
  size_t n = 0;
  for (const auto& m : p.Messages()) n += std::holds_alternative<T>(m);
  return n;
}

// A buffered call of about 150 bytes on the wire.
net::RpcCall BufferedCall(int i) {
  net::RpcCall c;
  c.target = static_cast<uint8_t>(rt::RpcTarget::AllBuffered);
  c.viewId = 1;
  c.method = "SettleItemOnTheTableAndTellEveryoneWhoJoinsLaterAboutIt" + std::to_string(i % 10);
  for (int a = 0; a < 16; ++a) c.args.emplace_back(static_cast<int32_t>(i * 16 + a));
  return c;
}

TEST(Crowd, JoinersThatNeverAcknowledgeAFullBufferLeaveTheServerBoundedAndAnotherRoomFlowing) {
  Scratch dir;
  ServerProcess all(dir, "all", {"--port", "0"});
  ASSERT_TRUE(all.WaitListening());
  const uint16_t port = all.port();

  // A master fills its room's buffer: 1,024 calls of about 150 bytes.
  auto master = nettest::Greeted(port, "127.0.3.1");
  master->Send(net::CreateRoom{16, true, true, {}, {}});
  ASSERT_TRUE(master->WaitFor([&] { return master->First<net::JoinEnd>().has_value(); }));
  for (int i = 0; i < 1024; ++i) master->Send(BufferedCall(i));
  // A lobby request in a room is answered with an error on the same ordered channel: once it
  // is back, every call before it is in the buffer.
  master->Send(net::JoinLobby{});
  ASSERT_TRUE(master->WaitFor([&] { return master->First<net::ErrorEvent>().has_value(); }, 20));
  // A member that reads sees all of it, which shows the buffer is full; then it leaves.
  auto reader = nettest::Greeted(port, "127.0.3.2");
  reader->Send(net::JoinRandom{});
  ASSERT_TRUE(reader->WaitFor([&] { return reader->First<net::JoinEnd>().has_value(); }, 20));
  ASSERT_EQ(CountOf<net::RpcEvent>(*reader), 1024u);
  reader->Send(net::Leave{});

  // Another room, unlisted so random joins never land there; its ping must keep flowing.
  auto a = nettest::Greeted(port, "127.0.3.3");
  a->Send(net::CreateRoom{2, false, true, {}, {}});
  ASSERT_TRUE(a->WaitFor([&] { return a->First<net::JoinEnd>().has_value(); }));
  const size_t before = ResidentBytes(all.child().pid());
  ASSERT_GT(before, 0u);

  // Eight connections from four addresses loop "leave, join random" and never read a thing:
  // nothing they are sent is acknowledged.
  std::vector<std::unique_ptr<nettest::RawPeer>> looping;
  for (int i = 0; i < 8; ++i)
    looping.push_back(nettest::Greeted(port, ("127.0.4." + std::to_string(1 + i / 2)).c_str()));
  size_t peak = before;
  int pongs = 0;
  std::vector<double> pingMs;  // each ping's round trip, for scripts/attack-set
  for (int round = 0; round < 300; ++round) {
    for (auto& p : looping) {
      p->Send(net::Leave{});
      p->Send(net::JoinRandom{});
    }
    if (round % 10 == 0) {
      // One ping at a time in the other room, each answered before the next goes (sent again
      // after a second without an answer: a datagram may be lost).
      const size_t had = CountOf<net::Pong>(*a);
      const auto asked = std::chrono::steady_clock::now();
      bool answered = false;
      for (int tries = 0; tries < 10 && !answered; ++tries) {
        a->Send(net::Ping{static_cast<uint64_t>(round)}, false);
        answered = a->WaitFor([&] { return CountOf<net::Pong>(*a) > had; }, 1);
      }
      ASSERT_TRUE(answered) << "round " << round;
      pingMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
      ++pongs;
      peak = std::max(peak, ResidentBytes(all.child().pid()));
    }
  }
  // Every looping connection is dropped for what waits for it, with a reason in the log.
  EXPECT_TRUE(all.WaitLog("does not take what it is sent", 20)) << all.log().substr(0, 3000);
  peak = std::max(peak, ResidentBytes(all.child().pid()));
  std::printf("resident %zu KiB before the loop, %zu KiB at most\n", before >> 10, peak >> 10);
  std::sort(pingMs.begin(), pingMs.end());
  if (!pingMs.empty())
    std::printf("another room's ping during the rejoin loop: median %.1f ms, slowest %.1f ms of %zu\n",
                pingMs[pingMs.size() / 2], pingMs.back(), pingMs.size());
  EXPECT_EQ(pongs, 30);
  EXPECT_LT(peak, size_t{64} << 20) << "resident " << before << " before, " << peak << " at most";
  // The room and its buffer are still there for an honest joiner.
  auto late = nettest::Greeted(port, "127.0.3.4");
  late->Send(net::JoinRandom{});
  ASSERT_TRUE(late->WaitFor([&] { return late->First<net::JoinEnd>().has_value(); }, 20));
  EXPECT_EQ(CountOf<net::RpcEvent>(*late), 1024u);
}

// Connections from many addresses that say hello, ping now and then, and ask for no room.
class IdleCrowd {
 public:
  IdleCrowd(uint16_t port, int addresses, int perAddress) {
    (void)net::EnsureEnet();
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    for (int i = 0; i < addresses; ++i) {
      const std::string from = "127.0." + std::to_string(10 + i / 200) + "." + std::to_string(1 + i % 200);
      ENetAddress local{};
      enet_address_set_host_ip(&local, from.c_str());
      ENetHost* h = enet_host_create(&local, static_cast<size_t>(perAddress), net::kChannelCount, 0, 0);
      if (!h) continue;
      const auto cookie = net::FetchConnectCookie(h, to, 5000);
      for (int k = 0; k < perAddress && cookie; ++k)
        if (ENetPeer* p = enet_host_connect(h, &to, net::kChannelCount, *cookie)) enet_peer_timeout(p, 32, 3000, 3000);
      hosts_.push_back(h);
    }
  }
  ~IdleCrowd() {
    for (ENetHost* h : hosts_) enet_host_destroy(h);
  }
  IdleCrowd(const IdleCrowd&) = delete;
  IdleCrowd& operator=(const IdleCrowd&) = delete;

  /// Services every connection once; a new one says hello, and each pings every so often.
  void Service(bool ping) {
    std::vector<uint8_t> hello, pingBytes;
    (void)net::Encode(net::ClientMessage(net::Hello{net::kProtocolVersion, "1.2"}), hello);
    (void)net::Encode(net::ClientMessage(net::Ping{1}), pingBytes);
    for (ENetHost* h : hosts_) {
      ENetEvent ev;
      while (enet_host_service(h, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
          ++connected;
          ENetPacket* p = net::MakePacket(hello, true);
          if (enet_peer_send(ev.peer, net::kChannelReliable, p) < 0) enet_packet_destroy(p);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
          ++closed;
          closedSilent += ev.data == static_cast<uint32_t>(net::CloseCode::Silent);
          refusedFull += ev.data == static_cast<uint32_t>(net::CloseCode::ServerFull);
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          enet_packet_destroy(ev.packet);
        }
      }
      if (ping)
        for (size_t i = 0; i < h->peerCount; ++i)
          if (h->peers[i].state == ENET_PEER_STATE_CONNECTED) {
            ENetPacket* p = net::MakePacket(pingBytes, false);
            if (enet_peer_send(&h->peers[i], net::kChannelPing, p) < 0) enet_packet_destroy(p);
          }
      enet_host_flush(h);
    }
  }

  int connected = 0, closed = 0, closedSilent = 0, refusedFull = 0;

 private:
  std::vector<ENetHost*> hosts_;
};

TEST(Crowd, TwoThousandIdlePeersFromTwoHundredFiftyAddressesCannotFillTheServer) {
  Scratch dir;
  ServerProcess all(dir, "all", {"--port", "0"});
  ASSERT_TRUE(all.WaitListening());
  IdleCrowd crowd(all.port(), 250, 8);
  auto serviceUntil = [&](const std::function<bool()>& done, double seconds) {
    int round = 0;
    return WaitUntil(
        [&] {
          crowd.Service(++round % 200 == 0);
          return done();
        },
        seconds);
  };
  // The crowd takes every slot there is (any capacity up to the default is below 2,000).
  ASSERT_TRUE(serviceUntil([&] { return crowd.connected >= 1000; }, 30)) << crowd.connected << " connected";
  // Idle in no room, they are dropped after the lobby limit, each with the reason's code.
  ASSERT_TRUE(serviceUntil([&] { return crowd.closedSilent >= 1000; }, 60))
      << crowd.closedSilent << " dropped as idle of " << crowd.connected;
  // An honest client then connects at its first try or so, and makes its room.
  int attempts = 0;
  bool saidHello = false;
  std::unique_ptr<nettest::RawPeer> honest;
  ASSERT_TRUE(serviceUntil(
      [&] {
        if (honest && honest->First<net::Welcome>()) return true;
        if (!honest || honest->disconnected) {
          honest = std::make_unique<nettest::RawPeer>(all.port(), "127.0.9.1");
          saidHello = false;
          ++attempts;
        }
        honest->Service();
        if (honest->connected && !saidHello && !honest->disconnected) {
          honest->Send(net::Hello{net::kProtocolVersion, "1.2"});
          saidHello = true;
        }
        return false;
      },
      60))
      << attempts << " attempts";
  EXPECT_LE(attempts, 3);
  honest->Send(net::CreateRoom{2, true, true, {}, {}});
  EXPECT_TRUE(honest->WaitFor([&] { return honest->First<net::JoinEnd>().has_value(); }));
}

}  // namespace
}  // namespace clustertest
