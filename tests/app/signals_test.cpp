// The game and the signals and odd files a desktop throws at it: a closed terminal is a quit, a
// closed output pipe is not fatal, and a FIFO at the preferences path hangs nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "child_process.h"

namespace quorbit::testing {
namespace {

// The default action of SIGHUP would kill the process with no report, so exit code 0, the log line
// and a filled report together show that the normal quit ran.
TEST(Signals, AClosedTerminalQuitsTheGameThroughItsQuit) {
  TempDir dir;
  const std::string report = dir.File("report.json");
  const ChildResult r = RunGame({"--headless", "--scene", "GameplayOffline", "--frame-time", "0.001", "--prefs",
                                 dir.File("prefs"), "--report", report},
                                60.0, {}, 1.0, SIGHUP);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("quit on signal " + std::to_string(SIGHUP)), std::string::npos) << r.err;
  EXPECT_FALSE(ReadFile(report).empty()) << "the quit wrote its report";
}

// Forks by hand because the child needs a broken pipe as its stdout. The read end is closed before
// the fork: a copy left open in either process would let the writes succeed.
TEST(Signals, AClosedOutputPipeIsNoDeath) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);  // nobody reads: every write fails
  const std::string binary = GameBinary();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    // A blocked or ignored signal stays so across exec. Without this reset a SIGPIPE ignored by
    // the test runner would reach the game, and the test would pass whatever the game does.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl(binary.c_str(), binary.c_str(), "--help", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A death by SIGPIPE fails here with the signal's number; a failed exec shows as 127 in the next
  // check.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Opening a FIFO to read normally blocks until a writer comes, and here none does.
TEST(Signals, AFifoAtThePreferencesPathHangsNothingAndIsLeftAlone) {
  TempDir dir;
  const std::string prefs = dir.File("prefs");
  ASSERT_EQ(::mkfifo(prefs.c_str(), 0600), 0);
  const ChildResult r = RunGame({"--headless", "--scene", "GameplayOffline", "--seconds", "1", "--prefs", prefs}, 60.0);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
  // lstat does not follow links, so a symlink put in the FIFO's place would be noticed too.
  struct stat st {};
  ASSERT_EQ(::lstat(prefs.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is neither replaced nor moved";
}

TEST(Signals, AQuitSignalAtAnyMomentOfTheStartEndsTheRun) {
  TempDir dir;
  // One run for each delay, from 1 ms to 200 ms, so the signal meets different stages of the
  // start.
  for (const double after : {0.001, 0.02, 0.2}) {
    const auto start = std::chrono::steady_clock::now();
    const ChildResult r = RunGame({"--headless", "--scene", "GameplayOffline", "--seconds", "3600", "--frame-time",
                                   "0.001", "--prefs", dir.File("prefs")},
                                  60.0, {}, after, SIGINT);
    // The code is not pinned to 0: a signal that lands before a handler is in place ends the
    // process by its default action.
    EXPECT_NE(r.exitCode, -1) << "still running " << after << " s after the signal";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

}  // namespace
}  // namespace quorbit::testing
