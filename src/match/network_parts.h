#pragma once
// The components that only an online copy of an item needs. They carry the NetworkPart mark
// (the online code defines them), so an offline copy (and a menu copy) can drop them when it
// is created without the match knowing what they are.
#include "platform/engine.h"
#include "platform/network.h"

namespace quorbit {

/// Marks a component that exists for the network only.
class NetworkPart {
 public:
  virtual ~NetworkPart() = default;
};

/// Destroys every component of the listed types on `object` (end of frame).
template <class... Components>
void RemoveComponents(rt::GameObject& object) {
  [[maybe_unused]] auto removeAll = [&object]<class C>() {
    for (C* c : object.GetComponents<C>()) object.engine().Destroy(*c);
  };
  (removeAll.template operator()<Components>(), ...);
}

/// Destroys every component of `item` that exists for the network only, its network view
/// included (end of frame), the last added first.
inline void RemoveNetworkParts(rt::GameObject& item) {
  const std::vector<rt::Component*> parts = item.GetComponents<rt::Component>();
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    if (dynamic_cast<NetworkPart*>(*it) || dynamic_cast<rt::NetworkView*>(*it)) item.engine().Destroy(**it);
}

}  // namespace quorbit
