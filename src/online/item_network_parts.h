#pragma once
// What an item carries only online: its network view, the streamed smoothing and body parts
// (in that order, through the item's stream filter) and its remote calls. Each carries the
// NetworkPart mark, so offline and menu copies drop them when they are created.
#include "platform/engine.h"

namespace quorbit::online {

/// Adds the online parts to an item template's root (after its body, collider and Object).
void AddItemNetworkParts(rt::GameObject& item);

}  // namespace quorbit::online
