#include "signals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

namespace quorbit::app {

namespace {
sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}
}  // namespace

QuitSignalWatcher::QuitSignalWatcher() {
  std::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The thread sleeps until a signal comes or the watcher ends: no tick to wait out at exit.
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (!stop_.load()) {
      if (poll(fds, 2, wakeFd_ >= 0 ? -1 : 50) < 0) continue;  // interrupted: look again
      if (fds[1].revents) break;
      signalfd_siginfo info{};
      if (fds[0].revents && read(signalFd_, &info, sizeof info) == ssize_t(sizeof info) && info.ssi_signo > 0)
        Handle(int(info.ssi_signo));
    }
  });
}

QuitSignalWatcher::~QuitSignalWatcher() {
  stop_.store(true);
  const uint64_t one = 1;
  if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  if (signalFd_ >= 0) close(signalFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

void QuitSignalWatcher::Attach(rt::Engine& engine) {
  const std::lock_guard lock(mutex_);
  engine_ = &engine;
}

void QuitSignalWatcher::Detach() {
  const std::lock_guard lock(mutex_);
  engine_ = nullptr;
  windingUp_ = true;
}

void QuitSignalWatcher::Handle(int sig) {
  received_.store(sig);
  const std::lock_guard lock(mutex_);
  if (windingUp_) return;  // the quit is already under way and ends by itself
  if (!engine_ || quitAsked_) {
    // Nothing to save yet, or the player insists: leave now, as the default action would.
    _exit(128 + sig);
  }
  quitAsked_ = true;
  rt::Engine* engine = engine_;
  engine->PostToMainThread([engine] { engine->RequestQuit(); });
}

}  // namespace quorbit::app
