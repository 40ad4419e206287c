#pragma once
// Who may hold a connection slot, so one host or one flood cannot shut the service for others:
// - at most `maxConnectionsPerAddress` connections from one address, counted by each door
//   before it gives a connection a slot (half-open handshakes included);
// - a handshake that does not complete within `handshakeTimeoutMs` frees its slot (the door
//   sweeps them, ServerTransport::CloseStalledHandshakes);
// - connections that have not said hello yet hold at most `maxClients - reservedSlots` slots: a
//   newcomer beyond that crowds out the oldest of them, so the reserve always stays for clients
//   that completed their hello.
#include <cstddef>

#include "net/server_config.h"
#include "net/transport.h"

namespace net {

class Admission {
 public:
  /// Sizes the bookkeeping from the configuration.
  void Configure(const ServerConfig& config);
  /// What a door is told of the limits it applies itself.
  [[nodiscard]] static ServerTransport::ListenOptions DoorOptions(const ServerConfig& config, size_t slots);
  /// The most connections that may wait for their hello at once.
  [[nodiscard]] size_t maxWaitingForHello() const { return maxWaiting_; }

 private:
  size_t maxWaiting_ = 0;
};

}  // namespace net
