/*
 * Starts the game as a real process and returns its exit code and what it printed. The child's two
 * output streams go to files in a temporary directory rather than to pipes, so the parent can poll
 * for the exit without draining them, and it reads them once the child has gone. That directory is
 * removed when the run returns.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorbit::testing {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's in this string's own buffer. If it fails, path_
  // stays empty and the destructor removes nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorbit-app-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string GameBinary() { return std::string(QUORBIT_BUILD_DIR) + "/quorbit"; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ChildResult RunGame(const std::vector<std::string>& args, double timeoutSeconds,
                    const std::vector<std::string>& unsetEnv, double signalAfterSeconds, int signalNumber) {
  TempDir io;
  const std::string outPath = io.File("out"), errPath = io.File("err");
  std::vector<std::string> argv = {GameBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (std::string& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (const std::string& entry : unsetEnv) {
      const size_t eq = entry.find('=');
      if (eq == std::string::npos) unsetenv(entry.c_str());
      else setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    // A signal mask survives execv, so a signal blocked in the test process would stay blocked in
    // the game and a SIGTERM sent to it would remain pending.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  ChildResult result;
  if (pid < 0) return result;
  const auto start = std::chrono::steady_clock::now();
  bool signalled = false;
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A child ended by a signal is reported the way shells do it, as 128 plus the number:
      // SIGTERM, 15, gives 143.
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (signalAfterSeconds > 0.0 && !signalled && elapsed >= signalAfterSeconds) {
      kill(pid, signalNumber);
      signalled = true;
    }
    if (elapsed > timeoutSeconds) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace quorbit::testing
