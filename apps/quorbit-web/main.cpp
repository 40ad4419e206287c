// The game in a browser page (out/web, built by scripts/web): the same scenes and game as the
// desktop program, on the page's services. main returns at once; the page's frames run the game.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "adsdk/simulated_ads.h"
#include "page_query.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/network.h"
#include "scenes/scenes.h"
#include "web/browser/page.h"

int main() {
  rt::Engine::Services services;
  services.prefs = quorbit::web::MakePagePrefs(quorbit::web::LogToConsole);
  services.os = quorbit::web::MakePageOs();
  // Rewarded videos come from the simulated SDK, shown as the desktop shows them.
  services.ads = std::make_unique<rt::adsdk::SimulatedAds>(rt::adsdk::SimulatedAdSettings{}, quorbit::web::LogToConsole);
  // The room service is not reachable from a page yet: the online button meets a service that
  // never answers, as the desktop does with no server.
  services.network = std::make_unique<rt::Network>();
  // The engine lives as long as the tab: the page's frames use it after main returns.
  auto* engine = new rt::Engine(std::move(services));
  quorbit::scenes::RegisterAll(*engine);
  engine->os().SetSeed(std::random_device{}());
  engine->LoadSceneNow(quorbit::scenes::kSplashScene);
  quorbit::web::SetQueryEngine(engine);
  std::string error;
  if (!quorbit::web::StartPage(*engine, error)) {
    quorbit::web::LogToConsole("quorbit: " + error);
    EM_ASM({ if (Module.quorbitFailed) Module.quorbitFailed(UTF8ToString($0)); }, error.c_str());
    return 1;
  }
  return 0;
}
