#include "engine/bullet_separation.h"

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

namespace rt {

namespace {

// A pair counts as apart only with this much room beyond its contact distance, which also
// covers rounding in the projections.
constexpr btScalar kClearance = 0.002f;

// The gap between the two (margin-rounded) shapes along `axis`, which points from B toward A:
// how far A's nearest point to B lies beyond B's nearest point to A. Never more than their
// distance; negative when the axis does not separate them.
btScalar GapAlong(const btVector3& axis, const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                  const btTransform& tb) {
  const btVector3 onA = ta(a.localGetSupportVertexWithoutMarginNonVirtual(-axis * ta.getBasis()));
  const btVector3 onB = tb(b.localGetSupportVertexWithoutMarginNonVirtual(axis * tb.getBasis()));
  return axis.dot(onA - onB) - a.getMarginNonVirtual() - b.getMarginNonVirtual();
}

class SeparatingAxisPair final : public btConvexConvexAlgorithm {
 public:
  SeparatingAxisPair(btPersistentManifold* mf, const btCollisionAlgorithmConstructionInfo& ci,
                     const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                     btConvexPenetrationDepthSolver* pd)
      : btConvexConvexAlgorithm(mf, ci, a, b, pd, 0, 3) {}

  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo& info, btManifoldResult* out) override {
    const auto* manifold = getManifold();
    if (manifold && apart_) {
      const auto& shapeA = *static_cast<const btConvexShape*>(a->getCollisionShape());
      const auto& shapeB = *static_cast<const btConvexShape*>(b->getCollisionShape());
      const btScalar needed = manifold->getContactBreakingThreshold() + kClearance;
      if (GapAlong(axis_, shapeA, a->getWorldTransform(), shapeB, b->getWorldTransform()) > needed) return Apart();
      // The old axis no longer keeps them apart: look for a new one before the full test.
      if (FindAxis(shapeA, a->getWorldTransform(), shapeB, b->getWorldTransform(), needed)) return Apart();
    }
    apart_ = false;
    btConvexConvexAlgorithm::processCollision(a, b, info, out);
    manifold = getManifold();
    if (manifold && manifold->getNumContacts() == 0) {
      const auto& shapeA = *static_cast<const btConvexShape*>(a->getCollisionShape());
      const auto& shapeB = *static_cast<const btConvexShape*>(b->getCollisionShape());
      apart_ = FindAxis(shapeA, a->getWorldTransform(), shapeB, b->getWorldTransform(),
                        manifold->getContactBreakingThreshold() + kClearance);
    }
  }

  struct CreateFunc final : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
      void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SeparatingAxisPair));
      return new (mem) SeparatingAxisPair(ci.m_manifold, ci, a, b, &penetration);
    }
    btGjkEpaPenetrationDepthSolver penetration;
  };

 private:
  // Nothing can touch: the manifold holds no point (it had none when the pair was found apart).
  void Apart() {
    if (const btPersistentManifold* m = getManifold(); m && m->getNumContacts() > 0)
      const_cast<btPersistentManifold*>(m)->clearManifold();
  }

  // Runs the distance search far enough to find an axis that keeps the shapes more than
  // `needed` apart, if there is one, and keeps it.
  bool FindAxis(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb,
                btScalar needed) {
    btVoronoiSimplexSolver simplex;
    btGjkPairDetector gjk(&a, &b, &simplex, nullptr);
    if (apart_) gjk.setCachedSeparatingAxis(axis_);
    btGjkPairDetector::ClosestPointInput input;
    const btScalar reach = a.getMarginNonVirtual() + b.getMarginNonVirtual() + needed;
    input.m_maximumDistanceSquared = reach * reach;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector result;
    gjk.getClosestPoints(input, result, nullptr);
    btVector3 axis = gjk.getCachedSeparatingAxis();  // from B toward A
    if (!(axis.length2() > SIMD_EPSILON)) return false;
    axis.normalize();
    if (!(GapAlong(axis, a, ta, b, tb) > needed)) return false;
    axis_ = axis;
    return true;
  }

  btVector3 axis_{0, 1, 0};
  bool apart_ = false;
};

}  // namespace

int SeparatingAxisPairSize() { return static_cast<int>(sizeof(SeparatingAxisPair)); }

std::unique_ptr<btCollisionAlgorithmCreateFunc> UseSeparatingAxisPairs(btCollisionDispatcher& dispatcher,
                                                                       btCollisionConfiguration& config) {
  auto create = std::make_unique<SeparatingAxisPair::CreateFunc>();
  // The general convex test is the one Bullet picks for two hulls.
  btCollisionAlgorithmCreateFunc* general = config.getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE,
                                                                                   CONVEX_HULL_SHAPE_PROXYTYPE);
  for (int i = 0; i < MAX_BROADPHASE_COLLISION_TYPES; ++i)
    for (int j = 0; j < MAX_BROADPHASE_COLLISION_TYPES; ++j)
      if (config.getCollisionAlgorithmCreateFunc(i, j) == general)
        dispatcher.registerCollisionCreateFunc(i, j, create.get());
  return create;
}

}  // namespace rt
