#pragma once
// Whether a window manager looks after the window's fullscreen state. A desktop fullscreen
// request is only a wish sent to the window manager: with none running (a bare X server, a
// kiosk, a virtual display) the window keeps its size while SDL reports the screen's, and most
// of the screen stays black.
#include <SDL.h>

namespace quorbit::desktop {

/// False when the window is on an X display that no window manager announces itself on (the
/// standard supporting-window-manager mark on the root window is missing or stale); true
/// everywhere else, where the platform's own fullscreen works.
[[nodiscard]] bool WindowManagerRuns(SDL_Window* window);

}  // namespace quorbit::desktop
