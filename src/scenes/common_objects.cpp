/*
 * Builds the shared services in a fixed order, the match services last.
 */
#include "scenes/common_objects.h"

namespace quorbit::scenes {

void AddSceneServices(rt::Engine& engine) {
  AddSoundManager(engine);
  AddAdManager(engine);
  AddMatchServices(engine);
}

}  // namespace quorbit::scenes
