#pragma once
// Puts the gameplay camera behind the local player's table once the room set-up has chosen
// the side: the first side's view is the scene's own, the second side's is set here.
#include "platform/engine.h"
#include "platform/math.h"

namespace quorbit {

class SideCamera : public rt::Component {
 public:
  rt::Ref<rt::GameObject> cameraObject;     ///< the camera to move
  rt::Vec3 secondSidePosition{0.0f};        ///< its world position for the second side
  rt::Quat secondSideRotation{1, 0, 0, 0};  ///< its world rotation for the second side

  /// Waits for the local side, then places the camera once.
  void Update() override;

 private:
  bool placed_ = false;
};

}  // namespace quorbit
