#include "app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "autoplay.h"
#include "desktop/run_window.h"
#include "match_log.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "quorbit_version.h"
#include "report.h"
#include "scenes/scenes.h"
#include "services.h"
#include "signals.h"

namespace quorbit::app {

namespace {

constexpr const char* kOfflineScene = "GameplayOffline";
constexpr const char* kOnlineScene = "GameplayOnline";

// Steps simulated frames until the run ends: a quit (signal, autoplay done, the game), or the
// simulated seconds are used up.
void RunHeadless(rt::Engine& engine, const Options& options) {
  const float dt = static_cast<float>(options.frameTime);
  double elapsed = 0.0;
  while (!engine.quitRequested()) {
    if (options.seconds >= 0.0 && elapsed >= options.seconds - 1e-9) break;
    engine.Step(dt);
    elapsed += options.frameTime;
  }
}

// An online run keeps to the wall clock: each frame lasts the frame time of real time (or as
// long as it really took, when a frame runs late), so the two devices' clocks, their waits and
// their pings stay in step with each other and with the network. The seconds are real ones.
void RunHeadlessPaced(rt::Engine& engine, const Options& options) {
  using Clock = std::chrono::steady_clock;
  constexpr double kLongestFrame = 0.1;  // a stall is not made up for in one huge step
  const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.frameTime));
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  Clock::time_point next = start;
  while (!engine.quitRequested()) {
    if (options.seconds >= 0.0 && std::chrono::duration<double>(Clock::now() - start).count() >= options.seconds) break;
    next += frame;
    std::this_thread::sleep_until(next);
    const Clock::time_point now = Clock::now();
    if (now - next > frame) next = now;  // fell behind: pace from here on
    const double dt = std::min(kLongestFrame, std::chrono::duration<double>(now - last).count());
    last = now;
    engine.Step(static_cast<float>(dt));
  }
}

// A run that starts past the menu still gets the menu's first-run progress values (hints,
// boosts, rating), so a level started directly plays as it would after the menu.
void EnsureFirstRunProgress(rt::Prefs& prefs) {
  if (!prefs.IsClear(pref::kFirstElo)) return;
  prefs.Set(pref::kSizeRoom, 2);
  prefs.Set(pref::kHint, 10);
  prefs.Set(pref::kExtraTime, 10);
  prefs.Set(pref::kElo, 1000);
  prefs.Set(pref::kFirstElo, true);
}

// Objects of the application itself that live through every scene.
void AddRunHelpers(rt::Engine& engine, const Options& options, MatchLog** log, AutoPlayer** player) {
  rt::GameObject& helpers = engine.CreateObject("QuorbitApp");
  *log = &helpers.AddComponent<MatchLog>();
  if (options.autoplay) {
    *player = &helpers.AddComponent<AutoPlayer>();
    (*player)->useHints = options.autoplayHints;
    (*player)->levels = options.autoplayLevels;
    if (std::getenv("QUORBIT_AUTOPLAY_TRACE")) (*player)->trace = stderr;
  }
  engine.DontDestroyOnLoad(helpers);
}

}  // namespace

int Run(const Options& options, QuitSignalWatcher& signals) {
  const bool wantWindow = !options.headless;
  ServiceConfig services;
  services.prefsPath = options.prefsPath;
  services.windowed = wantWindow;
  services.server = options.server;
  if (options.simulateNetwork) {
    // LAG +- JITTER each way: the platform adds a random 0..jitter on top of its lag.
    rt::NetworkSimulation& sim = services.networkSimulation;
    sim.enabled = true;
    sim.outgoingLagMs = sim.incomingLagMs = options.lagMs - options.jitterMs;
    sim.outgoingJitterMs = sim.incomingJitterMs = 2 * options.jitterMs;
    sim.outgoingLossPercent = sim.incomingLossPercent = options.lossPercent;
  }
  rt::Engine engine(MakeServices(services));
  signals.Attach(engine);
  // The engine outlives every return below; past this point a signal only waits for the end.
  struct DetachAtEnd {
    QuitSignalWatcher& s;
    ~DetachAtEnd() { s.Detach(); }
  } detach{signals};
  scenes::SceneLook look;
  look.fpsLabel = options.fpsLabel;
  scenes::RegisterAll(engine, look);

  std::string scene = options.scene;
  if (scene.empty()) scene = options.autoplay ? kOfflineScene : scenes::kSplashScene;
  if (engine.BuildIndexOf(scene) < 0) {
    std::fprintf(stderr, "quorbit: unknown scene \"%s\" (scenes: Splash, MainMenu, GameplayOffline, GameplayOnline)\n",
                 scene.c_str());
    return kExitUsage;
  }

  // Without --seed every run plays differently: other heaps, another generated name.
  engine.os().SetSeed(options.seed ? *options.seed : std::random_device{}());
  rt::Prefs& prefs = engine.prefs();
  if (options.startLevel) prefs.Set(pref::kLevel, *options.startLevel);
  if (options.quality) {
    prefs.Set(pref::kQuality, *options.quality);
    prefs.Set(pref::kFirstQuality, true);  // so the settings' first run keeps the chosen level
  }

  if (scene != scenes::kSplashScene && scene != "MainMenu") EnsureFirstRunProgress(prefs);
  engine.LoadSceneNow(scene);
  MatchLog* log = nullptr;
  AutoPlayer* player = nullptr;
  AddRunHelpers(engine, options, &log, &player);

  int code = 0;
  bool ranInWindow = false;
  if (wantWindow) {
    desktop::WindowOptions window;
    window.width = options.windowWidth;
    window.height = options.windowHeight;
    window.screenshotPath = options.screenshotPath;
    window.screenshotWhenDone = options.autoplay;  // the built-in player's run ends by itself
    window.seconds = options.seconds;
    if (const std::optional<int> result = desktop::RunWindow(engine, window)) {
      code = *result;
      ranInWindow = true;
    } else {
      std::fprintf(stderr,
                   "quorbit: no window could be opened (no display?). Run it on a desktop, under a virtual\n"
                   "display with `xvfb-run scripts/play`, or without a window with `--headless --autoplay`.\n");
      // A run that would never end and that nobody can see is no use: only one with an end
      // (a time limit or the built-in player) goes on without the window.
      if (options.seconds < 0.0 && !options.autoplay) {
        engine.Quit();
        return kExitNoWindow;
      }
      std::fprintf(stderr, "Running headless now.\n");
    }
  }
  if (!ranInWindow) {
    if (scene == kOnlineScene) RunHeadlessPaced(engine, options);
    else RunHeadless(engine, options);
  }

  engine.Quit();
  if (signals.received() != 0) std::fprintf(stderr, "quorbit: quit on signal %d\n", signals.received());
  if (player)
    std::printf("autoplay: %d of %d levels won\n", player->levelsWon(), player->levelsDecided());
  if (!options.reportPath.empty() && !WriteReport(engine, options.reportPath) && code == 0) code = 1;
  std::fflush(stdout);
  return code;
}

int Main(const std::vector<std::string>& args, QuitSignalWatcher& signals) {
  const ParseResult parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "quorbit: %s\nTry `quorbit --help`.\n", parsed.error.c_str());
    return kExitUsage;
  }
  if (parsed.options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("quorbit %s\n", kReleaseVersion);
    return 0;
  }
  return Run(parsed.options, signals);
}

}  // namespace quorbit::app
