#include "app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "autoplay.h"
#include "heap_watch.h"
#include "desktop/run_window.h"
#include "engine/prefs_file.h"
#include "match_log.h"
#include "net/protocol.h"
#include "match/first_run.h"
#include "match/level_rules.h"
#include "online/connect_and_join_random_room.h"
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

// True when this program runs from a build tree (its folder holds the build's CMakeCache.txt),
// so its messages can name the tree's scripts; installed, they name the installed program.
bool RunsFromBuildTree() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return !ec && std::filesystem::exists(self.parent_path() / "CMakeCache.txt", ec);
}

// The match version this build's online scene opens and joins rooms under.
std::string MatchVersion() {
  return std::to_string(static_cast<unsigned>(kMatchVersionMajor)) + "." +
         std::to_string(scenes::kGameplayOnlineBuildIndex);
}

// How to start the game again where it runs from: `scripts/play` in the tree, else `quorbit`.
std::string PlayCommand() { return RunsFromBuildTree() ? "scripts/play" : "quorbit"; }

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
  if (options.watchHeap) helpers.AddComponent<HeapWatch>();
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
  // The built-in player and headless runs are demonstrations and checks: they play on a
  // scratch profile and leave the player's own progress alone, unless a profile is named.
  services.scratchPrefs = (options.headless || options.autoplay) && options.prefsPath.empty() &&
                          std::getenv("QUORBIT_PREFS") == nullptr;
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

  if (scene != scenes::kSplashScene && scene != "MainMenu") WriteFirstRunProgress(prefs);  // as the menu would have
  engine.LoadSceneNow(scene);
  MatchLog* log = nullptr;
  AutoPlayer* player = nullptr;
  AddRunHelpers(engine, options, &log, &player);
  const auto* profile = dynamic_cast<const rt::FilePrefs*>(&prefs);
  if (services.scratchPrefs) {
    log->notSavedBecause = "a scratch profile: --prefs FILE keeps the progress";
    std::fprintf(stderr, "quorbit: this run plays on a scratch profile and saves nothing (--prefs FILE names one)\n");
  } else if (profile && profile->savesNothing()) {
    log->notSavedBecause = "the profile cannot be saved this run";
  }
  if (options.headless && options.autoplay)
    std::printf("autoplay: no window; the built-in player's moves follow (to watch it play: %s --autoplay)\n",
                PlayCommand().c_str());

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
      const std::string play = PlayCommand();
      std::fprintf(stderr,
                   "quorbit: no window could be opened (no display?). Run it on a desktop, under a virtual\n"
                   "display with `xvfb-run %s`, or without a window with `%s --headless --autoplay`.\n",
                   play.c_str(), play.c_str());
      // A run asked for a picture cannot make one without the window; a run that would never
      // end and that nobody can see is no use either. Only one with an end (a time limit or
      // the built-in player) goes on without the window.
      if (!options.screenshotPath.empty()) {
        std::fprintf(stderr, "quorbit: no screenshot written to %s: it needs a window\n", options.screenshotPath.c_str());
        engine.Quit();
        return kExitNoWindow;
      }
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
  // A final save that failed is said at the end, where the player looks, and fails the run.
  if (!services.scratchPrefs && !(profile && profile->savesNothing()) && prefs.dirty()) {
    std::fprintf(stderr,
                 "quorbit: the progress of this run was NOT saved (Level %d; the prefs line above says why): the "
                 "profile keeps what it held before\n",
                 level::Clamp(prefs.Get(pref::kLevel)));
    if (code == 0) code = kExitNotSaved;
  }
  if (signals.received() != 0) std::fprintf(stderr, "quorbit: quit on signal %d\n", signals.received());
  if (player) std::printf("autoplay: %d of %d levels won\n", player->levelsWon(), player->levelsDecided());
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
    std::printf("quorbit %s (room protocol %u, match version %s)\n", kReleaseVersion,
                static_cast<unsigned>(net::kProtocolVersion), MatchVersion().c_str());
    return 0;
  }
  return Run(parsed.options, signals);
}

}  // namespace quorbit::app
