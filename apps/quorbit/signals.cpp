#include "signals.h"

#include <csignal>
#include <ctime>

namespace quorbit::app {

namespace {
sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void BlockQuitSignals() {
  const sigset_t set = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

QuitSignalWatcher::QuitSignalWatcher(rt::Engine& engine) {
  BlockQuitSignals();
  thread_ = std::thread([this, &engine] {
    const sigset_t set = QuitSignals();
    const timespec tick{0, 50 * 1000 * 1000};
    while (!stop_.load()) {
      const int sig = sigtimedwait(&set, nullptr, &tick);
      if (sig <= 0) continue;
      received_.store(sig);
      engine.PostToMainThread([&engine] { engine.RequestQuit(); });
    }
  });
}

QuitSignalWatcher::~QuitSignalWatcher() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace quorbit::app
