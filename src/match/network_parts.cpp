#include "match/network_parts.h"

namespace quorbit {

void RemoveNetworkParts(rt::GameObject& item) {
  // The online code lists its item parts here: the smoothing behaviour, the body streamer and
  // the network view, e.g. RemoveComponents<NetworkSmoothing, NetworkRigidbody, NetworkView>(item).
  RemoveComponents<>(item);
}

}  // namespace quorbit
