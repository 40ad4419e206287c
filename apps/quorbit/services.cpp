#include "services.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <filesystem>

#include "adsdk/simulated_ads.h"
#include "engine/prefs_file.h"
#include "engine/services.h"
#include "roomnet/room_network.h"
#include "net/server_process.h"
#include "options.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/pref_keys.h"

namespace quorbit::app {

namespace {
// Service lines from before the engine exists go straight to stderr.
void LogToStderr(std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); }

// Where a room server the game starts writes its log: $XDG_STATE_HOME/quorbit/server.log
// (~/.local/state/quorbit/server.log); /dev/null when there is no home to keep it in.
std::string ServerLogFile() {
  namespace fs = std::filesystem;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  std::error_code ec;
  if (state && state[0] == '/') return (fs::path(state) / "quorbit/server.log").string();
  if (home && home[0] == '/' && fs::is_directory(home, ec))
    return (fs::path(home) / ".local/state/quorbit/server.log").string();
  return "/dev/null";
}

// Copies that share a profile keep the larger progress: the highest level either reached, and
// the boosts, the rating and the match count moved by what each copy gained or spent.
rt::PrefsMergeRules ProgressMergeRules() {
  rt::PrefsMergeRules rules;
  rules.highest = {std::string(pref::kLevel.name)};
  for (const rt::IntKey key : {pref::kHint, pref::kExtraTime, pref::kElo, pref::kCountRateGame})
    rules.counters.emplace_back(key.name);
  return rules;
}

}  // namespace

std::unique_ptr<rt::Prefs> MakeProfile(const ServiceConfig& config) {
  if (config.scratchPrefs) return rt::MakeMemoryPrefs();
  if (config.prefsPath.empty()) {
    const std::string problem = rt::DefaultPrefsPathProblem();
    if (!problem.empty()) {
      LogToStderr("prefs: " + problem +
                  " (and $XDG_DATA_HOME is not set); running from defaults, and nothing is "
                  "saved this run (--prefs FILE names a profile)");
      return std::make_unique<rt::FilePrefs>(rt::DefaultPrefsPath(), LogToStderr, rt::FilePrefs::Unusable{});
    }
  }
  const std::string path = config.prefsPath.empty() ? rt::DefaultPrefsPath() : config.prefsPath;
  return rt::MakeFilePrefs(path, LogToStderr, ProgressMergeRules());
}

std::unique_ptr<rt::Network> MakeRoomService(const ServiceConfig& config) {
  net::RoomNetworkSettings settings;
  std::string address = config.server;
  if (address.empty())
    if (const char* env = std::getenv("QUORBIT_SERVER")) address = env;
  if (!address.empty()) {
    ServerChoice choice;
    if (ParseServerChoice(address, choice)) {
      settings.serverHost = choice.host;
      settings.serverPort = choice.port;
      settings.webSocket = choice.webSocket;
      settings.tls = choice.tls;
      if (const char* ca = std::getenv("QUORBIT_TLS_CA")) settings.tlsCaFile = ca;
    } else {
      LogToStderr("quorbit: the room server \"" + address +
                  "\" in $QUORBIT_SERVER is not HOST:PORT, ws://HOST:PORT or "
                  "wss://HOST:PORT with a port from 1 to 65535; playing through this machine's own room server");
    }
  }
  // A match on this machine or the LAN gets a server process of its own, so it goes on when
  // the game that started it ends; without the program beside the game it runs in-process.
  settings.serverProgram = net::ServerProgramBesideThisProgram();
  settings.serverLogFile = ServerLogFile();
  std::unique_ptr<rt::Network> network = net::MakeRoomNetwork(settings);
  if (config.networkSimulation.enabled) network->SetNetworkSimulation(config.networkSimulation);
  return network;
}

rt::Engine::Services MakeServices(const ServiceConfig& config) {
  rt::Engine::Services services;
  services.prefs = MakeProfile(config);
  services.os = config.windowed ? rt::MakeDesktopOs(LogToStderr) : rt::MakeHeadlessOs();
  // Rewarded videos come from the simulated SDK: they load after a second and play for their
  // length (simulated time headless, the window's overlay otherwise).
  services.ads = std::make_unique<rt::adsdk::SimulatedAds>(rt::adsdk::SimulatedAdSettings{}, LogToStderr);
  services.network = MakeRoomService(config);
  // Audio: the engine's silent output; the window installs the sound card.
  return services;
}

}  // namespace quorbit::app
