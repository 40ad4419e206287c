// The client's WebSocket door, on Boost.Beast over an io_context of its own that Service polls
// (the session is serviced every frame; nothing here blocks but the name look-up, as on the UDP
// door).
#include "net/ws_client_transport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "net/clock.h"
#include "net/protocol.h"
#include "net/ws_beast.h"
#include "net/ws_support.h"

namespace net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

using wsbeast::kCloseGrace;
// What a server may send in one message: the protocol's limit on the server side.
constexpr size_t kClientMaxMessage = 64 * 1024;

/// The WebSocket connection over a plain or a TLS stream.
class Link {
 public:
  virtual ~Link() = default;
  virtual void Start(const tcp::resolver::results_type& at, const std::string& host, uint16_t port) = 0;
  // Starts the front message of the owner's queue, or the close if the queue is empty and a close
  // has begun. Call it only when no write is running, which is what a true result from Push tells
  // the caller.
  virtual void Write() = 0;
  virtual void Close(uint16_t code) = 0;
  // Closes the socket without a goodbye. Callers clear the owner's live_ first, so the pending
  // operations this aborts end in a Lost that returns at once.
  virtual void Kill() = 0;
};

// Declared early because LinkOver refers to it. The link's methods that call the owner are defined
// further down, where the class is complete.
class WsClientTransport;

template <class Next>
class LinkOver final : public Link {
 public:
  // The arguments go through the websocket stream to the layer below: the io_context for plain
  // TCP, the io_context and the TLS context for a TLS stream.
  template <class... Args>
  LinkOver(WsClientTransport& owner, Args&&... args) : owner_(owner), ws_(std::forward<Args>(args)...) {}
  void Start(const tcp::resolver::results_type& at, const std::string& host, uint16_t port) override;
  void Write() override;
  void Close(uint16_t code) override;
  void Kill() override {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }
  Next& next() { return ws_.next_layer(); }

 private:
  static constexpr bool kTls = !std::is_same_v<Next, beast::tcp_stream>;
  void Handshake(const std::string& host, uint16_t port);
  void Read();

  WsClientTransport& owner_;
  websocket::stream<Next> ws_;
  // Holds one incoming message at a time and is emptied after each. It may grow to 65,600 bytes
  // (65,536 + 64), just above the message limit set in Handshake.
  beast::flat_buffer in_{kClientMaxMessage + 64};
};

// Joins the asynchronous link to the polled interface. The link's completions never call the
// handler: they queue an Event, and Deliver reports it while Service runs. Everything runs on the
// caller's thread, so there are no locks.
class WsClientTransport final : public ClientTransport {
 public:
  explicit WsClientTransport(WsClientOptions options) : options_(std::move(options)), deadline_(io_) {}
  ~WsClientTransport() override { Teardown(); }

  // None means only that connecting has begun; a later failure arrives as a Closed event with code
  // 0. The time limit starts after the name look-up and covers the TCP, TLS and WebSocket
  // handshakes together.
  OpenError Open(const std::string& host, uint16_t port, uint32_t timeoutMs) override {
    tcp::resolver resolver(io_);
    beast::error_code ec;
    const auto at = resolver.resolve(host, std::to_string(port), ec);
    if (ec || at.empty()) return OpenError::Unresolved;
    timeoutMs_ = timeoutMs;
    if (options_.tls) {
      tls_.emplace(ssl::context::tls_client);
      wsbeast::RestrictTls(*tls_);
      tls_->set_verify_mode(ssl::verify_peer);
      if (options_.caFile.empty()) tls_->set_default_verify_paths(ec);
      else tls_->load_verify_file(options_.caFile, ec);
      if (ec) return OpenError::NoSocket;
      auto link = std::make_unique<LinkOver<beast::ssl_stream<beast::tcp_stream>>>(*this, io_, *tls_);
      auto& stream = link->next();
      // The name the certificate must carry, and the name the server is asked for (SNI).
      stream.set_verify_callback(ssl::host_name_verification(host));
      if (!SSL_set_tlsext_host_name(stream.native_handle(), host.c_str())) return OpenError::NoSocket;
      // Kept only once the TLS setup has succeeded, so an early NoSocket return leaves no link
      // behind.
      link_ = std::move(link);
    } else {
      link_ = std::make_unique<LinkOver<beast::tcp_stream>>(*this, io_);
    }
    live_ = true;
    deadline_.expires_after(std::chrono::milliseconds(timeoutMs));
    deadline_.async_wait([this](const beast::error_code& e) {
      // Cancelling cannot call back an expiry that is already queued to run, so the flags are
      // checked as well as the error.
      if (!e && !connected_ && live_) Lost(0);
    });
    link_->Start(at, host, port);
    return OpenError::None;
  }

  void Service(Handler& handler) override {
    handler_ = &handler;
    // Events may already wait from a Flush or ServiceClose since the last call; they are reported
    // before new traffic is polled.
    Deliver();
    Poll();
    Deliver();
    handler_ = nullptr;
  }

  // Channel and reliability are dropped, since the stream keeps everything in order. The bytes are
  // copied because the write outlives this call. If a write is already running, its completion
  // picks this message up.
  bool Send(uint8_t, bool, Bytes message) override {
    if (!connected_ || closing_) return false;
    if (queue_.Push(std::vector<uint8_t>(message.begin(), message.end()))) link_->Write();
    return true;
  }
  void Flush() override { Poll(); }  // the next queued message may go now
  bool live() const override { return live_; }
  bool connected() const override { return connected_; }
  bool keepAliveDue(uint32_t) const override { return false; }  // the session's own probes keep it alive
  void SendKeepAlive() override {}
  uint64_t packetsSent() const override { return messagesSent_; }
  int64_t rttMicros() const override { return 0; }
  size_t queuedBytes() const override { return queue_.bytes(); }

  void BeginClose(uint32_t code) override {
    if (!connected_) return CloseNow(code, true);
    closing_ = true;
    closeCode_ = WsCloseCodeFor(code);
    closeDeadlineUs_ = NowMicros() + std::chrono::duration_cast<std::chrono::microseconds>(kCloseGrace).count();
    // With no write running the queue is empty, so the close can go now. Otherwise the chain of
    // writes drains the queue and Write sends the close at its end.
    if (!queue_.writing()) link_->Close(closeCode_);
  }
  bool ServiceClose(uint32_t waitMs) override {
    if (!live_) return true;
    if (NowMicros() >= closeDeadlineUs_) return true;
    Poll();
    // Runs at most one completion, so a close may need several calls. It is skipped inside Poll,
    // which must not be re-entered.
    if (live_ && waitMs > 0 && !polling_) io_.run_one_for(std::chrono::milliseconds(waitMs));
    return !live_ || NowMicros() >= closeDeadlineUs_;
  }
  void CloseNow(uint32_t, bool) override {
    // A stream socket's goodbye takes a write that cannot wait here: the server sees it go.
    live_ = connected_ = false;
    // Also ends a Deliver loop further up the stack when a handler calls this from inside a
    // report.
    handler_ = nullptr;
    events_.clear();
    if (link_) link_->Kill();
  }

  // --- what the link calls ---
  void Connected() {
    connected_ = true;
    deadline_.cancel();
    Push(Event{Event::Connected, 0, {}});
  }
  void Received(Bytes m) {
    if (live_ && !closing_) Push(Event{Event::Message, 0, std::vector<uint8_t>(m.begin(), m.end())});
  }
  // Only the first loss counts: live_ is cleared before Kill, so the aborted operations cannot
  // queue a second Closed event. After BeginClose the end is expected and is not reported.
  void Lost(uint32_t code) {
    if (!live_) return;
    live_ = connected_ = false;
    if (link_) link_->Kill();
    if (!closing_) Push(Event{Event::Closed, code, {}});
  }
  wsbeast::WriteQueue<std::vector<uint8_t>>& queue() { return queue_; }
  void Wrote() {
    queue_.Wrote();
    ++messagesSent_;
  }
  [[nodiscard]] bool closing() const { return closing_; }
  [[nodiscard]] uint16_t closeCode() const { return closeCode_; }
  [[nodiscard]] uint32_t timeoutMs() const { return timeoutMs_; }
  [[nodiscard]] const std::string& origin() const { return options_.origin; }
  void Closed() { live_ = connected_ = false; }

 private:
  // The order matters: clearing live_ first makes the aborted completions do nothing, and the link
  // goes last because those completions still point to it. A stopped context would run none of
  // them, hence the restart.
  void Teardown() {
    live_ = connected_ = false;
    handler_ = nullptr;
    if (link_) link_->Kill();
    deadline_.cancel();
    io_.restart();
    io_.poll();  // lets the aborted operations finish before their objects go
    link_.reset();
  }

  struct Event {
    enum Kind { Connected, Message, Closed } kind;
    uint32_t code;
    std::vector<uint8_t> bytes;
  };
  void Push(Event e) { events_.push_back(std::move(e)); }
  /// Runs what is ready (never from inside itself: a report may flush).
  void Poll() {
    if (polling_) return;
    polling_ = true;
    // A context that ran out of work stays stopped, and poll would do nothing until it is
    // restarted.
    if (io_.stopped()) io_.restart();
    io_.poll();
    polling_ = false;
  }
  /// Reports what came, in order, while Service runs.
  void Deliver() {
    while (handler_ && !events_.empty()) {
      // Taken out of the queue before the report, because the handler may flush, which can queue
      // more events, or call CloseNow, which clears them.
      Event e = std::move(events_.front());
      events_.pop_front();
      switch (e.kind) {
        case Event::Connected: handler_->OnTransportConnected(); break;
        case Event::Message: handler_->OnTransportMessage(kChannelReliable, true, e.bytes); break;
        case Event::Closed:
          events_.clear();
          handler_->OnTransportClosed(e.code);
          handler_ = nullptr;  // nothing more is reported
          return;
      }
    }
  }

  WsClientOptions options_;
  std::deque<Event> events_;
  bool polling_ = false;
  // Must stay declared before the timer and the link, which are built on it and have to be
  // destroyed first.
  asio::io_context io_{1};
  asio::steady_timer deadline_;
  std::optional<ssl::context> tls_;
  std::unique_ptr<Link> link_;
  Handler* handler_ = nullptr;
  wsbeast::WriteQueue<std::vector<uint8_t>> queue_;
  uint64_t messagesSent_ = 0;
  uint32_t timeoutMs_ = 10000;
  bool live_ = false;
  bool connected_ = false;
  bool closing_ = false;
  uint16_t closeCode_ = websocket::close_code::normal;
  int64_t closeDeadlineUs_ = 0;
};

template <class Next>
void LinkOver<Next>::Start(const tcp::resolver::results_type& at, const std::string& host, uint16_t port) {
  beast::get_lowest_layer(ws_).async_connect(at, [this, host, port](const beast::error_code& ec, const tcp::endpoint&) {
    if (ec) return owner_.Lost(0);
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
    // Decided at compile time, as a plain tcp_stream has no TLS handshake to call.
    if constexpr (kTls) {
      ws_.next_layer().async_handshake(ssl::stream_base::client, [this, host, port](const beast::error_code& e) {
        if (e) return owner_.Lost(0);
        Handshake(host, port);
      });
    } else {
      Handshake(host, port);
    }
  });
}

template <class Next>
void LinkOver<Next>::Handshake(const std::string& host, uint16_t port) {
  websocket::stream_base::timeout t{};
  // This limit starts afresh here, while the timer from Open keeps running. With 10,000 ms and
  // 4,000 ms already spent on TCP and TLS, this one would end at 14,000 ms, so the timer's 10,000
  // ms comes first.
  t.handshake_timeout = std::chrono::milliseconds(owner_.timeoutMs());
  t.idle_timeout = websocket::stream_base::none();  // the session watches the server's silence
  t.keep_alive_pings = false;
  wsbeast::PrepareStream(ws_, kClientMaxMessage, t);
  const std::string origin = owner_.origin();
  ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
    req.set(beast::http::field::user_agent, "quorbit");
    if (!origin.empty()) req.set(beast::http::field::origin, origin);
  }));
  // The websocket stream has its own timeouts from here on, and the TCP stream's separate timer
  // must not run beside them.
  beast::get_lowest_layer(ws_).expires_never();
  ws_.async_handshake(host + ":" + std::to_string(port), "/", [this](const beast::error_code& ec) {
    if (ec) return owner_.Lost(0);
    // Before the first read, so that the connected report precedes any message.
    owner_.Connected();
    Read();
  });
}

template <class Next>
void LinkOver<Next>::Read() {
  ws_.async_read(in_, [this](const beast::error_code& ec, size_t) {
    if (ec) {
      // The server sent a close frame, so its reason can be translated; any other error carries no
      // code and is reported as 0.
      if (ec == websocket::error::closed) {
        if (owner_.closing()) return owner_.Closed();
        return owner_.Lost(CloseCodeForWs(ws_.reason().code));
      }
      return owner_.Lost(0);
    }
    const auto data = in_.data();
    owner_.Received(Bytes(static_cast<const uint8_t*>(data.data()), data.size()));
    in_.consume(in_.size());
    // Reading goes on while a close is under way, though Received then discards the messages.
    if (owner_.live()) Read();
  });
}

template <class Next>
void LinkOver<Next>::Write() {
  auto& queue = owner_.queue();
  if (queue.empty()) {
    if (owner_.closing()) Close(owner_.closeCode());
    return;
  }
  // The buffer points into the queue's front message, which must stay there until Wrote removes
  // it. Messages pushed behind it do not move it in the deque.
  ws_.async_write(asio::buffer(queue.StartWrite()), [this](const beast::error_code& ec, size_t) {
    owner_.Wrote();
    if (ec) return owner_.Lost(0);
    Write();
  });
}

template <class Next>
void LinkOver<Next>::Close(uint16_t code) {
  // The result is ignored: whether or not the server answered, the connection is over and the
  // socket is closed.
  ws_.async_close(websocket::close_reason(code), [this](const beast::error_code&) {
    owner_.Closed();
    Kill();
  });
}

}  // namespace

std::unique_ptr<ClientTransport> MakeWsClientTransport(WsClientOptions options) {
  return std::make_unique<WsClientTransport>(std::move(options));
}

}  // namespace net
