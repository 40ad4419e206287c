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
  std::string scene;                 ///< start scene ("" = the splash, or "GameplayOffline" with --autoplay)
  std::string prefsPath;             ///< "" = the default location
  std::optional<uint64_t> seed;
  std::optional<int32_t> startLevel; ///< stored as "Level" before the scene starts
  double frameTime = 1.0 / 60.0;     ///< simulated frame length of headless runs (s)
  double seconds = -1.0;             ///< stop after this many simulated seconds (-1 = no limit)
  std::string reportPath;            ///< JSON report written at exit
  bool autoplay = false;             ///< the built-in player plays
  bool autoplayHints = false;        ///< ... and uses hints
  int autoplayLevels = 1;            ///< levels the built-in player plays before the run ends
  std::string screenshotPath;        ///< window: save the last frame as PNG and exit
  std::optional<int32_t> quality;    ///< stored as "Quality" before the first scene
  int windowWidth = 540;
  int windowHeight = 960;
  bool help = false;
};

/// The outcome of parsing: options, or a message for a bad command line.
struct ParseResult {
  Options options;
  std::string error;  ///< empty when the command line was good
};

/// Parses the arguments after the program name.
[[nodiscard]] ParseResult ParseOptions(const std::vector<std::string>& args);

/// The --help text.
[[nodiscard]] std::string HelpText();

}  // namespace quorbit::app
