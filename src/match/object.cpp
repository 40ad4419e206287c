#include "match/object.h"

#include "match/drag_rule.h"
#include "match/game_manager.h"
#include "match/network_parts.h"
#include "match/online_hooks.h"
#include "match/player.h"
#include "match/sounds.h"

namespace quorbit {

namespace {
constexpr int kWallsUsed = 4;
constexpr float kDragDepthTowardCamera = 9.0f;
const rt::Vec3 kPressTorque{5.0f, 5.0f, 5.0f};

bool IsOnlineOutsidePlay(const GameManager* gm) {
  return gm && gm->statusNetwork == StatusNetwork::Online && gm->statusGame != StatusGame::Playing;
}
}  // namespace

void Object::Awake() {
  GameManager* gm = GameManager::Instance.get();
  if (gm && gm->statusNetwork == StatusNetwork::Online) return;
  RemoveNetworkParts(gameObject());
  // Without a match controller (the menu's decorative heap) the item stays a plain body.
  if (!gm) engine().Destroy(*this);
}

void Object::Start() {
  rigidbody = GetComponent<rt::Rigidbody>();
  collider = GetComponent<rt::Collider>();
  firstScale = gameObject().localScale();
}

rt::Vec3 Object::GetMouseWorldPos() const {
  const GameManager* gm = GameManager::Instance.get();
  const rt::Camera* camera = gm ? gm->mainCamera.get() : nullptr;
  if (!camera) return gameObject().position();
  const rt::Vec2 pointer = engine().input().pointerPosition();
  const rt::GameObject* plane = gm->plane.get();
  const float depth = camera->WorldToScreenPoint(plane ? plane->position() : rt::Vec3(0.0f)).z;
  return camera->ScreenToWorldPoint(rt::Vec3(pointer.x, pointer.y, depth - kDragDepthTowardCamera));
}

void Object::FixedUpdate() {
  GameManager* gm = GameManager::Instance.get();
  if (IsOnlineOutsidePlay(gm)) return;
  if (gm && gm->statusNetwork == StatusNetwork::Online) {
    if (isHandle) online::DragHeldItem(*this);
    return;
  }
  if (!isHandle) return;
  rt::Rigidbody* body = rigidbody.get();
  if (!body) return;
  posMouseWorld = GetMouseWorldPos();
  body->SetVelocity(
      DragVelocity(gameObject().position(), posMouseWorld, body->velocity(), engine().time().fixedDeltaTime));
}

void Object::IgnoreWalls(bool ignore) {
  GameManager* gm = GameManager::Instance.get();
  rt::Collider* own = collider.get();
  if (!gm || !own) return;
  for (int i = 0; i < kWallsUsed && i < static_cast<int>(gm->listWall.size()); ++i)
    if (rt::Collider* wall = gm->listWall[static_cast<size_t>(i)].get())
      engine().physics().IgnoreCollision(*own, *wall, ignore);
}

void Object::TakeFromFirstSlot() {
  Player* side = player.get();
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
  if (Object* first = side->object1.get()) first->isLockedOnTable = false;
}

void Object::OnPointerDown() {
  GameManager* gm = GameManager::Instance.get();
  if (IsOnlineOutsidePlay(gm)) return;
  if (isLockedOnTable) return;
  sounds::ClickRight();
  isHandle = true;
  if (rt::Rigidbody* body = rigidbody.get()) body->AddTorque(kPressTorque, rt::ForceMode::Force);
  if (gm && gm->statusNetwork == StatusNetwork::Online) {
    online::SendItemPressed(*this);
  } else {
    if (rt::Rigidbody* body = rigidbody.get()) body->SetUseGravity(false);
    player = gm ? gm->mainPlayer : rt::Ref<Player>();
    IgnoreWalls(true);
    if (gm)
      if (rt::GameObject* wall = gm->wallCanOpen.get()) wall->SetActive(false);
    TakeFromFirstSlot();
  }
  c = StartRoutine(HandleReturnNormalScale());
}

void Object::HandleMouseDown() {
  GameManager* gm = GameManager::Instance.get();
  if (IsOnlineOutsidePlay(gm)) return;
  isHandle = true;
  rt::Rigidbody* body = rigidbody.get();
  if (body) body->AddTorque(kPressTorque, rt::ForceMode::Force);
  if (gm)
    if (rt::GameObject* wall = gm->wallCanOpen.get()) wall->SetActive(false);
  if (body) body->SetUseGravity(false);
  player = gm ? gm->mainPlayer : rt::Ref<Player>();
  IgnoreWalls(true);
  TakeFromFirstSlot();
}

bool Object::ReleasedOverOwnTable() const {
  const GameManager* gm = GameManager::Instance.get();
  const rt::Camera* camera = gm ? gm->mainCamera.get() : nullptr;
  if (!camera) return false;
  rt::Physics& physics = engine().physics();
  physics.SyncTransforms();
  const auto hit = physics.Raycast(camera->ScreenPointToRay(engine().input().pointerPosition()), true);
  if (!hit || !hit->collider) return false;
  const auto* box = hit->collider->gameObject().GetComponent<rt::BoxCollider>();
  return box && box->isTrigger && player.get() && player == gm->mainPlayer;
}

void Object::OnPointerUp() {
  // Only a press this item accepted has a release; a press ignored on a completing pair (or
  // a hold the hint already ended) leaves the item alone.
  if (!isHandle) return;
  isHandle = false;
  GameManager* gm = GameManager::Instance.get();
  if (IsOnlineOutsidePlay(gm)) return;
  StopRoutine(c);
  if (gm && gm->statusNetwork == StatusNetwork::Online) {
    online::SendItemReleased(*this);
    return;
  }
  if (ReleasedOverOwnTable()) {
    player->PlaceOnTable(*this, true);
    return;
  }
  DropToHeap();
  StartRoutine(HandleWallCanOpen());
}

void Object::HandleMouseUp() {
  isHandle = false;
  if (IsOnlineOutsidePlay(GameManager::Instance.get())) return;
  if (Player* side = player.get()) side->PlaceOnTable(*this, false);
}

void Object::DropToHeap() {
  if (rt::Rigidbody* body = rigidbody.get()) {
    body->SetUseGravity(true);
    rt::Vec3 v = body->velocity();
    v.y = 0.0f;
    body->SetVelocity(v);
  }
  IgnoreWalls(false);
  player = nullptr;
}

}  // namespace quorbit
