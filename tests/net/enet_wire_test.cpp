// The load generator writes and reads its room peers' datagrams itself: what it writes, ENet
// takes as the peer's own messages, and its acknowledgements settle what ENet sent reliably.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <vector>

#include "enet_wire.h"
#include "net/enet_support.h"

namespace benchload {
namespace {

using Clock = std::chrono::steady_clock;

// Services `host` until `done` holds or ten seconds pass (events, not the machine's speed).
bool ServiceUntil(ENetHost* host, const std::function<bool(const ENetEvent&)>& done) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  ENetEvent ev;
  while (Clock::now() < end) {
    if (enet_host_service(host, &ev, 5) > 0) {
      const bool d = done(ev);
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      if (d) return true;
    } else if (done(ENetEvent{})) {
      return true;
    }
  }
  return false;
}

class EnetWire : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net::EnsureEnet());
    ENetAddress at{};
    enet_address_set_host_ip(&at, "127.0.0.1");
    server_ = enet_host_create(&at, 4, 3, 0, 0);
    client_ = enet_host_create(nullptr, 1, 3, 0, 0);
    ASSERT_TRUE(server_ && client_);
    enet_address_get_host_ip(&server_->address, nullptr, 0);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = server_->address.port;
    peer_ = enet_host_connect(client_, &to, 3, 0);
    // Both ends connected, as ENet leaves them for the load generator.
    bool clientUp = false;
    ASSERT_TRUE(ServiceUntil(server_, [&](const ENetEvent& e) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) serverPeer_ = e.peer;
      ENetEvent c;
      while (enet_host_service(client_, &c, 0) > 0) clientUp |= c.type == ENET_EVENT_TYPE_CONNECT;
      return serverPeer_ && clientUp;
    }));
    // Some traffic first, so the sequence numbers the link takes over are not all zero.
    const uint8_t hello[] = {1, 2, 3};
    enet_peer_send(peer_, 0, enet_packet_create(hello, sizeof hello, ENET_PACKET_FLAG_RELIABLE));
    enet_peer_send(peer_, 1, enet_packet_create(hello, sizeof hello, 0));
    enet_host_flush(client_);
    int got = 0;
    ASSERT_TRUE(ServiceUntil(server_, [&](const ENetEvent& e) {
      got += e.type == ENET_EVENT_TYPE_RECEIVE;
      return got == 2;
    }));
    enet_host_service(client_, nullptr, 0);  // takes the acknowledgement in
  }
  void TearDown() override {
    if (client_) enet_host_destroy(client_);
    if (server_) enet_host_destroy(server_);
  }
  // One datagram that comes to the client's socket (waits up to ten seconds for it).
  std::vector<uint8_t> ReceiveOnClient() {
    pollfd p{client_->socket, POLLIN, 0};
    std::vector<uint8_t> d(kMaxDatagram);
    if (poll(&p, 1, 10000) <= 0) return {};
    const ssize_t n = recv(client_->socket, d.data(), d.size(), 0);
    d.resize(n > 0 ? size_t(n) : 0);
    return d;
  }
  ENetHost* server_ = nullptr;
  ENetHost* client_ = nullptr;
  ENetPeer* peer_ = nullptr;
  ENetPeer* serverPeer_ = nullptr;
};

TEST_F(EnetWire, UnreliableMessagesWrittenHereArriveAsThePeersOwn) {
  WireLink link = LinkOf(*peer_);
  struct Case {
    uint8_t channel;
    size_t size;
    bool fits;
  };
  const std::vector<Case> cases = {{1, 1, true},    {2, 9, true},    {1, 1200, true},
                                   {1, 1200, true}, {2, 1300, true}, {1, 4000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> message(c.size);
    for (size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(i * 7 + c.channel);
    uint8_t datagram[kMaxDatagram];
    const size_t n = WriteUnreliable(link, c.channel, message.data(), message.size(), datagram);
    ASSERT_EQ(n > 0, c.fits);
    if (!c.fits) continue;
    ASSERT_EQ(sendto(client_->socket, datagram, n, 0, reinterpret_cast<const sockaddr*>(&link.to), sizeof link.to),
              ssize_t(n));
    std::vector<uint8_t> got;
    uint8_t channel = 255;
    ASSERT_TRUE(ServiceUntil(server_, [&](const ENetEvent& e) {
      if (e.type != ENET_EVENT_TYPE_RECEIVE) return false;
      EXPECT_EQ(e.peer, serverPeer_);
      channel = e.channelID;
      got.assign(e.packet->data, e.packet->data + e.packet->dataLength);
      return true;
    }));
    EXPECT_EQ(channel, c.channel);
    EXPECT_EQ(got, message);
  }
}

TEST_F(EnetWire, ItsAcknowledgementsSettleWhatTheServerSentReliably) {
  const WireLink link = LinkOf(*peer_);
  const uint8_t welcome[] = {42, 0, 7};
  enet_peer_send(serverPeer_, 0, enet_packet_create(welcome, sizeof welcome, ENET_PACKET_FLAG_RELIABLE));
  enet_host_flush(server_);
  std::vector<WireCommand> commands;
  uint16_t slot = 999, sentTime = 0;
  bool seen = false;
  for (int datagrams = 0; !seen && datagrams < 8; ++datagrams) {
    const std::vector<uint8_t> d = ReceiveOnClient();
    ASSERT_FALSE(d.empty());
    ASSERT_TRUE(ReadDatagram(d.data(), d.size(), slot, sentTime, commands));
    EXPECT_EQ(slot, link.slot);
    for (const WireCommand& c : commands)
      if (c.command == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) {
        seen = true;
        EXPECT_TRUE(c.acknowledge);
        EXPECT_EQ(std::vector<uint8_t>(c.data, c.data + c.size), std::vector<uint8_t>(welcome, welcome + 3));
      }
    uint8_t ack[kMaxDatagram];
    const size_t n = WriteAcknowledgements(link, commands, sentTime, ack);
    if (n) sendto(client_->socket, ack, n, 0, reinterpret_cast<const sockaddr*>(&link.to), sizeof link.to);
  }
  ASSERT_TRUE(seen);
  EXPECT_TRUE(
      ServiceUntil(server_, [&](const ENetEvent&) { return enet_list_empty(&serverPeer_->sentReliableCommands); }));
}

TEST(EnetWireRead, RefusesCutAndUnknownDatagrams) {
  // A datagram with one unreliable message of three bytes, then ways of breaking it.
  const std::vector<uint8_t> whole = {0x00, 0x01, ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE, 1, 0, 0, 0, 5, 0, 3, 9, 9, 9};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    size_t commands;
  };
  std::vector<uint8_t> cut = whole;
  cut.pop_back();
  std::vector<uint8_t> unknown = whole;
  unknown[2] = 15;
  std::vector<uint8_t> compressed = whole;
  compressed[0] |= 0x40;
  const std::vector<Case> cases = {{"whole", whole, true, 1},
                                   {"message cut", cut, false, 0},
                                   {"unknown command", unknown, false, 0},
                                   {"compressed", compressed, false, 0},
                                   {"one byte", {0x00}, false, 0},
                                   {"header only", {0x00, 0x01}, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<WireCommand> commands;
    uint16_t slot = 0, sentTime = 0;
    EXPECT_EQ(ReadDatagram(c.bytes.data(), c.bytes.size(), slot, sentTime, commands), c.ok);
    EXPECT_EQ(commands.size(), c.commands);
  }
}

}  // namespace
}  // namespace benchload
