// A process killed at any moment of a save must leave a file that loads as one complete state.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/prefs_file.h"
#include "temp_dir.h"

namespace rt {
namespace {

constexpr int kKeys = 24;
constexpr int kKills = 200;

std::string KeyName(int k) { return "key" + std::to_string(k); }

// State N: every key holds N, and a string big enough that a save spans several writes.
void WriteState(Prefs& prefs, int n) {
  for (int k = 0; k < kKeys; ++k) prefs.SetInt(KeyName(k), n);
  prefs.SetFloat("asFloat", static_cast<float>(n));
  prefs.SetString("asText", "state " + std::to_string(n) + " " + std::string(8192, static_cast<char>('a' + n % 26)));
}

// The state N the store holds, or -1 when the keys disagree.
int StateOf(const Prefs& prefs) {
  const int n = prefs.GetInt(KeyName(0));
  for (int k = 1; k < kKeys; ++k)
    if (prefs.GetInt(KeyName(k)) != n) return -1;
  if (prefs.GetFloat("asFloat") != static_cast<float>(n)) return -1;
  const std::string text = "state " + std::to_string(n) + " " + std::string(8192, static_cast<char>('a' + n % 26));
  if (prefs.GetString("asText") != text) return -1;
  return n;
}

// Saves state N+1, N+2, ... forever; reports its first completed save on `savedFd`.
[[noreturn]] void SaveForever(const std::string& path, int savedFd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  FilePrefs prefs(path, [](std::string_view) {});
  for (int n = prefs.GetInt(KeyName(0)) + 1;; ++n) {
    WriteState(prefs, n);
    if (prefs.Flush() && savedFd >= 0) {
      (void)!::write(savedFd, "s", 1);
      ::close(savedFd);
      savedFd = -1;
    }
  }
}

// Waits (bounded) for the child's first completed save.
bool WaitForFirstSave(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte;
  return ::poll(&p, 1, 30000) == 1 && ::read(fd, &byte, 1) == 1;
}

TEST(FilePrefsKill, KilledAtRandomMomentsAlwaysLeavesOneCompleteState) {
  test::TempDir dir;
  const std::string path = dir / "prefs";
  {
    FilePrefs prefs(path, {});
    WriteState(prefs, 0);
    ASSERT_TRUE(prefs.Flush());
  }
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> killAfterMicros(0, 4000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int last = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(saved[0]);
      SaveForever(path, saved[1]);
    }
    ::close(saved[1]);
    const bool firstSaveDone = WaitForFirstSave(saved[0]);
    ::close(saved[0]);
    // The kill lands at a random moment of the saves that follow the first one.
    std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicros(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(firstSaveDone) << "kill " << kill << ": the saving child never completed a save";

    test::LogLines log;
    FilePrefs loaded(path, log.sink());
    ASSERT_TRUE(log.lines.empty()) << "kill " << kill << ": " << log.lines.front();
    const int state = StateOf(loaded);
    // One complete state, at least the child's first saved one (a flushed save is never lost).
    ASSERT_GT(state, last) << "kill " << kill << ": the file must hold one complete state";
    last = state;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the kill test took too long";
  }
}

}  // namespace
}  // namespace rt
