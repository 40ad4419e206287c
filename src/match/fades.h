#pragma once
// The full-screen fades and the time-scale restore shared by the scene controllers.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit::fades {

/// Fade-in from black over `seconds`; disables the image the frame after it is clear.
rt::Routine FadeIn(rt::Engine& engine, rt::Ref<rt::Image> image, float seconds);
/// Fade-out to black over `seconds`, then loads `sceneName` on the next frame.
rt::Routine FadeOut(rt::Engine& engine, rt::Ref<rt::Image> image, float seconds, std::string sceneName);
/// Sets the time scale to 1 at once and keeps it there until the next frame is over.
rt::Routine ReturnTimeScaleNormal(rt::Engine& engine);

}  // namespace quorbit::fades
