/*
 * Opens links by starting external programs without holding up the caller. OpenURL records the
 * link, converts a store link to its web page and starts the first opener that can run; a detached
 * thread then waits for it and tries the remaining openers in turn. Final failures collect in a
 * mutex-guarded block shared by the service and its threads, until TakeUnopenedLinks drains it.
 * The caller has to keep calling that method, as failures found in the background are logged only
 * there.
 */
#include "engine/os_desktop.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace rt {

struct DesktopOs::Failures {
  std::mutex mutex;
  std::vector<std::string> links;
  // Log lines for failures found in the background only; a link for which no opener started is
  // logged at once and adds no line here.
  std::vector<std::string> lines;
};

namespace {

constexpr std::string_view kStorePrefix = "market://details?id=";
constexpr std::string_view kStoreWebPage = "https://play.google.com/store/apps/details?id=";

// Starts `command` + `url`; 0 when it could not start. The game handles the quit signals
// itself; the opener must get the defaults.
pid_t Spawn(const std::vector<std::string>& command, const std::string& url, int& error) {
  std::vector<std::string> args = command;
  args.push_back(url);
  std::vector<char*> argv;
  // These pointers refer into the strings of args, so args must be complete before this loop and
  // outlive the spawn call.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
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
  // posix_spawnp returns the error number itself instead of setting errno, hence the out
  // parameter.
  error = ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  return error == 0 ? pid : 0;
}

// Blocks until the child ends and reaps it. An interrupted wait is repeated; a child killed by a
// signal counts as failed, just like a nonzero exit code.
bool Succeeded(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Names(const std::vector<std::vector<std::string>>& openers) {
  std::string names;
  for (const auto& o : openers) names += (names.empty() ? "" : ", ") + (o.empty() ? std::string("?") : o[0]);
  return names;
}

}  // namespace

std::string DesktopLinkFor(const std::string& url) {
  // The strict size test leaves a store link with no id after the prefix unchanged.
  if (url.size() > kStorePrefix.size() && url.compare(0, kStorePrefix.size(), kStorePrefix) == 0)
    return std::string(kStoreWebPage) + url.substr(kStorePrefix.size());
  return url;
}

DesktopOs::DesktopOs(LogSink log, std::vector<std::vector<std::string>> openers)
    : log_(std::move(log)), openers_(std::move(openers)), failures_(std::make_shared<Failures>()) {}

void DesktopOs::Log(const std::string& line) const {
  if (log_) log_(line);
  else std::cerr << line << '\n';
}

void DesktopOs::OpenURL(const std::string& url) {
  // Keeps the link as it was asked for, whereas the failure list holds the converted one.
  opened_.push_back(url);
  const std::string link = DesktopLinkFor(url);
  // The first opener that starts is waited for in the background; when it fails, the next ones
  // are tried there, in turn.
  std::string why;
  for (size_t i = 0; i < openers_.size(); ++i) {
    if (openers_[i].empty()) continue;
    int error = 0;
    const pid_t pid = Spawn(openers_[i], link, error);
    if (pid == 0) {
      why += (why.empty() ? "" : "; ") + openers_[i][0] + ": " + std::strerror(error);
      continue;
    }
    // The thread gets copies of all it needs and its own share of failures_, never this, so it can
    // outlive the service. If opener 0 started, rest holds openers 1 onwards.
    std::thread([pid, link, rest = std::vector(openers_.begin() + long(i) + 1, openers_.end()), names = Names(openers_),
                 failures = failures_] {
      if (Succeeded(pid)) return;
      for (const auto& command : rest) {
        int err = 0;
        const pid_t next = command.empty() ? 0 : Spawn(command, link, err);
        if (next != 0 && Succeeded(next)) return;
      }
      std::lock_guard<std::mutex> lock(failures->mutex);
      failures->links.push_back(link);
      failures->lines.push_back("os: no program opened " + link + " (tried " + names + ")");
    }).detach();
    return;
  }
  Log("os: cannot start an opener for " + url + " (" + (why.empty() ? "none set" : why) + ")");
  std::lock_guard<std::mutex> lock(failures_->mutex);
  failures_->links.push_back(link);
}

std::vector<std::string> DesktopOs::TakeUnopenedLinks() {
  std::vector<std::string> links, lines;
  {
    // The lock covers only the swap; the log sink runs after it is let go, so a slow sink cannot
    // hold up a background thread.
    std::lock_guard<std::mutex> lock(failures_->mutex);
    links.swap(failures_->links);
    lines.swap(failures_->lines);
  }
  for (const std::string& line : lines) Log(line);
  return links;
}

std::unique_ptr<Os> MakeDesktopOs(LogSink log) { return std::make_unique<DesktopOs>(std::move(log)); }

}  // namespace rt
