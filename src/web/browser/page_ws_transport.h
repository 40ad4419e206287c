#pragma once
// The room service's client connection in a page: the browser's own WebSocket (it does the
// framing, TLS and the server's certificate), under the same client session as the desktop's doors.
#include <memory>

#include "net/transport.h"

namespace quorbit::web {

/// `tls`: wss:// (a page served over https can reach only that).
[[nodiscard]] std::unique_ptr<net::ClientTransport> MakePageWsTransport(bool tls);

}  // namespace quorbit::web
