#include "app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "autoplay.h"
#include "desktop/run_window.h"
#include "match_log.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/prefs.h"
#include "report.h"
#include "scenes/scenes.h"
#include "services.h"
#include "signals.h"

namespace quorbit::app {

namespace {

constexpr const char* kOfflineScene = "GameplayOffline";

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

// A run that starts past the menu still gets the menu's first-run progress values (hints,
// boosts, rating), so a level started directly plays as it would after the menu.
void EnsureFirstRunProgress(rt::Prefs& prefs) {
  if (!prefs.GetString("FirstElo").empty()) return;
  prefs.SetInt("SizeRoom", 2);
  prefs.SetInt("Hint", 10);
  prefs.SetInt("ExtraTime", 10);
  prefs.SetInt("Elo", 1000);
  prefs.SetString("FirstElo", "OK");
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

int Run(const Options& options) {
  const bool wantWindow = !options.headless;
  rt::Engine engine(MakeServices(ServiceConfig{options.prefsPath, wantWindow}));
  QuitSignalWatcher signals(engine);
  scenes::RegisterAll(engine);

  std::string scene = options.scene;
  if (scene.empty()) scene = options.autoplay ? kOfflineScene : scenes::kSplashScene;
  if (engine.BuildIndexOf(scene) < 0) {
    std::fprintf(stderr, "quorbit: unknown scene \"%s\" (scenes: Splash, MainMenu, GameplayOffline, GameplayOnline)\n",
                 scene.c_str());
    return kExitUsage;
  }

  if (options.seed) engine.os().SetSeed(*options.seed);
  rt::Prefs& prefs = engine.prefs();
  if (options.startLevel) prefs.SetInt("Level", *options.startLevel);
  if (options.quality) {
    prefs.SetInt("Quality", *options.quality);
    prefs.SetString("FirstQuality", "OK");  // so the settings' first run keeps the chosen level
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
    window.seconds = options.seconds;
    if (const std::optional<int> result = desktop::RunWindow(engine, window)) {
      code = *result;
      ranInWindow = true;
    } else {
      std::fprintf(stderr,
                   "quorbit: no window could be opened (no display?). Run it on a desktop, under a virtual\n"
                   "display with `xvfb-run scripts/play`, or without a window with `--headless --autoplay`.\n"
                   "Running headless now.\n");
    }
  }
  if (!ranInWindow) RunHeadless(engine, options);

  engine.Quit();
  if (signals.received() != 0) std::fprintf(stderr, "quorbit: quit on signal %d\n", signals.received());
  if (player)
    std::printf("autoplay: %d of %d levels won\n", player->levelsWon(), player->levelsDecided());
  if (!options.reportPath.empty() && !WriteReport(engine, options.reportPath) && code == 0) code = 1;
  std::fflush(stdout);
  return code;
}

int Main(const std::vector<std::string>& args) {
  const ParseResult parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "quorbit: %s\nTry `quorbit --help`.\n", parsed.error.c_str());
    return kExitUsage;
  }
  if (parsed.options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  return Run(parsed.options);
}

}  // namespace quorbit::app
