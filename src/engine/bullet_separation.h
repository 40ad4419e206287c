#pragma once
// The contact test of two convex shapes, with a memory of what kept them apart. In a heap most
// pairs whose bounding boxes overlap do not touch, and Bullet runs a full distance search
// (GJK) on each of them every step. A pair found apart keeps the axis that separated it; the
// next step first projects both shapes on that axis (one support point each), and while the
// gap along it stays wider than the contact distance the pair cannot touch, so the search is
// skipped. The gap along any axis never exceeds the true distance, so no contact is missed.
#include <btBulletDynamicsCommon.h>

#include <memory>

namespace rt {

/// Room the dispatcher's algorithm pool must leave for one pair test (see
/// btDefaultCollisionConstructionInfo::m_customCollisionAlgorithmMaxElementSize).
[[nodiscard]] int SeparatingAxisPairSize();

/// Makes every pair of convex shapes that Bullet would test with its general convex test use
/// the test above. The returned object must outlive the dispatcher's pairs.
[[nodiscard]] std::unique_ptr<btCollisionAlgorithmCreateFunc> UseSeparatingAxisPairs(btCollisionDispatcher& dispatcher,
                                                                                     btCollisionConfiguration& config);

}  // namespace rt
