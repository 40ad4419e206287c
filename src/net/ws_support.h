#pragma once
// What the WebSocket door's two ends share: how a close says why, and whose pages may connect.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

/// The close code a WebSocket close frame carries for one of ours (4000 + CloseCode).
[[nodiscard]] uint16_t WsCloseCodeFor(uint32_t closeCode);
/// Our CloseCode for a close frame's code: 4000 + n is n; a normal close or a page going away is
/// the client leaving; anything else is 0 (no word of ours).
[[nodiscard]] uint32_t CloseCodeForWs(uint16_t wsCode);
/// Whether a WebSocket upgrade with this `Origin` header is taken: without the header (not a
/// browser) always; from a page on a listed origin always; with no list set, only from this
/// machine.
[[nodiscard]] bool WsOriginAllowed(const std::vector<std::string>& allowed, bool peerIsLoopback, std::string_view origin);

/// Whether the door takes a connection at all: over TLS from anywhere, plain ws:// from this
/// machine, or from anywhere when the operator allows it (`insecure`).
[[nodiscard]] bool WsConnectionAllowed(bool tls, bool peerIsLoopback, bool insecure);

/// Where a client connects: "ws://HOST:PORT", "wss://HOST:PORT" (an optional trailing "/"), or
/// a plain "HOST:PORT" / "HOST" for the UDP door.
struct ServerAddress {
  enum class Door { Udp, Ws, Wss } door = Door::Udp;
  std::string host;
  uint16_t port = 0;  ///< 0: the door's default
};
/// Reads a server address; false with `error` set when it is not one.
[[nodiscard]] bool ParseServerAddress(std::string_view text, ServerAddress& out, std::string& error);

}  // namespace net
