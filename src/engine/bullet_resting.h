#pragma once
// Resting bodies: a settled body whose support below is itself at rest (or the stage) stops
// being simulated, even while the rest of its heap still moves. Bullet only sleeps whole
// islands, and a heap being poured is one island, so every new item would keep every settled
// one awake: the cost of a pour would grow with the square of its size. A resting body is
// made immovable for the time being (mass zero, asleep), so the bodies above and beside it
// stand on it as on the floor and its island ends there. It wakes, with everything it holds
// up, when it is hit, when the game moves it or changes it, or when something touching it
// goes away.
#include <btBulletDynamicsCommon.h>

#include <functional>
#include <vector>

namespace rt {

struct BodyRec;

/// A body's resting state, kept with the body.
struct RestState {
  float stillSeconds = 0.0f;   // how long the body has moved slower than resting allows
  float steadySeconds = 0.0f;  // how long it has stayed near `anchor`, turned near `anchorTurn`
  btVector3 anchor{0, 0, 0};
  btQuaternion anchorTurn = btQuaternion::getIdentity();
  bool resting = false;
  bool wokeThisStep = false;  // woken since the last step: what it holds up wakes too
  // Set while looking for bodies that may come to rest.
  bool candidate = false;
  bool supported = false;  // stands on something
  bool onMoving = false;   // something it stands on still moves
  btScalar mass = 0.0f;    // what the body had before it came to rest
  btVector3 inertia{0, 0, 0};
};

/// A Bullet world that reports when the step's contacts are known, before they are solved.
class RestingWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  std::function<void()> onContactsFound;
  /// Frees the contacts Bullet made ahead for fast bodies. They serve only the step that made
  /// them, yet stay among the dispatcher's contacts until the next one and may name a body
  /// removed meanwhile, which nobody may then read.
  void DropPredictiveContacts() { releasePredictiveContacts(); }

 protected:
  void calculateSimulationIslands() override;
};

/// Decides which bodies rest and wakes them again.
class RestingBodies {
 public:
  explicit RestingBodies(btCollisionDispatcher& dispatcher) : dispatcher_(dispatcher) {}

  /// Before the contacts are solved: wakes resting bodies that are hit, and everything a woken
  /// body holds up.
  void BeforeSolve();
  /// After a step of `dt`: counts still time and lets settled, supported bodies rest.
  void AfterStep(const std::vector<BodyRec*>& awake, float dt);
  /// Wakes a resting body (no-op otherwise); what it holds up wakes before the next solve.
  void Wake(BodyRec& r);
  /// Before `r` leaves the world: wakes every body touching it.
  void WakeNeighbours(const BodyRec& r);
  /// Forgets a body's resting state without touching its Bullet body (the world is going away).
  static void Forget(BodyRec& r);
  /// Forgets a body about to be freed.
  void Drop(BodyRec& r);

 private:
  void WakeWhatTheWokenHoldUp();

  btCollisionDispatcher& dispatcher_;
  std::vector<BodyRec*> woken_;       // woken since the last solve
  std::vector<BodyRec*> candidates_;  // AfterStep's scratch
};

}  // namespace rt
