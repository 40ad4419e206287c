/*
 * Checks how DefaultPrefsPath chooses a path from three environment variables, which each table
 * row sets or clears through ScopedEnv guards just before the call.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/services.h"

namespace rt {
namespace {

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

struct PathCase {
  std::optional<std::string> quorbitPrefs, xdgDataHome, home;
  std::string expected;
};

TEST(DefaultPrefsPath, FollowsTheOverrideThenXdgThenHome) {
  // An empty variable counts as unset, so an empty QUORBIT_PREFS falls through to
  // /data/quorbit/prefs. A relative XDG_DATA_HOME is passed over too: "relative/dir" gives the
  // path under /home/ana.
  const PathCase cases[] = {
      {"/tmp/my.prefs", "/data", "/home/ana", "/tmp/my.prefs"},
      {std::nullopt, "/data", "/home/ana", "/data/quorbit/prefs"},
      {"", "/data", "/home/ana", "/data/quorbit/prefs"},
      {std::nullopt, std::nullopt, "/home/ana", "/home/ana/.local/share/quorbit/prefs"},
      {std::nullopt, "", "/home/ana", "/home/ana/.local/share/quorbit/prefs"},
      {std::nullopt, "relative/dir", "/home/ana", "/home/ana/.local/share/quorbit/prefs"},
  };
  for (const auto& c : cases) {
    ScopedEnv a("QUORBIT_PREFS", c.quorbitPrefs);
    ScopedEnv b("XDG_DATA_HOME", c.xdgDataHome);
    ScopedEnv h("HOME", c.home);
    EXPECT_EQ(DefaultPrefsPath(), c.expected);
  }
}

}  // namespace
}  // namespace rt
