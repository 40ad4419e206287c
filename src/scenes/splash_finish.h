#pragma once
// The splash's own finish around the logo's animation: the game's name follows the logo's
// fade, and over the last half second the whole splash darkens to black, so the menu's fade-in
// from black follows without a jump.
#include "frontend/background_logo.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit::scenes {

class SplashFinish : public rt::Component {
 public:
  rt::Ref<BackgroundLogo> splash;  ///< whose time and logo it follows
  rt::Ref<rt::Text> title;         ///< the game's name under the logo
  rt::Ref<rt::Image> cover;        ///< black, above everything; opaque when the menu loads
  float darkenFor = 0.5f;          ///< seconds of darkening before the menu loads

  void Update() override;
};

}  // namespace quorbit::scenes
