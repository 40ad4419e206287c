#pragma once
// The command line of build/quorbit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorbit::app {

/// What the command line asked for.
struct Options {
  bool headless = false;
  std::string scene;      ///< start scene ("" = the splash, or "GameplayOffline" with --autoplay)
  std::string prefsPath;  ///< "" = the default location
  std::optional<uint64_t> seed;
  std::optional<int32_t> startLevel;  ///< stored as "Level" before the scene starts
  double frameTime = 1.0 / 60.0;      ///< simulated frame length of headless runs (s)
  double seconds = -1.0;              ///< stop after this many seconds (-1 = no limit); simulated, or real online
  std::string server;                 ///< room server "HOST:PORT" ("" = $QUORBIT_SERVER, else this machine's)
  std::string reportPath;             ///< JSON report written at exit
  bool autoplay = false;              ///< the built-in player plays
  bool autoplayHints = false;         ///< ... and uses hints
  int autoplayLevels = 1;             ///< levels the built-in player plays before the run ends
  bool watchHeap = false;             ///< print the heap's overlaps at each level end
  std::string screenshotPath;         ///< window: save the last frame as PNG and exit
  bool fpsLabel = true;               ///< show the frame-rate chip on the splash and the menu
  std::optional<int32_t> quality;     ///< stored as "Quality" before the first scene
  bool simulateNetwork = false;       ///< simulate a bad network on this client's traffic
  float lossPercent = 0.0f;           ///< ... losing this share of state datagrams each way
  int lagMs = 0;                      ///< ... delaying every message this long each way
  int jitterMs = 0;                   ///< ... give or take this much
  int windowWidth = 540;
  int windowHeight = 960;
  bool help = false;
  bool version = false;  ///< print the release number and exit
};

/// The outcome of parsing: options, or a message for a bad command line.
struct ParseResult {
  Options options;
  std::string error;  ///< empty when the command line was good
};

/// Splits "HOST:PORT" (port 1..65535, host of printable characters without spaces); false
/// when it is not of that form.
[[nodiscard]] bool ParseServerAddress(const std::string& text, std::string& host, uint16_t& port);

/// The room server to play through and its door: "HOST:PORT" (UDP), "ws://HOST:PORT" or
/// "wss://HOST:PORT" (WebSocket, for networks that block UDP).
struct ServerChoice {
  std::string host;
  uint16_t port = 0;
  bool webSocket = false;
  bool tls = false;
};
/// False when `text` is none of those forms.
[[nodiscard]] bool ParseServerChoice(const std::string& text, ServerChoice& out);

/// Parses the arguments after the program name.
[[nodiscard]] ParseResult ParseOptions(const std::vector<std::string>& args);

/// The --help text.
[[nodiscard]] std::string HelpText();

}  // namespace quorbit::app
