#pragma once
// The WebSocket door of the room server (Boost.Beast; TLS through OpenSSL when a certificate is
// set): the same messages as on the UDP door, one WebSocket message each, every one reliable
// and in order, the stream on the same connection.
#include <functional>
#include <memory>
#include <string>

#include "net/server_config.h"
#include "net/transport.h"

namespace net {

/// Where a door's own lines go (the room server's log, with its limits).
using TransportLog = std::function<void(LogLevel, const std::string&)>;

[[nodiscard]] std::unique_ptr<ServerTransport> MakeWsServerTransport(WsDoorConfig config, TransportLog log);

}  // namespace net
