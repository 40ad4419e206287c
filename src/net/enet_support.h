#pragma once
// Small helpers around ENet shared by the server and the client.
#include <enet/enet.h>

#include "net/clock.h"  // the users of the ENet helpers time with it too

#include <cstdint>
#include <optional>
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

/// Asks `server` for its connect cookie from `host`'s socket and waits up to `timeoutMs` for
/// it (asking again now and then). For clients that drive ENet themselves: it reads the socket
/// directly, so whatever else comes meanwhile is lost; call it before the host's peers talk.
[[nodiscard]] std::optional<uint32_t> FetchConnectCookie(ENetHost* host, const ENetAddress& server, uint32_t timeoutMs);
/// ENet's connect with the server's cookie in it (FetchConnectCookie first); null when no
/// cookie came or ENet has no free peer.
[[nodiscard]] ENetPeer* ConnectWithCookie(ENetHost* host, const ENetAddress& server, size_t channels,
                                          uint32_t timeoutMs = 5000);

}  // namespace net
