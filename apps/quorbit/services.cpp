#include "services.h"

#include <cstdio>
#include <string_view>

#include "adsdk/simulated_ads.h"
#include "engine/services.h"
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

rt::Engine::Services MakeServices(const ServiceConfig& config) {
  rt::Engine::Services services;
  const std::string path = config.prefsPath.empty() ? rt::DefaultPrefsPath() : config.prefsPath;
  services.prefs = rt::MakeFilePrefs(path, LogToStderr);
  services.os = config.windowed ? rt::MakeDesktopOs(LogToStderr) : rt::MakeHeadlessOs();
  // Rewarded videos come from the simulated SDK: they load after a second and play for their
  // length (simulated time headless, the window's overlay otherwise).
  services.ads = std::make_unique<rt::adsdk::SimulatedAds>(rt::adsdk::SimulatedAdSettings{}, LogToStderr);
  // Audio and network: the engine's defaults (silent output, no room service) until the real
  // ones are wired here.
  return services;
}

}  // namespace quorbit::app
