#include "adsdk/event_worker.h"

#include <utility>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#include <emscripten.h>
#endif

namespace rt::adsdk {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)

// The single-threaded form: the queue is drained by a task the page's event loop runs next.
EventWorker::EventWorker() { threadId_ = std::this_thread::get_id(); }

EventWorker::~EventWorker() { Stop(); }

void EventWorker::Post(std::function<void()> task) {
  if (stopping_) return;
  queue_.push_back(std::move(task));
  if (scheduled_) return;
  scheduled_ = true;
  // The page's engine, and the SDK in it, live as long as the tab, so the drain always finds
  // its worker; after Stop it has nothing left to run.
  emscripten_async_call([](void* self) { static_cast<EventWorker*>(self)->RunPosted(); }, this, 0);
}

void EventWorker::RunPosted() {
  scheduled_ = false;
  while (!queue_.empty() && !stopping_) {
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    task();
    busy_ = false;
  }
}

bool EventWorker::WaitIdle(std::chrono::milliseconds /*timeout*/) {
  if (busy_) return false;  // inside a task: what follows it cannot run before it ends
  RunPosted();
  return true;
}

void EventWorker::Stop(const std::function<void(size_t dropped)>& dropped) {
  stopping_ = true;
  const size_t count = queue_.size();
  queue_.clear();
  if (dropped) dropped(count);
}

void EventWorker::Run() {}

#else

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
    task = nullptr;
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

#endif

}  // namespace rt::adsdk
