/*
 * Assembles an item's online components so that the view observes the filter alone; the smoothing
 * and body parts are handed to the filter instead of being registered with the view.
 */
#include "online/item_network_parts.h"

#include "online/item_stream_filter.h"
#include "online/network_rigidbody.h"
#include "online/network_smoothing.h"
#include "online/object_online.h"
#include "platform/network.h"

namespace quorbit::online {

void AddItemNetworkParts(rt::GameObject& item) {
  auto& view = item.AddComponent<rt::NetworkView>();
  auto& smoothing = item.AddComponent<NetworkSmoothing>();
  auto& body = item.AddComponent<NetworkRigidbody>();
  auto& filter = item.AddComponent<ItemStreamFilter>();
  filter.SetParts(smoothing, body);
  view.AddObserved(filter);
  item.AddComponent<ObjectOnline>();
}

}  // namespace quorbit::online
