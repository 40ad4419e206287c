#pragma once
// Small lookups the online code shares: views and their ids, the side behind a view id, the
// play area's far bounds and the slots a destruction is emptying.
#include <cstdint>

#include "match/match_scene.h"
#include "platform/engine.h"
#include "platform/network.h"

namespace quorbit {
class Player;
}  // namespace quorbit

namespace quorbit::online {

/// The network view on the component's object, or nullptr.
[[nodiscard]] rt::NetworkView* ViewOf(const rt::Component& c);
/// The id of that view, or -1 when there is none.
[[nodiscard]] int32_t ViewIdOf(const rt::Component* c);
/// The side whose network view has this id, or nullptr.
[[nodiscard]] Player* PlayerOfView(rt::Engine& engine, int32_t viewId);
/// True on the room's master client.
[[nodiscard]] bool IsMaster(rt::Engine& engine);

/// True when a point lies well beyond the walls (past the floor and the ramps) or below the floor.
[[nodiscard]] bool FarOutsidePlayArea(const MatchScene& scene, const rt::Vec3& p);
/// Forgets slot items whose destruction is already under way (they are gone at the end of
/// this frame), so a release handled in the same frame sees the table as it will be.
void ForgetDepartingSlots(Player& side);

}  // namespace quorbit::online
