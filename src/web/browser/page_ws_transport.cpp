// The browser reports a socket's open, messages and close as page events between frames; they
// wait in a queue here until the session services the transport, so every report comes from
// inside Service as the interface promises, in the order the browser gave them.
#include "web/browser/page_ws_transport.h"

#include <emscripten/websocket.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "net/clock.h"
#include "net/protocol.h"
#include "net/ws_support.h"

namespace quorbit::web {
namespace {

constexpr int64_t kCloseGraceUs = 1000000;
constexpr uint16_t kNormalClose = 1000;

class PageWsTransport final : public net::ClientTransport {
 public:
  explicit PageWsTransport(bool tls) : tls_(tls) {}
  ~PageWsTransport() override { Drop(); }

  OpenError Open(const std::string& host, uint16_t port, uint32_t timeoutMs) override {
    if (host.empty() || !emscripten_websocket_is_supported()) return OpenError::NoSocket;
    // A bare IPv6 address goes in brackets in a URL.
    const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
    const std::string url = std::string(tls_ ? "wss://" : "ws://") + (v6 ? "[" + host + "]" : host) + ":" +
                            std::to_string(port) + "/";
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = nullptr;
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    // The browser refuses a malformed URL (or a scheme its page may not use) at once.
    if (socket <= 0) return OpenError::Unresolved;
    socket_ = socket;
    emscripten_websocket_set_onopen_callback(socket_, this, &PageWsTransport::Opened);
    emscripten_websocket_set_onmessage_callback(socket_, this, &PageWsTransport::Message);
    emscripten_websocket_set_onclose_callback(socket_, this, &PageWsTransport::Closed);
    // An error is always followed by a close, which says the rest.
    live_ = true;
    openDeadlineUs_ = net::NowMicros() + int64_t{timeoutMs} * 1000;
    return OpenError::None;
  }

  void Service(Handler& handler) override {
    // The browser's own connect may wait far longer than the session's patience.
    if (live_ && !connected_ && net::NowMicros() >= openDeadlineUs_) {
      Drop();
      events_.push_back(Event{Event::Closed, 0, {}});
    }
    // A report that closes the connection (CloseNow) empties the queue: nothing after it comes.
    while (!events_.empty()) {
      Event e = std::move(events_.front());
      events_.pop_front();
      switch (e.kind) {
        case Event::Connected: handler.OnTransportConnected(); break;
        case Event::Message: handler.OnTransportMessage(net::kChannelReliable, true, e.bytes); break;
        case Event::Closed:
          events_.clear();
          handler.OnTransportClosed(e.code);  // nothing more is reported
          return;
      }
    }
  }

  bool Send(uint8_t, bool, net::Bytes message) override {
    // Every channel rides the one socket, reliable and in order.
    if (!connected_ || closing_) return false;
    const EMSCRIPTEN_RESULT r = emscripten_websocket_send_binary(socket_, const_cast<uint8_t*>(message.data()),
                                                                 static_cast<uint32_t>(message.size()));
    if (r != EMSCRIPTEN_RESULT_SUCCESS) return false;
    ++messagesSent_;
    return true;
  }
  void Flush() override {}  // the browser sends each message as it is handed over
  bool live() const override { return live_; }
  bool connected() const override { return connected_; }
  bool keepAliveDue(uint32_t) const override { return false; }  // the session's own probes keep it alive
  void SendKeepAlive() override {}
  uint64_t packetsSent() const override { return messagesSent_; }
  int64_t rttMicros() const override { return 0; }
  size_t queuedBytes() const override {
    unsigned long long buffered = 0;
    if (socket_ > 0) emscripten_websocket_get_buffered_amount(socket_, &buffered);
    return static_cast<size_t>(buffered);
  }

  void BeginClose(uint32_t code) override {
    if (!connected_) return CloseNow(code, true);
    // The browser sends the close frame after what it still buffers.
    closing_ = true;
    closeDeadlineUs_ = net::NowMicros() + kCloseGraceUs;
    emscripten_websocket_close(socket_, net::WsCloseCodeFor(code), nullptr);
  }
  bool ServiceClose(uint32_t) override {
    // A page cannot wait: the browser finishes the close on its own once the frame is queued.
    if (!live_ || net::NowMicros() >= closeDeadlineUs_) {
      Drop();
      return true;
    }
    return false;
  }
  void CloseNow(uint32_t code, bool tell) override {
    // The browser closes with a frame either way; without `tell` it carries no word of ours.
    if (socket_ > 0 && live_)
      emscripten_websocket_close(socket_, tell ? net::WsCloseCodeFor(code) : kNormalClose, nullptr);
    Drop();
    events_.clear();
  }

 private:
  struct Event {
    enum Kind { Connected, Message, Closed } kind;
    uint32_t code;
    std::vector<uint8_t> bytes;
  };

  /// Forgets the socket: the browser reports nothing more to this object.
  void Drop() {
    live_ = connected_ = false;
    if (socket_ > 0) {
      unsigned short state = 0;
      // Still connecting or open: closed here, so no socket is left behind.
      if (emscripten_websocket_get_ready_state(socket_, &state) == EMSCRIPTEN_RESULT_SUCCESS && state <= 1)
        emscripten_websocket_close(socket_, kNormalClose, nullptr);
      emscripten_websocket_delete(socket_);
      socket_ = 0;
    }
  }

  static EM_BOOL Opened(int, const EmscriptenWebSocketOpenEvent*, void* self) {
    auto* t = static_cast<PageWsTransport*>(self);
    if (!t->live_) return EM_TRUE;
    t->connected_ = true;
    t->events_.push_back(Event{Event::Connected, 0, {}});
    return EM_TRUE;
  }
  static EM_BOOL Message(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
    auto* t = static_cast<PageWsTransport*>(self);
    // Our messages are binary; a text frame is no message of ours.
    if (!t->live_ || t->closing_ || e->isText) return EM_TRUE;
    t->events_.push_back(Event{Event::Message, 0, std::vector<uint8_t>(e->data, e->data + e->numBytes)});
    return EM_TRUE;
  }
  static EM_BOOL Closed(int, const EmscriptenWebSocketCloseEvent* e, void* self) {
    auto* t = static_cast<PageWsTransport*>(self);
    const bool wasClosing = t->closing_;
    t->live_ = t->connected_ = false;
    // Our own close finished: nothing to report. Otherwise the server's word (4000 + its code),
    // or 0 when the connection went without one (refused, cut, 1006).
    if (!wasClosing) t->events_.push_back(Event{Event::Closed, net::CloseCodeForWs(e->code), {}});
    return EM_TRUE;
  }

  bool tls_;
  EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
  std::deque<Event> events_;
  uint64_t messagesSent_ = 0;
  int64_t openDeadlineUs_ = 0;
  int64_t closeDeadlineUs_ = 0;
  bool live_ = false;
  bool connected_ = false;
  bool closing_ = false;
};

}  // namespace

std::unique_ptr<net::ClientTransport> MakePageWsTransport(bool tls) { return std::make_unique<PageWsTransport>(tls); }

}  // namespace quorbit::web
