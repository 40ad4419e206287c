#pragma once
// SHA-256, for what the directory keeps in place of a secret (a seat token is stored as its
// digest, so reading Redis does not hand out seats).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

[[nodiscard]] std::array<uint8_t, 32> Sha256(std::string_view data);
/// The digest as 64 lower-case hex digits.
[[nodiscard]] std::string Sha256Hex(std::string_view data);

}  // namespace net
