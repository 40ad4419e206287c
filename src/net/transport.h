#pragma once
// The sockets under the room service, apart from its messages. A connection carries whole
// messages on the protocol's channels (kChannelReliable: reliable and ordered; kChannelStream:
// the master's state; kChannelPing: the probes), each either reliable or not; a transport that
// is reliable and ordered by nature (a stream socket) may carry everything that way. The client
// session and the room server speak only to these interfaces; each door (UDP, WebSocket) is one
// implementation, made by its own factory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/close_code.h"

namespace net {

using Bytes = std::span<const uint8_t>;
/// A message kept once and queued for many connections over time (a room's buffer): a transport
/// that can keeps this one copy for every peer it goes to, never a copy per peer.
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

/// One client connection to a room server.
class ClientTransport {
 public:
  /// What the transport reports; every call comes from inside Service.
  class Handler {
   public:
    virtual ~Handler() = default;
    /// The connection came up: messages may go now.
    virtual void OnTransportConnected() = 0;
    /// A whole message from the server.
    virtual void OnTransportMessage(uint8_t channel, bool reliable, Bytes message) = 0;
    /// The connection ended (`code`: the server's CloseCode, 0 when it went without a word).
    /// Nothing more is reported after it.
    virtual void OnTransportClosed(uint32_t code) = 0;
    /// True while the handler wants OnAcknowledging (looking costs the transport a little).
    [[nodiscard]] virtual bool wantsAcknowledging() const { return false; }
    /// The transport is about to acknowledge what came in from the server, in a packet of its
    /// own unless messages are handed to it now (transports that acknowledge in packets of
    /// their own only).
    virtual void OnAcknowledging() {}
  };
  enum class OpenError { None, Unresolved, NoSocket };

  virtual ~ClientTransport() = default;
  /// Starts connecting; a server silent for `timeoutMs` ends the connection.
  [[nodiscard]] virtual OpenError Open(const std::string& host, uint16_t port, uint32_t timeoutMs) = 0;
  /// Receives and reports through `handler`.
  virtual void Service(Handler& handler) = 0;
  /// Queues one message; false when nothing can be sent (not connected).
  virtual bool Send(uint8_t channel, bool reliable, Bytes message) = 0;
  /// Sends what is queued.
  virtual void Flush() = 0;
  /// True while connecting or connected.
  [[nodiscard]] virtual bool live() const = 0;
  /// True once connected (and until closed).
  [[nodiscard]] virtual bool connected() const = 0;
  /// True when the transport's own keep-alive is due, `lateMs` past its time: the server has
  /// been silent and nothing in flight asks it to answer. Always false for a transport with none.
  [[nodiscard]] virtual bool keepAliveDue(uint32_t lateMs = 0) const = 0;
  /// Queues the transport's keep-alive (it goes with the next flush).
  virtual void SendKeepAlive() = 0;
  /// Packets this connection has sent so far.
  [[nodiscard]] virtual uint64_t packetsSent() const = 0;
  /// The transport's own round-trip estimate (0 when it has none).
  [[nodiscard]] virtual int64_t rttMicros() const = 0;
  /// Bytes handed over but not yet on the wire.
  [[nodiscard]] virtual size_t queuedBytes() const = 0;
  /// A polite close: what is queued goes first, then the goodbye with `code`. ServiceClose
  /// finishes it.
  virtual void BeginClose(uint32_t code) = 0;
  /// Services a closing connection, waiting up to `waitMs`; true once the server has said
  /// goodbye or the grace time is over.
  virtual bool ServiceClose(uint32_t waitMs) = 0;
  /// Closes at once: with `tell` the server is sent the goodbye (no waiting), otherwise nothing
  /// is said. Nothing more is reported.
  virtual void CloseNow(uint32_t code, bool tell) = 0;
};

/// A listening socket with a connection per slot.
class ServerTransport {
 public:
  /// What the transport reports; every call comes from inside Service.
  class Handler {
   public:
    virtual ~Handler() = default;
    virtual void OnPeerConnected(size_t slot) = 0;
    virtual void OnPeerMessage(size_t slot, uint8_t channel, bool reliable, Bytes message) = 0;
    /// The connection in `slot` ended (`code`: the client's CloseCode, 0 without a word).
    virtual void OnPeerClosed(size_t slot, uint32_t code) = 0;
    /// The transport itself closed the connection in `slot` for breaking one of its rules (an
    /// oversized or broken frame, a send queue over its bound); `why` says which.
    virtual void OnPeerDropped(size_t slot, CloseCode code, const std::string& why) = 0;
  };
  struct ListenOptions {
    std::string bindAddress;
    uint16_t port = 0;                ///< 0: any free port
    size_t slots = 0;                 ///< connections at once (a transport may allow fewer)
    size_t maxPerAddress = 1;         ///< connections from one address (at least 1)
    uint32_t handshakeTimeoutMs = 0;  ///< an unfinished handshake frees its slot after this
    uint32_t peerTimeoutMs = 0;       ///< a peer that acknowledges nothing this long is gone
    /// The time connect cookies are made and checked by, in microseconds (empty: the monotonic
    /// clock), so a test can let a cookie go stale.
    std::function<int64_t()> cookieClock;
  };
  struct Traffic {
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t refused = 0;  ///< connections refused before they were reported
  };

  virtual ~ServerTransport() = default;
  /// Binds; false with `error` saying why.
  [[nodiscard]] virtual bool Listen(const ListenOptions& options, std::string& error) = 0;
  /// The bound port (the real one when 0 was asked for).
  [[nodiscard]] virtual uint16_t port() const = 0;
  /// How many slots there are (slot numbers run below it).
  [[nodiscard]] virtual size_t slotCount() const = 0;
  /// Waits up to `timeoutMs` for traffic and reports what came; false on a socket error.
  virtual bool Service(uint32_t timeoutMs, Handler& handler) = 0;
  /// Sends what is queued.
  virtual void Flush() = 0;
  /// Queues one message to one peer; false when it was not taken.
  virtual bool Send(size_t slot, uint8_t channel, bool reliable, Bytes message) = 0;
  /// Queues a shared message to one peer without copying it (the default copies: a transport
  /// that cannot share).
  virtual bool SendShared(size_t slot, uint8_t channel, bool reliable, const SharedBytes& message) {
    return Send(slot, channel, reliable, Bytes(*message));
  }
  /// Queues `head` followed by `tail` as one message to each slot; returns how many took it.
  virtual size_t SendToMany(std::span<const size_t> slots, uint8_t channel, bool reliable, Bytes head,
                            Bytes tail = {}) = 0;
  /// Closes a connection with `code`: at once (what is queued is dropped; what the peer sends is
  /// ignored) or `afterQueued`, once what is queued has gone. Its OnPeerClosed never comes.
  virtual void Close(size_t slot, uint32_t code, bool afterQueued) = 0;
  /// "address:port" the peer in `slot` came from.
  [[nodiscard]] virtual std::string address(size_t slot) const = 0;
  /// The transport's round-trip estimate for a peer (0 when it has none).
  [[nodiscard]] virtual int64_t rttMicros(size_t slot) const = 0;
  /// Bytes queued for a peer and not yet on the wire (or sent reliably and not yet acknowledged).
  [[nodiscard]] virtual size_t queuedBytes(size_t slot) const = 0;
  /// Messages (or their fragments) queued for a peer in the same sense.
  [[nodiscard]] virtual size_t queuedPackets(size_t slot) const = 0;
  /// Frees the slots of handshakes older than the handshake timeout; returns how many.
  virtual size_t CloseStalledHandshakes(int64_t nowUs) = 0;
  /// Bytes moved since the last call.
  [[nodiscard]] virtual Traffic TakeTraffic() = 0;
  /// Waits up to `graceUs` for `goodbyes` closes to complete, then closes the socket.
  virtual void Shutdown(size_t goodbyes, int64_t graceUs) = 0;
  /// Closes the socket without telling anybody (as a killed server would).
  virtual void Abandon() = 0;
  /// A descriptor that turns readable when traffic waits (-1: none), so that one thread can
  /// wait on several transports at once.
  [[nodiscard]] virtual int waitHandle() const { return -1; }
  /// Lets Service's wait also end when `fd` turns readable; false when this transport cannot.
  virtual bool WakeAlsoOn(int /*fd*/) { return false; }
};

}  // namespace net
