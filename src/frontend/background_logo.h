#pragma once
// The splash screen: the background dims to black, brightens back to white while the logo
// fades in, holds, and after 3.5 s the main menu is loaded.
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class BackgroundLogo : public rt::Component {
 public:
  rt::Ref<rt::Image> background;  ///< the full-screen background
  rt::Ref<rt::Image> logo;        ///< the logo
  float time = 0.0f;              ///< seconds since the splash started (scaled)
  float color = 0.0f;             ///< grey level last given to the background, 0..1

  /// Seconds before the main menu is loaded.
  static constexpr float kMenuAfter = 3.5f;

  /// Advances the animation; loads the menu once 3.5 s have passed.
  void Update() override;
};

}  // namespace quorbit
