#pragma once
// Child processes for the tests that run whole programs (servers, copies of the game, redis),
// each writing to its own files, with bounded waits and signals.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorbit::testing {

/// A fresh directory under the system temp dir, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  [[nodiscard]] std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// A program of this build, started with arguments; stdout and stderr go to files.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
          const std::string& errFile);
  /// Kills the process if it still runs.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  /// The exit code once it exits within `seconds` (128 + n when a signal n ended it).
  std::optional<int> WaitFor(double seconds);
  /// Sends a signal.
  void Signal(int sig) const;
  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_;
};

/// A binary of this build ("quorbit", "quorbit-server").
[[nodiscard]] std::string BuildBinary(const std::string& name);
/// The whole content of a file ("" when it cannot be read).
[[nodiscard]] std::string ReadWholeFile(const std::string& path);
/// Polls a file until it holds `text` (bounded).
bool WaitForFileText(const std::string& file, const std::string& text, double seconds);
/// Polls `done` until it holds, for at most `seconds`; false when the time ran out first.
bool WaitUntil(const std::function<bool()>& done, double seconds);
/// The last line of a file that holds `text` ("" when none does).
[[nodiscard]] std::string LastLineWith(const std::string& file, const std::string& text);

/// What a game's --report file says about its online match.
struct MatchOutcome {
  std::string statusGame;
  bool isWin = false;
  int scorePlayer1 = -1;
  int scorePlayer2 = -1;
  std::string destroyed;  ///< the controller's listIDDestroy as written
  int elo = 0;
};
[[nodiscard]] MatchOutcome ReadMatchOutcome(const std::string& reportPath);

}  // namespace quorbit::testing
