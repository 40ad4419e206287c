/*
 * Makes seat tokens from kernel randomness and converts them: TokenHex and TokenFromHex undo each
 * other, while StoredTokenKey hashes the raw bytes, not their hex text, and cannot be turned back.
 */
#include "net/seat_token.h"

#include <sys/random.h>

#include <cerrno>

#include "net/sha256.h"

namespace net {

std::optional<SeatToken> NewSeatToken() {
  SeatToken t{};
  size_t got = 0;
  while (got < t.size()) {
    // A call may return fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it already has.
    const ssize_t n = ::getrandom(t.data() + got, t.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<size_t>(n);
  }
  return t;
}

std::string StoredTokenKey(const SeatToken& token) {
  return Sha256Hex(std::string_view(reinterpret_cast<const char*>(token.data()), token.size()));
}

std::string TokenHex(const SeatToken& token) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(token.size() * 2);
  for (uint8_t b : token) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::optional<SeatToken> TokenFromHex(const std::string& hex) {
  // The length check keeps both indexes below within the string. Upper-case digits are refused
  // too.
  if (hex.size() != 32) return std::nullopt;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  SeatToken t{};
  for (size_t i = 0; i < t.size(); ++i) {
    const int hi = nibble(hex[2 * i]);
    const int lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "af" gives 10 and 15, so the byte is 175.
    t[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return t;
}

}  // namespace net
