#pragma once
// Runs timed routines: resumes each suspended coroutine when its wait is over and frees
// coroutine frames only while they are suspended (a routine may stop itself or its owner).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine.h"

namespace rt {

class RoutineScheduler {
 public:
  explicit RoutineScheduler(Engine& engine) : engine_(engine) {}
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  /// Takes over the routine, runs its first step now and returns its handle.
  RoutineHandle Start(Component& owner, Routine routine);
  /// Stops one routine (safe from inside it).
  void Stop(RoutineHandle handle);
  /// Stops every routine of a component.
  void StopOwnedBy(const Component* owner);
  /// Resumes routines waiting for a physics step (call after each fixed step).
  void ResumePhysicsStepWaiters(uint64_t physicsStep);
  /// Resumes routines waiting for a frame or whose scaled wait is over.
  void ResumeFrameWaiters(uint64_t frame, double scaledTime);
  /// Frees every routine now (engine shutdown; none may be running).
  void Clear();
  /// Number of routines not finished (tests).
  [[nodiscard]] int activeCount() const;

 private:
  struct Record {
    uint64_t id = 0;
    Routine::Handle handle;
    const Component* owner = nullptr;
    Routine::WaitKind wait = Routine::WaitKind::None;
    double wakeTime = 0.0;   // scaled time for WaitSeconds
    uint64_t waitFrame = 0;  // frame in which the wait began
    uint64_t waitStep = 0;   // physics step count when the wait began
    bool running = false;
    bool finished = false;  // done or stopped; frame freed once not running
  };

  void Resume(Record& r);
  void Finish(Record& r);
  void Compact();

  Engine& engine_;
  std::vector<std::unique_ptr<Record>> records_;
  uint64_t nextId_ = 1;
  int resumeDepth_ = 0;
};

}  // namespace rt
