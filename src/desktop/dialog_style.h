#pragma once
// The one look of the window's own dialogs, the same as the game's panels: a dark navy card on
// a dimmed screen, a yellow upper-case title, rounded buttons in the game's colours with
// upper-case labels.
#include <string_view>

#include "desktop/text_painter.h"
#include "desktop/ui_batch.h"

namespace quorbit::desktop::dialog {

inline constexpr rt::Color kBackdrop{0.0f, 0.0f, 0.0f, 0.62f};
inline constexpr rt::Color kCard{0.13f, 0.16f, 0.24f, 1.0f};
inline constexpr rt::Color kTitle{0.941f, 0.894f, 0.259f, 1.0f};  ///< the game's yellow
inline constexpr rt::Color kBody{0.85f, 0.87f, 0.93f, 1.0f};
inline constexpr rt::Color kPrimary{0.0f, 0.620f, 0.451f, 1.0f};   ///< bluish green: go on
inline constexpr rt::Color kWarning{0.902f, 0.624f, 0.0f, 1.0f};   ///< orange: leave
inline constexpr rt::Color kSecondary{0.36f, 0.40f, 0.50f, 1.0f};  ///< muted: close, back
inline constexpr rt::Color kWhite{1, 1, 1, 1};
inline constexpr rt::Color kInk{0.10f, 0.12f, 0.18f, 1.0f};

/// The dimmed screen and the card with its soft shadow (`s`: the canvas scale).
void Card(UiBatch& batch, int width, int height, const rt::PixelRect& card, float s);
/// The card's title, one line, shrunk to fit the card.
void Title(TextPainter& text, std::string_view title, const rt::PixelRect& place, float s);
/// A button: lighter under the pointer, its label in `ink`.
void Button(UiBatch& batch, TextPainter& text, const rt::PixelRect& r, rt::Color color, const rt::Color& ink,
            std::string_view label, bool hovered, float s);

}  // namespace quorbit::desktop::dialog
