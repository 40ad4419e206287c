// A long frame: everything that keeps time (the scaled frame time, timers built on it, waits
// and the physics steps) advances by the same, capped, amount.
#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace rt {
namespace {

struct StepCounter : Component {
  int fixedSteps = 0;
  double frameTime = 0.0;  // what a timer adding the frame time would read
  void FixedUpdate() override { ++fixedSteps; }
  void Update() override { frameTime += engine().time().deltaTime; }
};

TEST(FrameTime, TimersAndPhysicsAdvanceTogetherOnLongFrames) {
  testing::EngineFixture f;
  Engine& e = f.engine();
  auto& counter = e.CreateObject("counter").AddComponent<StepCounter>();
  for (const float frame : {1.0f / 60.0f, 0.25f, 1.0f, 3.0f, 1.0f / 30.0f}) {
    for (int i = 0; i < 20; ++i) {
      f.Step(1, frame);
      const double physicsTime = counter.fixedSteps * static_cast<double>(e.time().fixedDeltaTime);
      // The physics clock lags the frame clock by less than one step, never by whole frames.
      ASSERT_LE(physicsTime, counter.frameTime + 1e-4) << "frame " << frame;
      ASSERT_GT(physicsTime, counter.frameTime - e.time().fixedDeltaTime - 1e-4) << "frame " << frame;
    }
    EXPECT_NEAR(e.time().time, counter.frameTime, 1e-3);
  }
  // A stall counts as a bounded step, not as its whole length.
  f.Step(1, 5.0f);
  EXPECT_LT(e.time().deltaTime, 0.5f);
  EXPECT_GT(e.time().deltaTime, 0.2f);
}

}  // namespace
}  // namespace rt
