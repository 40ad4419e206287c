// The single-process server under a flood of connects from forged addresses (bare datagrams
// from a thousand loopback addresses, none of which ever asked for a cookie), while two honest
// players connect, meet and finish. The case checks the outcome; how long the honest connects
// took is printed for scripts/attack-set, which reports it.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cluster/cluster_fixture.h"
#include "net/raw_peer.h"

namespace clustertest {
namespace {

// Connects from `addresses` loopback addresses at about `perSecond`, each with a cookie it
// guessed, as a sender that forges its source would (it never reads what comes back).
class ForgedFlood {
 public:
  ForgedFlood(uint16_t port, int addresses, int perSecond) {
    for (int i = 0; i < addresses; ++i) {
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(0x7F000000u | (20u + static_cast<uint32_t>(i) / 250) << 8 | (1u + i % 250));
      if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) fds_.push_back(fd);
      else if (fd >= 0) close(fd);
    }
    thread_ = std::thread([this, port, perSecond] { Run(port, perSecond); });
  }
  ~ForgedFlood() {
    Stop();
    for (int fd : fds_) close(fd);
  }
  ForgedFlood(const ForgedFlood&) = delete;
  ForgedFlood& operator=(const ForgedFlood&) = delete;

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] size_t addresses() const { return fds_.size(); }
  [[nodiscard]] uint64_t sent() const { return sent_; }
  // How many of the flood's sockets the server sent anything to.
  [[nodiscard]] size_t answered() const {
    size_t n = 0;
    uint8_t in[2048];
    for (int fd : fds_) n += recv(fd, in, sizeof in, 0) >= 0;
    return n;
  }

 private:
  void Run(uint16_t port, int perSecond) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::mt19937 rng(26);
    const auto start = std::chrono::steady_clock::now();
    size_t next = 0;
    while (!stop_ && !fds_.empty()) {
      // Paced by the clock: as many as are due by now, then a short rest.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      while (static_cast<double>(sent_) < seconds * perSecond) {
        const auto d = nettest::ConnectDatagram(rng(), rng());
        (void)sendto(fds_[next++ % fds_.size()], d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ++sent_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

TEST(ForgedFlood, TwoThousandConnectsASecondFromAThousandAddressesLeaveTwoHonestPlayersToMeetAndFinish) {
  Scratch dir;
  ServerProcess all(dir, "all", {"--port", "0"});
  ASSERT_TRUE(all.WaitListening());
  ForgedFlood flood(all.port(), 1000, 2000);
  ASSERT_EQ(flood.addresses(), 1000u);
  // A full second of flood first: on a door without cookies that is every slot there is.
  ASSERT_TRUE(WaitUntil([&] { return flood.sent() >= 2000; }, 30)) << flood.sent() << " sent";

  std::vector<double> connectMs;
  auto connect = [&](const char* from) {
    const auto started = std::chrono::steady_clock::now();
    auto p = std::make_unique<nettest::RawPeer>(all.port(), from);
    EXPECT_TRUE(p->WaitFor([&] { return p->connected; }, 20)) << from << " did not connect";
    connectMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    p->Send(net::Hello{net::kProtocolVersion, "1.2"});
    EXPECT_TRUE(p->WaitFor([&] { return p->First<net::Welcome>().has_value(); }, 20));
    return p;
  };
  auto a = connect("127.0.9.1");
  auto b = connect("127.0.9.2");
  a->Send(net::CreateRoom{2, true, true, {}, {}});
  ASSERT_TRUE(a->WaitFor([&] { return a->First<net::JoinEnd>().has_value(); }, 20));
  b->Send(net::JoinRandom{});
  ASSERT_TRUE(b->WaitFor([&] { return b->First<net::JoinEnd>().has_value(); }, 20));
  // The match's last word goes through, and the other side leaves.
  a->Send(net::RpcCall{static_cast<uint8_t>(rt::RpcTarget::All), 1, "MatchOver", {}, 0});
  EXPECT_TRUE(b->WaitFor([&] { return b->First<net::RpcEvent>().has_value(); }, 20));
  b->Send(net::Leave{});
  EXPECT_TRUE(a->WaitFor([&] { return a->First<net::PlayerLeft>().has_value(); }, 20));
  flood.Stop();

  // Nothing the flood sent was answered: no address it named got a slot or a word.
  EXPECT_EQ(flood.answered(), 0u);
  std::printf("forged flood: %llu connects from %zu addresses; honest connects took %.1f ms and %.1f ms\n",
              static_cast<unsigned long long>(flood.sent()), flood.addresses(), connectMs.at(0), connectMs.at(1));
}

}  // namespace
}  // namespace clustertest
