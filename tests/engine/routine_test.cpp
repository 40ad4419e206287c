// Timed routines: when each kind of wait resumes, stopping, and ending with the owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace rt {
namespace {

// Owner whose routines leave a trace for the assertions: steps counts passes through marked places
// and log names the points reached. The routines are members, so a body can act on its own object
// through gameObject() and engine().
struct Runner : Component {
  std::vector<std::string> log;
  int steps = 0;
  // Filled from the result of StartRoutine, which arrives only after the first step has run.
  // StopsItself therefore reads it after its first wait, not before.
  RoutineHandle handle;

  Routine Seconds(float s) {
    log.push_back("begin");
    co_await WaitSeconds{s};
    log.push_back("end");
  }
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
      ++steps;
      co_await NextFrame{};
    }
    log.push_back("frames done");
  }
  Routine PhysicsSteps() {
    for (;;) {
      ++steps;
      co_await NextPhysicsStep{};
    }
  }
  Routine StopsItself() {
    ++steps;
    co_await NextFrame{};
    ++steps;
    // Stopping from inside does not cut the body short: it runs on to the next co_await and is not
    // resumed from there.
    StopRoutine(handle);
    co_await NextFrame{};
    ++steps;  // never reached
  }
  Routine HidesOwner() {
    ++steps;
    co_await NextFrame{};
    gameObject().SetActive(false);
    co_await NextFrame{};
    ++steps;  // never reached
  }
  Routine DestroysOwner() {
    ++steps;
    co_await NextFrame{};
    // This is only a request. The object outlives the statement, which lets the next line still
    // write to a member.
    engine().Destroy(gameObject());
    ++steps;
    co_await NextFrame{};
    ++steps;  // never reached: the owner is gone at the end of the frame
  }
};

struct RoutineTest : ::testing::Test {
  testing::EngineFixture f;
  // Must stay below f: members are initialised in declaration order, and this one is made by f's
  // engine.
  Runner& runner = f.engine().CreateObject("runner").AddComponent<Runner>();
};

TEST_F(RoutineTest, FirstStepRunsInsideStart) {
  runner.StartRoutine(runner.Seconds(1.0f));
  EXPECT_EQ(runner.log, (std::vector<std::string>{"begin"}));
}

TEST_F(RoutineTest, WaitSecondsCountsScaledTime) {
  runner.StartRoutine(runner.Seconds(0.5f));
  f.Step(24, 0.02f);
  EXPECT_EQ(runner.log.size(), 1u);
  f.Step(1, 0.02f);  // 25 frames of 0.02 s make 0.5 s
  EXPECT_EQ(runner.log.size(), 2u);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesWaitsAndPhysics) {
  runner.StartRoutine(runner.Seconds(0.1f));
  const RoutineHandle steps = runner.StartRoutine(runner.PhysicsSteps());
  ASSERT_TRUE(steps);
  f.engine().SetTimeScale(0.0f);
  const int before = runner.steps;
  f.Step(120);
  EXPECT_EQ(runner.log.size(), 1u);
  EXPECT_EQ(runner.steps, before);
  f.engine().SetTimeScale(0.5f);
  f.Step(8, 0.02f);  // 0.16 s real = 0.08 s scaled
  EXPECT_EQ(runner.log.size(), 1u);
  f.Step(2, 0.02f);  // 0.1 s scaled in all
  EXPECT_EQ(runner.log.size(), 2u);
}

TEST_F(RoutineTest, NextFrameNeverResumesInTheSameFrame) {
  // Started between frames: the first resume is in the next frame.
  runner.StartRoutine(runner.Frames(3));
  EXPECT_EQ(runner.steps, 1);
  f.Step();
  EXPECT_EQ(runner.steps, 2);
  f.Step();
  EXPECT_EQ(runner.steps, 3);
  // The third resume finds i at 3, leaves the loop and logs, so n waits take n frames and steps
  // stays at 3.
  f.Step();
  EXPECT_EQ(runner.log, (std::vector<std::string>{"frames done"}));
}

struct StartsInUpdate : Component {
  Runner* runner = nullptr;
  bool done = false;
  void Update() override {
    // Without this guard the second frame's Update would start another routine, and steps would
    // reach 3 there instead of 2.
    if (done) return;
    done = true;
    runner->StartRoutine(runner->Frames(2));
  }
};

TEST_F(RoutineTest, NextFrameFromUpdateWaitsForTheNextFrame) {
  auto& starter = f.engine().CreateObject("starter").AddComponent<StartsInUpdate>();
  starter.runner = &runner;
  f.Step();  // Update starts it (step 1); the routine phase of this frame must not resume it
  EXPECT_EQ(runner.steps, 1);
  f.Step();
  EXPECT_EQ(runner.steps, 2);
}

TEST_F(RoutineTest, PhysicsStepWaitsResumeOncePerFixedStep) {
  runner.StartRoutine(runner.PhysicsSteps());
  EXPECT_EQ(runner.steps, 1);
  f.Step(1, 0.02f);
  EXPECT_EQ(runner.steps, 2);
  f.Step(1, 0.1f);  // five fixed steps in one frame
  EXPECT_EQ(runner.steps, 7);
  f.Step(1, 0.01f);  // not a whole step yet
  EXPECT_EQ(runner.steps, 7);
  // The 0.01 s left over from the frame before is carried on, so the two halves make one 0.02 s
  // step and steps goes from 7 to 8.
  f.Step(1, 0.01f);
  EXPECT_EQ(runner.steps, 8);
}

TEST_F(RoutineTest, StopByHandleAndForeignHandleIgnored) {
  const RoutineHandle h = runner.StartRoutine(runner.Frames(5));
  f.Step();
  runner.StopRoutine(h);
  runner.StopRoutine(h);                   // twice is fine
  runner.StopRoutine(RoutineHandle{999});  // unknown is ignored
  // Long enough for all five waits to run out, so a routine still alive would show five steps and
  // a log entry.
  f.Step(10);
  EXPECT_EQ(runner.steps, 2);
  EXPECT_TRUE(runner.log.empty());
}

TEST_F(RoutineTest, StoppingItselfIsSafe) {
  runner.handle = runner.StartRoutine(runner.StopsItself());
  f.Step(5);
  EXPECT_EQ(runner.steps, 2);
}

TEST_F(RoutineTest, HidingTheOwnerStopsItsRoutines) {
  runner.StartRoutine(runner.HidesOwner());
  f.Step(5);
  // The 1 comes from the start. The first resume hides the owner, and the second increment lies
  // behind a wait that does not end.
  EXPECT_EQ(runner.steps, 1);
  runner.gameObject().SetActive(true);
  f.Step(5);
  EXPECT_EQ(runner.steps, 1);  // a stopped routine stays stopped
}

TEST_F(RoutineTest, HidingAParentStopsAChildsRoutines) {
  GameObject& parent = f.engine().CreateObject("parent");
  auto& child = f.engine().CreateObject("child", &parent).AddComponent<Runner>();
  child.StartRoutine(child.PhysicsSteps());
  // The child's own active flag is not touched; being hidden through its parent is enough to end
  // the routine.
  parent.SetActive(false);
  f.Step(10);
  EXPECT_EQ(child.steps, 1);
}

TEST_F(RoutineTest, EndsWithItsOwnerEvenWhenTheOwnerDestroysItself) {
  runner.StartRoutine(runner.DestroysOwner());
  // Turns false once its target is gone, so it can be tested after the destruction, when the
  // runner reference must no longer be used.
  Ref<Runner> ref(&runner);
  f.Step(5);
  EXPECT_FALSE(ref);
}

struct Counter : Component {
  // Points at a count outside the component, so the test can still read it after the component is
  // destroyed.
  int* steps = nullptr;
  Routine Count() {
    for (;;) {
      ++*steps;
      co_await NextPhysicsStep{};
    }
  }
};

TEST_F(RoutineTest, DestroyingTheOwningComponentEndsTheRoutine) {
  int steps = 0;
  auto& counter = runner.gameObject().AddComponent<Counter>();
  counter.steps = &steps;
  counter.StartRoutine(counter.Count());
  // Names the component alone: its object stays alive and can be asked for the component at the
  // end.
  f.engine().Destroy(counter);
  f.Step(1, 0.02f);  // the request's frame still runs it once
  EXPECT_EQ(steps, 2);
  f.Step(5, 0.02f);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(runner.gameObject().GetComponent<Counter>(), nullptr);
}

TEST_F(RoutineTest, StartingOnAHiddenObjectRunsOnlyTheFirstStep) {
  runner.gameObject().SetActive(false);
  // The first step runs inside the call even though the object is hidden, which gives the 1. The
  // wait after it is not kept, so showing the object again resumes nothing.
  runner.StartRoutine(runner.Frames(3));
  runner.gameObject().SetActive(true);
  f.Step(5);
  EXPECT_EQ(runner.steps, 1);
}

}  // namespace
}  // namespace rt
