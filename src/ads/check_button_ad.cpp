#include "ads/check_button_ad.h"

#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {

void CheckButtonAd::Start() { button = GetComponent<rt::Button>(); }

void CheckButtonAd::Update() {
  const bool ready = engine().prefs().IsSet(pref::kRequestRewardAds);
  time += engine().time().deltaTime;
  bool refreshed = false;
  if (time > kRefreshSeconds) {
    if (rt::Button* b = button.get()) b->interactable = ready;
    time = 0.0f;
    refreshed = true;
  }
  rt::Image* light = statusRewardAd.get();
  if (!light) return;
  // At frame times above 0.02 s the short window before a refresh can be skipped altogether;
  // then the light follows the button at the refresh so it never shows the wrong state for good.
  const bool windowMissed = refreshed && !lightSetThisPeriod_;
  if (refreshed) lightSetThisPeriod_ = false;
  if (time > kLightAfter || windowMissed) {
    light->color = ready ? greenColor : redColor;
    if (!windowMissed) lightSetThisPeriod_ = true;
  }
}

}  // namespace quorbit
