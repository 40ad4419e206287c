/*
 * Translates close codes between the room server's numbers and WebSocket close frames, decides
 * which connections and page origins are taken, and splits a typed server address into door, host
 * and port. The functions keep no state, and the two close code functions must stay inverse to
 * each other for codes below 1000.
 */
#include "net/ws_support.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "net/close_code.h"

namespace net {

namespace {
constexpr uint16_t kOurCodes = 4000;  // the range the WebSocket standard leaves to applications

std::string Lower(std::string_view s) {
  std::string out(s);
  // Goes through unsigned char because tolower is undefined for negative values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}
}  // namespace

uint16_t WsCloseCodeFor(uint32_t closeCode) {
  // Code 7 travels as 4007; 1000 and above would leave the range, so they go out as a normal
  // close.
  return closeCode < 1000 ? static_cast<uint16_t>(kOurCodes + closeCode) : uint16_t{1000};
}

uint32_t CloseCodeForWs(uint16_t wsCode) {
  if (wsCode >= kOurCodes && wsCode < kOurCodes + 1000) return wsCode - kOurCodes;
  if (wsCode == 1000 || wsCode == 1001) return static_cast<uint32_t>(CloseCode::ClientLeft);
  return 0;
}

bool WsOriginAllowed(const std::vector<std::string>& allowed, bool peerIsLoopback, std::string_view origin) {
  if (origin.empty()) return true;
  if (allowed.empty()) return peerIsLoopback;
  const std::string o = Lower(origin);
  // Compares whole origins, ignoring case, so scheme and port must match too; a lone * takes any
  // origin.
  return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) { return a == "*" || Lower(a) == o; });
}

bool WsConnectionAllowed(bool tls, bool peerIsLoopback, bool insecure) { return tls || peerIsLoopback || insecure; }

bool ParseServerAddress(std::string_view text, ServerAddress& out, std::string& error) {
  out = ServerAddress{};
  std::string_view rest = text;
  if (rest.starts_with("ws://")) {
    out.door = ServerAddress::Door::Ws;
    rest.remove_prefix(5);
  } else if (rest.starts_with("wss://")) {
    out.door = ServerAddress::Door::Wss;
    rest.remove_prefix(6);
  } else if (rest.find("://") != std::string_view::npos) {
    error = "the server address takes ws://, wss:// or no scheme";
    return false;
  }
  // Only the WebSocket forms may end in a slash; on a plain address it stays and is rejected with
  // the host or port.
  if (out.door != ServerAddress::Door::Udp && rest.ends_with("/")) rest.remove_suffix(1);
  std::string_view host = rest;
  std::string_view port;
  if (rest.starts_with("[")) {  // [v6]:port
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      error = "unclosed [ in the server address";
      return false;
    }
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        error = "junk after ] in the server address";
        return false;
      }
      port = after.substr(1);
    }
  } else if (const size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
    // Splits at the last colon, which is why an IPv6 address with a port needs brackets.
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty() || host.find_first_of("/?# ") != std::string_view::npos) {
    error = "no host in the server address";
    return false;
  }
  out.host = std::string(host);
  // "host" leaves the port at 0, while "host:" comes in here and is refused.
  if (!port.empty() || rest.ends_with(":")) {
    unsigned n = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), n);
    // The whole text must be digits: "80x" stops early, and 70000 parses but is too large.
    if (port.empty() || r.ec != std::errc() || r.ptr != port.data() + port.size() || n == 0 || n > 65535) {
      error = "the server address's port must be 1..65535";
      return false;
    }
    out.port = static_cast<uint16_t>(n);
  }
  return true;
}

}  // namespace net
