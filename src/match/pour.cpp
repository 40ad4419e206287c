/*
 * Reads the spawn point through the scene's weak reference, with the origin and no rotation
 * standing in when it is gone.
 */
#include "match/pour.h"

#include "match/spawn_spout.h"
#include "platform/os.h"
#include "platform/physics.h"

namespace quorbit::pour {

namespace {
constexpr float kPushDown = -750.0f;
constexpr int kPushSideMin = -150;  // inclusive
constexpr int kPushSideMax = 150;   // exclusive
}  // namespace

rt::Vec3 SpawnPosition(const MatchScene& scene) {
  const rt::GameObject* spawn = scene.spawnTransform.get();
  return spawn ? spawn->position() : rt::Vec3(0.0f);
}

rt::Vec3 NextSpawnPosition(const MatchScene& scene) {
  // The spout moves the spawn object itself, so the position is read only afterwards; read first,
  // it would be the previous copy's point.
  if (rt::GameObject* spawn = scene.spawnTransform.get())
    if (SpawnSpout* spout = spawn->GetComponent<SpawnSpout>()) spout->Next();
  return SpawnPosition(scene);
}

rt::Quat SpawnRotation(const MatchScene& scene) {
  const rt::GameObject* spawn = scene.spawnTransform.get();
  return spawn ? spawn->rotation() : rt::Quat(1, 0, 0, 0);
}

void Push(rt::GameObject& item) {
  rt::Rigidbody* body = item.GetComponent<rt::Rigidbody>();
  if (!body) return;
  rt::Os& os = item.engine().os();
  const float x = static_cast<float>(os.RandomRange(kPushSideMin, kPushSideMax));
  // Drawn apart from x, each from -150 to 149, so the sideways part stays below about 212 against
  // 750 downwards.
  const float z = static_cast<float>(os.RandomRange(kPushSideMin, kPushSideMax));
  body->AddForce(rt::Vec3(x, kPushDown, z), rt::ForceMode::Force);
}

}  // namespace quorbit::pour
