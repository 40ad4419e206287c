/*
 * Starts child programs with their output sent to files, and lets a test follow them through exit
 * status and file contents. A Process owns its pid until waitpid reaps the child, in WaitFor or in
 * the destructor; the exit code WaitFor stores then keeps later calls from signalling a pid the
 * system may have reused. The text helpers are tied to a process only by file path and reread the
 * whole file on each poll, so they see output as it grows.
 */
#include "support/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace quorbit::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorbit-test-XXXXXX").string();
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Process::Process(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                 const std::string& errFile) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of `all`, so it must be complete before this loop and
  // stay alive until the spawn returns.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A program name without a slash is looked up in PATH. On failure the pid becomes -1, which
  // turns the other methods into no-ops.
  if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
  // SIGKILL cannot be caught, so the blocking wait below ends, and it leaves no zombie.
  if (pid_ > 0 && !exit_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::optional<int> Process::WaitFor(double seconds) {
  if (exit_ || pid_ <= 0) return exit_;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // A child that returns 3 gives 3; one ended by SIGKILL (9) gives 137.
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_;
    }
    // Tested after the poll, so zero seconds still checks once. On timeout the child keeps running
    // and WaitFor can be called again.
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Process::Signal(int sig) const {
  if (pid_ > 0 && !exit_) ::kill(pid_, sig);
}

std::string BuildBinary(const std::string& name) { return std::string(QUORBIT_BUILD_DIR) + "/" + name; }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WaitForFileText(const std::string& file, const std::string& text, double seconds) {
  return WaitUntil([&] { return ReadWholeFile(file).find(text) != std::string::npos; }, seconds);
}

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the polling interval only
  }
  return true;
}

std::string LastLineWith(const std::string& file, const std::string& text) {
  std::istringstream in(ReadWholeFile(file));
  std::string line, last;
  while (std::getline(in, line))
    if (line.find(text) != std::string::npos) last = line;
  return last;
}

MatchOutcome ReadMatchOutcome(const std::string& reportPath) {
  const std::string json = ReadWholeFile(reportPath);
  MatchOutcome o;
  std::smatch m;
  // Each pattern needs exactly one space after the colon; a field that does not match keeps its
  // default, so a score of -1 means none was found.
  if (std::regex_search(json, m, std::regex("\"statusGame\": \"(\\w+)\""))) o.statusGame = m[1];
  if (std::regex_search(json, m, std::regex("\"isWin\": (true|false)"))) o.isWin = m[1] == "true";
  if (std::regex_search(json, m, std::regex("\"scorePlayer1\": (-?\\d+)"))) o.scorePlayer1 = std::stoi(m[1]);
  if (std::regex_search(json, m, std::regex("\"scorePlayer2\": (-?\\d+)"))) o.scorePlayer2 = std::stoi(m[1]);
  // Takes the text up to the first closing bracket: [4, 7] gives "4, 7".
  if (std::regex_search(json, m, std::regex("\"listIDDestroy\": \\[([^\\]]*)\\]"))) o.destroyed = m[1];
  if (std::regex_search(json, m, std::regex("\"Elo\": (-?\\d+)"))) o.elo = std::stoi(m[1]);
  return o;
}

}  // namespace quorbit::testing
