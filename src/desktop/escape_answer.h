#pragma once
// What Escape (or a phone's back gesture) answers, read from last frame's draw list: the top-most
// shown panel that can close itself, else a back key of the UI's own, else the scene's own (a
// gameplay scene's pause dialog). The window and the browser page both ask it here.
#include "desktop/frame_scene.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit::desktop {

/// The top-most shown panel that closes itself, or the back key that answers Escape itself.
struct TopDialog {
  rt::ClosableDialog* panel = nullptr;
  rt::BackKey* back = nullptr;
  [[nodiscard]] bool any() const { return panel || back; }
};
[[nodiscard]] TopDialog FindTopDialog(const FrameScene& frame);

/// The scene's own answer when no dialog is open: a back key on an object outside the UI.
[[nodiscard]] rt::BackKey* SceneBackKey(rt::Engine& engine);

/// Closes the top dialog or runs the back key that answers Escape, inside the next frame
/// (exactly where a click on its close button would); false when nothing answers it.
bool AnswerEscape(rt::Engine& engine, const FrameScene& frame);

}  // namespace quorbit::desktop
