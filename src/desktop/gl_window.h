#pragma once
// The SDL window with its OpenGL 3.3 core context, loaded through GLEW.
#include <SDL.h>

#include <memory>
#include <string>

namespace quorbit::desktop {

class GlWindow {
 public:
  /// Opens a resizable window with a GL 3.3 core context; nullptr with a reason when impossible.
  [[nodiscard]] static std::unique_ptr<GlWindow> Open(const std::string& title, int width, int height, bool fullscreen,
                                                      std::string& error);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  /// Size in SDL's window units.
  void WindowSize(int& w, int& h) const;
  /// Size of the drawable in pixels.
  void DrawableSize(int& w, int& h) const;
  /// Picks the swap interval once: the display's sync when wanted (adaptive sync first, where a
  /// late frame shows at once rather than waiting a whole refresh), otherwise none. Returns true
  /// when the driver took a sync interval (whether its swaps really wait is another matter: a
  /// virtual display's do not).
  bool ApplySwapPolicy(bool wantVsync);
  /// The refresh rate of the display mode the window is on, 0 when the mode does not say.
  [[nodiscard]] int RefreshRate() const;
  /// Switches between a window and desktop fullscreen; leaving fullscreen gives the window back
  /// the size and place it had before. Where no window manager would carry the request out,
  /// the window covers the display by itself (borderless, the display's place and size).
  void ToggleFullscreen();
  /// True while the window covers the screen.
  [[nodiscard]] bool fullscreen() const;
  /// Shows the frame drawn into the back buffer.
  void Swap() { SDL_GL_SwapWindow(window_); }
  /// The SDL window.
  [[nodiscard]] SDL_Window* sdl() const { return window_; }
  /// True when swaps wait for the display.
  [[nodiscard]] bool vsync() const { return interval_ != 0; }

 private:
  GlWindow() = default;
  void CoverDisplay();
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  int interval_ = -2;  // not chosen yet
  bool policyVsync_ = false;
  int windowedW_ = 0, windowedH_ = 0;  // size and place before fullscreen
  int windowedX_ = 0, windowedY_ = 0;
  bool coversByItself_ = false;  // fullscreen by a borderless window the display's size
};

}  // namespace quorbit::desktop
