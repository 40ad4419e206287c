#pragma once
// Who may hold a connection slot, so one host or one flood cannot shut the service for others:
// - at most `maxConnectionsPerAddress` connections from one address, counted by ENet itself
//   before it gives a connect datagram a slot (half-open handshakes included);
// - a handshake that does not complete within `handshakeTimeoutMs` frees its slot (ENet would
//   keep it for its own timeout, up to half a minute);
// - connections that have not said hello yet hold at most `maxClients - reservedSlots` slots: a
//   newcomer beyond that crowds out the oldest of them, so the reserve always stays for clients
//   that completed their hello.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/enet_support.h"
#include "net/server_config.h"

namespace net {

class Admission {
 public:
  /// Applies the per-address limit to a freshly made host and sizes the bookkeeping.
  void Configure(ENetHost* host, const ServerConfig& config);
  /// Frees the slots of handshakes older than the timeout; returns how many.
  size_t SweepHalfOpen(ENetHost* host, int64_t nowUs);
  /// The most connections that may wait for their hello at once.
  [[nodiscard]] size_t maxWaitingForHello() const { return maxWaiting_; }

 private:
  struct HalfOpen {
    uint32_t connectId = 0;  // which handshake the slot is in (0: none seen)
    int64_t sinceUs = 0;
  };
  std::vector<HalfOpen> halfOpen_;
  int64_t handshakeTimeoutUs_ = 0;
  size_t maxWaiting_ = 0;
};

}  // namespace net
