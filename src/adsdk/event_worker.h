#pragma once
// The simulated SDK's own thread: it runs the queued event deliveries one after another, the
// way a real SDK calls back from its network thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rt::adsdk {

/// Runs posted tasks in order on one thread of its own. Must not be destroyed from that thread.
/// A build without threads (the browser's) runs them in order on the page's own thread instead,
/// each soon after it was posted (a task of the page's event loop), never inside the call that
/// posted it: the same order and the same "later, from elsewhere" a real SDK's callbacks have.
class EventWorker {
 public:
  /// Starts the thread.
  EventWorker();
  /// Stops and joins the thread.
  ~EventWorker();
  EventWorker(const EventWorker&) = delete;
  EventWorker& operator=(const EventWorker&) = delete;

  /// Queues a task; tasks run in posting order. Ignored once stopping.
  void Post(std::function<void()> task);
  /// Waits until every task posted so far has run; false when `timeout` passed first (or when
  /// called on the worker thread itself, where waiting could never end).
  [[nodiscard]] bool WaitIdle(std::chrono::milliseconds timeout);
  /// Lets the running task finish, drops the rest and joins the thread. Safe to call twice.
  /// `dropped` hears how many queued tasks were dropped, before the wait for the running one.
  void Stop(const std::function<void(size_t dropped)>& dropped = {});
  /// The worker thread's id.
  [[nodiscard]] std::thread::id threadId() const { return threadId_; }

 private:
  void Run();
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  void RunPosted();
  bool scheduled_ = false;
#endif

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace rt::adsdk
