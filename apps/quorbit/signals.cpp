#include "signals.h"

#include <unistd.h>

#include <csignal>
#include <ctime>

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
  thread_ = std::thread([this] {
    const sigset_t quit = QuitSignals();
    const timespec tick{0, 50 * 1000 * 1000};
    while (!stop_.load()) {
      const int sig = sigtimedwait(&quit, nullptr, &tick);
      if (sig > 0) Handle(sig);
    }
  });
}

QuitSignalWatcher::~QuitSignalWatcher() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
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
