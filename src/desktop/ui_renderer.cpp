/*
 * Turns a frame's list of UI items into quads and text, working in screen pixels with y pointing
 * up. Each item's components are gathered first, then queued from back to front: image, slider,
 * then either an input field or plain text. Nothing is sorted here, so the order of the frame's
 * list and of the calls decides what covers what. Sizes given in canvas units are multiplied by
 * the item's canvas scale before they reach the batch or the text painter.
 */
#include "desktop/ui_renderer.h"

#include <algorithm>
#include <cmath>

namespace quorbit::desktop {
namespace {

// Multiplies the alpha instead of replacing it, so a half-transparent colour stays half as strong
// when its control is dimmed.
rt::Color WithAlpha(rt::Color c, float a) {
  c.a *= a;
  return c;
}

int PixelSize(float canvasUnits, float scale) {
  return std::max(kMinTextPixels, int(std::lround(canvasUnits * scale)));
}

}  // namespace

// Hover moves each channel 12% of the way to white (0.5 becomes 0.56) and Pressed scales it down
// (0.5 becomes 0.39), both leaving alpha alone. Disabled mixes the channels into one grey,
// squeezes it into 0.1 to 0.9 with a trace more blue, and fades it: opaque white becomes 0.9, 0.9,
// 0.92 at alpha 0.55.
rt::Color TintForLook(const rt::Color& base, rt::Button::Look look) {
  rt::Color c = base;
  switch (look) {
    case rt::Button::Look::Normal: break;
    case rt::Button::Look::Hover:
      c.r += (1.0f - c.r) * 0.12f;
      c.g += (1.0f - c.g) * 0.12f;
      c.b += (1.0f - c.b) * 0.12f;
      break;
    case rt::Button::Look::Pressed:
      c.r *= 0.78f;
      c.g *= 0.78f;
      c.b *= 0.78f;
      break;
    case rt::Button::Look::Disabled: {
      const float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
      c.r = grey * 0.8f + 0.1f;
      c.g = grey * 0.8f + 0.1f;
      c.b = grey * 0.8f + 0.12f;
      c.a *= 0.55f;
      break;
    }
  }
  return c;
}

void UiRenderer::Draw(const FrameScene& frame, float timeSeconds) {
  for (const UiItem& item : frame.ui) DrawItem(item, timeSeconds);
}

void UiRenderer::DrawItem(const UiItem& item, float timeSeconds) {
  const rt::Image* image = nullptr;
  const rt::Text* text = nullptr;
  const rt::Button* button = nullptr;
  const rt::Slider* slider = nullptr;
  const rt::InputField* field = nullptr;
  // The first enabled component of each kind wins; later ones of the same kind are ignored.
  for (const auto& sp : item.object->components()) {
    const rt::Component* c = sp.get();
    if (!c->enabled()) continue;
    if (!image)
      if ((image = dynamic_cast<const rt::Image*>(c))) continue;
    if (!text)
      if ((text = dynamic_cast<const rt::Text*>(c))) continue;
    if (!button)
      if ((button = dynamic_cast<const rt::Button*>(c))) continue;
    if (!slider)
      if ((slider = dynamic_cast<const rt::Slider*>(c))) continue;
    if (!field) field = dynamic_cast<const rt::InputField*>(c);
  }
  rt::PixelRect r = item.rect->ScreenRect();
  const float scale = item.rect->CanvasScale();
  if (r.w <= 0.0f || r.h <= 0.0f) return;

  // Button feedback lives inside this branch: without a shown image, a button neither tints nor
  // moves anything.
  if (image && image->enabledImage) {
    rt::Color color = image->color;
    const float radius = image->cornerRadius * scale;
    const int picture = PictureId(image->picture);
    if (button) {
      const rt::Button::Look look = button->look();
      color = TintForLook(color, look);
      // Buttons sit on a soft shadow and sink into it while pressed.
      const float lift = 3.0f * scale;
      if (look == rt::Button::Look::Pressed) {
        // Moves the shared rectangle itself, so a label on the same object sinks with the image:
        // 1.8 pixels at scale 1.
        r.y -= lift * 0.6f;
      } else if (picture < 0 && color.a > 0.4f) {
        batch_.Rect({r.x, r.y - lift, r.w, r.h}, {0.0f, 0.0f, 0.05f, 0.28f * color.a}, radius + lift, lift * 1.6f);
      }
    }
    batch_.Picture(r, picture, color, radius);
  }
  if (slider) DrawSlider(*slider, r, scale);
  if (field) {
    DrawField(*field, text, r, scale, timeSeconds);
    return;  // a text on the field's own object only styles it
  }
  if (text && !text->text.empty()) {
    // The owner must be cleared on both ways out, or it would still be set when the next item's
    // text is drawn.
    text_.SetOwner(item.object);
    TextStyle style;
    style.pixelSize = PixelSize(text->fontSize, scale);
    style.bold = text->bold;
    style.color = text->color;
    style.align = text->align;
    if (text->shrinkToFit) {
      const FittedLine line = text_.FitLine(text->text, style.pixelSize, style.bold, r.w);
      style.pixelSize = line.pixelSize;
      style.wrap = false;
      text_.Draw(line.text, r, style);
      text_.SetOwner(nullptr);
      return;
    }
    text_.Draw(text->text, r, style);
    text_.SetOwner(nullptr);
  }
}

// For a 40 pixel high rectangle at scale 1 the track is 12.8 high and the knob radius 20, capped
// by half the height. The track is inset by half that radius, so at 0 or 1 the knob reaches 10
// pixels past the rectangle.
void UiRenderer::DrawSlider(const rt::Slider& slider, const rt::PixelRect& r, float scale) {
  const float v = std::clamp(slider.value(), 0.0f, 1.0f);
  const float trackH = std::max(4.0f * scale, r.h * 0.32f);
  const float knobR = std::min(r.h * 0.5f, trackH * 1.6f);
  const float x0 = r.x + knobR * 0.5f, x1 = r.x + r.w - knobR * 0.5f;
  const float cy = r.y + r.h * 0.5f;
  const float alpha = slider.interactable ? 1.0f : 0.55f;
  const rt::PixelRect track{x0, cy - trackH * 0.5f, x1 - x0, trackH};
  batch_.Rect(track, WithAlpha(slider.backColor, alpha), trackH * 0.5f);
  const float kx = x0 + (x1 - x0) * v;
  // At value 0 the fill has no width and is skipped.
  if (kx > x0) batch_.Rect({x0, track.y, kx - x0, trackH}, WithAlpha(slider.fillColor, alpha), trackH * 0.5f);
  batch_.Rect({kx - knobR, cy - knobR - 2.0f * scale, knobR * 2.0f, knobR * 2.0f}, {0, 0, 0.05f, 0.3f * alpha}, knobR,
              3.0f * scale);
  batch_.Rect({kx - knobR, cy - knobR, knobR * 2.0f, knobR * 2.0f}, WithAlpha({1, 1, 1, 1}, alpha), knobR);
  const float inner = knobR * 0.45f;
  batch_.Rect({kx - inner, cy - inner, inner * 2.0f, inner * 2.0f}, WithAlpha(slider.fillColor, alpha), inner);
}

void UiRenderer::DrawField(const rt::InputField& field, const rt::Text* style, const rt::PixelRect& r, float scale,
                           float timeSeconds) {
  const int px = style ? PixelSize(style->fontSize, scale) : std::max(1, int(std::lround(r.h * 0.45f)));
  const bool bold = style && style->bold;
  const rt::Color ink = style ? style->color : rt::Color{0.12f, 0.13f, 0.18f, 1.0f};
  const float pad = std::max(6.0f, 14.0f * scale);
  const float avail = std::max(0.0f, r.w - 2.0f * pad);
  const bool empty = field.text.empty();
  std::string_view shown = empty ? std::string_view(field.placeholder) : std::string_view(field.text);
  // Keep the end of a long entry in view: drop leading characters until it fits.
  while (!shown.empty() && text_.Measure(shown, px, bold) > avail) {
    // Removes a whole code point at a time, so a multi-byte character is never cut in half. A long
    // placeholder loses its start in the same way.
    size_t i = 0;
    (void)NextCodepoint(shown, i);
    shown.remove_prefix(i);
  }
  const float w = text_.Measure(shown, px, bold);
  float x = r.x + pad;
  // Centring uses the full width, yet the trimmed text still keeps the padding on both sides.
  if (style && style->align == rt::TextAlign::Center) x = r.x + (r.w - w) * 0.5f;
  else if (style && style->align == rt::TextAlign::Right) x = r.x + r.w - pad - w;
  // Baseline that centres capitals in the field.
  const float baseline = r.y + r.h * 0.5f - float(px) * 0.36f;
  const rt::Color color = empty ? rt::Color{ink.r, ink.g, ink.b, ink.a * 0.45f} : ink;
  const float end = text_.DrawLine(shown, x, baseline, px, bold, color);
  // The caret shows for 0.62 s of each 1.06 s, in front of the placeholder when the field is empty
  // and after the last character otherwise.
  if (field.focused && std::fmod(timeSeconds, 1.06f) < 0.62f) {
    const float caretX = empty ? x : end;
    const float h = float(px) * 1.05f;
    batch_.Rect({std::round(caretX + 1.0f), r.y + (r.h - h) * 0.5f, std::max(1.5f, 2.0f * scale), h}, ink, 0.0f);
  }
}

}  // namespace quorbit::desktop
