/*
 * Wraps the ENet calls that server and client share, and adds a connect that first fetches a
 * cookie. ConnectWithCookie runs FetchConnectCookie, which exchanges raw datagrams over the host's
 * own socket, then hands the cookie to ENet as the connect's data value. EnsureEnet has to succeed
 * before a host is created; its result is the one piece of state kept here.
 */
#include "net/enet_support.h"

#include <algorithm>
#include <cstdio>

#include "net/connect_cookie.h"
#include <mutex>

namespace net {

bool EnsureEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (!ok) std::fprintf(stderr, "net: ENet could not be initialised\n");
  });
  return ok;
}

bool ResolveAddress(const std::string& host, uint16_t port, ENetAddress& out) {
  out.port = port;
  if (host.empty() || host == "0.0.0.0" || host == "*") {
    out.host = ENET_HOST_ANY;
    return true;
  }
  // The numeric form is tried first, so a dotted address needs no name lookup, which can block.
  if (enet_address_set_host_ip(&out, host.c_str()) == 0) return true;
  return enet_address_set_host(&out, host.c_str()) == 0;
}

uint16_t BoundPort(ENetHost* host) {
  ENetAddress a{};
  if (!host || enet_socket_get_address(host->socket, &a) != 0) return 0;
  return a.port;
}

std::string AddressText(const ENetAddress& a) {
  char ip[64] = "?";
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(a.port);
}

ENetPacket* MakePacket(const std::vector<uint8_t>& bytes, bool reliable) {
  return enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
}

// With minimum and maximum equal, elapsed time alone decides when ENet drops the peer, whatever
// the attempt limit of 32 says.
void SetPeerTimeout(ENetPeer* peer, uint32_t timeoutMs) { enet_peer_timeout(peer, 32, timeoutMs, timeoutMs); }

void KeepThrottleOpen(ENetPeer* peer) {
  // Deceleration 0: the throttle stays fully open; the state we send is small and periodic.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

std::optional<uint32_t> FetchConnectCookie(ENetHost* host, const ENetAddress& server, uint32_t timeoutMs) {
  if (!host) return std::nullopt;
  const uint32_t nonce = RandomNonce();
  const auto ask = CookieAsk(nonce);
  const int64_t until = NowMicros() + static_cast<int64_t>(timeoutMs) * 1000;
  constexpr int64_t kAskEveryUs = 200'000;
  for (int64_t now = NowMicros(), askAt = now; now < until; now = NowMicros()) {
    if (now >= askAt) {
      ENetBuffer out{const_cast<uint8_t*>(ask.data()), ask.size()};
      (void)enet_socket_send(host->socket, &server, &out, 1);
      askAt = now + kAskEveryUs;
    }
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    // Sleeps until the next ask or the deadline, whichever is nearer, rounded up so the wait is
    // never 0 ms and the loop cannot spin: 200,000 us gives 201 ms, 400 us gives 1 ms.
    const auto waitMs = static_cast<enet_uint32>(std::max<int64_t>(1, std::min(askAt, until) - now) / 1000 + 1);
    if (enet_socket_wait(host->socket, &wait, waitMs) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE)) continue;
    uint8_t in[64];
    ENetBuffer buffer{in, sizeof in};
    ENetAddress from{};
    for (int n; (n = enet_socket_receive(host->socket, &from, &buffer, 1)) > 0;) {
      const auto answer = ReadCookieAnswer(in, static_cast<size_t>(n));
      // Each repeat carries the same nonce, so a late answer to an earlier ask still counts; other
      // datagrams are read and dropped.
      if (answer && answer->nonce == nonce && from.host == server.host && from.port == server.port)
        return answer->cookie;
    }
  }
  return std::nullopt;
}

ENetPeer* ConnectWithCookie(ENetHost* host, const ENetAddress& server, size_t channels, uint32_t timeoutMs) {
  const auto cookie = FetchConnectCookie(host, server, timeoutMs);
  return cookie ? enet_host_connect(host, &server, channels, *cookie) : nullptr;
}

}  // namespace net
