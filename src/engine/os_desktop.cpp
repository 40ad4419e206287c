#include "engine/os_desktop.h"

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
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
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
