#include "scenes/common_objects.h"

namespace quorbit::scenes {

// Placeholder until the sound manager object is assembled.
void AddSoundManager(rt::Engine&) {}

}  // namespace quorbit::scenes
