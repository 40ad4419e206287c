#include "scenes/common_objects.h"

namespace quorbit::scenes {

void AddSceneServices(rt::Engine& engine) {
  AddSoundManager(engine);
  AddAdManager(engine);
}

}  // namespace quorbit::scenes
