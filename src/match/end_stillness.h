#pragma once
// The moment a level is decided the heap stays as it lies under the result panel: an item the
// player still held, or had let go over a busy table, falls back into the heap, and an item
// resting in a table slot keeps its place there, whatever still tumbles onto it. Nothing the
// player did last is left in the air over the result.
#include "platform/engine.h"

namespace quorbit {

class GameManager;

namespace end_stillness {

/// Called as the end is shown: lets go of held and hanging items and starts holding the
/// table's resting items still for as long as the match stays ended (a continued level takes
/// them back into play as they are).
void Settle(GameManager& gm);

}  // namespace end_stillness
}  // namespace quorbit
