#pragma once
// SIGINT and SIGTERM end the run as a quit: a watcher thread waits for them and hands the
// request to the frame loop, which then runs the quit notifications and flushes the
// preferences.
#include <atomic>
#include <thread>

#include "platform/engine.h"

namespace quorbit::app {

/// Blocks SIGINT and SIGTERM in the calling thread (and the threads it starts later); call
/// first thing in main so no other thread receives them.
void BlockQuitSignals();

class QuitSignalWatcher {
 public:
  /// Starts watching; a signal asks `engine` to quit after its current frame.
  explicit QuitSignalWatcher(rt::Engine& engine);
  /// Stops the watcher thread.
  ~QuitSignalWatcher();
  QuitSignalWatcher(const QuitSignalWatcher&) = delete;
  QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

  /// The signal that arrived, or 0.
  [[nodiscard]] int received() const { return received_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> received_{0};
  std::thread thread_;
};

}  // namespace quorbit::app
