#pragma once
// Where a service's log lines go: the engine's own services and the ones beside it (the
// simulated ad SDK) take one, so none of them needs another's headers for it.
#include <functional>
#include <string_view>

namespace rt {

/// Receives one log line at a time.
using LogSink = std::function<void(std::string_view)>;

}  // namespace rt
