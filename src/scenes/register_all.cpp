/*
 * Registers the item templates, then the four scenes; only the splash and main menu take the look.
 */
#include "scenes/scenes.h"

namespace quorbit::scenes {

void RegisterAll(rt::Engine& engine, const SceneLook& look) {
  RegisterItemTemplates(engine);
  RegisterSplashScene(engine, look);
  RegisterMainMenuScene(engine, look);
  RegisterGameplayOfflineScene(engine);
  RegisterGameplayOnlineScene(engine);
}

}  // namespace quorbit::scenes
