#include "match/end_stillness.h"

#include <vector>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "platform/physics.h"

namespace quorbit::end_stillness {

namespace {

// One item resting in a slot and the pose it keeps.
struct Held {
  rt::Ref<Object> item;
  rt::Vec3 position{0.0f};
  rt::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

void Remember(std::vector<Held>& held, Object& item) {
  for (const Held& h : held)
    if (h.item.get() == &item) return;
  held.push_back({rt::Ref<Object>(&item), item.gameObject().position(), item.gameObject().rotation()});
}

// Each physics step, after the world moved: what a falling item pushed is put back where it
// lay, so the result panel never shows an item knocked off its slot. An item that comes to
// rest in a slot after the end (it was on its way) is held from then on.
rt::Routine HoldTablesStill(rt::Ref<GameManager> gm) {
  std::vector<Held> held;
  while (gm && gm->statusGame == StatusGame::End) {
    for (Player* side : gm->engine().FindAll<Player>())
      if (Object* first = side->object1.get(); first && first->RestingInFirstSlot()) Remember(held, *first);
    std::erase_if(held, [](const Held& h) {
      const Object* o = h.item.get();
      return !o || o->gameObject().destroyPending() || !o->RestingInFirstSlot();
    });
    for (Held& h : held) {
      rt::GameObject& o = h.item->gameObject();
      o.SetPosition(h.position);
      o.SetRotation(h.rotation);
      if (rt::Rigidbody* body = h.item->rigidbody.get()) {
        body->SetVelocity(rt::Vec3(0.0f));
        body->SetAngularVelocity(rt::Vec3(0.0f));
      }
    }
    co_await rt::NextPhysicsStep{};
  }
}

// The item goes back to the heap as a release away from the table sends it.
void LetGo(Object& item) {
  item.isHandle = false;
  item.DropToHeap();
  item.StartRoutine(item.HandleWallCanOpen());
}

}  // namespace

void Settle(GameManager& gm) {
  for (Player* side : gm.engine().FindAll<Player>()) side->StopHint();
  for (Object* item : gm.engine().FindAll<Object>()) {
    if (item->gameObject().destroyPending()) continue;
    if (item->isHandle || item->Hanging()) LetGo(*item);
  }
  gm.StartRoutine(HoldTablesStill(rt::Ref<GameManager>(&gm)));
}

}  // namespace quorbit::end_stillness
