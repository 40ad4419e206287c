#include "ads/ad_manager.h"
#include "scenes/common_objects.h"

namespace quorbit::scenes {

// Every scene brings one; a second one removes itself when it is created, so the first stays.
void AddAdManager(rt::Engine& engine) { engine.CreateObject("AdManager").AddComponent<AdManager>(); }

}  // namespace quorbit::scenes
