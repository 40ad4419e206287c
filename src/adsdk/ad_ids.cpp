/*
 * Checks and builds the two kinds of ad identifier. They differ only in prefix and separator, so
 * both go through one checker and one formatter, and what the formatter builds passes the checker.
 */
#include "adsdk/ad_ids.h"

#include <cstdio>

namespace rt::adsdk {

namespace {

constexpr size_t kHexDigits = 16;
constexpr size_t kDecimalDigits = 10;

bool AllOf(std::string_view s, bool (*pred)(char)) {
  for (const char c : s)
    if (!pred(c)) return false;
  return true;
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// prefix + 16 hex + separator + 10 digits, nothing else.
bool Matches(std::string_view id, std::string_view prefix, char separator) {
  // The exact length is checked first: it keeps the substr calls and the index below in range and
  // refuses trailing characters. An application id has 9 + 16 + 1 + 10 = 36.
  if (id.size() != prefix.size() + kHexDigits + 1 + kDecimalDigits) return false;
  if (id.substr(0, prefix.size()) != prefix) return false;
  const std::string_view hex = id.substr(prefix.size(), kHexDigits);
  const char sep = id[prefix.size() + kHexDigits];
  const std::string_view digits = id.substr(prefix.size() + kHexDigits + 1);
  return sep == separator && AllOf(hex, IsLowerHex) && AllOf(digits, IsDigit);
}

std::string Make(const char* prefix, char separator, uint64_t publisher, uint64_t number) {
  char buf[64];
  // Zero padding keeps both widths fixed, and the modulo holds the number to ten digits:
  // 12345678901 becomes 2345678901.
  std::snprintf(buf, sizeof buf, "%s%016llx%c%010llu", prefix, static_cast<unsigned long long>(publisher), separator,
                static_cast<unsigned long long>(number % 10000000000ull));
  return buf;
}

}  // namespace

bool IsValidApplicationId(std::string_view id) { return Matches(id, "qads-app-", '~'); }
bool IsValidAdUnitId(std::string_view id) { return Matches(id, "qads-unit-", '/'); }

std::string MakeApplicationId(uint64_t publisher, uint64_t app) { return Make("qads-app-", '~', publisher, app); }
std::string MakeAdUnitId(uint64_t publisher, uint64_t unit) { return Make("qads-unit-", '/', publisher, unit); }

}  // namespace rt::adsdk
