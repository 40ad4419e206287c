#include <cstdio>

#include "engine/engine_impl.h"

namespace rt {

// --- Routine ---------------------------------------------------------------------------------

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = std::exchange(o.h_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

void Routine::promise_type::unhandled_exception() {
  // The game raises no errors; a stray exception ends only its routine, with a log line.
  if (Engine* e = Engine::Current()) e->LogError("a timed routine ended with an exception");
  else std::fputs("Error: a timed routine ended with an exception\n", stderr);
}

// --- Component -------------------------------------------------------------------------------

Engine& Component::engine() const { return object_->engine(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (object_) ++object_->engine().impl().activationVersion;
}

RoutineHandle Component::StartRoutine(Routine routine) {
  Engine& e = engine();
  const RoutineHandle h = e.impl().routines.Start(*this, std::move(routine));
  // A hidden or destroyed owner cannot run routines: its first step ran, the rest is dropped.
  if (dead_ || !object_->activeInHierarchy()) e.impl().routines.Stop(h);
  return h;
}

void Component::StopRoutine(RoutineHandle handle) { engine().impl().routines.Stop(handle); }

void Component::StopAllRoutines() { engine().impl().routines.StopOwnedBy(this); }

}  // namespace rt
