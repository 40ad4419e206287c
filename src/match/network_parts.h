#pragma once
// The components that only an online copy of an item needs. An offline copy (and a menu copy)
// drops them when it is created; the online code names them in network_parts.cpp.
#include "platform/engine.h"

namespace quorbit {

/// Destroys every component of `item` that exists for the network only (end of frame).
void RemoveNetworkParts(rt::GameObject& item);

/// Destroys every component of the listed types on `object` (end of frame).
template <class... Components>
void RemoveComponents(rt::GameObject& object) {
  [[maybe_unused]] auto removeAll = [&object]<class C>() {
    for (C* c : object.GetComponents<C>()) object.engine().Destroy(*c);
  };
  (removeAll.template operator()<Components>(), ...);
}

}  // namespace quorbit
