#include "scenes/common_objects.h"

namespace quorbit::scenes {

// Placeholder until the ad controller object is assembled.
void AddAdManager(rt::Engine&) {}

}  // namespace quorbit::scenes
