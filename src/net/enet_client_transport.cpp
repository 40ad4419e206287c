// The client's UDP door. Two things here are ENet's own and kept as the game relies on them:
// its keep-alive ping, which we let ride in a datagram we send anyway, and the look at each
// incoming datagram before ENet acknowledges it, so that messages handed over then go out with
// the acknowledgement (one datagram, not two). Before ENet's connect goes, the client asks the
// server for its connect cookie and echoes it in the connect (the server lets no connect
// through without one).
#include <cstddef>
#include <optional>

#include <enet/time.h>

#include "net/connect_cookie.h"
#include "net/enet_support.h"
#include "net/enet_transport.h"
#include "net/protocol.h"

namespace net {

namespace {

// After this much silence from the server, with nothing reliable in flight, a ping asks for an
// acknowledgement (and so for ENet's timeout to start counting). The session sends it with its
// next flush; ENet's own, which goes alone, comes only if no flush came within the ride time.
constexpr uint32_t kKeepAliveMs = ENET_PEER_PING_INTERVAL;
constexpr uint32_t kKeepAliveBackstopMs = kKeepAliveMs + 100;  // the longest gap between two ticks
constexpr int64_t kCloseGraceUs = 1'000'000;
constexpr size_t kClientMaxPacket = 64 * 1024;
// An ask for the cookie (or its answer) may be lost; the next goes after this long.
constexpr int64_t kCookieAskEveryUs = 200'000;

// Whether ENet will acknowledge the datagram at once (some command asks for it).
bool AsksForAcknowledgement(const uint8_t* d, size_t n) {
  if (n < sizeof(enet_uint16)) return false;
  const auto peerId = static_cast<uint16_t>(d[0] << 8 | d[1]);
  if (peerId & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;
  size_t at = (peerId & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : sizeof(enet_uint16);
  while (at + sizeof(ENetProtocolCommandHeader) <= n) {
    const uint8_t command = d[at];
    if (command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) return true;
    const uint8_t kind = command & ENET_PROTOCOL_COMMAND_MASK;
    size_t size = enet_protocol_command_size(kind);
    if (size == 0 || at + size > n) return false;
    const auto length = [&](size_t offset) { return static_cast<size_t>(d[at + offset] << 8 | d[at + offset + 1]); };
    if (kind == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) size += length(offsetof(ENetProtocolSendReliable, dataLength));
    else if (kind == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE || kind == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED ||
             kind == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT || kind == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT)
      size += length(offsetof(ENetProtocolSendUnreliable, dataLength));
    at += size;
  }
  return false;
}

class EnetClientTransport final : public ClientTransport {
 public:
  ~EnetClientTransport() override {
    if (host_) enet_host_destroy(host_);
  }

  OpenError Open(const std::string& host, uint16_t port, uint32_t timeoutMs) override {
    if (!EnsureEnet()) return OpenError::NoSocket;
    if (!ResolveAddress(host, port, server_) || server_.host == ENET_HOST_ANY) return OpenError::Unresolved;
    host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    if (!host_) return OpenError::NoSocket;
    host_->maximumPacketSize = kClientMaxPacket;
    host_->intercept = &EnetClientTransport::Intercept;
    host_->peers[0].data = this;
    timeoutMs_ = timeoutMs;
    nonce_ = RandomNonce();
    askingSinceUs_ = NowMicros();
    asking_ = true;
    AskForCookie(askingSinceUs_);
    return OpenError::None;
  }

  void Service(Handler& handler) override {
    handler_ = &handler;
    ENetEvent ev;
    if (asking_ && !ServiceCookieAsk(handler)) {
      handler_ = nullptr;
      return;
    }
    while (host_ && peer_ && enet_host_service(host_, &ev, 0) > 0) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
          KeepThrottleOpen(peer_);
          handler.OnTransportConnected();
          break;
        case ENET_EVENT_TYPE_RECEIVE: {
          const bool reliable = (ev.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
          const uint8_t channel = ev.channelID;
          // The packet goes before the handler runs: it may close this transport.
          ENetPacket* packet = ev.packet;
          handler.OnTransportMessage(channel, reliable, Bytes(packet->data, packet->dataLength));
          enet_packet_destroy(packet);
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
          peer_ = nullptr;  // ENet has reset it
          handler.OnTransportClosed(ev.data);
          handler_ = nullptr;
          return;
        case ENET_EVENT_TYPE_NONE: break;
      }
    }
    handler_ = nullptr;
  }

  bool Send(uint8_t channel, bool reliable, Bytes message) override {
    if (!peer_) return false;
    ENetPacket* packet = enet_packet_create(message.data(), message.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (enet_peer_send(peer_, channel, packet) < 0) {
      enet_packet_destroy(packet);
      return false;
    }
    return true;
  }

  void Flush() override {
    if (host_) enet_host_flush(host_);
  }

  bool live() const override { return asking_ || peer_ != nullptr; }
  bool connected() const override { return peer_ && peer_->state == ENET_PEER_STATE_CONNECTED; }

  bool keepAliveDue(uint32_t lateMs) const override {
    if (!connected()) return false;
    if (!enet_list_empty(&peer_->sentReliableCommands)) return false;  // its acknowledgement will do
    return ENET_TIME_DIFFERENCE(enet_time_get(), peer_->lastReceiveTime) >= kKeepAliveMs + lateMs;
  }

  void SendKeepAlive() override {
    if (connected()) enet_peer_ping(peer_);
  }

  uint64_t packetsSent() const override { return host_ ? host_->totalSentPackets : 0; }
  int64_t rttMicros() const override { return peer_ ? static_cast<int64_t>(peer_->roundTripTime) * 1000 : 0; }

  size_t queuedBytes() const override {
    if (!peer_) return 0;
    size_t bytes = 0;
    for (ENetListIterator it = enet_list_begin(&peer_->outgoingCommands); it != enet_list_end(&peer_->outgoingCommands);
         it = enet_list_next(it)) {
      const auto* c = reinterpret_cast<const ENetOutgoingCommand*>(it);
      bytes += c->fragmentLength;
    }
    return bytes;
  }

  void BeginClose(uint32_t code) override {
    deadlineUs_ = NowMicros() + kCloseGraceUs;
    if (!connected()) {
      CloseNow(code, true);
      return;
    }
    enet_peer_disconnect_later(peer_, code);
    enet_host_flush(host_);
    closing_ = true;
  }

  bool ServiceClose(uint32_t waitMs) override {
    if (!host_ || !closing_) return true;
    if (NowMicros() >= deadlineUs_) return true;
    ENetEvent ev;
    while (enet_host_service(host_, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) return true;
    }
    if (waitMs == 0) return false;
    enet_host_flush(host_);
    if (enet_host_service(host_, &ev, waitMs) > 0) {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) return true;
    }
    return false;
  }

  void CloseNow(uint32_t code, bool tell) override {
    asking_ = false;
    if (peer_) {
      if (!tell) enet_peer_reset(peer_);
      else if (peer_->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(peer_, code);
    }
    peer_ = nullptr;
    closing_ = false;
  }

 private:
  void AskForCookie(int64_t nowUs) {
    const auto ask = CookieAsk(nonce_);
    ENetBuffer buffer{const_cast<uint8_t*>(ask.data()), ask.size()};
    (void)enet_socket_send(host_->socket, &server_, &buffer, 1);
    lastAskUs_ = nowUs;
  }

  // While the cookie is asked for: false until ENet's connect has gone (or the server stayed
  // silent for the whole timeout, which is reported as a close without a word).
  bool ServiceCookieAsk(Handler& handler) {
    ENetEvent ev;
    while (enet_host_service(host_, &ev, 0) > 0) {}  // only the answer is of use, and the intercept takes it
    const int64_t now = NowMicros();
    if (!cookie_) {
      if (now - askingSinceUs_ >= static_cast<int64_t>(timeoutMs_) * 1000) {
        asking_ = false;
        handler.OnTransportClosed(0);
        return false;
      }
      if (now - lastAskUs_ >= kCookieAskEveryUs) AskForCookie(now);
      return false;
    }
    asking_ = false;
    peer_ = enet_host_connect(host_, &server_, kChannelCount, *cookie_);
    if (!peer_) {
      handler.OnTransportClosed(0);
      return false;
    }
    peer_->data = this;
    // What is left of the timeout bounds ENet's handshake.
    const auto spentMs = static_cast<uint32_t>((now - askingSinceUs_) / 1000);
    SetPeerTimeout(peer_, timeoutMs_ > spentMs + 1000 ? timeoutMs_ - spentMs : 1000);
    enet_peer_ping_interval(peer_, kKeepAliveBackstopMs);
    enet_host_flush(host_);
    return true;
  }

  static int Intercept(ENetHost* host, ENetEvent*) {
    auto* self = host->peerCount > 0 ? static_cast<EnetClientTransport*>(host->peers[0].data) : nullptr;
    if (self && self->host_ == host && self->asking_) {
      const auto answer = ReadCookieAnswer(host->receivedData, host->receivedDataLength);
      if (answer && answer->nonce == self->nonce_ && host->receivedAddress.host == self->server_.host &&
          host->receivedAddress.port == self->server_.port)
        self->cookie_ = answer->cookie;
      return 1;  // nothing else is expected before the connect
    }
    // ENet sends its acknowledgements as soon as it has handled what came in; messages handed
    // to it now go in the same datagram.
    if (!self || self->host_ != host || !self->peer_ || !self->handler_ || !self->handler_->wantsAcknowledging())
      return 0;
    if (host->receivedAddress.host != self->peer_->address.host || host->receivedAddress.port != self->peer_->address.port)
      return 0;
    if (!AsksForAcknowledgement(host->receivedData, host->receivedDataLength)) return 0;
    self->handler_->OnAcknowledging();
    return 0;
  }

  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  ENetAddress server_{};
  Handler* handler_ = nullptr;  // set during Service
  // The cookie ask, before ENet's connect.
  bool asking_ = false;
  uint32_t nonce_ = 0;
  std::optional<uint32_t> cookie_;
  int64_t askingSinceUs_ = 0;
  int64_t lastAskUs_ = 0;
  uint32_t timeoutMs_ = 0;
  bool closing_ = false;
  int64_t deadlineUs_ = 0;
};

}  // namespace

std::unique_ptr<ClientTransport> MakeEnetClientTransport() { return std::make_unique<EnetClientTransport>(); }

}  // namespace net
