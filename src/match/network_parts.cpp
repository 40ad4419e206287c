/*
 * Forwards the removal of an item's network-only components to the online code.
 */
#include "match/network_parts.h"

#include "online/item_network_parts.h"

namespace quorbit {

void RemoveNetworkParts(rt::GameObject& item) { online::RemoveItemNetworkParts(item); }

}  // namespace quorbit
