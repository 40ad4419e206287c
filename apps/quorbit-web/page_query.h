#pragma once
// A read-only look at what the page shows, for the browser tests (as the desktop's built-in
// player reads the screen): the scene, the match state, the buttons and items with where they
// are on the canvas; and the desktop's run report. Nothing here changes the game.
#include "platform/engine.h"

namespace quorbit::web {

/// The engine the query reads.
void SetQueryEngine(rt::Engine* engine);

}  // namespace quorbit::web
