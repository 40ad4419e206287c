// What a played level costs: a simulated minute of level L with the built-in player pressing,
// dragging and releasing (each press and release wakes a part of the heap), from the pour on.
// The same minute as `quorbit --headless --autoplay --seconds 60 --seed 7777 --start-level L`.
#include <benchmark/benchmark.h>

#include <memory>

#include "quorbit/autoplay.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "scenes/scenes.h"
#include "support/engine_fixture.h"

namespace pref = quorbit::pref;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

void BM_PlayedMinute(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  int awakeSamples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto f = std::make_unique<rt::testing::EngineFixture>();
    rt::Engine& e = f->engine();
    quorbit::scenes::RegisterAll(e);
    e.os().SetSeed(7777);
    e.prefs().Set(pref::kLevel, level);
    rt::GameObject& helpers = e.CreateObject("BenchPlayer");
    helpers.AddComponent<quorbit::app::AutoPlayer>();
    e.DontDestroyOnLoad(helpers);
    e.LoadSceneNow("GameplayOffline");
    awakeSamples = 0;
    state.ResumeTiming();
    for (int i = 1; i <= static_cast<int>(60.0f / kFrame + 0.5f); ++i) {
      e.Step(kFrame);
      if (i % 30 != 0) continue;
      state.PauseTiming();
      for (const rt::Rigidbody* rb : e.FindAll<rt::Rigidbody>()) awakeSamples += rb->sleeping() ? 0 : 1;
      state.ResumeTiming();
    }
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
  state.counters["items"] = 2 * (level + 10);
  state.counters["awake_item_s"] = 30.0 * kFrame * awakeSamples;
}
BENCHMARK(BM_PlayedMinute)->Arg(35)->Arg(139)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
