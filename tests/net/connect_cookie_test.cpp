// The connect cookie at the UDP door, with datagrams made by hand: a connect gets a slot only
// with the cookie the door gave the very address and port it comes from, within its time, and
// the door's answer to an ask is smaller than the ask.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/connect_cookie.h"
#include "net/enet_transport.h"
#include "net/protocol.h"
#include "net/raw_peer.h"

namespace {

// A UDP socket bound to `ip` (any 127.x.y.z is this machine: a stand-in for another host).
class Socket {
 public:
  explicit Socket(const char* ip) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << ip;
  }
  ~Socket() { close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  void SendTo(uint16_t port, const uint8_t* data, size_t size) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // One datagram that waits, if any.
  [[nodiscard]] std::optional<std::vector<uint8_t>> Receive() const {
    std::vector<uint8_t> in(2048);
    const ssize_t n = recv(fd_, in.data(), in.size(), 0);
    if (n < 0) return std::nullopt;
    in.resize(static_cast<size_t>(n));
    return in;
  }

 private:
  int fd_ = -1;
};

// Whether a datagram from the door verifies a connect (ENet gave the connect a slot).
bool VerifiesConnect(const std::vector<uint8_t>& d) {
  if (d.size() < 2) return false;
  const size_t at = (d[0] << 8 & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
  for (size_t i = at; i + sizeof(ENetProtocolCommandHeader) <= d.size();) {
    const uint8_t kind = d[i] & ENET_PROTOCOL_COMMAND_MASK;
    if (kind == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) return true;
    const size_t size = enet_protocol_command_size(kind);
    if (size == 0) return false;
    i += size;
  }
  return false;
}

struct Quiet : net::ServerTransport::Handler {
  void OnPeerConnected(size_t) override {}
  void OnPeerMessage(size_t, uint8_t, bool, net::Bytes) override {}
  void OnPeerClosed(size_t, uint32_t) override {}
  void OnPeerDropped(size_t, net::CloseCode, const std::string&) override {}
};

// The UDP door in this thread, on a clock the test moves.
class Door {
 public:
  Door() : transport_(net::MakeEnetServerTransport()) {
    net::ServerTransport::ListenOptions o;
    o.bindAddress = "127.0.0.1";
    o.slots = 16;
    o.maxPerAddress = 8;
    o.handshakeTimeoutMs = 3000;
    o.peerTimeoutMs = 3000;
    o.cookieClock = [this] { return nowUs; };
    std::string error;
    EXPECT_TRUE(transport_->Listen(o, error)) << error;
  }
  [[nodiscard]] uint16_t port() const { return transport_->port(); }

  // Services the door until `done` (bounded: a datagram on loopback is not lost, so only a
  // fault runs into the bound).
  bool ServiceUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      (void)transport_->Service(1, quiet_);
    }
  }
  // Asks for `socket`'s cookie and waits for the answer.
  std::optional<uint32_t> CookieOf(const Socket& socket, uint32_t nonce = 7) {
    const auto ask = net::CookieAsk(nonce);
    socket.SendTo(port(), ask.data(), ask.size());
    std::optional<uint32_t> cookie;
    (void)ServiceUntil([&] {
      if (auto in = socket.Receive())
        if (auto a = net::ReadCookieAnswer(in->data(), in->size()); a && a->nonce == nonce) cookie = a->cookie;
      return cookie.has_value();
    });
    return cookie;
  }
  // An honest connect from a fresh address, serviced until the door verifies it: every datagram
  // sent before it has been handled by then, and answered if the door answers it at all.
  void Probe() {
    Socket honest("127.0.44.44");
    const auto cookie = CookieOf(honest);
    ASSERT_TRUE(cookie.has_value());
    const auto connect = nettest::ConnectDatagram(*cookie, 99);
    honest.SendTo(port(), connect.data(), connect.size());
    ASSERT_TRUE(ServiceUntil([&] {
      auto in = honest.Receive();
      return in && VerifiesConnect(*in);
    }));
  }
  [[nodiscard]] uint64_t refused() { return transport_->TakeTraffic().refused; }

  int64_t nowUs = 1'000'000'000;

 private:
  std::unique_ptr<net::ServerTransport> transport_;
  Quiet quiet_;
};

TEST(ConnectCookie, AConnectGetsASlotOnlyWithTheCookieItsOwnAddressAndPortWereGivenInItsTime) {
  enum class From { Sender, SenderAddressOtherPort, OtherAddress, Nobody };
  struct Case {
    const char* what;
    From givenTo;     // whose cookie the connect carries
    uint32_t tamper;  // xor-ed into it
    int64_t agedUs;   // how long after the cookie the connect comes
    bool getsSlot;
  };
  const Case cases[] = {
      {"its own cookie", From::Sender, 0, 0, true},
      {"its own cookie, a slice later", From::Sender, 0, net::kCookieSliceUs, true},
      {"its own cookie, two slices later", From::Sender, 0, 2 * net::kCookieSliceUs, false},
      {"no cookie", From::Nobody, 0, 0, false},
      {"a made-up cookie", From::Sender, 0x5A5A5A5A, 0, false},
      {"one bit off its cookie", From::Sender, 1, 0, false},
      {"the cookie of another port on its address", From::SenderAddressOtherPort, 0, 0, false},
      {"the cookie of another address", From::OtherAddress, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Door door;
    Socket sender("127.0.33.1"), samePlace("127.0.33.1"), elsewhere("127.0.33.2");
    std::optional<uint32_t> cookie = 0;
    if (c.givenTo == From::Sender) cookie = door.CookieOf(sender);
    if (c.givenTo == From::SenderAddressOtherPort) cookie = door.CookieOf(samePlace);
    if (c.givenTo == From::OtherAddress) cookie = door.CookieOf(elsewhere);
    ASSERT_TRUE(cookie.has_value());
    door.nowUs += c.agedUs;
    const auto connect = nettest::ConnectDatagram(*cookie ^ c.tamper, 1234);
    sender.SendTo(door.port(), connect.data(), connect.size());
    door.Probe();
    bool verified = false;
    while (auto in = sender.Receive()) verified |= VerifiesConnect(*in);
    EXPECT_EQ(verified, c.getsSlot);
    EXPECT_EQ(door.refused(), c.getsSlot ? 0u : 1u);
  }
}

TEST(ConnectCookie, OnlyAWholeAskIsAnsweredAndTheAnswerIsSmallerThanIt) {
  static_assert(net::kCookieAnswerSize < net::kCookieAskSize);
  Door door;
  Socket asker("127.0.33.3");
  const auto ask = net::CookieAsk(42);
  std::vector<uint8_t> longer(ask.begin(), ask.end());
  longer.push_back(0);
  std::vector<uint8_t> otherHead(ask.begin(), ask.end());
  otherHead[4] = '!';
  const std::vector<std::vector<uint8_t>> notAsks = {
      std::vector<uint8_t>(ask.begin(), ask.end() - 1), longer, otherHead, {0xFF, 0xFF}, {}};
  for (const auto& d : notAsks) asker.SendTo(door.port(), d.data(), d.size());
  door.Probe();
  EXPECT_FALSE(asker.Receive().has_value()) << "a broken ask was answered";
  // A whole ask: one answer, with the asker's nonce, no bigger than its size.
  asker.SendTo(door.port(), ask.data(), ask.size());
  std::optional<std::vector<uint8_t>> answer;
  ASSERT_TRUE(door.ServiceUntil([&] { return (answer = asker.Receive()).has_value(); }));
  EXPECT_EQ(answer->size(), net::kCookieAnswerSize);
  const auto fields = net::ReadCookieAnswer(answer->data(), answer->size());
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->nonce, 42u);
}

}  // namespace
