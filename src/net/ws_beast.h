#pragma once
// What the two Beast ends of the WebSocket door share, the server's and the desktop client's:
// the TLS versions, how a stream is set up for our messages, and the queue of messages waiting
// to be written. Boost only (the browser's door is the page's WebSocket and does not use it).
#include <boost/asio/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace net::wsbeast {

/// After a close starts, the socket goes this long at the latest (a peer that does not answer
/// the close, or does not read at all).
inline constexpr auto kCloseGrace = std::chrono::milliseconds(1000);

/// TLS 1.2 and later only, on either end.
inline void RestrictTls(boost::asio::ssl::context& tls) {
  namespace ssl = boost::asio::ssl;
  tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                  ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
}

/// Binary messages of at most `maxMessage` bytes each (Beast refuses a longer one on its frame
/// header, before reading the payload), never split into fragments on our side.
template <class Next>
void PrepareStream(boost::beast::websocket::stream<Next>& ws, size_t maxMessage,
                   const boost::beast::websocket::stream_base::timeout& timeouts) {
  ws.read_message_max(maxMessage);
  ws.auto_fragment(false);
  ws.binary(true);
  ws.set_option(timeouts);
}

inline size_t SizeOf(const std::vector<uint8_t>& m) { return m.size(); }
inline size_t SizeOf(const std::shared_ptr<const std::vector<uint8_t>>& m) { return m ? m->size() : 0; }

/// Messages waiting to be written, one write at a time (a stream takes one at once), with the
/// bytes they hold: what bounds a connection's queue.
template <class Message>
class WriteQueue {
 public:
  /// Queues a message; true when no write is running (the caller starts one).
  bool Push(Message m) {
    bytes_ += SizeOf(m);
    queue_.push_back(std::move(m));
    return !writing_;
  }
  /// The message to write next, marked as being written (the queue must not be empty).
  const Message& StartWrite() {
    writing_ = true;
    return queue_.front();
  }
  /// The running write ended: its message leaves the queue.
  void Wrote() {
    writing_ = false;
    if (queue_.empty()) return;
    bytes_ -= SizeOf(queue_.front());
    queue_.pop_front();
  }
  /// Drops every message but the one being written (a frame is sent whole).
  void DropWaiting() {
    while (queue_.size() > (writing_ ? 1u : 0u)) {
      bytes_ -= SizeOf(queue_.back());
      queue_.pop_back();
    }
  }
  [[nodiscard]] bool empty() const { return queue_.empty(); }
  [[nodiscard]] bool writing() const { return writing_; }
  [[nodiscard]] size_t size() const { return queue_.size(); }
  [[nodiscard]] size_t bytes() const { return bytes_; }

 private:
  std::deque<Message> queue_;
  size_t bytes_ = 0;
  bool writing_ = false;
};

}  // namespace net::wsbeast
