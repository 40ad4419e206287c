#pragma once
// The pieces the main menu scene is assembled from (one builder per piece).
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {
class MainMenu;
class Setting;
}  // namespace quorbit

namespace quorbit::scenes::menu {

/// The 3D stage behind the menu: camera, light, post-processing volume, floor, walls and the
/// spawn point of the decorative heap. Returns the spawn point.
rt::GameObject& AddMenuStage(rt::Engine& engine);

/// The settings panel, hidden; its own Setting serves the panel's controls. Also adds the
/// scene's always-active Setting that applies the stored choices when the menu loads.
rt::GameObject& AddSettingsPanel(rt::Engine& engine);

/// The player-name panel (shown; the menu start decides its visibility).
rt::GameObject& AddNamePanel(rt::Engine& engine);

/// The more-games panel with its 20 entries, hidden. Buttons call `menu` through a weak handle.
rt::GameObject& AddMoreGamesPanel(rt::Engine& engine, MainMenu& menu);

/// The rate prompt, hidden.
rt::GameObject& AddRatePanel(rt::Engine& engine, MainMenu& menu);

/// The reward notice, hidden until the menu start shows it once.
rt::GameObject& AddResultNoticePanel(rt::Engine& engine);

/// The cross-promotion card near the bottom of the menu.
rt::GameObject& AddPopupCard(rt::Engine& engine);

/// A small frame-rate label in a screen corner.
rt::GameObject& AddFpsLabel(rt::Engine& engine, int sortOrder);

/// A close button that hides `panel` (restoring the time scale) and clicks.
rt::Button& AddCloseButton(rt::Engine& engine, rt::GameObject& panel, rt::GameObject& card, float x, float y,
                           const char* caption, int sortOrder);

}  // namespace quorbit::scenes::menu
