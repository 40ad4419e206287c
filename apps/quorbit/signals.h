#pragma once
// SIGINT, SIGTERM and SIGHUP (a closed terminal) end the run as a quit: a watcher thread,
// started on the first line of main, waits for them and hands the request to the frame loop,
// which then runs the quit notifications and flushes the preferences. Before the game is set
// up (or while its set-up hangs) a quit signal ends the process at once: nothing is unsaved
// yet. A second quit signal after the first was handed over ends it at once too. SIGPIPE is
// ignored, so a closed output pipe (`quorbit ... | head`) is a failed write, not a death.
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/engine.h"

namespace quorbit::app {

class QuitSignalWatcher {
 public:
  /// Blocks the quit signals in the calling thread (and the threads it starts later), ignores
  /// SIGPIPE and starts watching. Make it first thing in main, before any other thread.
  QuitSignalWatcher();
  /// Stops the watcher thread.
  ~QuitSignalWatcher();
  QuitSignalWatcher(const QuitSignalWatcher&) = delete;
  QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

  /// From now on a quit signal asks `engine` to quit after its current frame.
  void Attach(rt::Engine& engine);
  /// The engine is going away: later signals are only recorded while the run winds up.
  void Detach();
  /// The signal that arrived, or 0.
  [[nodiscard]] int received() const { return received_.load(); }

 private:
  void Handle(int sig);

  std::mutex mutex_;
  rt::Engine* engine_ = nullptr;  // guarded by mutex_
  bool windingUp_ = false;        // guarded by mutex_
  bool quitAsked_ = false;        // guarded by mutex_
  std::atomic<bool> stop_{false};
  int signalFd_ = -1;  // the quit signals, read as they come
  int wakeFd_ = -1;    // written once to end the thread
  std::atomic<int> received_{0};
  std::thread thread_;
};

}  // namespace quorbit::app
