#pragma once
// The safety net under the heap: an item that has left the walled play area (flung off the
// stage by a quick drag, lodged in a wall) and stays out for more than a second is poured
// again from the spawn point, so no level is ever left one item short. Online the
// master client runs it over the shared heap: a lost item would leave a pair that never
// completes, and a match that can never reach its winning score.
//
// An item let go over a completing table hangs, weightless, until it is pressed again. The net
// keeps it where it hangs (anything knocking it only nudges it) and pours it again once it has
// been out of a press's reach (off the screen, too near the camera, under the floor) for the
// same grace time.
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace quorbit {

class Object;

class EscapeNet : public rt::Component {
 public:
  /// Height of the floor's top: the play area lies above it.
  float floorHeight = 0.0f;
  /// Seconds (scaled) an item may stay outside before it is returned.
  float graceSeconds = 1.0f;
  /// The same for an item out over wall 0 (on its top or the ramp behind it): wall 0 lets it
  /// through meanwhile, so it slides back into the heap by itself.
  float overWall0GraceSeconds = 3.0f;
  /// Speed (m/s) of the push that sends an item asleep out over wall 0 back toward the heap.
  float slideBackSpeed = 1.5f;

  /// Watches every loose item; returns those outside the play area for too long.
  void Update() override;

  /// True when `point` lies in the volume the walls enclose above the floor.
  [[nodiscard]] bool InsidePlayArea(const rt::Vec3& point) const;
  /// True when `point` lies outside the play area beyond wall 0 alone (on its top or on the
  /// ramp behind it), above the floor.
  [[nodiscard]] bool OverWall0(const rt::Vec3& point) const;
  /// True when a press can reach an item centred at `point`: above the floor, in front of the
  /// camera by more than minReachDepth and shown on the screen.
  [[nodiscard]] bool WithinReach(const rt::Vec3& point) const;

  /// Metres in front of the camera an item must hang to be pressed (nearer, it fills the view).
  float minReachDepth = 2.0f;

 private:
  struct Plane {
    rt::Vec3 point, normal;  // the wall's inner face; the normal points into the play area
  };
  void FindInnerFaces();
  void ReturnToHeap(Object& item) const;
  /// Seconds `item` has been out, `dt` later; returns it (and forgets it) past the grace time.
  void CountOutside(Object& item, float dt, float grace, std::unordered_map<const Object*, float>& still);
  /// Lets `item` through wall 0 until it is back in the play area.
  void LetInOverWall0(Object& item);
  /// Closes wall 0 again for the items let in that are back (or no longer loose).
  void CloseWall0BehindReturned();

  std::vector<Plane> faces_;
  int wall0Face_ = -1;                                // index of wall 0's inner face in faces_
  std::vector<rt::Ref<Object>> lettingIn_;            // loose items wall 0 lets through
  std::unordered_map<const Object*, float> outside_;  // seconds each loose item has been out
};

}  // namespace quorbit
