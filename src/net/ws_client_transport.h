#pragma once
// The client's WebSocket door (Boost.Beast; wss:// through OpenSSL): for networks that block
// UDP, and the same door browsers use.
#include <memory>
#include <string>

#include "net/transport.h"

namespace net {

struct WsClientOptions {
  bool tls = false;    ///< wss://: the server's certificate must be valid for its name
  std::string caFile;  ///< PEM file of the authorities to trust (empty: the system's)
  std::string origin;  ///< the Origin header to send (empty: none, as a program that is no page)
};

[[nodiscard]] std::unique_ptr<ClientTransport> MakeWsClientTransport(WsClientOptions options);

}  // namespace net
