#pragma once
// The pieces both gameplay screens share: the palette and layers, the top bar with its exit
// button, a button with a count badge, the dimmed modal backdrop, the result panel's frame and
// the fade image.
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "scenes/scene_util.h"

namespace quorbit {
class GameManager;
}  // namespace quorbit

namespace quorbit::scenes::hud {

inline constexpr int kHudOrder = 10;     ///< the always-visible HUD
inline constexpr int kPanelOrder = 100;  ///< modal panels above it
inline constexpr int kPauseOrder = 500;  ///< the pause dialog above the result panels
inline constexpr int kFadeOrder = 1000;  ///< the fade image above everything

// Okabe–Ito hues for anything that carries meaning, on dark slate cards.
inline constexpr rt::Color kBar{0.08f, 0.10f, 0.16f, 1.0f};  // opaque: it carries text
inline constexpr rt::Color kCard{0.13f, 0.16f, 0.24f, 1.0f};
inline constexpr rt::Color kBackdrop{0.0f, 0.0f, 0.0f, 0.62f};
inline constexpr rt::Color kWhite{1, 1, 1, 1};
inline constexpr rt::Color kInk{0.10f, 0.12f, 0.18f, 1};
inline constexpr rt::Color kOrange{0.902f, 0.624f, 0.0f, 1};
inline constexpr rt::Color kSkyBlue{0.337f, 0.706f, 0.914f, 1};
inline constexpr rt::Color kBluishGreen{0.0f, 0.620f, 0.451f, 1};
inline constexpr rt::Color kYellow{0.941f, 0.894f, 0.259f, 1};
inline constexpr rt::Color kVermillion{0.835f, 0.369f, 0.0f, 1};
inline constexpr rt::Color kMuted{0.36f, 0.40f, 0.50f, 1};

/// A place by anchor, pivot, offset and size.
[[nodiscard]] inline util::Place At(rt::Vec2 anchor, rt::Vec2 pivot, rt::Vec2 offset, rt::Vec2 size) {
  return util::Place{anchor, pivot, offset, size};
}
/// A place centred in its parent, moved by `offset`.
[[nodiscard]] inline util::Place Centered(rt::Vec2 offset, rt::Vec2 size) {
  return util::Place{{0.5f, 0.5f}, {0.5f, 0.5f}, offset, size};
}

/// The bar across the top of the screen with the exit button in its left corner (wired to
/// `ExitGame` and set as the controller's exit button); returns the bar to hang more on.
/// `height` in canvas units.
rt::GameObject& BuildTopBar(rt::Engine& engine, GameManager& manager, float height = 164.0f);

/// A round-cornered action button with its count in a badge at the top-right corner.
struct CountedButton {
  rt::Button* button = nullptr;
  rt::Text* count = nullptr;
};
[[nodiscard]] CountedButton BuildCountedButton(rt::Engine& engine, const std::string& name, const util::Place& place,
                                               const std::string& caption, const rt::Color& color,
                                               std::function<void()> onClick);

/// A full-screen panel with a dimmed backdrop that keeps the pointer from what lies below.
rt::GameObject& BuildBackdrop(rt::Engine& engine, const std::string& name);

/// The result panel's texts, which differ between the level and the match.
struct ResultTexts {
  std::string win;
  float winSize = 56.0f;
  std::string loss;
  float lossSize = 56.0f;
  std::string lineName;  ///< the object name of the line under the title
  std::string line;
  bool boldRating = false;
};
/// The result panel with its first six children in their fixed positions: 0 the card, 1 the
/// win title, 2 the loss title, 3 the line under the title, 4 the rating line (the
/// controller's `eloText`), 5 the menu button. The caller adds children 6 and 7; the panel
/// starts hidden and is the controller's `resultPanel`.
rt::GameObject& BuildResultFrame(rt::Engine& engine, GameManager& manager, const ResultTexts& texts);

/// The pause dialog (RESUME, MENU, QUIT GAME) above the panels, hidden, with the Escape key
/// of the scene opening it.
void BuildPausePanel(rt::Engine& engine, bool online);

/// The black full-screen fade image on top of everything (the controller's `bgTranstation`).
void BuildFade(rt::Engine& engine, GameManager& manager);

}  // namespace quorbit::scenes::hud
