#pragma once
// Small builders for the front-end screens: rectangles, labels, rounded images and buttons laid
// out on the 720 x 1280 portrait canvas, in colours that stay apart for colour-blind players.
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit::scenes::menu {

/// Okabe-Ito colours and the neutral tones of the menu.
namespace colors {
inline constexpr rt::Color kOrange{0.902f, 0.624f, 0.0f, 1};
inline constexpr rt::Color kSkyBlue{0.337f, 0.706f, 0.914f, 1};
inline constexpr rt::Color kBluishGreen{0.0f, 0.620f, 0.451f, 1};
inline constexpr rt::Color kYellow{0.941f, 0.894f, 0.259f, 1};
inline constexpr rt::Color kBlue{0.0f, 0.447f, 0.698f, 1};
inline constexpr rt::Color kVermillion{0.835f, 0.369f, 0.0f, 1};
inline constexpr rt::Color kReddishPurple{0.800f, 0.475f, 0.655f, 1};
inline constexpr rt::Color kWhite{1, 1, 1, 1};
inline constexpr rt::Color kInk{0.10f, 0.12f, 0.18f, 1};        ///< dark text on light buttons
inline constexpr rt::Color kCard{0.13f, 0.16f, 0.24f, 1.0f};    ///< panel cards
inline constexpr rt::Color kBar{0.08f, 0.10f, 0.16f, 1.0f};     ///< bars over the 3D view (opaque: they carry text)
inline constexpr rt::Color kMuted{0.36f, 0.40f, 0.50f, 1};      ///< inactive switch, secondary buttons
inline constexpr rt::Color kBackdrop{0.0f, 0.0f, 0.0f, 0.60f};  ///< dims what is behind a panel
}  // namespace colors

/// Canvas centre point and size of an element (canvas units, origin bottom-left of the parent).
struct Box {
  float x = 0, y = 0, w = 100, h = 40;
};

/// An empty UI element placed by its centre inside `parent` (or the canvas).
rt::GameObject& Element(rt::Engine& engine, rt::GameObject* parent, const std::string& name, Box box, int sortOrder);

/// A rounded (or flat) image element.
rt::Image& AddImage(rt::Engine& engine, rt::GameObject* parent, const std::string& name, Box box, int sortOrder,
                    rt::Color color, float cornerRadius = 0.0f, const std::string& picture = {});

/// A text label.
rt::Text& AddLabel(rt::Engine& engine, rt::GameObject* parent, const std::string& name, Box box, int sortOrder,
                   const std::string& text, float fontSize, rt::Color color = colors::kWhite,
                   rt::TextAlign align = rt::TextAlign::Center, bool bold = false);

/// A rounded button with a caption (its caption is the button object's last child).
rt::Button& AddButton(rt::Engine& engine, rt::GameObject* parent, const std::string& name, Box box, int sortOrder,
                      const std::string& caption, rt::Color color, std::function<void()> onClick,
                      float fontSize = 34.0f, rt::Color textColor = colors::kInk);

/// A full-screen element that covers any screen shape (larger than the canvas on every side).
rt::GameObject& FullScreen(rt::Engine& engine, rt::GameObject* parent, const std::string& name, int sortOrder);

/// A modal panel: a dimmed full-screen backdrop that blocks the pointer, holding a rounded card.
/// Returns the panel root; `card` receives the card element for the content.
rt::GameObject& AddModalPanel(rt::Engine& engine, const std::string& name, int sortOrder, Box cardBox,
                              rt::GameObject** card);

/// A button callback that reaches component T through a weak handle (does nothing once it is gone).
template <class T, class F>
std::function<void()> Call(T& target, F f) {
  rt::Ref<T> ref(&target);
  return [ref, f] {
    if (T* t = ref.get()) f(*t);
  };
}

}  // namespace quorbit::scenes::menu
