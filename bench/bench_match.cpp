// Offline match play: a whole level played by the built-in player, and one physics step of the
// biggest heap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/services.h"
#include "match/game_manager.h"
#include "match/player.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/physics.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "quorbit/autoplay.h"
#include "scenes/scenes.h"

namespace pref = quorbit::pref;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<rt::Engine> LevelEngine(int level) {
  rt::Engine::Services services;
  services.prefs = rt::MakeMemoryPrefs();
  auto engine = std::make_unique<rt::Engine>(std::move(services));
  engine->SetLogToStderr(false);
  engine->MakeCurrent();
  quorbit::scenes::RegisterAll(*engine);
  engine->prefs().Set(pref::kLevel, level);
  engine->LoadSceneNow("GameplayOffline");
  return engine;
}

// Simulated seconds of a whole autoplayed level 0 per second of wall-clock time.
void BM_AutoplayLevel0(benchmark::State& state) {
  double simulated = 0.0, matches = 0.0, levelSeconds = 0.0, wins = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = LevelEngine(0);
    engine->os().SetSeed(static_cast<uint64_t>(state.iterations()) + 1);
    rt::GameObject& helper = engine->CreateObject("Bot");
    auto& bot = helper.AddComponent<quorbit::app::AutoPlayer>();
    engine->DontDestroyOnLoad(helper);
    state.ResumeTiming();
    int frames = 0;
    while (!bot.finished() && frames < 60 * 60) {
      engine->Step(kFrame);
      ++frames;
    }
    state.PauseTiming();
    simulated += frames * kFrame;
    if (const quorbit::GameManager* gm = quorbit::GameManager::Instance.get()) {
      matches += static_cast<double>(gm->mainPlayer->listIDDestroy.size());
      levelSeconds += gm->time;
      wins += gm->isWin ? 1.0 : 0.0;
    }
    engine.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sim_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  state.counters["matches"] = matches / n;
  state.counters["level_seconds"] = levelSeconds / n;
  state.counters["win_rate"] = wins / n;
}
BENCHMARK(BM_AutoplayLevel0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One whole frame holding exactly one physics step (fixed updates, the step, the frame's
// updates and routines) of the poured and settled level-139 heap, 298 items asleep, in the
// real scene. The bare physics step of the same heap is BM_HeapStep_Level139.
void BM_HeapFrame_Level139(benchmark::State& state) {
  auto engine = LevelEngine(139);
  const float step = engine->time().fixedDeltaTime;
  for (int i = 0; i < static_cast<int>(20.0f / step); ++i) engine->Step(step);
  int sleeping = 0;
  for (const rt::Rigidbody* body : engine->FindAll<rt::Rigidbody>()) sleeping += body->sleeping() ? 1 : 0;
  for (auto _ : state) engine->Step(step);
  state.counters["bodies"] = engine->physics().bodyCount();
  state.counters["asleep"] = sleeping;
}
BENCHMARK(BM_HeapFrame_Level139)->Unit(benchmark::kMicrosecond);

}  // namespace
