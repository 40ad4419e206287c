#include "match/escape_net.h"

#include <cstdio>
#include <limits>
#include <string>

#include "match/game_manager.h"
#include "match/object.h"
#include "platform/network.h"

namespace quorbit {

namespace {

// An item the player holds, or one on a table or flying there, is the match's business.
bool Loose(const Object& item) { return !item.isHandle && !item.player && !item.isLockedOnTable; }

void Stop(rt::Rigidbody& body) {
  body.SetVelocity(rt::Vec3(0.0f));
  body.SetAngularVelocity(rt::Vec3(0.0f));
}

}  // namespace

void EscapeNet::FindInnerFaces() {
  faces_.clear();
  wall0Face_ = -1;
  const GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  std::vector<const rt::BoxCollider*> walls;
  rt::Vec3 middle(0.0f);
  for (const rt::Ref<rt::Collider>& ref : gm->listWall)
    if (const auto* box = dynamic_cast<const rt::BoxCollider*>(ref.get())) {
      walls.push_back(box);
      middle += box->gameObject().position();
    }
  if (walls.empty()) return;
  middle /= static_cast<float>(walls.size());
  // Each wall's inner face is the face of its box that looks at the middle of the walls from
  // nearest by.
  for (const rt::BoxCollider* box : walls) {
    const rt::GameObject& o = box->gameObject();
    const rt::Vec3 half = 0.5f * box->size * o.lossyScale();
    const rt::Vec3 centre = o.position() + o.rotation() * (box->center * o.lossyScale());
    Plane best{};
    float nearest = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis)
      for (const float sign : {-1.0f, 1.0f}) {
        rt::Vec3 local(0.0f);
        local[axis] = sign;
        const rt::Vec3 normal = o.rotation() * local;
        const rt::Vec3 point = centre + normal * half[axis];
        const float distance = glm::dot(normal, middle - point);
        if (distance > 0.0f && distance < nearest) {
          nearest = distance;
          best = {point, normal};
        }
      }
    if (nearest < std::numeric_limits<float>::max()) {
      if (!gm->listWall.empty() && box == gm->listWall[0].get()) wall0Face_ = static_cast<int>(faces_.size());
      faces_.push_back(best);
    }
  }
}

bool EscapeNet::InsidePlayArea(const rt::Vec3& point) const {
  if (faces_.empty() || point.y <= floorHeight) return false;
  // A point must be strictly in front of every face; one lying exactly on a face counts as
  // outside.
  for (const Plane& f : faces_)
    if (glm::dot(f.normal, point - f.point) <= 0.0f) return false;
  return true;
}

bool EscapeNet::OverWall0(const rt::Vec3& point) const {
  if (wall0Face_ < 0 || point.y <= floorHeight) return false;
  for (size_t i = 0; i < faces_.size(); ++i) {
    const bool inside = glm::dot(faces_[i].normal, point - faces_[i].point) > 0.0f;
    if (inside != (static_cast<int>(i) != wall0Face_)) return false;
  }
  return true;
}

bool EscapeNet::WithinReach(const rt::Vec3& point) const {
  if (point.y <= floorHeight) return false;
  const GameManager* gm = GameManager::Instance.get();
  const rt::Camera* camera = gm ? gm->mainCamera.get() : nullptr;
  if (!camera) return InsidePlayArea(point);
  const rt::Vec3 s = camera->WorldToScreenPoint(point);
  const rt::Screen& screen = engine().screen();
  return s.z > minReachDepth && s.x > 0.0f && s.y > 0.0f && s.x < static_cast<float>(screen.width) &&
         s.y < static_cast<float>(screen.height);
}

void EscapeNet::ReturnToHeap(Object& item) const {
  const GameManager* gm = GameManager::Instance.get();
  const rt::GameObject* spawn = gm ? gm->spawnTransform.get() : nullptr;
  if (!spawn) return;
  rt::GameObject& o = item.gameObject();
  const rt::Vec3 was = o.position();
  char where[64];
  std::snprintf(where, sizeof where, "%.2f %.2f %.2f", static_cast<double>(was.x), static_cast<double>(was.y),
                static_cast<double>(was.z));
  // A hanging item leaves its side: it is a heap item again, under gravity and inside the walls.
  if (item.player) item.DropToHeap();
  item.IgnoreWalls(false);  // also wall 0, if it was letting the item in
  o.SetPosition(spawn->position());
  o.SetRotation(spawn->rotation());
  if (rt::Rigidbody* body = item.rigidbody.get()) {
    body->SetUseGravity(true);
    Stop(*body);
  }
  engine().Log("item " + std::to_string(item.id) + " left the play area (at " + where + ") and is poured again");
}

void EscapeNet::Update() {
  if (faces_.empty()) FindInnerFaces();
  // Only the device that decides the heap mends it (online the other device's copies follow
  // the master client's). Wall 0 opens on both, or the copy of an item the master lets in
  // would stay stuck against it, away from where the stream puts it.
  const GameManager* gm = GameManager::Instance.get();
  if (gm && !gm->mode().DecidesHeap(*gm)) {
    outside_.clear();
    for (Object* item : engine().FindAll<Object>())
      if (!item->gameObject().destroyPending() && item->rigidbody && Loose(*item) &&
          OverWall0(item->gameObject().position()))
        LetInOverWall0(*item);
    CloseWall0BehindReturned();
    return;
  }
  const float dt = engine().time().deltaTime;
  std::unordered_map<const Object*, float> still;
  for (Object* item : engine().FindAll<Object>()) {
    if (item->gameObject().destroyPending() || !item->rigidbody) continue;
    const rt::Vec3 at = item->gameObject().position();
    if (item->Hanging()) {
      Stop(*item->rigidbody);  // it hangs where it was let go, nudged at most
      if (!WithinReach(at)) CountOutside(*item, dt, graceSeconds, still);
      continue;
    }
    if (!Loose(*item) || InsidePlayArea(at)) continue;
    if (OverWall0(at)) {
      LetInOverWall0(*item);
      // The ramp is steep enough to slide on, yet an item slowed to a stop there falls asleep
      // before it slides off: woken with a push into the play area, it slides back down.
      if (item->rigidbody->sleeping())
        item->rigidbody->SetVelocity(faces_[static_cast<size_t>(wall0Face_)].normal * slideBackSpeed);
      CountOutside(*item, dt, overWall0GraceSeconds, still);
    } else {
      CountOutside(*item, dt, graceSeconds, still);
    }
  }
  outside_.swap(still);
  CloseWall0BehindReturned();
}

void EscapeNet::LetInOverWall0(Object& item) {
  for (const rt::Ref<Object>& r : lettingIn_)
    if (r.get() == &item) return;
  const GameManager* gm = GameManager::Instance.get();
  rt::Collider* wall0 = gm && !gm->listWall.empty() ? gm->listWall[0].get() : nullptr;
  rt::Collider* own = item.collider.get();
  if (!wall0 || !own) return;
  engine().physics().IgnoreCollision(*own, *wall0, true);
  lettingIn_.push_back(rt::Ref<Object>(&item));
}

void EscapeNet::CloseWall0BehindReturned() {
  const GameManager* gm = GameManager::Instance.get();
  rt::Collider* wall0 = gm && !gm->listWall.empty() ? gm->listWall[0].get() : nullptr;
  std::erase_if(lettingIn_, [&](const rt::Ref<Object>& r) {
    Object* o = r.get();
    if (!o || o->gameObject().destroyPending()) return true;
    if (!Loose(*o)) return true;  // held or on the table: the walls are the match's business now
    if (!InsidePlayArea(o->gameObject().position())) return false;
    if (rt::Collider* own = o->collider.get(); own && wall0) engine().physics().IgnoreCollision(*own, *wall0, false);
    return true;
  });
}

void EscapeNet::CountOutside(Object& item, float dt, float grace, std::unordered_map<const Object*, float>& still) {
  const auto was = outside_.find(&item);
  const float seconds = (was != outside_.end() ? was->second : 0.0f) + dt;
  if (seconds > grace) {
    ReturnToHeap(item);
    return;
  }
  still.emplace(&item, seconds);
}

}  // namespace quorbit
