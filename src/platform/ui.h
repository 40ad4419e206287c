#pragma once
// The UI model: rectangles laid out on a canvas, text labels, images, buttons, sliders and a text
// field. The engine routes the pointer to them; the window draws them; headless they still work.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace rt {

/// Canvas units: the screen scaled so that a 720 x 1280 reference fits inside it
/// (scale = min(width / 720, height / 1280)), centred.
constexpr float kCanvasWidth = 720.0f;
constexpr float kCanvasHeight = 1280.0f;

/// Screen rectangle in pixels, origin bottom-left.
struct PixelRect {
  float x = 0, y = 0, w = 0, h = 0;
  [[nodiscard]] bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  [[nodiscard]] Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

/// The portrait play column: the canvas fitted inside the screen and centred, in whole pixels.
/// The camera shows the 3D scene in it and the UI lays out on it; the rest of a wider or taller
/// window is letterbox.
[[nodiscard]] PixelRect CanvasRect(const Screen& screen);

/// Where a UI element sits: within its parent's rectangle (or the canvas for a UI root),
/// the anchor picks a point (0..1 on each axis, 0,0 = bottom-left), the offset moves it in
/// canvas units, and size is the element's extent in canvas units. A `stretch` element fills
/// its parent instead (offset and size ignored); full-screen panels use it. A stretched UI root
/// fills the whole screen, not only the centred canvas.
class UIRect : public Component {
 public:
  Vec2 anchor{0.5f, 0.5f};
  Vec2 offset{0.0f};
  Vec2 size{100.0f, 40.0f};
  Vec2 pivot{0.5f, 0.5f};  ///< which point of the element sits on anchor + offset
  bool stretch = false;
  int sortOrder = 0;  ///< drawn (and hit-tested) above lower orders, then by creation order

  /// The element's rectangle on the screen in pixels.
  [[nodiscard]] PixelRect ScreenRect() const;
  /// Pixels per canvas unit on the current screen.
  [[nodiscard]] float CanvasScale() const;
};

/// Horizontal text alignment inside the element's rectangle.
enum class TextAlign { Left, Center, Right };

/// A text label.
class Text : public Component {
 public:
  std::string text;        ///< UTF-8
  float fontSize = 32.0f;  ///< canvas units
  Color color{1, 1, 1, 1};
  TextAlign align = TextAlign::Center;
  bool bold = false;
  bool shrinkToFit = false;  ///< one line, made smaller (to half size) to fit the width, then cut
};

/// A flat or pictured rectangle. A disabled image is not drawn.
class Image : public Component {
 public:
  Color color{1, 1, 1, 1};
  std::string picture;         ///< name of a built-in picture ("" = flat colour); see the renderer
  float cornerRadius = 0.0f;   ///< canvas units
  bool enabledImage = true;    ///< the image's own enabled flag
  bool blocksPointer = false;  ///< a blocking image stops presses from reaching 3D objects below it
};

/// A clickable button. Needs a UIRect on the same object.
class Button : public Component {
 public:
  /// Adds a click listener.
  void AddListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
  /// Removes every click listener.
  void RemoveAllListeners() { listeners_.clear(); }
  /// Runs the click listeners as a press-and-release on the button would (if interactable).
  void Click();
  bool interactable = true;
  /// Visual state for the renderer.
  enum class Look { Normal, Hover, Pressed, Disabled };
  [[nodiscard]] Look look() const;
  bool hovered = false;  ///< set by the engine from the pointer
  bool pressed = false;  ///< set by the engine while the press that began on it is held

 private:
  std::vector<std::function<void()>> listeners_;
};

/// A horizontal slider from 0 to 1. Needs a UIRect on the same object.
class Slider : public Component {
 public:
  [[nodiscard]] float value() const { return value_; }
  /// Sets the value (clamped to 0..1) and tells the listeners when it changed.
  void SetValue(float v);
  /// Sets the value without telling the listeners.
  void SetValueWithoutNotify(float v);
  /// Adds a change listener.
  void AddListener(std::function<void(float)> f) { listeners_.push_back(std::move(f)); }
  void RemoveAllListeners() { listeners_.clear(); }
  bool interactable = true;
  Color fillColor{0.3f, 0.8f, 0.4f, 1.0f};
  Color backColor{0.15f, 0.15f, 0.2f, 1.0f};

 private:
  float value_ = 1.0f;
  std::vector<std::function<void(float)>> listeners_;
};

/// A one-line text field (UTF-8). A press on it gives it the keyboard focus.
class InputField : public Component {
 public:
  std::string text;  ///< what was typed, UTF-8, stored exactly
  std::string placeholder;
  int characterLimit = 0;  ///< in UTF-16 code units; 0 = unlimited
  bool focused = false;
  /// Adds a listener for Enter (the submitted text).
  void AddSubmitListener(std::function<void(const std::string&)> f) { submit_.push_back(std::move(f)); }
  /// Adds a listener for every change of the text.
  void AddChangeListener(std::function<void(const std::string&)> f) { change_.push_back(std::move(f)); }
  /// Gives the field the keyboard focus (as a press on it would), taking it from any other.
  void Focus();
  /// Engine side: applies typed text, a backspace or Enter.
  void Type(const std::string& utf8);
  void Backspace();
  void SubmitText();

 private:
  std::vector<std::function<void(const std::string&)>> submit_;
  std::vector<std::function<void(const std::string&)>> change_;
};

/// What Escape (a phone's back key) does. On a dialog (an object with a UIRect) it is the
/// dialog's own close while the dialog is on top; on an object outside the UI it is the scene's
/// answer when no dialog is open (the window otherwise asks before leaving the game). The window
/// runs `onBack` on the frame loop.
class BackKey : public Component {
 public:
  std::function<void()> onBack;
};

/// A dialog that can close itself, as its own close button would. The window closes the top-most
/// shown one on Escape, without knowing what kind of dialog it is.
class ClosableDialog : public Component {
 public:
  /// Closes the dialog (runs on the frame loop).
  virtual void CloseDialog() = 0;
};

/// Number of UTF-16 code units in a UTF-8 string (invalid bytes count one each).
[[nodiscard]] int Utf16Length(const std::string& utf8);

}  // namespace rt
