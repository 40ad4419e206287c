#include "scenes/scenes.h"

namespace quorbit::scenes {

// Placeholder until this scene is assembled: an empty scene under its name and build index.
void RegisterGameplayOnlineScene(rt::Engine& engine) {
  engine.RegisterScene("GameplayOnline", 3, [](rt::Engine&) {});
}

}  // namespace quorbit::scenes
