#pragma once
// A headless engine for tests: memory prefs, quiet log, fixed frame steps, bounded waits and a
// pointer driven through the same input path as the window.
#include <functional>
#include <memory>

#include "engine/services.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/network.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace rt::testing {

class EngineFixture {
 public:
  /// Frame time used when none is given (60 frames per second).
  static constexpr float kFrame = 1.0f / 60.0f;

  /// Builds an engine; services left null get the headless defaults (memory prefs).
  explicit EngineFixture(Engine::Services services = {}) {
    if (!services.prefs) services.prefs = MakeMemoryPrefs();
    engine_ = std::make_unique<Engine>(std::move(services));
    engine_->SetLogToStderr(false);
    engine_->MakeCurrent();
  }

  [[nodiscard]] Engine& engine() { return *engine_; }

  /// Runs `frames` frames of `dt` seconds each.
  void Step(int frames = 1, float dt = kFrame) {
    for (int i = 0; i < frames; ++i) engine_->Step(dt);
  }

  /// Steps until `done` holds (checked before each frame), at most `maxFrames`; true if it held.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 6000, float dt = kFrame) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine_->Step(dt);
    }
    return done();
  }

  /// Moves the pointer to a screen point and presses it; applied in the next frame (stepped here).
  void PressAt(Vec2 screen, float dt = kFrame) {
    engine_->input().MovePointer(screen);
    engine_->input().PressPointer();
    engine_->Step(dt);
  }

  /// Moves the pointer to a screen point and releases it; applied in the next frame (stepped here).
  void ReleaseAt(Vec2 screen, float dt = kFrame) {
    engine_->input().MovePointer(screen);
    engine_->input().ReleasePointer();
    engine_->Step(dt);
  }

  /// Moves the pointer (held or not) and steps one frame.
  void MoveTo(Vec2 screen, float dt = kFrame) {
    engine_->input().MovePointer(screen);
    engine_->Step(dt);
  }

  /// A press and release at the same point, one frame each.
  void ClickAt(Vec2 screen, float dt = kFrame) {
    PressAt(screen, dt);
    ReleaseAt(screen, dt);
  }

 private:
  std::unique_ptr<Engine> engine_;
};

}  // namespace rt::testing
