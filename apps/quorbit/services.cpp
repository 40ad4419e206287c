#include "services.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "adsdk/simulated_ads.h"
#include "engine/services.h"
#include "net/room_network.h"
#include "net/server_process.h"
#include "options.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"

namespace quorbit::app {

namespace {
// Service lines from before the engine exists go straight to stderr.
void LogToStderr(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

std::unique_ptr<rt::Network> MakeRoomService(const ServiceConfig& config) {
  net::RoomNetworkSettings settings;
  std::string address = config.server;
  if (address.empty())
    if (const char* env = std::getenv("QUORBIT_SERVER")) address = env;
  if (!address.empty()) {
    std::string host;
    uint16_t port = 0;
    if (ParseServerAddress(address, host, port)) {
      settings.serverHost = host;
      settings.serverPort = port;
    } else {
      LogToStderr("room server address \"" + address + "\" is not HOST:PORT; using this machine's");
    }
  }
  // A match on this machine or the LAN gets a server process of its own, so it goes on when
  // the game that started it ends; without the program beside the game it runs in-process.
  settings.serverProgram = net::ServerProgramBesideThisProgram();
  std::unique_ptr<rt::Network> network = net::MakeRoomNetwork(settings);
  if (config.networkSimulation.enabled) network->SetNetworkSimulation(config.networkSimulation);
  return network;
}

rt::Engine::Services MakeServices(const ServiceConfig& config) {
  rt::Engine::Services services;
  const std::string path = config.prefsPath.empty() ? rt::DefaultPrefsPath() : config.prefsPath;
  services.prefs = rt::MakeFilePrefs(path, LogToStderr);
  services.os = config.windowed ? rt::MakeDesktopOs(LogToStderr) : rt::MakeHeadlessOs();
  // Rewarded videos come from the simulated SDK: they load after a second and play for their
  // length (simulated time headless, the window's overlay otherwise).
  services.ads = std::make_unique<rt::adsdk::SimulatedAds>(rt::adsdk::SimulatedAdSettings{}, LogToStderr);
  services.network = MakeRoomService(config);
  // Audio: the engine's silent output; the window installs the sound card.
  return services;
}

}  // namespace quorbit::app
