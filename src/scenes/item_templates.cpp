#include "scenes/scenes.h"

namespace quorbit::scenes {

// Placeholder until the item templates are made.
void RegisterItemTemplates(rt::Engine&) {}

}  // namespace quorbit::scenes
