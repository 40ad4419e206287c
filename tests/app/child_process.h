#pragma once
// Runs build/quorbit as a child process with a bounded wait, capturing what it prints.
#include <string>
#include <vector>

namespace quorbit::testing {

struct ChildResult {
  int exitCode = -1;  ///< -1 when it did not exit by itself in time (it is killed then)
  std::string out;    ///< what it wrote to stdout
  std::string err;    ///< what it wrote to stderr
};

/// A fresh directory under the system temp dir, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// The game binary of this build.
[[nodiscard]] std::string GameBinary();

/// Runs the game with `args`; `unsetEnv` names variables removed from its environment (or, as
/// "NAME=value", set in it).
/// `signalAfterSeconds` > 0 sends `signalNumber` (SIGTERM unless given) that long after the start.
ChildResult RunGame(const std::vector<std::string>& args, double timeoutSeconds = 120.0,
                    const std::vector<std::string>& unsetEnv = {}, double signalAfterSeconds = 0.0,
                    int signalNumber = 15);

/// The whole content of a file ("" when it cannot be read).
[[nodiscard]] std::string ReadFile(const std::string& path);

}  // namespace quorbit::testing
