/*
 * Passes one engine to the item template registration first, then to the four scene registrations.
 */
#include "scenes/scenes.h"

namespace quorbit::scenes {

void RegisterAll(rt::Engine& engine) {
  RegisterItemTemplates(engine);
  RegisterSplashScene(engine);
  RegisterMainMenuScene(engine);
  RegisterGameplayOfflineScene(engine);
  RegisterGameplayOnlineScene(engine);
}

}  // namespace quorbit::scenes
