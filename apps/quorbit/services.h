#pragma once
// The platform services the game runs on, wired in one place.
#include <string>

#include "platform/engine.h"

namespace quorbit::app {

/// How the services are made.
struct ServiceConfig {
  std::string prefsPath;  ///< "" = rt::DefaultPrefsPath()
  bool windowed = false;  ///< links open in the desktop's browser; headless they are only recorded
};

/// The preferences file, the OS service and the defaults for the rest.
[[nodiscard]] rt::Engine::Services MakeServices(const ServiceConfig& config);

}  // namespace quorbit::app
