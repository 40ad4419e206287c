// Shared pieces of the OS service and the default location of the preferences file.
#include <cstdlib>
#include <random>
#include <regex>
#include <filesystem>
#include <string>

#include "engine/services.h"
#include "platform/os.h"

namespace rt {

int Os::RandomRange(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
  return dist(rng_);
}

std::string RegexReplace(const std::string& input, const std::string& pattern, const std::string& replacement) {
  try {
    const std::regex re(pattern, std::regex::ECMAScript);
    return std::regex_replace(input, re, replacement);
  } catch (const std::regex_error&) {
    return input;  // a bad pattern changes nothing
  }
}

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string DefaultPrefsPath() {
  if (std::string explicitPath = EnvOrEmpty("QUORBIT_PREFS"); !explicitPath.empty()) return explicitPath;
  // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
  std::string dataHome = EnvOrEmpty("XDG_DATA_HOME");
  if (dataHome.empty() || dataHome.front() != '/') {
    const std::string home = EnvOrEmpty("HOME");
    return (std::filesystem::path(home.empty() ? std::string(1, '.') : home) / ".local/share/quorbit/prefs").string();
  }
  return (std::filesystem::path(dataHome) / "quorbit/prefs").string();
}

std::string DefaultPrefsPathProblem() {
  if (!EnvOrEmpty("QUORBIT_PREFS").empty()) return "";
  const std::string dataHome = EnvOrEmpty("XDG_DATA_HOME");
  if (!dataHome.empty() && dataHome.front() == '/') return "";  // XDG lets us create that one
  const std::string home = EnvOrEmpty("HOME");
  if (home.empty() || home.front() != '/') return "HOME is not set to an absolute path";
  std::error_code ec;
  if (!std::filesystem::is_directory(home, ec)) return "the home directory " + home + " does not exist";
  return "";
}

}  // namespace rt
