// What a level's heap costs: the pour of the last level from an empty stage, and whole
// simulated minutes of levels of growing size, with the time the heap takes to fall asleep.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "scenes/scenes.h"
#include "support/engine_fixture.h"

namespace pref = quorbit::pref;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Level {
  std::unique_ptr<rt::testing::EngineFixture> f = std::make_unique<rt::testing::EngineFixture>();
  explicit Level(int level) {
    rt::Engine& e = f->engine();
    quorbit::scenes::RegisterAll(e);
    e.os().SetSeed(1);
    e.prefs().Set(pref::kLevel, level);
    e.LoadSceneNow("GameplayOffline");
  }
  // Item-seconds spent awake, sampled each half second: what the heap's cost follows (an awake
  // item is simulated, a resting or sleeping one is not).
  double awakeItemSeconds = 0.0;

  // Seconds of simulated time until every body sleeps (checked each half second), or -1.
  double RunSeconds(double seconds) {
    rt::Engine& e = f->engine();
    double asleepAt = -1.0;
    const int frames = static_cast<int>(seconds / kFrame + 0.5);
    for (int i = 1; i <= frames; ++i) {
      e.Step(kFrame);
      if (i % 30 != 0) continue;
      bool all = true;
      int awake = 0;
      for (const rt::Rigidbody* rb : e.FindAll<rt::Rigidbody>()) {
        all = all && rb->sleeping();
        awake += rb->sleeping() ? 0 : 1;
      }
      awakeItemSeconds += 30.0 * kFrame * awake;
      if (all && asleepAt < 0.0) asleepAt = i * kFrame;
      if (!all) asleepAt = -1.0;
    }
    return asleepAt;
  }
};

// The first 20 simulated seconds of level 139 from an empty stage: the pour of 298 items and
// the heap settling.
void BM_PourLevel139(benchmark::State& state) {
  double asleep = -1.0, awake = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto level = std::make_unique<Level>(139);
    state.ResumeTiming();
    asleep = level->RunSeconds(20.0);
    awake = level->awakeItemSeconds;
    state.PauseTiming();
    level.reset();
    state.ResumeTiming();
  }
  state.counters["asleep_at_s"] = asleep;
  state.counters["awake_item_s"] = awake;
}
BENCHMARK(BM_PourLevel139)->Unit(benchmark::kMillisecond)->Iterations(3);

// A simulated minute of level L (its heap of 2 x (L + 10) items poured and left alone).
void BM_LevelMinute(benchmark::State& state) {
  const int levelIndex = static_cast<int>(state.range(0));
  double asleep = -1.0, awake = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto level = std::make_unique<Level>(levelIndex);
    state.ResumeTiming();
    asleep = level->RunSeconds(60.0);
    awake = level->awakeItemSeconds;
    state.PauseTiming();
    level.reset();
    state.ResumeTiming();
  }
  state.counters["items"] = 2 * (levelIndex + 10);
  state.counters["asleep_at_s"] = asleep;
  state.counters["awake_item_s"] = awake;
}
BENCHMARK(BM_LevelMinute)->Arg(0)->Arg(35)->Arg(70)->Arg(139)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
