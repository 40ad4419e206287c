#pragma once
// The game application: command line, services, scenes, the window or the headless loop, the
// built-in player and the report at exit.
#include <string>
#include <vector>

#include "options.h"
#include "signals.h"

namespace quorbit::app {

/// Exit code of a bad command line.
inline constexpr int kExitUsage = 2;
/// Exit code of a run that needs a window and found no display.
inline constexpr int kExitNoWindow = 1;
/// Exit code of a run whose progress could not be saved at the end.
inline constexpr int kExitNotSaved = 1;

/// Runs the game with parsed options; returns the process exit code.
/// `signals` hands quit signals to the engine while it runs.
int Run(const Options& options, QuitSignalWatcher& signals);

/// Parses `args` (without the program name) and runs; prints help or a usage error.
int Main(const std::vector<std::string>& args, QuitSignalWatcher& signals);

}  // namespace quorbit::app
