#pragma once
// The pointer as the match sees it: where a held item flies to, and whether a release lands on
// a table's release volume.
#include "match/match_scene.h"
#include "platform/engine.h"

namespace quorbit {

/// How far nearer the camera than the play area (`plane`) held items fly; the table's release
/// volume is built at the same depth.
inline constexpr float kDragDepthTowardCamera = 9.0f;

/// The pointer's drag target: under the pointer, kDragDepthTowardCamera nearer the camera than
/// the play area; `fallback` without a camera.
[[nodiscard]] rt::Vec3 PointerWorldPosition(rt::Engine& engine, const MatchScene& scene, const rt::Vec3& fallback);

/// True when the pointer ray meets a trigger box first (a table's release volume).
[[nodiscard]] bool PointerOverTrigger(rt::Engine& engine, const MatchScene& scene);

}  // namespace quorbit
