/*
 * Bounds how long and how many unfinished connections may hold slots. Configure has to run first,
 * since it sizes the per-slot table that SweepHalfOpen compares with ENet's peers on each call.
 */
#include "net/admission.h"

#include <algorithm>

namespace net {

namespace {
bool Handshaking(const ENetPeer& p) {
  switch (p.state) {
    case ENET_PEER_STATE_CONNECTING:
    case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
    case ENET_PEER_STATE_CONNECTION_PENDING:
    case ENET_PEER_STATE_CONNECTION_SUCCEEDED: return true;
    default: return false;
  }
}
}  // namespace

void Admission::Configure(ENetHost* host, const ServerConfig& config) {
  const ServerLimits& lim = config.limits;
  if (host) {
    host->duplicatePeers = std::clamp<size_t>(lim.maxConnectionsPerAddress, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    halfOpen_.assign(host->peerCount, HalfOpen{});
  }
  handshakeTimeoutUs_ = static_cast<int64_t>(lim.handshakeTimeoutMs) * 1000;
  // The reserve stops at maxClients - 1, so at least one newcomer can wait: 8 clients with 20
  // reserved leave 1.
  const size_t reserve = std::min(lim.reservedSlots, config.maxClients > 0 ? config.maxClients - 1 : 0);
  maxWaiting_ = std::max<size_t>(1, config.maxClients - reserve);
}

size_t Admission::SweepHalfOpen(ENetHost* host, int64_t nowUs) {
  if (!host) return 0;
  size_t freed = 0;
  for (size_t i = 0; i < host->peerCount && i < halfOpen_.size(); ++i) {
    ENetPeer& p = host->peers[i];
    HalfOpen& h = halfOpen_[i];
    if (!Handshaking(p)) {
      h = HalfOpen{};
      continue;
    }
    // A different connect id means the slot was reused between sweeps, so the new handshake gets
    // its full time.
    if (h.sinceUs == 0 || h.connectId != p.connectID) {
      h.connectId = p.connectID;
      h.sinceUs = nowUs;
      continue;
    }
    if (nowUs - h.sinceUs > handshakeTimeoutUs_) {
      enet_peer_reset(&p);  // no event: the application never saw this connection
      h = HalfOpen{};
      ++freed;
    }
  }
  return freed;
}

}  // namespace net
