#include "net/enet_support.h"

#include <cstdio>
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

void SetPeerTimeout(ENetPeer* peer, uint32_t timeoutMs) { enet_peer_timeout(peer, 32, timeoutMs, timeoutMs); }

void KeepThrottleOpen(ENetPeer* peer) {
  // Deceleration 0: the throttle stays fully open; the state we send is small and periodic.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

}  // namespace net
