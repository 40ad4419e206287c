#pragma once
// Which room server a page plays through: the page's `?server=` (ws://HOST:PORT, wss://HOST:PORT
// or HOST[:PORT]), else the host that served the page, on the WebSocket door's default port. A
// page served over https may only use wss:// (the browser blocks the rest), so that is the
// default there and a ws:// address is refused with a clear reason.
#include <cstdint>
#include <string>
#include <string_view>

namespace quorbit::web {

/// The port the packaged server's WebSocket door listens on.
inline constexpr uint16_t kDefaultWsPort = 47801;

struct PageServer {
  std::string host;
  uint16_t port = kDefaultWsPort;
  bool tls = false;
};

/// `asked`: the `server` query parameter ("" when absent); `pageProtocol` and `pageHost`: the
/// page's own location ("https:", "example.org"). False with `error` saying why.
[[nodiscard]] bool ChoosePageServer(std::string_view asked, std::string_view pageProtocol, std::string_view pageHost,
                                    PageServer& out, std::string& error);

/// "ws://host:port" or "wss://host:port", for log lines.
[[nodiscard]] std::string Describe(const PageServer& server);

}  // namespace quorbit::web
