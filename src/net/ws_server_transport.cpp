// The server's WebSocket door, on Boost.Beast over one single-threaded io_context that the room
// server's thread runs from Service. Every connection is bounded before it may cost anything:
// a slot and the per-address count from the moment it is accepted, one deadline for the whole
// handshake (TLS, the upgrade request, the answer), a header size cap on the request, a cap on
// each message that Beast applies to frame headers before it reads their payload (so a 16 MB
// frame or endless fragments are refused, not buffered), and a cap on what may wait to be
// written (a client that does not read is closed, not buffered for).
#include "net/ws_server_transport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "net/protocol.h"
#include "net/ws_beast.h"
#include "net/ws_support.h"

namespace net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Message = std::shared_ptr<const std::vector<uint8_t>>;

using wsbeast::kCloseGrace;

constexpr size_t kMaxRequestHeaderBytes = 8 * 1024;
constexpr int kSocketSendBuffer = 64 * 1024;

class WsServerTransport;

/// One connection; its slot is npos once the room server no longer hears of it.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // The address text is for log lines and address(); the bare ip is the key for the per-address
  // count, so two ports of one machine share one entry.
  Connection(WsServerTransport& door, size_t slot, std::string address, asio::ip::address ip)
      : door_(door), slot_(slot), address_(std::move(address)), ip_(std::move(ip)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  virtual ~Connection() = default;

  virtual void Start() = 0;
  /// Queues one message; false when the queue bound would be passed.
  virtual void Write(Message m) = 0;
  /// Starts the close: after what is queued, or dropping it.
  virtual void BeginClose(uint16_t wsCode, bool afterQueued) = 0;
  /// Closes the socket at once.
  virtual void Kill() = 0;

  // Handlers reach the door through this reference until the last of them has run, which is why
  // Abandon polls the io_context before the door's members go.
  WsServerTransport& door_;
  size_t slot_;
  std::string address_;
  asio::ip::address ip_;
  wsbeast::WriteQueue<Message> queue_;
  bool open_ = false;     // handshake done, reported to the room server
  bool closing_ = false;  // no more messages either way
  bool counted_ = false;  // holds one of its address's connections
};

// Ties the connections to the room server: slots_ holds those it may address by number, all_
// watches the living ones, and events_ carries what happened to them. Handlers run inside Service,
// Shutdown or Abandon on the calling thread and nothing is locked, so the calls must come from one
// thread.
class WsServerTransport final : public ServerTransport {
 public:
  WsServerTransport(WsDoorConfig config, TransportLog log) : config_(std::move(config)), log_(std::move(log)) {}
  ~WsServerTransport() override { Abandon(); }

  bool Listen(const ListenOptions& o, std::string& error) override;
  uint16_t port() const override { return port_; }
  size_t slotCount() const override { return slots_.size(); }
  bool Service(uint32_t timeoutMs, Handler& handler) override;
  void Flush() override {}
  // The bytes are copied because the write ends after this call has returned, when the caller's
  // span may be gone.
  bool Send(size_t slot, uint8_t, bool, Bytes message) override {
    Connection* c = Ready(slot);
    if (!c) return false;
    return Queue(*c, std::make_shared<const std::vector<uint8_t>>(message.begin(), message.end()));
  }
  bool SendShared(size_t slot, uint8_t, bool, const SharedBytes& message) override {
    Connection* c = Ready(slot);
    return c && message && Queue(*c, message);  // the queue holds messages as shared bytes already
  }
  size_t SendToMany(std::span<const size_t> slots, uint8_t, bool, Bytes head, Bytes tail) override {
    // Head and tail are joined once and the result is shared by the receivers' queues: ten
    // receivers of a 1000-byte message cost one 1000-byte buffer, not ten.
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bytes->reserve(head.size() + tail.size());
    bytes->insert(bytes->end(), head.begin(), head.end());
    bytes->insert(bytes->end(), tail.begin(), tail.end());
    const Message m = std::move(bytes);
    size_t taken = 0;
    // A receiver whose queue is over its bound is dropped inside the loop and not counted; the
    // others still get the message.
    for (size_t s : slots)
      if (Connection* c = Ready(s); c && Queue(*c, m)) ++taken;
    return taken;
  }
  void Close(size_t slot, uint32_t code, bool afterQueued) override {
    if (slot >= slots_.size() || !slots_[slot]) return;
    // Emptying the slot first frees it for a new connection at once and makes later Lost or
    // Dropped calls return early, so the room server gets no event for a close it asked for
    // itself. Pending handlers keep the object alive meanwhile.
    std::shared_ptr<Connection> c = std::move(slots_[slot]);
    c->slot_ = kNoSlot;
    c->BeginClose(WsCloseCodeFor(code), afterQueued);
  }
  std::string address(size_t slot) const override {
    return slot < slots_.size() && slots_[slot] ? slots_[slot]->address_ + " ws" : std::string();
  }
  int64_t rttMicros(size_t) const override { return 0; }
  size_t queuedPackets(size_t slot) const override {
    return slot < slots_.size() && slots_[slot] ? slots_[slot]->queue_.size() : 0;
  }
  size_t queuedBytes(size_t slot) const override {
    return slot < slots_.size() && slots_[slot] ? slots_[slot]->queue_.bytes() : 0;
  }
  size_t CloseStalledHandshakes(int64_t) override {
    // Each connection's handshake runs under its own deadline; report what they closed.
    const size_t n = stalled_;
    stalled_ = 0;
    return n;
  }
  Traffic TakeTraffic() override {
    Traffic t = traffic_;
    // Each call hands over what gathered since the last one, so the caller gets differences, not
    // running totals.
    traffic_ = Traffic{};
    return t;
  }
  void Shutdown(size_t goodbyes, int64_t graceUs) override;
  void Abandon() override;
  int waitHandle() const override { return -1; }
  bool WakeAlsoOn(int fd) override;

  // --- what the connections call ---
  void Count(uint64_t in, uint64_t out) {
    traffic_.bytesIn += in;
    traffic_.bytesOut += out;
  }
  void Log(LogLevel level, const std::string& line) {
    if (log_) log_(level, line);
  }
  void Refused(Connection& c, const std::string& why) {
    ++traffic_.refused;
    Log(LogLevel::Warn, "refused WebSocket connection from " + c.address_ + ": " + why);
  }
  void HandshakeTimedOut() { ++stalled_; }
  /// The handshake is done: the room server hears of the connection.
  void Opened(Connection& c) {
    c.open_ = true;
    Push(Event{Event::Connected, c.slot_, 0, {}, nullptr});
  }
  void Received(Connection& c, Message m) { Push(Event{Event::Message, c.slot_, 0, {}, std::move(m)}); }
  /// The peer closed, or its connection failed: `code` the peer's CloseCode (0: none).
  void Lost(Connection& c, uint32_t code) {
    // Kill ends in this method too, so a connection that was already reported must be recognised
    // here, or its closing would be told twice.
    if (c.slot_ == kNoSlot) return;
    const size_t slot = c.slot_;
    c.slot_ = kNoSlot;
    slots_[slot].reset();
    if (c.open_) Push(Event{Event::Closed, slot, code, {}, nullptr});
  }
  /// The door closes a connection for breaking a rule.
  void Dropped(Connection& c, CloseCode code, const std::string& why) {
    if (c.slot_ == kNoSlot) return;
    const size_t slot = c.slot_;
    c.slot_ = kNoSlot;
    slots_[slot].reset();
    // A connection still in its handshake was never announced, so it becomes a counted and logged
    // refusal rather than an event for a slot the room server does not know.
    if (c.open_) Push(Event{Event::Dropped, slot, static_cast<uint32_t>(code), why, nullptr});
    else Refused(c, why);
  }
  void Release(Connection& c) {
    // Kill may run several times for one connection; the flag lets it give back its place once.
    // Entries that reach zero are erased, so the map does not grow with every address ever seen.
    if (!c.counted_) return;
    c.counted_ = false;
    auto it = perAddress_.find(c.ip_);
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
  }
  [[nodiscard]] const WsDoorConfig& config() const { return config_; }
  [[nodiscard]] const ListenOptions& options() const { return options_; }
  [[nodiscard]] bool OriginAllowed(const asio::ip::address& peer, std::string_view origin) const {
    return WsOriginAllowed(config_.origins, peer.is_loopback(), origin);
  }
  [[nodiscard]] bool tls() const { return tls_.has_value(); }

  static constexpr size_t kNoSlot = static_cast<size_t>(-1);

 private:
  struct Event {
    enum Kind { Connected, Message, Closed, Dropped } kind;
    size_t slot;
    uint32_t code;
    std::string why;
    net::Message bytes;
  };

  Connection* Ready(size_t slot) const {
    // A connection holds its slot from acceptance on, but takes messages only between the end of
    // its handshake and the start of its close.
    if (slot >= slots_.size() || !slots_[slot] || !slots_[slot]->open_ || slots_[slot]->closing_) return nullptr;
    return slots_[slot].get();
  }
  bool Queue(Connection& c, Message m) {
    // Tested before queueing: with a bound of 1000 bytes and 900 waiting, 100 more still fit,
    // while 101 get the connection dropped.
    if (c.queue_.bytes() + m->size() > config_.sendQueueBytes) {
      const size_t queued = c.queue_.bytes();
      // Dropped goes before BeginClose so that the reason is recorded while the slot is still
      // known; a Kill later on then has nothing left to report.
      Dropped(c, CloseCode::SendQueueFull,
              "it does not read what it is sent (" + std::to_string(queued) + " bytes wait to be written)");
      c.BeginClose(WsCloseCodeFor(static_cast<uint32_t>(CloseCode::SendQueueFull)), false);
      return false;
    }
    c.Write(std::move(m));
    return true;
  }
  void Push(Event e) {
    events_.push_back(std::move(e));
    Deliver();
  }
  void Deliver() {
    // Reported only while the room server services this door; the rest waits for its turn.
    if (!handler_ || delivering_) return;
    // A callback may call Send, which can push an event and come back here. The flag turns that
    // inner call away, and this loop delivers the new event after the current one, which keeps the
    // order.
    delivering_ = true;
    while (!events_.empty() && handler_) {
      // Taken out of the deque before the callback runs, because the callback may push to it.
      Event ev = std::move(events_.front());
      events_.pop_front();
      switch (ev.kind) {
        case Event::Connected: handler_->OnPeerConnected(ev.slot); break;
        case Event::Message: handler_->OnPeerMessage(ev.slot, kChannelReliable, true, *ev.bytes); break;
        case Event::Closed: handler_->OnPeerClosed(ev.slot, ev.code); break;
        case Event::Dropped: handler_->OnPeerDropped(ev.slot, static_cast<CloseCode>(ev.code), ev.why); break;
      }
    }
    delivering_ = false;
  }
  void Accept();
  void OnAccepted(const beast::error_code& ec, tcp::socket socket);
  void ArmWake();

  WsDoorConfig config_;
  TransportLog log_;
  ListenOptions options_;
  // Declared before the acceptor, the wake descriptor and the slots, so it is destroyed after
  // them.
  asio::io_context io_{1};
  std::optional<ssl::context> tls_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<asio::posix::stream_descriptor> wake_;
  bool wakeArmed_ = false;
  uint16_t port_ = 0;
  // The index is the slot number and a null entry is a free slot; OnAccepted takes the lowest free
  // one.
  std::vector<std::shared_ptr<Connection>> slots_;
  std::vector<std::weak_ptr<Connection>> all_;  // every connection alive, closing ones too
  std::map<asio::ip::address, size_t> perAddress_;
  std::deque<Event> events_;
  // Set for the length of a Service call and null otherwise; events pushed while it is null stay
  // in events_.
  Handler* handler_ = nullptr;
  bool delivering_ = false;
  Traffic traffic_;
  size_t stalled_ = 0;
};

// --- one connection over a plain or a TLS stream ------------------------------------------------

template <class Next>
class WsConnection final : public Connection {
 public:
  using Socket = websocket::stream<Next>;

  // The trailing arguments build the stream: the socket alone for a plain connection, the socket
  // and the TLS context for an encrypted one.
  template <class... Args>
  WsConnection(WsServerTransport& door, size_t slot, std::string address, asio::ip::address ip, Args&&... args)
      : Connection(door, slot, std::move(address), std::move(ip)),
        ws_(std::forward<Args>(args)...),
        deadline_(ws_.get_executor()) {}

  void Start() override {
    // Each handler captures a shared pointer, so the connection lives until its last pending
    // operation has completed, even after its slot is given away.
    auto self = std::static_pointer_cast<WsConnection>(shared_from_this());
    deadline_.expires_after(std::chrono::milliseconds(door_.options().handshakeTimeoutMs));
    deadline_.async_wait([self](const beast::error_code& ec) {
      // A cancelled wait arrives with an error. The two flags cover a timer that expired just as
      // the handshake ended or a close began, when cancelling comes too late.
      if (ec || self->open_ || self->closing_) return;
      self->door_.HandshakeTimedOut();
      // The reason has to be reported before Kill, whose own call to Lost would empty the slot
      // without one.
      self->door_.Dropped(*self, CloseCode::Silent, "the handshake did not complete in time");
      self->Kill();
    });
    // Decided at compile time, because a plain tcp_stream has no async_handshake and the first
    // branch would not compile for it.
    if constexpr (kTls) {
      ws_.next_layer().async_handshake(ssl::stream_base::server, [self](const beast::error_code& ec) {
        if (ec) return self->Fail(CloseCode::Malformed, "TLS handshake failed (" + ec.message() + ")");
        self->ReadRequest();
      });
    } else {
      ReadRequest();
    }
  }

  void Write(Message m) override {
    // Beast allows one async_write at a time on a stream. The result of Push says whether to start
    // one now; otherwise the running write's handler goes on to this message.
    if (queue_.Push(std::move(m))) WriteNext();
  }

  void BeginClose(uint16_t wsCode, bool afterQueued) override {
    // Once the close frame is under way a repeated call does nothing; before that, a later call
    // can still change the code or drop what waits.
    if (closing_ && closeStarted_) return;
    closing_ = true;
    closeCode_ = wsCode;
    if (!afterQueued) queue_.DropWaiting();
    auto self = shared_from_this();
    // The handshake timer now limits the close instead: after kCloseGrace the socket is closed
    // even if the peer never answers the close frame.
    deadline_.cancel();
    deadline_.expires_after(kCloseGrace);
    deadline_.async_wait([self](const beast::error_code& ec) {
      if (!ec) self->Kill();
    });
    // Before the upgrade is complete there is no WebSocket to carry a close frame, so the socket
    // simply goes.
    if (!open_) return Kill();
    // While a write is running the close frame waits; WriteNext sends it once the queue is empty,
    // so it follows the messages still queued.
    if (!queue_.writing()) SendClose();
  }

  // May be called repeatedly: Release and Lost check their own marks, and socket errors are
  // ignored. Closing the socket makes pending operations complete with errors, and their handlers
  // then let go of the connection.
  void Kill() override {
    closing_ = true;
    deadline_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
    door_.Release(*this);
    // Reports a Closed event with code 0 only if no earlier call has given a reason and emptied
    // the slot.
    door_.Lost(*this, 0);
  }

 private:
  static constexpr bool kTls = !std::is_same_v<Next, beast::tcp_stream>;

  void Fail(CloseCode code, const std::string& why) {
    // The first cause wins: an operation that fails because the connection is already closing adds
    // no second report.
    if (closing_) return;
    door_.Dropped(*this, code, why);
    Kill();
  }

  void ReadRequest() {
    auto self = std::static_pointer_cast<WsConnection>(shared_from_this());
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeaderBytes);
    // An upgrade request has no body, so one that announces content fails to parse and ends in
    // Fail.
    parser_->body_limit(0);
    // Read from the layer below the WebSocket, so that CheckRequest can judge the request and
    // still answer it in plain HTTP.
    http::async_read(ws_.next_layer(), buffer_, *parser_, [self](const beast::error_code& ec, size_t n) {
      self->door_.Count(n, 0);
      if (ec) return self->Fail(CloseCode::Malformed, "no valid HTTP request (" + ec.message() + ")");
      self->CheckRequest();
    });
  }

  void CheckRequest() {
    const auto& req = parser_->get();
    if (!websocket::is_upgrade(req))
      return Answer(http::status::upgrade_required, "a plain HTTP request, not a WebSocket upgrade");
    const auto origin = req[http::field::origin];
    if (!door_.OriginAllowed(ip_, std::string_view(origin.data(), origin.size())))
      return Answer(http::status::forbidden, "origin \"" + EscapeForLog(origin) + "\" is not allowed");
    auto self = std::static_pointer_cast<WsConnection>(shared_from_this());
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::milliseconds(door_.options().handshakeTimeoutMs);
    // With pings on, Beast pings a quiet peer halfway through this time and fails the read at its
    // end. At 10000 ms that is a ping after 5 s and a timeout after 10 s, which ReadFailed reports
    // as Silent.
    t.idle_timeout = std::chrono::milliseconds(door_.options().peerTimeoutMs);
    t.keep_alive_pings = true;
    wsbeast::PrepareStream(ws_, limits::kMaxMessageBytes, t);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "quorbit-server"); }));
    beast::get_lowest_layer(ws_).expires_never();  // the websocket's own timeouts from here on
    ws_.async_accept(req, [self](const beast::error_code& ec) {
      if (ec) return self->Fail(CloseCode::Malformed, "WebSocket handshake failed (" + ec.message() + ")");
      // The deadline or Abandon may have killed the connection while this completion was already
      // waiting to run.
      if (self->closing_) return;
      self->deadline_.cancel();
      // The accept took its request by reference from the parser, so the parser may go only now.
      self->parser_.reset();
      // Announced before the first read starts, so the Connected event stands ahead of the
      // connection's first Message.
      self->door_.Opened(*self);
      self->Read();
    });
  }

  /// Answers a request that will not become a WebSocket, then closes.
  void Answer(http::status status, const std::string& why) {
    auto self = std::static_pointer_cast<WsConnection>(shared_from_this());
    // The slot is free and the refusal counted before the answer is written. The connection lives
    // on through the two handlers below, until the write or the grace time ends.
    door_.Dropped(*this, CloseCode::Malformed, why);
    // Also silences the handshake deadline if it has already expired and its handler is waiting to
    // run.
    closing_ = true;
    // Beast writes HTTP/1.1 as 11. The response is a member because the asynchronous write still
    // needs it after this method returns.
    response_.emplace(status, 11);
    response_->set(http::field::server, "quorbit-server");
    response_->set(http::field::content_type, "text/plain");
    response_->set(http::field::connection, "close");
    if (status == http::status::upgrade_required) response_->set(http::field::upgrade, "websocket");
    response_->body() = std::string(http::obsolete_reason(status)) + "\n";
    response_->prepare_payload();
    deadline_.cancel();
    deadline_.expires_after(kCloseGrace);
    deadline_.async_wait([self](const beast::error_code& ec) {
      if (!ec) self->Kill();
    });
    http::async_write(ws_.next_layer(), *response_, [self](const beast::error_code&, size_t n) {
      self->door_.Count(0, n);
      self->Kill();
    });
  }

  void Read() {
    auto self = std::static_pointer_cast<WsConnection>(shared_from_this());
    // Gathers the fragments of one message in in_ and completes when it is whole. The next read
    // starts from this handler, so one read runs at a time.
    ws_.async_read(in_, [self](const beast::error_code& ec, size_t n) {
      self->door_.Count(n, 0);
      if (ec) return self->ReadFailed(ec);
      if (self->closing_) return;
      if (!self->ws_.got_binary()) {
        self->in_.consume(self->in_.size());
        // Both sides are told: the room server gets Malformed, and the peer a close frame with
        // bad_payload once the messages still waiting are discarded.
        self->door_.Dropped(*self, CloseCode::Malformed, "a text message (the protocol is binary)");
        return self->BeginClose(websocket::close_code::bad_payload, false);
      }
      const auto data = self->in_.data();
      // Copied out, since the message may wait in events_ while in_ is filled again; a flat_buffer
      // is contiguous, so one range covers it.
      auto m = std::make_shared<const std::vector<uint8_t>>(static_cast<const uint8_t*>(data.data()),
                                                            static_cast<const uint8_t*>(data.data()) + data.size());
      // async_read appends to the buffer; without this the next message would begin with the bytes
      // of this one.
      self->in_.consume(self->in_.size());
      self->door_.Received(*self, std::move(m));
      // The room server may have closed this very connection while handling the message.
      if (!self->closing_) self->Read();
    });
  }

  void ReadFailed(const beast::error_code& ec) {
    if (closing_) return Kill();
    if (ec == websocket::error::closed) {
      const auto reason = ws_.reason();
      // Lost runs with the peer's code before Kill calls it with 0. A close frame with 4005 is
      // reported as 5, one with 1001 as ClientLeft.
      door_.Lost(*this, CloseCodeForWs(reason.code));
      closing_ = true;
      return Kill();
    }
    // The first error is the stream's own message limit, the second a full in_; both mean the same
    // to the room server.
    if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow)
      return Fail(CloseCode::Malformed,
                  "an oversized message (over " + std::to_string(limits::kMaxMessageBytes) + " bytes)");
    if (ec == beast::error::timeout) return Fail(CloseCode::Silent, "silent past its timeout");
    if (ec == websocket::condition::protocol_violation)
      return Fail(CloseCode::Malformed, "a broken frame (" + ec.message() + ")");
    // The connection went (reset, end of stream): as a peer leaving without a word.
    door_.Lost(*this, 0);
    Kill();
  }

  void WriteNext() {
    if (queue_.empty()) {
      // This is the close that BeginClose put off while a write was running.
      if (closing_) SendClose();
      return;
    }
    auto self = std::static_pointer_cast<WsConnection>(shared_from_this());
    // asio::buffer does not own the bytes, so the queue has to hold the message until Wrote is
    // called.
    const Message& m = queue_.StartWrite();
    ws_.async_write(asio::buffer(*m), [self](const beast::error_code& ec, size_t n) {
      self->queue_.Wrote();
      self->door_.Count(0, n);
      if (ec) {
        self->door_.Lost(*self, 0);
        return self->Kill();
      }
      self->WriteNext();
    });
  }

  void SendClose() {
    // Both BeginClose and WriteNext can arrive here; the flag keeps it to one close frame.
    if (closeStarted_) return;
    closeStarted_ = true;
    auto self = std::static_pointer_cast<WsConnection>(shared_from_this());
    // Whether the peer answered the close or the exchange failed, the socket is closed next, so
    // the error is not looked at.
    ws_.async_close(websocket::close_reason(closeCode_), [self](const beast::error_code&) { self->Kill(); });
  }

  static std::string EscapeForLog(beast::string_view s) {
    std::string out;
    // The client chooses this text and it ends up in a log line: at most 64 characters are kept,
    // and quotes, backslashes and whatever is not printable ASCII become question marks, so a"b
    // with a line feed gives a?b?.
    for (char ch : s.substr(0, 64)) out += (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') ? ch : '?';
    return out;
  }

  // Declared before deadline_, whose constructor takes its executor from this stream.
  Socket ws_;
  asio::steady_timer deadline_;
  beast::flat_buffer buffer_{kMaxRequestHeaderBytes};
  beast::flat_buffer in_{limits::kMaxMessageBytes + 64};
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
  bool closeStarted_ = false;
  // Kept here because the close frame may be sent long after BeginClose, from WriteNext.
  uint16_t closeCode_ = websocket::close_code::normal;
};

// --- the door ----------------------------------------------------------------------------------

bool WsServerTransport::Listen(const ListenOptions& o, std::string& error) {
  // A second call leaves the listening door and its options as they are.
  if (acceptor_) return true;
  options_ = o;
  // Either path asks for TLS, and then both are required; with neither set, tls_ stays empty and
  // connections are plain.
  if (!config_.tlsCert.empty() || !config_.tlsKey.empty()) {
    if (config_.tlsCert.empty() || config_.tlsKey.empty()) {
      error = "TLS needs both a certificate (--tls-cert) and its key (--tls-key)";
      return false;
    }
    tls_.emplace(ssl::context::tls_server);
    wsbeast::RestrictTls(*tls_);
    tls_->set_options(ssl::context::single_dh_use);
    beast::error_code ec;
    tls_->use_certificate_chain_file(config_.tlsCert, ec);
    if (ec) {
      error = "cannot read the TLS certificate " + config_.tlsCert + " (" + ec.message() + ")";
      return false;
    }
    tls_->use_private_key_file(config_.tlsKey, ssl::context::pem, ec);
    if (ec) {
      error = "cannot read the TLS key " + config_.tlsKey + " (" + ec.message() + ")";
      return false;
    }
  }
  beast::error_code ec;
  asio::ip::address addr;
  if (o.bindAddress.empty() || o.bindAddress == "*" || o.bindAddress == "0.0.0.0") {
    addr = asio::ip::address_v4::any();
  } else {
    // A literal address needs no lookup; other text goes to the resolver, and the first address
    // found is used.
    addr = asio::ip::make_address(o.bindAddress, ec);
    if (ec) {
      tcp::resolver resolver(io_);
      const auto found = resolver.resolve(o.bindAddress, "", ec);
      if (ec || found.empty()) {
        error = "cannot resolve bind address " + o.bindAddress;
        return false;
      }
      addr = found.begin()->endpoint().address();
    }
  }
  // Built as a local and moved into acceptor_ after every step has worked, so a set acceptor_
  // means the door is listening.
  tcp::acceptor acceptor(io_);
  const tcp::endpoint at(addr, o.port);
  acceptor.open(at.protocol(), ec);
  // Each step runs only if those before it succeeded, so ec still holds the first error for the
  // message below.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(at, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen for WebSocket connections on " + o.bindAddress + ":" + std::to_string(o.port) + " (" +
            ec.message() + ")";
    return false;
  }
  // Read back from the socket, because with port 0 the system picks one.
  port_ = acceptor.local_endpoint().port();
  acceptor_.emplace(std::move(acceptor));
  slots_.assign(std::max<size_t>(o.slots, 1), nullptr);
  if (!tls_ && !addr.is_loopback())
    Log(LogLevel::Warn, std::string("WebSocket door without TLS on ") + o.bindAddress +
                            (config_.insecure ? ": plain ws:// is taken from every address (--ws-insecure)"
                                              : ": plain ws:// is taken from this machine only"));
  // This only registers the wait; connections are taken once Service runs the io_context.
  Accept();
  return true;
}

void WsServerTransport::Accept() {
  acceptor_->async_accept([this](const beast::error_code& ec, tcp::socket socket) { OnAccepted(ec, std::move(socket)); });
}

void WsServerTransport::OnAccepted(const beast::error_code& ec, tcp::socket socket) {
  // Closing the acceptor completes the waiting accept with operation_aborted; returning without a
  // new Accept ends the chain.
  if (!acceptor_ || !acceptor_->is_open() || ec == asio::error::operation_aborted) return;
  if (ec) {
    Log(LogLevel::Warn, "WebSocket accept failed: " + ec.message());
  } else {
    beast::error_code peerError;
    // This fails when the peer has already gone; the connection is then refused below.
    const tcp::endpoint peer = socket.remote_endpoint(peerError);
    const asio::ip::address ip = peer.address();
    const std::string where = peerError ? std::string("?") : ip.to_string() + ":" + std::to_string(peer.port());
    const auto refuse = [&](const std::string& why) {
      ++traffic_.refused;
      Log(LogLevel::Warn, "refused WebSocket connection from " + where + ": " + why);
      beast::error_code ignored;
      socket.close(ignored);
    };
    // Dead entries go first, so that all_.size() is the number of connections still alive.
    std::erase_if(all_, [](const std::weak_ptr<Connection>& w) { return w.expired(); });
    const auto free = std::find(slots_.begin(), slots_.end(), nullptr);
    // The lookup creates a zero entry for a new address; the last check below removes it again if
    // the connection is refused.
    size_t& fromHere = perAddress_[ip];
    if (peerError) {
      refuse("its address cannot be read");
    } else if (!WsConnectionAllowed(tls_.has_value(), ip.is_loopback(), config_.insecure)) {
      refuse("plain ws:// is taken from this machine only (use wss://)");
    } else if (fromHere >= std::max<size_t>(options_.maxPerAddress, 1)) {
      // With a limit of 4 the fourth connection is taken and the fifth refused; a limit of 0
      // counts as 1.
      refuse("too many connections from its address (" + std::to_string(fromHere) + ")");
    } else if (free == slots_.end() || all_.size() >= slots_.size() * 2) {
      // Closing connections have given up their slots but still hold sockets, so the living are
      // bounded too: with 10 slots, at most 20 at once.
      refuse("the server is full");
    } else {
      socket.set_option(tcp::no_delay(true), peerError);
      // What the kernel holds for one client counts toward its bound too: a small share.
      socket.set_option(asio::socket_base::send_buffer_size(kSocketSendBuffer), peerError);
      const size_t slot = static_cast<size_t>(free - slots_.begin());
      std::shared_ptr<Connection> c;
      if (tls_)
        c = std::make_shared<WsConnection<beast::ssl_stream<beast::tcp_stream>>>(*this, slot, where, ip,
                                                                                 std::move(socket), *tls_);
      else c = std::make_shared<WsConnection<beast::tcp_stream>>(*this, slot, where, ip, std::move(socket));
      // The count and counted_ are set together, so that Release takes back exactly what was added
      // here.
      ++fromHere;
      c->counted_ = true;
      *free = c;
      all_.push_back(c);
      c->Start();
    }
    if (fromHere == 0) perAddress_.erase(ip);
  }
  // Runs after a refusal or a failed accept as well, or the door would take no further
  // connections.
  Accept();
}

bool WsServerTransport::WakeAlsoOn(int fd) {
  beast::error_code ec;
  // The descriptor joins the io_context here, but nothing waits on it until Service calls ArmWake.
  wake_.emplace(io_);
  wake_->assign(fd, ec);
  if (ec) {
    wake_.reset();
    return false;
  }
  return true;
}

void WsServerTransport::ArmWake() {
  if (!wake_ || wakeArmed_) return;
  wakeArmed_ = true;
  // Waiting for readability takes no data from the descriptor; completing is enough to end
  // run_one_for early. The flag keeps a single wait pending across Service calls.
  wake_->async_wait(asio::posix::stream_descriptor::wait_read, [this](const beast::error_code&) { wakeArmed_ = false; });
}

bool WsServerTransport::Service(uint32_t timeoutMs, Handler& handler) {
  if (!acceptor_) return true;
  handler_ = &handler;
  // Hands over events that were pushed between calls, for example by a Send that overran a queue.
  Deliver();
  // An io_context that ran out of work stays stopped and would run nothing until restarted.
  if (io_.stopped()) io_.restart();
  ArmWake();
  // Blocks for at most one handler, and not at all if events wait; poll then runs whatever else is
  // ready without blocking.
  if (timeoutMs > 0 && events_.empty()) io_.run_one_for(std::chrono::milliseconds(timeoutMs));
  io_.poll();
  Deliver();
  // Later pushes must wait in events_ rather than call a handler that may be gone by then.
  handler_ = nullptr;
  return true;
}

void WsServerTransport::Shutdown(size_t, int64_t graceUs) {
  if (!acceptor_) return;
  beast::error_code ignored;
  acceptor_->close(ignored);
  // The closes the room server started finish (or their grace runs out).
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(graceUs);
  handler_ = nullptr;
  for (;;) {
    std::erase_if(all_, [](const std::weak_ptr<Connection>& w) { return w.expired(); });
    if (all_.empty() || std::chrono::steady_clock::now() >= until) break;
    if (io_.stopped()) io_.restart();
    // Short steps let the loop see freed connections and the end of the grace time promptly.
    io_.run_one_for(std::chrono::milliseconds(10));
  }
  Abandon();
}

// Runs from Shutdown and again from the destructor, so each step has to cope with a door that is
// already empty or never listened.
void WsServerTransport::Abandon() {
  if (wake_) {
    (void)wake_->release();  // the descriptor belongs to the other door
    wake_.reset();
  }
  if (acceptor_) {
    beast::error_code ignored;
    acceptor_->close(ignored);
  }
  for (auto& w : all_)
    if (auto c = w.lock()) {
      // With no slot, Kill reports nothing and leaves slots_ alone.
      c->slot_ = kNoSlot;
      c->Kill();
    }
  slots_.assign(slots_.size(), nullptr);
  all_.clear();
  events_.clear();
  // Run what the closes left, so every connection is freed before the io_context goes.
  io_.restart();
  // The aborted operations' handlers hold the last shared pointers; running them here frees the
  // connections while the door still exists.
  io_.poll();
  acceptor_.reset();
}

}  // namespace

std::unique_ptr<ServerTransport> MakeWsServerTransport(WsDoorConfig config, TransportLog log) {
  return std::make_unique<WsServerTransport>(std::move(config), std::move(log));
}

}  // namespace net
