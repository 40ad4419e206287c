#pragma once
// The room-based multiplayer service as the game sees it. (Filled in by the room-service work;
// the engine only relies on what is declared here.)
#include "platform/engine.h"

namespace rt {

/// The networking client. The base class behaves as a client that never connects, so a scene
/// can run with no service at all; the room-service client overrides it.
class Network {
 public:
  virtual ~Network() = default;
  /// Called by the engine once per frame before the input phase: delivers notifications,
  /// remote calls and streamed state on the main thread, and sends what is due.
  virtual void Service(Engine& /*engine*/) {}
};

}  // namespace rt
