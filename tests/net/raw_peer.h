#pragma once
// A bare ENet client that speaks (or breaks) the protocol by hand, to show what the server
// does with a client that does not play by the rules.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "net/enet_support.h"
#include "net/protocol.h"

namespace nettest {

class RawPeer {
 public:
  /// Connects from `from` (any 127.x.y.z address is this machine: a stand-in for another host).
  explicit RawPeer(uint16_t port, const char* from = nullptr) {
    (void)net::EnsureEnet();
    ENetAddress local{};
    if (from) enet_address_set_host_ip(&local, from);
    host_ = enet_host_create(from ? &local : nullptr, 1, net::kChannelCount, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer_ = net::ConnectWithCookie(host_, a, net::kChannelCount);
    if (peer_) enet_peer_timeout(peer_, 32, 1500, 1500);
    else ADD_FAILURE() << "no connect cookie from port " << port;
  }
  ~RawPeer() {
    if (host_) enet_host_destroy(host_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  /// Services the host (no waiting); keeps what arrives.
  void Service() {
    ENetEvent ev;
    while (host_ && enet_host_service(host_, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        disconnected = true;
        closeCode = ev.data;
      }
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        received.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        receivedReliably.push_back((ev.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0);
        receivedOnChannel.push_back(ev.channelID);
        enet_packet_destroy(ev.packet);
      }
    }
  }
  /// Waits (bounded) for `done`, servicing.
  bool WaitFor(const std::function<bool()>& done, double seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      Service();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  /// Sends raw bytes.
  void SendBytes(const std::vector<uint8_t>& bytes, bool reliable = true, uint8_t channel = net::kChannelReliable) {
    ENetPacket* p = net::MakePacket(bytes, reliable);
    if (!peer_ || enet_peer_send(peer_, channel, p) < 0) enet_packet_destroy(p);
    enet_host_flush(host_);
  }
  /// Sends a well-formed client message (nothing when the encoder refuses it).
  void Send(const net::ClientMessage& m, bool reliable = true) {
    std::vector<uint8_t> bytes;
    if (net::Encode(m, bytes)) SendBytes(bytes, reliable);
    else ADD_FAILURE() << "a raw peer's message does not encode";
  }
  /// Every server message received so far that decodes.
  [[nodiscard]] std::vector<net::ServerMessage> Messages() const {
    std::vector<net::ServerMessage> out;
    for (const auto& r : received)
      if (auto m = net::DecodeServerMessage(r.data(), r.size())) out.push_back(*m);
    return out;
  }
  /// The first received message of type T, if any.
  template <class T>
  [[nodiscard]] std::optional<T> First() const {
    for (const auto& m : Messages())
      if (const T* t = std::get_if<T>(&m)) return *t;
    return std::nullopt;
  }

  bool connected = false;
  bool disconnected = false;
  uint32_t closeCode = 0;
  std::vector<std::vector<uint8_t>> received;
  std::vector<bool> receivedReliably;      ///< per message received: whether it came reliably
  std::vector<uint8_t> receivedOnChannel;  ///< per message received: its channel

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

/// A raw peer that said hello properly (from `from`, as RawPeer).
inline std::unique_ptr<RawPeer> Greeted(uint16_t port, const char* from = nullptr) {
  auto p = std::make_unique<RawPeer>(port, from);
  EXPECT_TRUE(p->WaitFor([&] { return p->connected; }));
  p->Send(net::Hello{net::kProtocolVersion, "1.2"});
  EXPECT_TRUE(p->WaitFor([&] { return p->First<net::Welcome>().has_value(); }));
  return p;
}

/// Connection attempts from `from` that never finish the handshake: the connect datagram goes
/// out (with the cookie a real address gets), and the server's answer is never acknowledged.
class HalfOpenFlood {
 public:
  HalfOpenFlood(uint16_t port, const char* from, int count) {
    (void)net::EnsureEnet();
    ENetAddress local{};
    enet_address_set_host_ip(&local, from);
    host_ = enet_host_create(&local, static_cast<size_t>(count), net::kChannelCount, 0, 0);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    const auto cookie = net::FetchConnectCookie(host_, to, 5000);
    EXPECT_TRUE(cookie.has_value()) << "no connect cookie for " << from;
    for (int i = 0; i < count && cookie; ++i) enet_host_connect(host_, &to, net::kChannelCount, *cookie);
    enet_host_flush(host_);  // and never serviced again
  }
  ~HalfOpenFlood() {
    if (host_) enet_host_destroy(host_);
  }
  HalfOpenFlood(const HalfOpenFlood&) = delete;
  HalfOpenFlood& operator=(const HalfOpenFlood&) = delete;

 private:
  ENetHost* host_ = nullptr;
};

/// ENet's connect as a client's first datagram, made by hand, with `cookie` in its data.
inline std::vector<uint8_t> ConnectDatagram(uint32_t cookie, uint32_t connectId) {
  std::vector<uint8_t> d(2 + sizeof(ENetProtocolConnect));
  d[0] = ENET_PROTOCOL_MAXIMUM_PEER_ID >> 8;
  d[1] = ENET_PROTOCOL_MAXIMUM_PEER_ID & 0xFF;
  ENetProtocolConnect c{};
  c.header.command = static_cast<uint8_t>(ENET_PROTOCOL_COMMAND_CONNECT) | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
  c.header.channelID = 0xFF;
  c.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
  c.incomingSessionID = c.outgoingSessionID = 0xFF;
  c.mtu = ENET_HOST_TO_NET_32(1392);
  c.windowSize = ENET_HOST_TO_NET_32(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
  c.channelCount = ENET_HOST_TO_NET_32(net::kChannelCount);
  c.packetThrottleInterval = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_INTERVAL);
  c.packetThrottleAcceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
  c.packetThrottleDeceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_DECELERATION);
  c.connectID = ENET_HOST_TO_NET_32(connectId);
  c.data = ENET_HOST_TO_NET_32(cookie);
  std::memcpy(d.data() + 2, &c, sizeof c);
  return d;
}

/// Datagrams that are not ENet at all.
inline void SendUdpGarbage(uint16_t port, int count, uint32_t seed) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::mt19937 rng(seed);
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> junk(rng() % 1500);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    (void)sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(fd);
}

}  // namespace nettest
