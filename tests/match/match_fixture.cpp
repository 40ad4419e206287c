/*
 * Finds where an item can be pressed and plays it through the pointer. PlaceByPointer chains the
 * steps: Grab presses at the point PressPointOf finds, DragTo waits for the item to catch up, and
 * the release follows over the table. The waits are bounded and do not tell the caller when they
 * run out.
 */
#include "match_fixture.h"

namespace quorbit::testing {

bool MatchTest::PressPointOf(const Object& item, rt::Vec2& out) {
  const rt::GameObject& body = item.gameObject();
  const rt::Vec3 right = camera().gameObject().rotation() * rt::Vec3(1, 0, 0);
  const rt::Vec3 up = camera().gameObject().rotation() * rt::Vec3(0, 1, 0);
  engine().physics().SyncTransforms();
  // The offsets follow the camera's right and up axes, so they move the probe across the screen at
  // any camera angle.
  for (const rt::Vec3& probe : {rt::Vec3(0.0f), right * 0.18f, -right * 0.18f, up * 0.18f, -up * 0.18f}) {
    const rt::Vec2 p = ScreenOf(body.position() + probe);
    const auto hit = engine().physics().Raycast(camera().ScreenPointToRay(p), false);
    // A ray stopped by another body does not count; `out` is written only on success.
    if (hit && hit->collider && &hit->collider->gameObject() == &body) {
      out = p;
      return true;
    }
  }
  return false;
}

bool MatchTest::Grab(Object& item) {
  rt::Vec2 p;
  if (!PressPointOf(item, p)) return false;
  PressAt(p);
  return item.isHandle;
}

void MatchTest::DragTo(Object& item, rt::Vec2 screen) {
  MoveTo(screen);
  RunUntil([&] { return glm::length(item.gameObject().position() - item.posMouseWorld) < 0.2f; }, 120);
}

// True means the grab worked, not that the item reached a slot.
bool MatchTest::PlaceByPointer(Object& item) {
  if (!Grab(item)) return false;
  DragTo(item, TablePoint());
  ReleaseAt(TablePoint());
  return true;
}

Object* MatchTest::VisibleItem(const std::function<bool(const Object&)>& accept) {
  for (Object* o : Items()) {
    if (o == side().object1.get() || o == side().object2.get() || o->isHandle) continue;
    if (accept && !accept(*o)) continue;
    rt::Vec2 p;
    if (PressPointOf(*o, p)) return o;
  }
  return nullptr;
}

void MatchTest::WaitForArrival(const Object& item, int slot) {
  const rt::GameObject* anchor = side().SlotAnchor(slot);
  RunUntil([&] { return glm::length(item.gameObject().position() - anchor->position()) < 0.02f; }, 120);
}

}  // namespace quorbit::testing
