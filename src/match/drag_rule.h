#pragma once
// How a held item flies after the pointer: the new velocity for one physics step.
#include "platform/math.h"

namespace quorbit {

/// Near the target the item brakes by half; low over the play area it flies straight at the
/// target at 21 units/s; at a height of 12.2 or more it blends towards 7 units/s.
[[nodiscard]] rt::Vec3 DragVelocity(const rt::Vec3& position, const rt::Vec3& target, const rt::Vec3& velocity);

}  // namespace quorbit
