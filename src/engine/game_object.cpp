/*
 * Keeps an object's place in the tree, its active state and its transform. World values are
 * computed on demand: setters raise version numbers through TouchTransform, and getters rebuild a
 * cache whose version is behind, parents first. The active state is cached against one engine-wide
 * version instead. SetActive and SetParent compare that state before and after the change, then
 * stop routines or wake the subtree.
 */
#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine_impl.h"

namespace rt {

GameObject::GameObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

GameObject::~GameObject() = default;

// The cached answer holds while activationVersion stands still, so code that changes active_ or a
// parent link must raise that version, or stale answers remain.
bool GameObject::activeInHierarchy() const {
  const uint64_t v = engine_->impl().activationVersion;
  if (activeCacheVersion_ == v) return activeCache_;
  bool a = active_;
  if (a)
    if (GameObject* p = parent_.get()) a = p->activeInHierarchy();
  activeCache_ = a;
  activeCacheVersion_ = v;
  return a;
}

void GameObject::SetActive(bool active) {
  if (active_ == active) return;
  const bool before = activeInHierarchy();
  active_ = active;
  // Must come before the second query, which would otherwise return the value cached by the first.
  ++engine_->impl().activationVersion;
  const bool after = activeInHierarchy();
  if (before && !after) EngineInternals::StopSubtreeRoutines(*engine_, *this);
  if (!before && after) EngineInternals::AwakeSubtree(*engine_, *this);
}

// --- transform -------------------------------------------------------------------------------

void GameObject::UpdateWorldCache() const {
  if (worldCacheVersion_ == transformVersion_) return;
  // Scale applies first, then rotation, then translation: with scale 2 and position (1,0,0), the
  // local point (1,0,0) lands at (3,0,0).
  const Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                     glm::scale(Mat4(1.0f), localScale_);
  if (GameObject* p = parent_.get()) {
    p->UpdateWorldCache();
    worldCache_ = p->worldCache_ * local;
    worldRotationCache_ = glm::normalize(p->worldRotationCache_ * localRotation_);
    lossyScaleCache_ = p->lossyScaleCache_ * localScale_;
  } else {
    worldCache_ = local;
    worldRotationCache_ = localRotation_;
    lossyScaleCache_ = localScale_;
  }
  worldCacheVersion_ = transformVersion_;
}

// Raises the version of every descendant too, because UpdateWorldCache compares only an object's
// own version and would miss a parent that moved.
void GameObject::TouchTransform() {
  ++transformVersion_;
  for (const auto& c : children_)
    if (GameObject* g = c.get()) g->TouchTransform();
}

void GameObject::SetLocalPosition(const Vec3& p) {
  localPosition_ = p;
  TouchTransform();
}

void GameObject::SetLocalRotation(const Quat& q) {
  localRotation_ = glm::normalize(q);
  TouchTransform();
}

void GameObject::SetLocalScale(const Vec3& s) {
  localScale_ = s;
  TouchTransform();
}

Vec3 GameObject::position() const {
  if (!parent_.get()) return localPosition_;
  UpdateWorldCache();
  return Vec3(worldCache_[3]);
}

Quat GameObject::rotation() const {
  if (!parent_.get()) return localRotation_;
  UpdateWorldCache();
  return worldRotationCache_;
}

Vec3 GameObject::lossyScale() const {
  if (!parent_.get()) return localScale_;
  UpdateWorldCache();
  return lossyScaleCache_;
}

Mat4 GameObject::localToWorld() const {
  UpdateWorldCache();
  return worldCache_;
}

void GameObject::SetPosition(const Vec3& worldPosition) {
  if (GameObject* p = parent_.get()) {
    // Undoes the parent's matrix: under an unrotated root at (10,0,0) with scale 2, the world
    // position (14,0,0) becomes local (2,0,0).
    localPosition_ = Vec3(glm::inverse(p->localToWorld()) * Vec4(worldPosition, 1.0f));
  } else {
    localPosition_ = worldPosition;
  }
  TouchTransform();
}

void GameObject::SetRotation(const Quat& worldRotation) {
  if (GameObject* p = parent_.get()) {
    localRotation_ = glm::normalize(glm::inverse(p->rotation()) * worldRotation);
  } else {
    localRotation_ = glm::normalize(worldRotation);
  }
  TouchTransform();
}

// --- hierarchy -------------------------------------------------------------------------------

void GameObject::SetParent(GameObject* parent, bool keepWorld) {
  if (parent == parent_.get()) return;
  if (parent) {
    if (parent->engine_ != engine_) return;
    for (GameObject* a = parent; a; a = a->parent()) {
      if (a == this) return;  // would make a cycle
    }
  }
  const bool before = activeInHierarchy();
  // World values depend on the old parent, so they are read before the link changes.
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  const Vec3 worldScale = lossyScale();
  if (GameObject* old = parent_.get()) {
    std::erase_if(old->children_, [this](const Ref<GameObject>& r) { return r.get() == this || !r; });
  }
  parent_ = Ref<GameObject>(parent);
  if (parent) parent->children_.push_back(Ref<GameObject>(this));
  TouchTransform();
  if (keepWorld) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    // Divides per axis: a world scale of 6 under a parent scale of 2 gives a local 3. An axis
    // where the parent's scale is 0 keeps its local value.
    const Vec3 ps = parent ? parent->lossyScale() : Vec3(1.0f);
    for (int i = 0; i < 3; ++i)
      if (ps[i] != 0.0f) localScale_[i] = worldScale[i] / ps[i];
    TouchTransform();
  }
  ++engine_->impl().activationVersion;
  const bool after = activeInHierarchy();
  if (before && !after) EngineInternals::StopSubtreeRoutines(*engine_, *this);
  // An object still being built is not live and is left for EndBuild to wake.
  if (!before && after && live_) EngineInternals::AwakeSubtree(*engine_, *this);
}

GameObject* GameObject::child(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

// Searches depth first, so a match deep under the first child beats a direct second child. The
// object itself is not tested.
GameObject* GameObject::Find(std::string_view name) const {
  for (const auto& c : children_) {
    GameObject* g = c.get();
    if (!g) continue;
    if (g->name_ == name) return g;
    if (GameObject* found = g->Find(name)) return found;
  }
  return nullptr;
}

void GameObject::AttachComponent(std::shared_ptr<Component> c) {
  Component& comp = *c;
  // The owner is set first because AwakeIfDue reads it, and registration precedes Awake so that
  // the hooks are already in place.
  EngineInternals::SetObject(comp, this);
  components_.push_back(std::move(c));
  EngineInternals::RegisterComponent(*engine_, comp);
  if (live_ && activeInHierarchy()) EngineInternals::AwakeIfDue(*engine_, comp);
}

}  // namespace rt
