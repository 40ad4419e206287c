/*
 * Keeps one record per coroutine and moves it from wait to wait. Resume runs a step, then copies
 * the wait the coroutine asked for, along with the current frame, step count and wake time; the
 * two waiter passes compare those with the values they are given. Finish marks a record as over
 * and frees its frame, and Compact later drops the record itself.
 */
#include "engine/routine_scheduler.h"

#include <algorithm>

#include "engine/engine_impl.h"

namespace rt {

namespace {
// Float frame times summed in double drift below exact multiples; a wait of 0.5 s at
// 0.02 s frames must still end on the 25th frame.
constexpr double kWaitEpsilon = 1e-5;
}  // namespace

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  auto rec = std::make_unique<Record>();
  rec->id = nextId_++;
  rec->handle = h;
  rec->owner = &owner;
  Record& r = *rec;
  // Listed before the first step runs, so a stop from inside that step can find it. The record is
  // on the heap, so `r` stays valid when nested starts grow the vector.
  records_.push_back(std::move(rec));
  Resume(r);
  return RoutineHandle{r.id};
}

void RoutineScheduler::Resume(Record& r) {
  if (r.finished || !r.handle) return;
  r.running = true;
  ++resumeDepth_;
  r.handle.resume();
  --resumeDepth_;
  r.running = false;
  // A routine stopped during its own step was only flagged; now that it is suspended, this second
  // Finish can destroy the frame.
  if (r.finished || r.handle.done()) {
    Finish(r);
    return;
  }
  const Routine::promise_type& p = r.handle.promise();
  r.wait = p.wait;
  const Time& t = engine_.time();
  r.waitFrame = t.frameCount;
  r.waitStep = EngineInternals::ImplOf(engine_).physicsStepCount;
  if (p.wait == Routine::WaitKind::Seconds) r.wakeTime = t.time + static_cast<double>(p.seconds);
}

void RoutineScheduler::Finish(Record& r) {
  r.finished = true;
  if (!r.running && r.handle) {
    // Emptied before destroy(), so a destructor that stops this routine again finds no handle to
    // free twice.
    Routine::Handle h = std::exchange(r.handle, {});
    h.destroy();
  }
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  if (!handle) return;
  for (auto& r : records_)
    if (r->id == handle.id) {
      Finish(*r);
      return;
    }
}

void RoutineScheduler::StopOwnedBy(const Component* owner) {
  for (auto& r : records_)
    if (r->owner == owner && !r->finished) Finish(*r);
}

void RoutineScheduler::ResumePhysicsStepWaiters(uint64_t physicsStep) {
  // Routines started during the pass lie beyond `n` and wait for a later one.
  const size_t n = records_.size();
  for (size_t i = 0; i < n; ++i) {
    Record& r = *records_[i];
    if (!r.finished && r.wait == Routine::WaitKind::PhysicsStep && physicsStep > r.waitStep) Resume(r);
  }
  Compact();
}

void RoutineScheduler::ResumeFrameWaiters(uint64_t frame, double scaledTime) {
  const size_t n = records_.size();
  for (size_t i = 0; i < n; ++i) {
    Record& r = *records_[i];
    if (r.finished || frame <= r.waitFrame) continue;
    if (r.wait == Routine::WaitKind::Frame ||
        (r.wait == Routine::WaitKind::Seconds && scaledTime + kWaitEpsilon >= r.wakeTime))
      Resume(r);
  }
  Compact();
}

void RoutineScheduler::Compact() {
  // Erasing during a step would shift the indexes of the pass that is resuming it.
  if (resumeDepth_ != 0) return;
  std::erase_if(records_, [](const std::unique_ptr<Record>& r) { return r->finished && !r->handle; });
}

void RoutineScheduler::Clear() {
  // Destroying a frame may run destructors that stop other routines: take the list first.
  auto recs = std::move(records_);
  records_.clear();
  for (auto& r : recs)
    if (r->handle) {
      Routine::Handle h = std::exchange(r->handle, {});
      h.destroy();
    }
}

int RoutineScheduler::activeCount() const {
  return static_cast<int>(
      std::count_if(records_.begin(), records_.end(), [](const std::unique_ptr<Record>& r) { return !r->finished; }));
}

}  // namespace rt
