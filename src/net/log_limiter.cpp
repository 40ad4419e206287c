/*
 * Limits repeated log lines and makes client text printable. KindOf reduces a line to a pattern,
 * and Log counts lines per pattern in a time window: the first burst_ are written, the rest only
 * counted. Flush, which each Log call runs first, ends expired windows with a summary of what was
 * left out. Time comes from the caller, so a quiet log needs its own Flush or FlushAll for the
 * last summaries. EscapeClientText stands apart and keeps no state.
 */
#include "net/log_limiter.h"

#include <cctype>
#include <cstdio>

namespace net {

namespace {
// Lower case only: "deadbeef" can pass as hex, "DEADBEEF" cannot.
bool IsHexDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); }

// Length of the valid UTF-8 sequence (2 to 4 bytes, no overlong form, no surrogate) at s[i], or 0.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1Fu;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0Fu;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07u;
  } else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
    // 0xE9.
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  // Indexed by sequence length; a smaller value is an overlong form, such as C0 80, which decodes
  // to 0.
  const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  // C1 control characters are control characters too.
  if (cp >= 0x80 && cp < 0xA0) return 0;
  return n;
}
}  // namespace

// For example, "room 3fa9 closed after 12 s" becomes "room # closed after # s". An unclosed quote
// swallows the rest of the line.
std::string LogLimiter::KindOf(std::string_view line) {
  // A run of letters and digits that holds a digit is a varying part (ids, counts, ports, the
  // hex of room names); plain words stay.
  std::string kind;
  kind.reserve(line.size());
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '"') {  // quoted text is what someone else chose: never part of the kind
      const size_t close = line.find('"', i + 1);
      kind += "\"#\"";
      i = close == std::string_view::npos ? line.size() : close + 1;
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(line[i]))) {
      kind += line[i++];
      continue;
    }
    size_t j = i;
    bool digit = false;
    while (j < line.size() && std::isalnum(static_cast<unsigned char>(line[j]))) {
      digit = digit || std::isdigit(static_cast<unsigned char>(line[j]));
      ++j;
    }
    const std::string_view word = line.substr(i, j - i);
    // Catches ids that happen to hold no digit; the minimum of 8 characters keeps short words such
    // as "added" as they are.
    bool hex = word.size() >= 8;
    for (char c : word) hex = hex && IsHexDigit(c);
    if (digit || hex) kind += '#';
    else kind.append(word);
    i = j;
  }
  return kind;
}

void LogLimiter::Close(Window& w, const std::function<void(const std::string&)>& write) {
  if (w.leftOut > 0)
    write(std::to_string(w.leftOut) + " more line" + (w.leftOut == 1 ? "" : "s") + " like \"" + w.example +
          "\" left out in " + std::to_string(windowUs_ / 1'000'000) + " s");
  w = Window{};
}

void LogLimiter::Flush(int64_t nowUs, const std::function<void(const std::string&)>& write) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (nowUs - it->second.startUs >= windowUs_) {
      Close(it->second, write);
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
}

void LogLimiter::FlushAll(const std::function<void(const std::string&)>& write) {
  for (auto& [kind, w] : windows_) Close(w, write);
  windows_.clear();
}

void LogLimiter::Log(std::string_view line, int64_t nowUs, const std::function<void(const std::string&)>& write) {
  Log(KindOf(line), line, nowUs, write);
}

void LogLimiter::Log(std::string_view kind, std::string_view line, int64_t nowUs,
                     const std::function<void(const std::string&)>& write) {
  // Runs before the lookup, so an expired window of this same kind is summed up first and the line
  // opens a new one.
  Flush(nowUs, write);
  Window& w = windows_[std::string(kind)];
  // Both counts are zero only in a fresh window; testing leftOut too keeps the start time fixed
  // even with a burst of 0.
  if (w.written == 0 && w.leftOut == 0) w.startUs = nowUs;
  if (w.written < burst_) {
    ++w.written;
    write(std::string(line));
    return;
  }
  // The first line left out serves as the example. With a burst of 3, ten alike lines give 3
  // written and a summary of 7 more.
  if (w.leftOut == 0) w.example = std::string(line.substr(0, 120));
  ++w.leftOut;
  ++suppressedTotal_;
}

std::string EscapeClientText(std::string_view text, size_t maxBytes) {
  const bool cut = text.size() > maxBytes;
  // The cut counts bytes and may split a character; its leftover bytes then fail the sequence
  // check and come out as \x escapes.
  if (cut) text = text.substr(0, maxBytes);
  std::string out;
  out.reserve(text.size() + 8);
  char buf[8];
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Doubled so that a typed "\x41" cannot be mistaken for an escape written below.
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t n = c >= 0x80 ? Utf8SequenceLength(text, i) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
    }
  }
  if (cut) out += "...";
  return out;
}

}  // namespace net
