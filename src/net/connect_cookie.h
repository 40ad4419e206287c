#pragma once
// The stateless handshake in front of a UDP connect. A client first asks the server for a
// cookie; the server answers with a keyed MAC over the address and port the ask came from and
// the current time slice, and keeps nothing. The client echoes the cookie in its connect, and
// the server lets a connect through only with a cookie it can recompute, so a flood of connects
// from forged addresses (which never see an answer) costs a datagram each and holds no slot.
// The answer is smaller than the ask: the door amplifies nothing it is sent.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace net {

constexpr size_t kCookieAskSize = 24;
constexpr size_t kCookieAnswerSize = 16;
/// A cookie holds for the slice it was made in and the next one (30 to 60 s); the secret
/// that makes them is replaced every slice.
constexpr int64_t kCookieSliceUs = 30'000'000;

/// The ask; `nonce` comes back in the answer, so a client takes only an answer to its own ask.
[[nodiscard]] std::array<uint8_t, kCookieAskSize> CookieAsk(uint32_t nonce);
/// The nonce of an ask, or nothing when the datagram is not one.
[[nodiscard]] std::optional<uint32_t> ReadCookieAsk(const uint8_t* data, size_t size);

[[nodiscard]] std::array<uint8_t, kCookieAnswerSize> CookieAnswer(uint32_t nonce, uint32_t cookie);
struct CookieAnswerFields {
  uint32_t nonce = 0;
  uint32_t cookie = 0;
};
/// The fields of an answer, or nothing when the datagram is not one.
[[nodiscard]] std::optional<CookieAnswerFields> ReadCookieAnswer(const uint8_t* data, size_t size);

/// A random 32-bit value from the system's generator (a client's nonce).
[[nodiscard]] uint32_t RandomNonce();

/// The server's side: makes and checks cookies. `ipv4` is the address as it sits in the
/// socket address (network order), `port` in host order; time is passed in.
class CookieMinter {
 public:
  CookieMinter();
  [[nodiscard]] uint32_t Mint(uint32_t ipv4, uint16_t port, int64_t nowUs);
  /// True for a cookie minted for this address and port in this slice or the one before.
  [[nodiscard]] bool Check(uint32_t ipv4, uint16_t port, uint32_t cookie, int64_t nowUs);

 private:
  using Secret = std::array<uint8_t, 32>;
  void Turn(int64_t nowUs);
  [[nodiscard]] static uint32_t Mac(const Secret& secret, uint32_t ipv4, uint16_t port, int64_t slice);

  int64_t slice_ = 0;
  bool started_ = false;
  Secret current_{};
  Secret previous_{};
};

}  // namespace net
