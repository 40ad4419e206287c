#pragma once
// Which rooms a create may join instead of making a new one: a room of the same kind (the same
// version, maximum and lobby-listed properties), open, visible and not full. Two players who
// find no room at the same moment both ask to create; the second then sits in the first one's
// room, so searchers meet whatever the order of their calls.
#include <cstdint>

#include "net/protocol.h"

namespace net {

/// True when a create asks for a room others can find (visible, open, with listed properties);
/// only such a create may be answered with a seat in an existing room of its kind.
[[nodiscard]] bool JoinsItsKind(const CreateRoom& options);
/// The random join that finds rooms of the same kind as `options` with `maxPlayers`.
[[nodiscard]] JoinRandom SameKindAs(const CreateRoom& options, uint8_t maxPlayers);

}  // namespace net
