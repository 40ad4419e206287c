#include "scenes/scenes.h"

namespace quorbit::scenes {

// Placeholder until this scene is assembled: an empty scene under its name and build index.
void RegisterMainMenuScene(rt::Engine& engine) {
  engine.RegisterScene("MainMenu", 1, [](rt::Engine&) {});
}

}  // namespace quorbit::scenes
