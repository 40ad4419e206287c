/*
 * Holds a side's completed items hidden, each with the time it was taken, until they are destroyed
 * or have waited too long. Hide frees the slots, and RestoreOverdue must be called repeatedly to
 * clear the list.
 */
#include "online/finished_pairs.h"

#include <algorithm>

#include "match/object.h"
#include "match/player.h"
#include "online/object_online.h"

namespace quorbit::online {

void FinishedPairs::Hide(Player& side, float now) {
  for (const rt::Ref<Object>& slot : {side.object1, side.object2}) {
    Object* o = slot.get();
    if (!o) continue;
    items_.push_back({slot, now});
    // Out of its slot but still the side's: the master client's effects land on its table.
    o->isHandle = false;
    o->gameObject().SetActive(false);
  }
  side.object1 = nullptr;
  side.object2 = nullptr;
  side.ShowFreeSlotMarker(true);
}

void FinishedPairs::RestoreOverdue(float now, float bound) {
  // An item already gone or about to be destroyed is just forgotten; one exactly at the bound
  // still waits.
  std::erase_if(items_, [&](const Waiting& w) {
    Object* o = w.item.get();
    if (!o || o->gameObject().destroyPending()) return true;
    if (now - w.since <= bound) return false;
    o->isLockedOnTable = false;
    o->gameObject().SetActive(true);
    if (ObjectOnline* online = o->GetComponent<ObjectOnline>()) online->ReturnToHeap();
    return true;
  });
}

std::vector<int32_t> FinishedPairs::waitingIds() const {
  std::vector<int32_t> ids;
  // Items sharing an id yield it once, and those being destroyed yield none.
  for (const Waiting& w : items_)
    if (const Object* o = w.item.get();
        o && !o->gameObject().destroyPending() && std::find(ids.begin(), ids.end(), o->id) == ids.end())
      ids.push_back(o->id);
  return ids;
}

}  // namespace quorbit::online
