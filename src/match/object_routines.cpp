// The item's timed routines: easing back to its size, the returning wall, and the flight into
// a table slot with the completion of a pair.
#include <algorithm>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "match/sounds.h"

namespace quorbit {

namespace {
constexpr float kScaleRestoreSeconds = 0.5f;
constexpr float kWallOpenSeconds = 0.3f;
constexpr float kMoveToTableSeconds = 0.75f;
constexpr float kTableScale = 0.85f;
constexpr float kPairPauseSeconds = 0.06f;

void StopBody(rt::Rigidbody* body) {
  if (!body) return;
  body->SetAngularVelocity(rt::Vec3(0.0f));
  body->SetVelocity(rt::Vec3(0.0f));
}
}  // namespace

// The fraction t / duration applies to the gap still left, not to the whole way, so the steps
// compound: at t = 0.25 half of the remaining difference goes. The first pass has t = 0 and
// changes nothing.
rt::Routine Object::HandleReturnNormalScale() {
  const float duration = kScaleRestoreSeconds;
  float t = 0.0f;
  const rt::Vec3 target = firstScale;
  do {
    const rt::Vec3 scale = gameObject().localScale();
    gameObject().SetLocalScale(scale + (target - scale) * rt::Clamp01(t / duration));
    t += engine().time().fixedDeltaTime;
    co_await rt::NextPhysicsStep{};
  } while (t < duration);
  co_await rt::NextFrame{};
}

rt::Routine Object::HandleWallCanOpen() {
  GameManager* gm = GameManager::Instance.get();
  rt::Collider* own = collider.get();
  rt::Ref<rt::Collider> wall0 = gm && !gm->listWall.empty() ? gm->listWall[0] : rt::Ref<rt::Collider>();
  rt::Ref<rt::GameObject> marker = gm ? gm->wallCanOpen : rt::Ref<rt::GameObject>();
  if (own && wall0) engine().physics().IgnoreCollision(*own, *wall0, true);
  if (rt::GameObject* m = marker.get()) m->SetActive(true);
  // Only this item passes through the first wall, and only for this wait. The item's collider, the
  // wall and the marker are looked up again afterwards because each may be gone by then.
  co_await rt::WaitSeconds{kWallOpenSeconds};
  if (rt::GameObject* m = marker.get()) m->SetActive(false);
  if (rt::Collider* self = collider.get())
    if (rt::Collider* wall = wall0.get()) engine().physics().IgnoreCollision(*self, *wall, false);
  co_await rt::NextFrame{};
}

void Object::StartMoveToTable() { moveToTable_ = StartRoutine(HandleMoveToTable()); }

rt::Routine Object::HandleMoveToTable() {
  const rt::Ref<Player> side = player;
  if (!side) co_return;
  // Decided before the slots are written below: a filled first slot with an empty second makes
  // this item the partner; otherwise it takes the first slot.
  const bool secondSlot = side->object1 && !side->object2;
  StopBody(rigidbody.get());
  const rt::Ref<rt::GameObject> anchor = side->SlotAnchor(secondSlot ? 1 : 0);
  // A head start of 0.25 leaves 0.5 seconds of flight, and one of 0.75 or more skips the loop. It
  // is cleared at once so that it does not shorten the next flight too.
  float t = std::clamp(moveToTableHeadStart, 0.0f, kMoveToTableSeconds);
  moveToTableHeadStart = 0.0f;
  float duration = kMoveToTableSeconds;
  if (secondSlot) {
    // The slot is claimed before the first wait, so PlaceOnTable already counts it as taken while
    // the item is still in the air.
    side->object2 = this;
    // The pair is completing: neither item may be taken away any more.
    isLockedOnTable = true;
    if (Object* first = side->object1.get()) first->isLockedOnTable = true;
  } else {
    side->ShowFreeSlotMarker(false);
    side->object1 = this;
  }

  const rt::Quat tablePose = rt::EulerDegrees(eulerAngleTable);
  const rt::Vec3 tableScale = firstScale * kTableScale;
  while (t < duration) {
    const float f = rt::Clamp01(t / duration);
    rt::GameObject& self = gameObject();
    // The anchor's position is read in each step, so a moving table is followed; without an anchor
    // the item only turns and scales.
    if (const rt::GameObject* a = anchor.get()) {
      const rt::Vec3 p = self.position();
      self.SetPosition(p + (a->position() - p) * f);
    }
    self.SetRotation(rt::Nlerp(self.rotation(), tablePose, f));
    const rt::Vec3 s = self.localScale();
    self.SetLocalScale(s + (tableScale - s) * f);
    t += engine().time().fixedDeltaTime;
    // Speed picked up from the physics between steps would add to the scripted path.
    StopBody(rigidbody.get());
    co_await rt::NextPhysicsStep{};
  }
  StopBody(rigidbody.get());
  t = 0.0f;
  duration = kPairPauseSeconds;
  if (!side) co_return;
  if (!secondSlot) {
    moveToTable_ = {};
    co_await rt::NextFrame{};
    co_return;
  }

  sounds::Win();
  rt::Ref<GameManager> gm = GameManager::Instance.get();
  if (gm) gm->mode().ShowPairEffects(*side);
  while (t < duration) {
    t += engine().time().fixedDeltaTime;
    co_await rt::NextPhysicsStep{};
  }
  if (!side || !gm) co_return;
  if (side == gm->mainPlayer) {
    side->ShowFreeSlotMarker(true);
    side->isStartHint = true;
  }
  const Object* first = side->object1.get();
  // PlaceOnTable pairs equal ids only, so this item's own id can stand in when the first one is
  // gone.
  gm->mode().FinishPair(*side, first ? first->id : id);
  co_await rt::NextFrame{};
}

}  // namespace quorbit
