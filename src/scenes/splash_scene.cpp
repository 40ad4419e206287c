#include "scenes/scenes.h"

namespace quorbit::scenes {

// Placeholder until this scene is assembled: an empty scene under its name and build index.
void RegisterSplashScene(rt::Engine& engine) {
  engine.RegisterScene("Splash", 0, [](rt::Engine&) {});
}

}  // namespace quorbit::scenes
