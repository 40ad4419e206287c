// Pouring the offline heap.
#include <string>

#include "match/game_manager.h"
#include "match/level_rules.h"
#include "match/pour.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {

void GameManager::PourOne(int32_t templateIndex) {
  // An index past the end of the template list is skipped, so a short list shortens the pour and
  // does not stop it. The flag keeps the log to one entry, though both passes meet the same
  // missing indices.
  if (templateIndex < 0 || templateIndex >= static_cast<int32_t>(listObjects.size())) {
    if (!warnedShortTemplateList_) {
      warnedShortTemplateList_ = true;
      engine().LogError("the item template list holds " + std::to_string(listObjects.size()) + " templates; item " +
                        std::to_string(templateIndex) + " and later are not poured");
    }
    return;
  }
  rt::GameObject* item = engine().Instantiate(listObjects[static_cast<size_t>(templateIndex)],
                                              pour::NextSpawnPosition(*this), pour::SpawnRotation(*this));
  if (item) pour::Push(*item);
}

rt::Routine GameManager::HandleSpawnObject() {
  rt::Prefs& prefs = engine().prefs();
  // Ids count from 0: stored level 0 gives 10 pairs, so the highest id is 9.
  maxIDObject = level::PairCount(level::Clamp(prefs.Get(pref::kLevel))) - 1;
  // Each pass pours one copy of every id, so two passes make the pairs: at level 0, ids 0 to 9 and
  // then 0 to 9 again.
  for (int pass = 0; pass < 2; ++pass) {
    // The level is read again for every test, as the pour always did.
    for (int32_t i = 0; i < level::PairCount(level::Clamp(prefs.Get(pref::kLevel))); ++i) {
      PourOne(i);
      co_await rt::WaitSeconds{pour::kInterval};
    }
  }
  co_await rt::NextFrame{};
}

}  // namespace quorbit
