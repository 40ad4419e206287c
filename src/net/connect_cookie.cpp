/*
 * Builds and parses the two fixed-size datagrams of the cookie exchange, and makes and checks the
 * cookies themselves. A cookie is the first four bytes of an HMAC-SHA256 over address, port and
 * time slice, so Check recomputes it instead of looking it up. Mint and Check both begin with
 * Turn, which may replace the secrets; nothing here locks, so calls on one CookieMinter must not
 * overlap.
 */
#include "net/connect_cookie.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>
#include <random>

namespace net {

namespace {

// Both datagrams open with a header no ENet datagram of ours carries (every flag set on the
// "no peer" id: a compressed datagram, and nobody here compresses), so neither side can take
// one for the other.
constexpr uint8_t kAskHead[8] = {0xFF, 0xFF, 'Q', 'C', '?', 1, 0, 0};
constexpr uint8_t kAnswerHead[8] = {0xFF, 0xFF, 'Q', 'C', '!', 1, 0, 0};

// Most significant byte first, whatever the machine's own order: 0x01020304 is written as 1, 2, 3,
// 4, and Get32 reads it back the same way.
void Put32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

uint32_t Get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8 |
         at[3];
}

void FillRandom(uint8_t* out, size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) == 1) return;
  std::random_device device;  // the system's generator too, when OpenSSL's is not seeded
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(device());
}

}  // namespace

std::array<uint8_t, kCookieAskSize> CookieAsk(uint32_t nonce) {
  // The braces zero the array, so bytes 12 to 23, after the nonce, go out as zeros.
  std::array<uint8_t, kCookieAskSize> out{};
  std::memcpy(out.data(), kAskHead, sizeof kAskHead);
  Put32(out.data() + 8, nonce);
  return out;
}

std::optional<uint32_t> ReadCookieAsk(const uint8_t* data, size_t size) {
  // The size is tested first, so neither memcmp nor Get32 reads past the end of a short datagram.
  if (size != kCookieAskSize || std::memcmp(data, kAskHead, sizeof kAskHead) != 0) return std::nullopt;
  return Get32(data + 8);
}

std::array<uint8_t, kCookieAnswerSize> CookieAnswer(uint32_t nonce, uint32_t cookie) {
  std::array<uint8_t, kCookieAnswerSize> out{};
  std::memcpy(out.data(), kAnswerHead, sizeof kAnswerHead);
  Put32(out.data() + 8, nonce);
  Put32(out.data() + 12, cookie);
  return out;
}

std::optional<CookieAnswerFields> ReadCookieAnswer(const uint8_t* data, size_t size) {
  if (size != kCookieAnswerSize || std::memcmp(data, kAnswerHead, sizeof kAnswerHead) != 0) return std::nullopt;
  return CookieAnswerFields{Get32(data + 8), Get32(data + 12)};
}

uint32_t RandomNonce() {
  uint8_t b[4];
  FillRandom(b, sizeof b);
  return Get32(b);
}

CookieMinter::CookieMinter() {
  FillRandom(current_.data(), current_.size());
  FillRandom(previous_.data(), previous_.size());
}

void CookieMinter::Turn(int64_t nowUs) {
  // Whole division: 59 s falls in slice 1, 60 s in slice 2.
  const int64_t slice = nowUs / kCookieSliceUs;
  if (started_ && slice == slice_) return;
  if (started_ && slice == slice_ + 1) {
    // Must happen before current_ is refilled below, or cookies of the slice just ended could no
    // longer be recomputed.
    previous_ = current_;
  } else if (started_) {
    FillRandom(previous_.data(), previous_.size());  // two slices or more went by: nothing old holds
  }
  if (started_) FillRandom(current_.data(), current_.size());
  started_ = true;
  slice_ = slice;
}

uint32_t CookieMinter::Mac(const Secret& secret, uint32_t ipv4, uint16_t port, int64_t slice) {
  uint8_t in[4 + 2 + 8];
  std::memcpy(in, &ipv4, 4);
  in[4] = static_cast<uint8_t>(port >> 8);
  in[5] = static_cast<uint8_t>(port);
  for (int i = 0; i < 8; ++i) in[6 + i] = static_cast<uint8_t>(static_cast<uint64_t>(slice) >> (56 - 8 * i));
  uint8_t mac[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), in, sizeof in, mac, &length) || length < 4)
    return 0;
  return Get32(mac);
}

uint32_t CookieMinter::Mint(uint32_t ipv4, uint16_t port, int64_t nowUs) {
  Turn(nowUs);
  return Mac(current_, ipv4, port, slice_);
}

bool CookieMinter::Check(uint32_t ipv4, uint16_t port, uint32_t cookie, int64_t nowUs) {
  Turn(nowUs);
  uint8_t given[4], now[4], before[4];
  Put32(given, cookie);
  Put32(now, Mac(current_, ipv4, port, slice_));
  // A cookie minted at 29 s (slice 0) and checked at 31 s (slice 1) matches here: Turn has moved
  // its secret to previous_, and slice_ - 1 is 0 again.
  Put32(before, Mac(previous_, ipv4, port, slice_ - 1));
  return CRYPTO_memcmp(given, now, 4) == 0 || CRYPTO_memcmp(given, before, 4) == 0;
}

}  // namespace net
