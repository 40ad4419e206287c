#include "scenes/scenes.h"

namespace quorbit::scenes {

// Placeholder until this scene is assembled: an empty scene under its name and build index.
void RegisterGameplayOfflineScene(rt::Engine& engine) {
  engine.RegisterScene("GameplayOffline", 2, [](rt::Engine&) {});
}

}  // namespace quorbit::scenes
