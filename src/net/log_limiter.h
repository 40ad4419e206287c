#pragma once
// Keeps the server's log readable under a storm (a join/leave flood, a thousand refused
// connections): lines of one kind beyond a few per window are counted instead of written, and
// one line says how many were left out. A line's kind is named by its writer where the line
// holds text a peer chose (a version, a call's name), so a peer cannot make each of its lines a
// kind of its own; otherwise it is the text with the parts that vary (numbers, room names,
// addresses, anything quoted) blotted out. Text a client sent is escaped before it goes into a
// line: invalid UTF-8 and control characters never reach the log raw.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace net {

class LogLimiter {
 public:
  LogLimiter(uint32_t windowMs = 10000, uint32_t burst = 20) : windowUs_(int64_t{windowMs} * 1000), burst_(burst) {}

  /// Writes `line` through `write` unless its kind is over the burst in the current window.
  /// Also writes the count of any kind whose window has ended with lines left out.
  void Log(std::string_view line, int64_t nowUs, const std::function<void(const std::string&)>& write);
  /// The same, with the line's kind given by the writer (for lines that hold a peer's text).
  void Log(std::string_view kind, std::string_view line, int64_t nowUs,
           const std::function<void(const std::string&)>& write);
  /// Writes the counts of windows that have ended (call now and then, so a storm that stopped
  /// still gets its count).
  void Flush(int64_t nowUs, const std::function<void(const std::string&)>& write);
  /// Writes the counts of every window now (the server is stopping).
  void FlushAll(const std::function<void(const std::string&)>& write);
  /// Lines left out so far, in total.
  [[nodiscard]] uint64_t suppressed() const { return suppressedTotal_; }

  /// The kind of a line: digits, hex runs and quoted text blotted out.
  [[nodiscard]] static std::string KindOf(std::string_view line);

 private:
  struct Window {
    int64_t startUs = 0;
    uint32_t written = 0;
    uint64_t leftOut = 0;
    std::string example;
  };
  void Close(Window& w, const std::function<void(const std::string&)>& write);

  int64_t windowUs_;
  uint32_t burst_;
  std::map<std::string, Window> windows_;
  uint64_t suppressedTotal_ = 0;
};

/// Text a client sent, made safe for a log line: printable ASCII and valid UTF-8 as they are
/// (a backslash doubled), control characters and invalid bytes as \xNN, at most `maxBytes` of
/// the input (the rest marked with "...").
[[nodiscard]] std::string EscapeClientText(std::string_view text, size_t maxBytes = 64);

}  // namespace net
