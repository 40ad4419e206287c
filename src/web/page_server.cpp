/*
 * Picks the room server a page connects to: the page's own host when none is asked for, otherwise
 * the parsed and checked address, with TLS following the page's protocol unless a scheme was
 * given.
 */
#include "web/page_server.h"

#include "net/ws_support.h"

namespace quorbit::web {

bool ChoosePageServer(std::string_view asked, std::string_view pageProtocol, std::string_view pageHost, PageServer& out,
                      std::string& error) {
  // Reset first and filled only once the checks pass, so a failed call leaves the defaults.
  out = PageServer{};
  const bool secure = pageProtocol == "https:";
  if (asked.empty()) {
    if (pageHost.empty()) {
      error = "the page has no host to reach a room server on; open it with ?server=ws://HOST:PORT";
      return false;
    }
    // An IPv6 host comes from the page's location in brackets.
    if (pageHost.size() > 2 && pageHost.front() == '[' && pageHost.back() == ']')
      pageHost = pageHost.substr(1, pageHost.size() - 2);
    out.host = std::string(pageHost);
    out.tls = secure;
    return true;
  }
  net::ServerAddress a;
  if (!net::ParseServerAddress(asked, a, error)) return false;
  for (const char c : a.host)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '/' || c == '?' || c == '#' || c == '@') {
      error = "the server's host name has a character no host name has";
      return false;
    }
  if (secure && a.door == net::ServerAddress::Door::Ws) {
    error = "a page served over https can reach only wss:// servers";
    return false;
  }
  out.host = a.host;
  // A port of 0 leaves PageServer's default in place.
  if (a.port != 0) out.port = a.port;
  // Without a scheme the page's own decides: wss:// under https, ws:// otherwise.
  out.tls = a.door == net::ServerAddress::Door::Wss || (a.door == net::ServerAddress::Door::Udp && secure);
  return true;
}

std::string Describe(const PageServer& server) {
  const bool v6 = server.host.find(':') != std::string::npos;
  return std::string(server.tls ? "wss://" : "ws://") + (v6 ? "[" + server.host + "]" : server.host) + ":" +
         std::to_string(server.port);
}

}  // namespace quorbit::web
