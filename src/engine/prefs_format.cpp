/*
 * Turns a map of typed values into checksummed text and back. Serialize builds the header and
 * entry lines, then takes Crc32 over them for the end line. Parse works from the other end: it
 * finds the end line first, checks the checksum over everything before it, and only then reads the
 * header and entries. The small parsers signal failure with nullopt and Parse turns the first one
 * into a reason, so a partly read map never reaches the caller.
 */
#include "engine/prefs_format.h"

#include <array>
#include <charconv>
#include <cstring>
#include <vector>

namespace rt::prefs_format {

namespace {

constexpr std::string_view kHeader = "quorbit-prefs 1";
constexpr std::string_view kHeaderPrefix = "quorbit-prefs ";
constexpr char kHex[] = "0123456789abcdef";

// Entry i is what the byte i leaves after eight shifts, low bit first, so Crc32 can take a whole
// byte per lookup.
std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

// Fills from the right and keeps leading zeros, so 0x1a gives "0000001a"; ParseHex32 accepts no
// other width.
std::string Hex32(uint32_t v) {
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = kHex[v & 0xF];
  return out;
}

// Exactly eight lowercase hex digits.
std::optional<uint32_t> ParseHex32(std::string_view s) {
  if (s.size() != 8) return std::nullopt;
  uint32_t v = 0;
  for (const char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return std::nullopt;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

// A canonical decimal integer (what Serialize writes, nothing else).
template <class Int>
std::optional<Int> ParseDecimal(std::string_view s) {
  Int v{};
  if (s.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "12x";
  // a number too large for Int shows up in ec.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Keeps empty fields, so an entry whose string is empty still has three. The views point into the
// text behind `line` and must not outlive it.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::optional<MemoryPrefs::Value> ParseValue(std::string_view type, std::string_view text) {
  MemoryPrefs::Value v;
  if (type == "i") {
    const auto i = ParseDecimal<int32_t>(text);
    if (!i) return std::nullopt;
    v.type = Prefs::Entry::Type::Int;
    v.i = *i;
  } else if (type == "f") {
    const auto bits = ParseHex32(text);
    if (!bits) return std::nullopt;
    v.type = Prefs::Entry::Type::Float;
    // Copies the bits instead of converting a number: 3f800000 becomes 1.0f.
    std::memcpy(&v.f, &*bits, sizeof v.f);
  } else if (type == "s") {
    auto s = Unescape(text);
    if (!s) return std::nullopt;
    v.type = Prefs::Entry::Type::String;
    v.s = std::move(*s);
  } else {
    return std::nullopt;
  }
  return v;
}

ParseResult Fail(std::string reason) { return ParseResult{std::nullopt, std::move(reason)}; }

}  // namespace

// Empty data gives 0, because the final inversion cancels the starting value.
uint32_t Crc32(std::string_view data) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : data) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string Escape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (const char ch : raw) {
    // Unsigned on purpose: where char is signed, a UTF-8 byte of 0x80 or more would be negative,
    // pass the < 0x20 test and be escaped.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;  // printable ASCII and UTF-8 bytes stay as they are
        }
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;  // never written raw
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= escaped.size()) return std::nullopt;
    switch (escaped[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x': {
        // `i` stands on the 'x', so the two digits are at i + 1 and i + 2.
        if (i + 2 >= escaped.size()) return std::nullopt;  // needs two hex digits
        int value = 0;
        for (int k = 1; k <= 2; ++k) {
          const char h = escaped[i + static_cast<size_t>(k)];
          const char* p = std::strchr(kHex, h);
          // strchr also finds the terminating NUL of kHex, which would count as a digit of 16, so
          // NUL needs its own test. Capital hex digits are refused.
          if (h == '\0' || p == nullptr) return std::nullopt;
          value = value * 16 + static_cast<int>(p - kHex);
        }
        out += static_cast<char>(value);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

std::string Serialize(const Values& values) {
  std::string body;
  body += kHeader;
  body += '\n';
  for (const auto& [key, v] : values) {
    switch (v.type) {
      case Prefs::Entry::Type::Int: body += "i\t" + Escape(key) + '\t' + std::to_string(v.i); break;
      case Prefs::Entry::Type::Float: {
        uint32_t bits;
        std::memcpy(&bits, &v.f, sizeof bits);
        body += "f\t" + Escape(key) + '\t' + Hex32(bits);
        break;
      }
      case Prefs::Entry::Type::String: body += "s\t" + Escape(key) + '\t' + Escape(v.s); break;
    }
    body += '\n';
  }
  // Taken before the end line is appended, and including the newline of the last line before it,
  // because Parse computes it over exactly that range.
  const uint32_t crc = Crc32(body);
  body += "end\t" + std::to_string(values.size()) + '\t' + Hex32(crc) + '\n';
  return body;
}

ParseResult Parse(std::string_view text) {
  if (text.empty()) return Fail("the file is empty");
  if (text.back() != '\n') return Fail("the file is cut short or garbled (no final line end)");
  // The last line is the trailer; everything before it is what the checksum covers.
  const std::string_view withoutLastNewline = text.substr(0, text.size() - 1);
  const size_t trailerStart = withoutLastNewline.rfind('\n');
  if (trailerStart == std::string_view::npos) return Fail("the file has no entries section");
  // The + 1 keeps the newline, so `body` always ends in one and the searches for '\n' below cannot
  // come back empty.
  const std::string_view body = text.substr(0, trailerStart + 1);
  const std::string_view trailer = withoutLastNewline.substr(trailerStart + 1);

  const auto trailerFields = SplitTabs(trailer);
  if (trailerFields.size() != 3 || trailerFields[0] != "end")
    return Fail("the file is cut short or garbled (no end line)");
  const auto count = ParseDecimal<size_t>(trailerFields[1]);
  const auto crc = ParseHex32(trailerFields[2]);
  if (!count || !crc) return Fail("the end line is garbled");
  // Comes before the header check, so a damaged header is reported as a checksum mismatch and the
  // version message is kept for files that are otherwise intact.
  if (Crc32(body) != *crc) return Fail("the checksum does not match the content");

  const size_t headerEnd = body.find('\n');
  const std::string_view header = body.substr(0, headerEnd);
  if (header != kHeader) {
    if (header.substr(0, kHeaderPrefix.size()) == kHeaderPrefix)
      return Fail("unsupported format version '" + std::string(header.substr(kHeaderPrefix.size())) + "'");
    return Fail("the header line is missing");
  }

  Values values;
  size_t pos = headerEnd + 1;
  size_t lineNumber = 1;
  while (pos < body.size()) {
    const size_t end = body.find('\n', pos);
    const std::string_view line = body.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    const auto fields = SplitTabs(line);
    if (fields.size() != 3) return Fail("line " + std::to_string(lineNumber) + " is garbled");
    auto key = Unescape(fields[1]);
    auto value = ParseValue(fields[0], fields[2]);
    if (!key || !value) return Fail("line " + std::to_string(lineNumber) + " is garbled");
    // Keys are compared after unescaping, so "A" and "\x41" count as the same key.
    if (!values.emplace(std::move(*key), std::move(*value)).second)
      return Fail("line " + std::to_string(lineNumber) + " repeats a key");
  }
  if (values.size() != *count) return Fail("the entry count does not match the content");
  return ParseResult{std::move(values), {}};
}

}  // namespace rt::prefs_format
