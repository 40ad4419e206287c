#pragma once
// One-time seat reservation tokens: 128 bits from the kernel's CSPRNG, written as hex in the
// directory.
#include <optional>
#include <string>

#include "net/protocol.h"

namespace net {

/// A fresh token from getrandom(); nullopt only when the kernel refuses (never on Linux >= 3.17).
[[nodiscard]] std::optional<SeatToken> NewSeatToken();
/// 32 lower-case hex digits.
[[nodiscard]] std::string TokenHex(const SeatToken& token);
/// What a shared directory keeps of a token: its SHA-256 in hex. A game host checks the token a
/// client shows against it, so whoever reads the directory learns no seat.
[[nodiscard]] std::string StoredTokenKey(const SeatToken& token);
/// The token of 32 hex digits; nullopt for anything else.
[[nodiscard]] std::optional<SeatToken> TokenFromHex(const std::string& hex);

}  // namespace net
