#pragma once
// Small helpers around ENet shared by the server and the client.
#include <enet/enet.h>

#include "net/clock.h"  // the users of the ENet helpers time with it too

#include <cstdint>
#include <string>
#include <vector>

#include "net/close_code.h"

namespace net {

/// Initialises ENet once per process; false (logged by the caller) when it cannot.
[[nodiscard]] bool EnsureEnet();
/// Resolves a host name or dotted address; false when it does not resolve.
[[nodiscard]] bool ResolveAddress(const std::string& host, uint16_t port, ENetAddress& out);
/// The port a host's socket is bound to (the real one when it was asked for port 0).
[[nodiscard]] uint16_t BoundPort(ENetHost* host);
/// "a.b.c.d:port".
[[nodiscard]] std::string AddressText(const ENetAddress& a);
/// A packet holding a copy of `bytes`.
[[nodiscard]] ENetPacket* MakePacket(const std::vector<uint8_t>& bytes, bool reliable);
/// How long a peer may stay silent (unacknowledged) before ENet gives up on it.
void SetPeerTimeout(ENetPeer* peer, uint32_t timeoutMs);
/// A packet throttle that never drops our small unreliable state. Only on a connected peer:
/// sent while connecting it spoils the handshake.
void KeepThrottleOpen(ENetPeer* peer);

}  // namespace net
