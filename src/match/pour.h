#pragma once
// How every heap is poured, offline by the controller and online by the master client's room
// set-up: copies made at the spawn point one after the other, each with one random push.
#include "match/match_scene.h"
#include "platform/engine.h"

namespace quorbit::pour {

/// Seconds between two copies.
inline constexpr float kInterval = 0.01f;

/// The spawn point's position (the origin without one).
[[nodiscard]] rt::Vec3 SpawnPosition(const MatchScene& scene);
/// Where the next copy starts: the spawn point, moved on first by its spout if it has one.
[[nodiscard]] rt::Vec3 NextSpawnPosition(const MatchScene& scene);
/// The spawn point's rotation (none without one).
[[nodiscard]] rt::Quat SpawnRotation(const MatchScene& scene);
/// Gives a new copy its single random push downwards and sideways.
void Push(rt::GameObject& item);

}  // namespace quorbit::pour
