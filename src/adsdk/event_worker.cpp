/*
 * Runs queued tasks one at a time on a single thread, with one mutex guarding the queue and both
 * state flags. Post wakes the thread, WaitIdle waits for it to run dry, and Stop discards what has
 * not started.
 */
#include "adsdk/event_worker.h"

#include <utility>

namespace rt::adsdk {

// The id is kept separately because the thread object loses its own once joined.
EventWorker::EventWorker() : thread_([this] { Run(); }) { threadId_ = thread_.get_id(); }

EventWorker::~EventWorker() { Stop(); }

void EventWorker::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool EventWorker::WaitIdle(std::chrono::milliseconds timeout) {
  if (std::this_thread::get_id() == threadId_) return false;
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the last task has left it while still running, which busy_
  // covers.
  return idle_.wait_for(lock, timeout, [this] { return stopping_ || (queue_.empty() && !busy_); });
}

void EventWorker::Stop(const std::function<void(size_t dropped)>& dropped) {
  size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    count = queue_.size();
    queue_.clear();
  }
  wake_.notify_all();
  idle_.notify_all();
  if (dropped) dropped(count);
  if (thread_.joinable()) thread_.join();
}

void EventWorker::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    task();  // handlers may call back into the SDK, so no lock is held here
    // Destroys the task's captures while unlocked and before idleness is reported.
    task = nullptr;
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

}  // namespace rt::adsdk
