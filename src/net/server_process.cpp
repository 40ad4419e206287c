#include "net/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

extern char** environ;

namespace net {

namespace {
// A server that does not say where it listens within this long is given up on.
constexpr int kListenWaitMs = 5000;

// Reads the child's "listening ADDR PORT" line; 0 when it did not come in time.
uint16_t ReadListeningPort(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kListenWaitMs);
  while (text.find('\n') == std::string::npos) {
    // The time left is worked out anew on each pass, so interrupted calls and partial lines cannot
    // stretch the total wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;  // it ended (or closed its output) without listening
    text.append(buf, static_cast<size_t>(n));
  }
  std::istringstream line(text.substr(0, text.find('\n')));
  std::string word, address;
  unsigned port = 0;
  if (!(line >> word >> address >> port) || word != "listening" || port == 0 || port > 65535) return 0;
  return static_cast<uint16_t>(port);
}
}  // namespace

ServerProcess::~ServerProcess() { Reap(); }

void ServerProcess::Reap() {
  if (pid_ <= 0) return;
  int status = 0;
  // WNOHANG returns at once while the child still runs; an ended child is collected here so it
  // does not stay a zombie.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = 0;
}

bool ServerProcess::running() {
  Reap();
  return pid_ > 0;
}

bool ServerProcess::Start(const std::string& program, const std::string& bind, uint16_t port, uint32_t idleSeconds,
                          size_t maxClients, std::string& error) {
  Reap();
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  if (!logFile.empty()) {  // its folder is made when first needed, private to the user
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(logFile).parent_path();
    if (!dir.empty() && std::filesystem::create_directories(dir, ec))
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  }
  std::vector<std::string> args = {program,
                                   "--bind",
                                   bind,
                                   "--port",
                                   std::to_string(port),
                                   "--exit-when-idle",
                                   std::to_string(idleSeconds),
                                   "--max-clients",
                                   std::to_string(maxClients)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (!logFile.empty())
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  // The game blocks and ignores signals it handles itself; the server starts with the defaults.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (err != 0) {
    ::close(out[0]);
    error = "cannot start " + program + ": " + std::strerror(err);
    return false;
  }
  const uint16_t listening = ReadListeningPort(out[0]);
  ::close(out[0]);  // it writes nothing more there
  pid_ = pid;
  if (listening == 0) {
    Reap();
    error = program + " did not start listening on port " + std::to_string(port);
    if (pid_ > 0) {  // hung before listening: it is of no use
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    return false;
  }
  port_ = listening;
  return true;
}

std::string ServerProgramBesideThisProgram() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Beside the game in a build tree or an install prefix; installed, the game lies in games/
  // and the server in bin/ next to it.
  for (const std::filesystem::path& server :
       {self.parent_path() / "quorbit-server", self.parent_path().parent_path() / "bin" / "quorbit-server"})
    if (::access(server.c_str(), X_OK) == 0) return server.lexically_normal().string();
  return {};
}

}  // namespace net
