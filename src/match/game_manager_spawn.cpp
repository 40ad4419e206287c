// Pouring the offline heap.
#include <string>

#include "match/game_manager.h"
#include "match/level_rules.h"
#include "platform/os.h"
#include "platform/prefs.h"

namespace quorbit {

namespace {
constexpr float kPushDown = -750.0f;
constexpr int kPushSideMin = -150;  // inclusive
constexpr int kPushSideMax = 150;   // exclusive
constexpr float kPourInterval = 0.01f;
}  // namespace

void GameManager::PourOne(int32_t templateIndex) {
  if (templateIndex < 0 || templateIndex >= static_cast<int32_t>(listObjects.size())) {
    if (!warnedShortTemplateList_) {
      warnedShortTemplateList_ = true;
      engine().LogError("the item template list holds " + std::to_string(listObjects.size()) +
                        " templates; item " + std::to_string(templateIndex) + " and later are not poured");
    }
    return;
  }
  const rt::GameObject* spawn = spawnTransform.get();
  const rt::Vec3 position = spawn ? spawn->position() : rt::Vec3(0.0f);
  const rt::Quat rotation = spawn ? spawn->rotation() : rt::Quat(1, 0, 0, 0);
  rt::GameObject* item = engine().Instantiate(listObjects[static_cast<size_t>(templateIndex)], position, rotation);
  if (!item) return;
  if (rt::Rigidbody* body = item->GetComponent<rt::Rigidbody>()) {
    rt::Os& os = engine().os();
    const float x = static_cast<float>(os.RandomRange(kPushSideMin, kPushSideMax));
    const float z = static_cast<float>(os.RandomRange(kPushSideMin, kPushSideMax));
    body->AddForce(rt::Vec3(x, kPushDown, z), rt::ForceMode::Force);
  }
}

rt::Routine GameManager::HandleSpawnObject() {
  rt::Prefs& prefs = engine().prefs();
  maxIDObject = level::PairCount(level::Clamp(prefs.GetInt("Level"))) - 1;
  for (int pass = 0; pass < 2; ++pass) {
    // The level is read again for every test, as the pour always did.
    for (int32_t i = 0; i < level::PairCount(level::Clamp(prefs.GetInt("Level"))); ++i) {
      PourOne(i);
      co_await rt::WaitSeconds{kPourInterval};
    }
  }
  co_await rt::NextFrame{};
}

}  // namespace quorbit
