#include "match/player.h"

#include "match/game_manager.h"
#include "match/object.h"
#include "match/sounds.h"
#include "platform/physics.h"

namespace quorbit {

void Player::Start() {
  if (GameManager* gm = GameManager::Instance.get()) gm->mode().SideStarted(*this);
}

void Player::Update() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  gm->mode().SideUpdate(*this);
  if (!isMainPlayer) return;
  // A stopped game (the pause dialog, a video) takes no hint or extra-time key.
  if (engine().time().timeScale == 0.0f) return;
  const rt::Input& input = engine().input();
  if (input.GetKeyDown(rt::Key::Space)) gm->mode().Hint(*this);
  if (input.GetKeyDown(rt::Key::E)) gm->mode().ExtraTime(*this);
}

rt::GameObject* Player::SlotAnchor(int slot) const {
  rt::GameObject* t = table.get();
  rt::GameObject* holder = t ? t->child(slot) : nullptr;
  return holder ? holder->child(0) : nullptr;
}

void Player::ShowFreeSlotMarker(bool shown) const {
  if (rt::GameObject* t = table.get())
    if (rt::GameObject* marker = t->child(2)) marker->SetActive(shown);
}

void Player::SpawnPairEffects() const {
  const GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  for (int slot = 0; slot < 2; ++slot)
    if (const rt::GameObject* anchor = SlotAnchor(slot))
      engine().Instantiate(gm->vfx_destroy, anchor->position(), rt::Quat(1, 0, 0, 0));
}

void Player::PlaceOnTable(Object& item, bool withSounds) {
  const GameManager* gm = GameManager::Instance.get();
  const bool audible = withSounds && gm && gm->mainPlayer == this;
  Object* first = object1.get();
  Object* second = object2.get();
  if (!first && !second) {
    if (audible) sounds::ClickRight();
    item.StartMoveToTable();
    return;
  }
  if (first && !second) {
    if (item.id != first->id) {
      if (audible) sounds::ClickWrong();
      item.DropToHeap();
      item.StartRoutine(item.HandleWallCanOpen());
    } else if (first != &item) {
      if (audible) sounds::ClickRight();
      item.StartMoveToTable();
    }
  }
  if (second) {
    // A completing table takes nothing: the item hangs, weightless, where it was released. It
    // is stopped there, or an item let go in flight would sail off the stage for good.
    if (rt::Rigidbody* body = item.rigidbody.get()) {
      body->SetVelocity(rt::Vec3(0.0f));
      body->SetAngularVelocity(rt::Vec3(0.0f));
    }
  }
}

}  // namespace quorbit
