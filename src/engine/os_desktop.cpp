#include "engine/os_desktop.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>
#include <utility>

extern char** environ;

namespace rt {

namespace {

// Waits for the child in the background so it never lingers as a zombie; the opener may stay
// up as long as the browser it hands over to, so the frame loop must not wait for it.
void ReapInBackground(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

DesktopOs::DesktopOs(LogSink log, std::string opener) : log_(std::move(log)), opener_(std::move(opener)) {}

void DesktopOs::OpenURL(const std::string& url) {
  opened_.push_back(url);
  std::string program = opener_;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The game blocks the quit signals to handle them itself; the opener must get the defaults.
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGPIPE);  // the game ignores it; a program it starts must not
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
  ::posix_spawnattr_destroy(&attr);
  if (err != 0) {
    const std::string line = "os: cannot start " + opener_ + " for " + url + ": " + std::strerror(err);
    if (log_) log_(line);
    else std::cerr << line << '\n';
    return;
  }
  ReapInBackground(pid);
}

std::unique_ptr<Os> MakeDesktopOs(LogSink log) { return std::make_unique<DesktopOs>(std::move(log)); }

}  // namespace rt
