// The server's UDP door. ENet counts the connections from one address before it gives a connect
// datagram a slot (half-open handshakes included); a handshake that does not complete within
// the handshake timeout frees its slot here, where ENet would keep it for its own timeout (up
// to half a minute). In front of all that sits the connect cookie: a connect datagram gets
// through to ENet only with a cookie this door made for the address it came from, so forged
// sources never reach a slot.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "net/connect_cookie.h"
#include "net/enet_support.h"
#include "net/enet_transport.h"
#include "net/protocol.h"

namespace net {

namespace {

// ENet takes packets up to this size from the wire; above our message limit they only serve to
// drop their sender with a clear line, far above it ENet discards them itself.
constexpr size_t kEnetMaxPacket = 256 * 1024;
constexpr size_t kEnetMaxWaiting = 512 * 1024;
constexpr int kSocketBuffer = 4 << 20;
// Drain what came without waiting again, but give the caller's timers a turn now and then.
constexpr int kServiceRounds = 64;

// The cookie a datagram for no peer yet carries in its connect's data, or nothing when it is
// anything else (ENet would drop those itself).
std::optional<uint32_t> ConnectCookie(const uint8_t* d, size_t n) {
  if (n < sizeof(enet_uint16)) return std::nullopt;
  const auto head = static_cast<uint16_t>(d[0] << 8 | d[1]);
  if (head & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return std::nullopt;
  const size_t at = (head & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : sizeof(enet_uint16);
  if (n < at + sizeof(ENetProtocolConnect)) return std::nullopt;
  if ((d[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return std::nullopt;
  const uint8_t* data = d + at + offsetof(ENetProtocolConnect, data);
  return static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
         static_cast<uint32_t>(data[2]) << 8 | data[3];
}

bool ForNoPeer(const uint8_t* d, size_t n) {
  if (n < sizeof(enet_uint16)) return true;
  const auto head = static_cast<uint16_t>(d[0] << 8 | d[1]);
  return (head & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) == ENET_PROTOCOL_MAXIMUM_PEER_ID;
}

class EnetServerTransport;
// The door whose host is being serviced on this thread: ENet's intercept hook has no pointer of
// its own to pass.
thread_local EnetServerTransport* tServicing = nullptr;

bool Handshaking(const ENetPeer& p) {
  switch (p.state) {
    case ENET_PEER_STATE_CONNECTING:
    case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
    case ENET_PEER_STATE_CONNECTION_PENDING:
    case ENET_PEER_STATE_CONNECTION_SUCCEEDED: return true;
    default: return false;
  }
}

class EnetServerTransport final : public ServerTransport {
 public:
  ~EnetServerTransport() override { Abandon(); }

  bool Listen(const ListenOptions& o, std::string& error) override {
    if (host_) return true;
    if (!EnsureEnet()) {
      error = "ENet could not be initialised";
      return false;
    }
    ENetAddress addr{};
    if (!ResolveAddress(o.bindAddress, o.port, addr)) {
      error = "cannot resolve bind address " + o.bindAddress;
      return false;
    }
    const size_t slots = std::clamp<size_t>(o.slots, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    host_ = enet_host_create(&addr, slots, kChannelCount, 0, 0);
    if (!host_) {
      error = "cannot listen on " + o.bindAddress + ":" + std::to_string(o.port) + " (address in use or not available)";
      return false;
    }
    host_->maximumPacketSize = kEnetMaxPacket;
    host_->maximumWaitingData = kEnetMaxWaiting;
    // Room for bursts while the thread is busy (the kernel caps it at its own maximum).
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, kSocketBuffer);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, kSocketBuffer);
    host_->duplicatePeers = std::clamp<size_t>(o.maxPerAddress, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    port_ = BoundPort(host_);
    host_->intercept = &EnetServerTransport::Intercept;
    halfOpen_.assign(host_->peerCount, HalfOpen{});
    handshakeTimeoutUs_ = static_cast<int64_t>(o.handshakeTimeoutMs) * 1000;
    peerTimeoutMs_ = o.peerTimeoutMs;
    cookieClock_ = o.cookieClock ? o.cookieClock : std::function<int64_t()>(&NowMicros);
    return true;
  }

  uint16_t port() const override { return port_; }
  size_t slotCount() const override { return host_ ? host_->peerCount : 0; }

  bool Service(uint32_t timeoutMs, Handler& handler) override {
    if (!host_) return true;
    const Servicing servicing(this);
    ENetEvent ev;
    int r = enet_host_service(host_, &ev, timeoutMs);
    // Every event ENet hands out is reported: a lost connect event would leave a client that is
    // never welcomed.
    for (int rounds = 1; r > 0; ++rounds) {
      do Dispatch(ev, handler);
      while (enet_host_check_events(host_, &ev) > 0);
      if (rounds == kServiceRounds) break;
      r = enet_host_service(host_, &ev, 0);
    }
    return r >= 0;
  }

  void Flush() override {
    if (host_) enet_host_flush(host_);
  }

  bool Send(size_t slot, uint8_t channel, bool reliable, Bytes message) override {
    ENetPeer* p = Connected(slot);
    if (!p) return false;
    ENetPacket* packet = enet_packet_create(message.data(), message.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (enet_peer_send(p, channel, packet) < 0) {
      enet_packet_destroy(packet);
      return false;
    }
    return true;
  }

  bool SendShared(size_t slot, uint8_t channel, bool reliable, const SharedBytes& message) override {
    ENetPeer* p = Connected(slot);
    if (!p || !message) return false;
    // ENet points at the shared bytes and holds a reference to them until it lets the packet go.
    ENetPacket* packet = enet_packet_create(message->data(), message->size(),
                                            ENET_PACKET_FLAG_NO_ALLOCATE | (reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
    if (!packet) return false;
    packet->userData = new SharedBytes(message);
    packet->freeCallback = [](ENetPacket* done) { delete static_cast<SharedBytes*>(done->userData); };
    if (enet_peer_send(p, channel, packet) < 0) {
      enet_packet_destroy(packet);
      return false;
    }
    return true;
  }

  size_t SendToMany(std::span<const size_t> slots, uint8_t channel, bool reliable, Bytes head, Bytes tail) override {
    // One packet for every receiver: ENet counts its references.
    ENetPacket* packet = enet_packet_create(nullptr, head.size() + tail.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return 0;
    if (!head.empty()) std::memcpy(packet->data, head.data(), head.size());
    if (!tail.empty()) std::memcpy(packet->data + head.size(), tail.data(), tail.size());
    size_t taken = 0;
    for (size_t s : slots)
      if (ENetPeer* p = Connected(s); p && enet_peer_send(p, channel, packet) == 0) ++taken;
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
    return taken;
  }

  void Close(size_t slot, uint32_t code, bool afterQueued) override {
    if (!host_ || slot >= host_->peerCount) return;
    ENetPeer* p = &host_->peers[slot];
    // Reliable goodbye (the client learns why); ENet ignores what it sends meanwhile.
    if (afterQueued) enet_peer_disconnect_later(p, code);
    else enet_peer_disconnect(p, code);
  }

  std::string address(size_t slot) const override {
    if (!host_ || slot >= host_->peerCount) return {};
    return AddressText(host_->peers[slot].address);
  }

  int64_t rttMicros(size_t slot) const override {
    if (!host_ || slot >= host_->peerCount) return 0;
    return static_cast<int64_t>(host_->peers[slot].roundTripTime) * 1000;
  }

  size_t queuedBytes(size_t slot) const override {
    if (!host_ || slot >= host_->peerCount) return 0;
    ENetPeer& p = host_->peers[slot];
    size_t bytes = 0;
    for (ENetListIterator it = enet_list_begin(&p.outgoingCommands); it != enet_list_end(&p.outgoingCommands);
         it = enet_list_next(it))
      bytes += reinterpret_cast<const ENetOutgoingCommand*>(it)->fragmentLength;
    return bytes + p.reliableDataInTransit;
  }

  size_t queuedPackets(size_t slot) const override {
    if (!host_ || slot >= host_->peerCount) return 0;
    ENetPeer& p = host_->peers[slot];
    return enet_list_size(&p.outgoingCommands) + enet_list_size(&p.sentReliableCommands);
  }

  size_t CloseStalledHandshakes(int64_t nowUs) override {
    if (!host_) return 0;
    size_t freed = 0;
    for (size_t i = 0; i < host_->peerCount && i < halfOpen_.size(); ++i) {
      ENetPeer& p = host_->peers[i];
      HalfOpen& h = halfOpen_[i];
      if (!Handshaking(p)) {
        h = HalfOpen{};
        continue;
      }
      if (h.sinceUs == 0 || h.connectId != p.connectID) {
        h.connectId = p.connectID;
        h.sinceUs = nowUs;
        continue;
      }
      if (nowUs - h.sinceUs > handshakeTimeoutUs_) {
        enet_peer_reset(&p);  // no event: the room server never saw this connection
        h = HalfOpen{};
        ++freed;
      }
    }
    return freed;
  }

  Traffic TakeTraffic() override {
    // ENet's own counters are 32 bits: move them into the caller's before they wrap.
    if (!host_) return {};
    Traffic t{host_->totalReceivedData, host_->totalSentData, refused_};
    host_->totalReceivedData = 0;
    host_->totalSentData = 0;
    refused_ = 0;
    return t;
  }

  void Shutdown(size_t goodbyes, int64_t graceUs) override {
    if (!host_) return;
    const Servicing servicing(this);
    const int64_t until = NowMicros() + graceUs;
    ENetEvent ev;
    while (goodbyes > 0 && NowMicros() < until) {
      const int r = enet_host_service(host_, &ev, 10);
      if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      if (r > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT) --goodbyes;
    }
    Abandon();
  }

  int waitHandle() const override { return host_ ? static_cast<int>(host_->socket) : -1; }

  void Abandon() override {
    if (!host_) return;
    enet_host_destroy(host_);  // resets every peer without a word
    host_ = nullptr;
  }

 private:
  struct HalfOpen {
    uint32_t connectId = 0;  // which handshake the slot is in (0: none seen)
    int64_t sinceUs = 0;
  };

  struct Servicing {
    explicit Servicing(EnetServerTransport* door) : outer(tServicing) { tServicing = door; }
    ~Servicing() { tServicing = outer; }
    EnetServerTransport* outer;
  };

  static int Intercept(ENetHost* host, ENetEvent*) {
    EnetServerTransport* self = tServicing;
    if (!self || self->host_ != host) return ForNoPeer(host->receivedData, host->receivedDataLength) ? 1 : 0;
    return self->Screen() ? 0 : 1;
  }

  // True when ENet may have the datagram that just came; answers cookie asks itself.
  bool Screen() {
    const uint8_t* d = host_->receivedData;
    const size_t n = host_->receivedDataLength;
    const ENetAddress& from = host_->receivedAddress;
    if (const auto nonce = ReadCookieAsk(d, n)) {
      const auto answer = CookieAnswer(*nonce, cookies_.Mint(from.host, from.port, cookieClock_()));
      ENetBuffer buffer{const_cast<uint8_t*>(answer.data()), answer.size()};
      (void)enet_socket_send(host_->socket, &from, &buffer, 1);
      return false;
    }
    if (!ForNoPeer(d, n)) return true;  // ENet checks it against the peer it names
    const auto cookie = ConnectCookie(d, n);
    if (cookie && cookies_.Check(from.host, from.port, *cookie, cookieClock_())) return true;
    if (cookie) ++refused_;
    return false;
  }

  ENetPeer* Connected(size_t slot) const {
    if (!host_ || slot >= host_->peerCount) return nullptr;
    return &host_->peers[slot];
  }

  void Dispatch(const ENetEvent& ev, Handler& handler) {
    const size_t slot = static_cast<size_t>(ev.peer - host_->peers);
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        SetPeerTimeout(ev.peer, peerTimeoutMs_);
        KeepThrottleOpen(ev.peer);
        handler.OnPeerConnected(slot);
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        handler.OnPeerMessage(slot, ev.channelID, (ev.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0,
                              Bytes(ev.packet->data, ev.packet->dataLength));
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: handler.OnPeerClosed(slot, ev.data); break;
      case ENET_EVENT_TYPE_NONE: break;
    }
  }

  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::vector<HalfOpen> halfOpen_;
  int64_t handshakeTimeoutUs_ = 0;
  uint32_t peerTimeoutMs_ = 0;
  CookieMinter cookies_;
  std::function<int64_t()> cookieClock_;
  uint64_t refused_ = 0;  // connects without a cookie this door made for their address
};

}  // namespace

std::unique_ptr<ServerTransport> MakeEnetServerTransport() { return std::make_unique<EnetServerTransport>(); }

}  // namespace net
