#pragma once
// The UDP door: the room service's transports on ENet.
#include <memory>

#include "net/transport.h"

namespace net {

[[nodiscard]] std::unique_ptr<ClientTransport> MakeEnetClientTransport();
[[nodiscard]] std::unique_ptr<ServerTransport> MakeEnetServerTransport();

}  // namespace net
