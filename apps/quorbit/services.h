#pragma once
// The platform services the game runs on, wired in one place.
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/network.h"

namespace quorbit::app {

/// How the services are made.
struct ServiceConfig {
  std::string prefsPath;      ///< "" = rt::DefaultPrefsPath()
  bool scratchPrefs = false;  ///< a profile in memory only: the run saves nothing
  bool windowed = false;      ///< links open in the desktop's browser; headless they are only recorded
  /// The room server "HOST:PORT"; "" = $QUORBIT_SERVER, and without that the server on this
  /// machine's default port, which the game starts itself when none listens there.
  std::string server;
  rt::NetworkSimulation networkSimulation;  ///< a simulated bad network (off unless enabled)
};

/// The room-service client for the configured server (or this machine's), with the simulation.
[[nodiscard]] std::unique_ptr<rt::Network> MakeRoomService(const ServiceConfig& config);

/// The player's profile (progress only ever merges forward between copies sharing it), or a
/// scratch one in memory; a profile that cannot be kept says so once and saves nothing.
[[nodiscard]] std::unique_ptr<rt::Prefs> MakeProfile(const ServiceConfig& config);

/// The preferences file, the OS service, the ad SDK, the room-service client and the defaults
/// for the rest.
[[nodiscard]] rt::Engine::Services MakeServices(const ServiceConfig& config);

}  // namespace quorbit::app
