/*
 * Derives the limit on waiting connections and the door's listen options from the same server
 * configuration.
 */
#include "net/admission.h"

#include <algorithm>

namespace net {

void Admission::Configure(const ServerConfig& config) {
  const ServerLimits& lim = config.limits;
  // Capped at maxClients - 1 so that the unsigned subtraction below cannot wrap: 4 clients with 10
  // reserved slots leave 1 for waiting.
  const size_t reserve = std::min(lim.reservedSlots, config.maxClients > 0 ? config.maxClients - 1 : 0);
  maxWaiting_ = std::max<size_t>(1, config.maxClients - reserve);
}

ServerTransport::ListenOptions Admission::DoorOptions(const ServerConfig& config, size_t slots) {
  ServerTransport::ListenOptions o;
  o.bindAddress = config.bindAddress;
  o.port = config.port;
  o.slots = slots;
  o.maxPerAddress = config.limits.maxConnectionsPerAddress;
  o.handshakeTimeoutMs = config.limits.handshakeTimeoutMs;
  o.peerTimeoutMs = config.limits.peerTimeoutMs;
  return o;
}

}  // namespace net
