// The game in a browser page (out/web, built by scripts/web): the same scenes and game as the
// desktop program, on the page's services. main returns at once; the page's frames run the game.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "adsdk/simulated_ads.h"
#include "roomnet/room_network.h"
#include "page_query.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/network.h"
#include "scenes/scenes.h"
#include "web/browser/page.h"
#include "web/browser/page_ws_transport.h"
#include "web/page_server.h"

namespace {

// The page's ?server= and its own location, as the page's script sees them.
// The page's script is JavaScript, which the C++ formatter would rewrite.
// clang-format off
EM_JS(char*, page_server_parts, (), {
  const parts = [new URLSearchParams(location.search).get("server") || "", location.protocol, location.hostname];
  const text = parts.join("\n");
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
// clang-format on

// The room service through the page's WebSocket, on the server the page names (or its own host).
std::unique_ptr<rt::Network> MakePageRoomNetwork() {
  char* raw = page_server_parts();
  const std::string text(raw);
  std::free(raw);
  const size_t a = text.find('\n'), b = text.find('\n', a + 1);
  quorbit::web::PageServer server;
  std::string error;
  net::RoomNetworkSettings settings;
  if (quorbit::web::ChoosePageServer(text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1), server, error)) {
    quorbit::web::LogToConsole("net: the room server is " + quorbit::web::Describe(server));
    settings.serverHost = server.host;
    settings.serverPort = server.port;
    settings.tls = server.tls;
    settings.webSocket = true;
    settings.transport = [tls = server.tls] { return quorbit::web::MakePageWsTransport(tls); };
  } else {
    // Online play then fails with the session's own line; offline play is untouched.
    quorbit::web::LogToConsole("net: no room server: " + error);
    settings.transport = [] { return std::unique_ptr<net::ClientTransport>(); };
  }
  return net::MakeRoomNetwork(std::move(settings));
}

}  // namespace

int main() {
  rt::Engine::Services services;
  services.prefs = quorbit::web::MakePagePrefs(quorbit::web::LogToConsole);
  services.os = quorbit::web::MakePageOs();
  // Rewarded videos come from the simulated SDK, shown as the desktop shows them.
  services.ads = std::make_unique<rt::adsdk::SimulatedAds>(rt::adsdk::SimulatedAdSettings{}, quorbit::web::LogToConsole);
  services.network = MakePageRoomNetwork();
  // The engine lives as long as the tab: the page's frames use it after main returns.
  auto* engine = new rt::Engine(std::move(services));
  quorbit::scenes::RegisterAll(*engine);
  engine->os().SetSeed(std::random_device{}());
  engine->LoadSceneNow(quorbit::scenes::kSplashScene);
  quorbit::web::SetQueryEngine(engine);
  std::string error;
  if (!quorbit::web::StartPage(*engine, error)) {
    quorbit::web::LogToConsole("quorbit: " + error);
    // clang-format off
    EM_ASM({ if (Module.quorbitFailed) Module.quorbitFailed(UTF8ToString($0)); }, error.c_str());
    // clang-format on
    return 1;
  }
  return 0;
}
