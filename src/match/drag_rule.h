#pragma once
// How a held item flies after the pointer: the new velocity for one physics step.
#include "platform/math.h"

namespace quorbit {

/// Near the target (under 0.16) the item brakes by half each step. Low over the play area
/// (below a height of 12.2) it flies straight at the target at 21 units/s, easing in over the
/// last stretch so that no step carries it past the target. At a height of 12.2 or more it
/// blends 40 % of the way towards 7 units/s each step. `stepSeconds` is the physics step.
[[nodiscard]] rt::Vec3 DragVelocity(const rt::Vec3& position, const rt::Vec3& target, const rt::Vec3& velocity,
                                    float stepSeconds = 0.02f);

}  // namespace quorbit
