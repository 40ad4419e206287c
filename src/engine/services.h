#pragma once
// Factories for the runtime's own service implementations (used by the engine for its defaults
// and by the application when it wires the real ones).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_sink.h"
#include "platform/os.h"
#include "platform/physics.h"
#include "platform/prefs.h"

namespace rt {

/// Physics on Bullet for an engine's objects.
[[nodiscard]] std::unique_ptr<Physics> MakeBulletPhysics(Engine& engine);
/// A store that keeps values in memory only (tests, benchmarks).
[[nodiscard]] std::unique_ptr<Prefs> MakeMemoryPrefs();
/// How a save combines this copy's changes with what other copies saved meanwhile, for the keys
/// that hold progress, so progress never goes back whatever the lock did: a `highest` key keeps
/// the larger of the file's value and this copy's; a `counters` key adds what this copy gained
/// or spent since it last read the file to the file's value (never below 0). Any other key this
/// copy changed goes on top as it is.
struct PrefsMergeRules {
  std::vector<std::string> highest;
  std::vector<std::string> counters;
};
/// The profile at `path` (or a side profile beside it when another running copy holds it),
/// persisted in a file; a damaged file is moved aside and reported through `log`.
[[nodiscard]] std::unique_ptr<Prefs> MakeFilePrefs(const std::string& path, LogSink log, PrefsMergeRules rules = {});
/// $QUORBIT_PREFS, or else $XDG_DATA_HOME/quorbit/prefs (~/.local/share/quorbit/prefs).
[[nodiscard]] std::string DefaultPrefsPath();
/// Why DefaultPrefsPath() names no place a profile may be made (its home directory is unset or
/// does not exist, and the XDG rules create no home directory); "" when it does.
[[nodiscard]] std::string DefaultPrefsPathProblem();
/// Records opened links only (headless).
[[nodiscard]] std::unique_ptr<Os> MakeHeadlessOs();
/// Opens links with xdg-open (argument vector, no shell) and records them.
[[nodiscard]] std::unique_ptr<Os> MakeDesktopOs(LogSink log);

}  // namespace rt
