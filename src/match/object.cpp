#include "match/object.h"

#include "match/drag_rule.h"
#include "match/game_manager.h"
#include "match/network_parts.h"
#include "match/player.h"
#include "match/pointer.h"
#include "match/sounds.h"

namespace quorbit {

namespace {
constexpr int kWallsUsed = 4;
const rt::Vec3 kPressTorque{5.0f, 5.0f, 5.0f};
}  // namespace

void Object::Awake() {
  GameManager* gm = GameManager::Instance.get();
  if (gm) {
    gm->mode().ItemCreated(*this);
    return;
  }
  // Without a match controller (the menu's decorative heap) the item stays a plain body.
  RemoveNetworkParts(gameObject());
  engine().Destroy(*this);
}

void Object::Start() {
  rigidbody = GetComponent<rt::Rigidbody>();
  collider = GetComponent<rt::Collider>();
  firstScale = gameObject().localScale();
}

bool Object::TakesInput() const {
  const GameManager* gm = GameManager::Instance.get();
  return !gm || gm->mode().TakesInput(*gm);
}

void Object::FixedUpdate() {
  // Being held is not enough: the drag pauses whenever the mode stops taking input.
  if (!TakesInput() || !isHandle) return;
  if (GameManager* gm = GameManager::Instance.get()) gm->mode().DragStep(*this);
}

rt::Vec3 Object::GetMouseWorldPos() const {
  const GameManager* gm = GameManager::Instance.get();
  return gm ? PointerWorldPosition(engine(), *gm, gameObject().position()) : gameObject().position();
}

void Object::FlyToTarget() {
  rt::Rigidbody* body = rigidbody.get();
  if (!body) return;
  body->SetVelocity(
      DragVelocity(gameObject().position(), posMouseWorld, body->velocity(), engine().time().fixedDeltaTime));
}

void Object::IgnoreWalls(bool ignore) {
  GameManager* gm = GameManager::Instance.get();
  rt::Collider* own = collider.get();
  if (!gm || !own) return;
  // The second bound allows a scene that lists fewer than four walls.
  for (int i = 0; i < kWallsUsed && i < static_cast<int>(gm->listWall.size()); ++i)
    if (rt::Collider* wall = gm->listWall[static_cast<size_t>(i)].get())
      engine().physics().IgnoreCollision(*own, *wall, ignore);
}

void Object::TakeFromFirstSlot() {
  Player* side = player.get();
  // The slot is compared with this item because its side may have another item there, which must
  // keep its place and marker.
  if (!side || side->object1.get() != this) return;
  side->ShowFreeSlotMarker(true);
  side->object1 = nullptr;
  // The item is the player's again: no slot pulls it back.
  StopRoutine(moveToTable_);
  moveToTable_ = {};
}

void Object::TakeFromSecondSlot() {
  Player* side = player.get();
  if (!side || side->object2.get() != this) return;
  StopRoutine(moveToTable_);
  moveToTable_ = {};
  side->object2 = nullptr;
  isLockedOnTable = false;
  // The pair is no longer completing, so the first item has to accept presses again.
  if (Object* first = side->object1.get()) first->isLockedOnTable = false;
}

bool Object::Hanging() const {
  const Player* side = player.get();
  return side && !isHandle && !isLockedOnTable && side->object1.get() != this && side->object2.get() != this;
}

bool Object::RestingInFirstSlot() const {
  const Player* side = player.get();
  return side && side->object1.get() == this && !moveToTable_;
}

namespace {
// The local side's hint is playing its pair: a press of the player's now could take an item
// between the hint's two and leave it hanging over the completing table.
bool HintPlaying() {
  const GameManager* gm = GameManager::Instance.get();
  const Player* side = gm ? gm->mainPlayer.get() : nullptr;
  return side && side->hintPlaying;
}
}  // namespace

void Object::OnPointerDown() {
  if (!TakesInput() || isLockedOnTable || HintPlaying()) return;
  sounds::ClickRight();
  isHandle = true;
  if (rt::Rigidbody* body = rigidbody.get()) body->AddTorque(kPressTorque, rt::ForceMode::Force);
  if (GameManager* gm = GameManager::Instance.get()) gm->mode().Press(*this);
  c = StartRoutine(HandleReturnNormalScale());
}

void Object::HandleMouseDown() {
  if (!TakesInput()) return;
  isHandle = true;
  if (rt::Rigidbody* body = rigidbody.get()) body->AddTorque(kPressTorque, rt::ForceMode::Force);
  PickUp();
}

void Object::PickUp() {
  GameManager* gm = GameManager::Instance.get();
  if (rt::Rigidbody* body = rigidbody.get()) body->SetUseGravity(false);
  // The side is set before TakeFromFirstSlot, which looks for the item in that side's slot;
  // without a controller it is empty and no slot is touched.
  player = gm ? gm->mainPlayer : rt::Ref<Player>();
  IgnoreWalls(true);
  if (gm)
    if (rt::GameObject* wall = gm->wallCanOpen.get()) wall->SetActive(false);
  TakeFromFirstSlot();
}

void Object::OnPointerUp() {
  // Only a press this item accepted has a release; a press ignored on a completing pair (or
  // a hold the hint already ended) leaves the item alone.
  if (!isHandle) return;
  // Cleared before the input test, so a hold ends even when the match stopped taking input during
  // it.
  isHandle = false;
  if (!TakesInput()) return;
  StopRoutine(c);
  if (GameManager* gm = GameManager::Instance.get()) gm->mode().Release(*this);
}

void Object::HandleMouseUp() {
  isHandle = false;
  if (!TakesInput()) return;
  if (Player* side = player.get()) side->PlaceOnTable(*this, false);
}

void Object::DropToHeap() {
  if (rt::Rigidbody* body = rigidbody.get()) {
    body->SetUseGravity(true);
    // Only the vertical speed is dropped: the item keeps its sideways motion and gravity alone
    // starts the fall.
    rt::Vec3 v = body->velocity();
    v.y = 0.0f;
    body->SetVelocity(v);
  }
  // The walls must be solid again to hold the item in the play area.
  IgnoreWalls(false);
  player = nullptr;
}

}  // namespace quorbit
