/*
 * Opens the SDL window, creates its GL context and loads the GL functions, in that order, because
 * each step needs the one before. It then manages the swap interval and fullscreen for the
 * window's lifetime. Fullscreen has two routes, SDL's own and a borderless window laid over the
 * display, and coversByItself_ records which one has to be undone.
 */
#include "desktop/gl_window.h"

#include "desktop/gl_api.h"
#include "desktop/window_manager.h"

namespace quorbit::desktop {

std::unique_ptr<GlWindow> GlWindow::Open(const std::string& title, int width, int height, bool fullscreen,
                                         std::string& error) {
  // SDL reads these attributes when it creates the window and context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // Sizes are minimums: the driver may still hand out a stencil buffer, which WindowDepthFormat
  // checks for.
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  // Fullscreen is asked for once the window is open, when it can tell who will make it so.
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // The constructor is private, so std::make_unique cannot be used. From here each early return
  // lets the destructor free whatever was already made.
  std::unique_ptr<GlWindow> w(new GlWindow());
  w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!w->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(w->window_, 240, 320);
  w->windowedW_ = width;
  w->windowedH_ = height;
  w->windowedX_ = w->windowedY_ = int(SDL_WINDOWPOS_CENTERED);
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  // Has to be set before glewInit, so that GLEW also loads functions the driver does not advertise
  // in its extension list.
  glewExperimental = GL_TRUE;
  const GLenum glew = glewInit();
  // GLEW reports a missing GLX display on EGL-only setups even though the core entry points load.
  if (glew != GLEW_OK && !(glew == GLEW_ERROR_NO_GLX_DISPLAY && glGenVertexArrays)) {
    error = std::string("cannot load OpenGL functions: ") + reinterpret_cast<const char*>(glewGetErrorString(glew));
    return nullptr;
  }
  // glewInit can leave an error queued in a core profile; it is dropped so that later glGetError
  // checks start clean.
  while (glGetError() != GL_NO_ERROR) {}
  if (fullscreen) w->ToggleFullscreen();
  return w;
}

// The context goes before the window it was made for. Either may be null after a failed Open.
GlWindow::~GlWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
}

void GlWindow::WindowSize(int& w, int& h) const { SDL_GetWindowSize(window_, &w, &h); }

void GlWindow::DrawableSize(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }

// Works on the current context. When adaptive sync is refused but plain sync accepted, interval_
// goes from 0 to 1 and the result is true. When both are refused it stays 0, and they are not
// tried again until wantVsync changes.
bool GlWindow::ApplySwapPolicy(bool wantVsync) {
  if (interval_ != -2 && policyVsync_ == wantVsync) return interval_ != 0;
  policyVsync_ = wantVsync;
  interval_ = 0;
  if (wantVsync) {
    if (SDL_GL_SetSwapInterval(-1) == 0) interval_ = -1;
    else if (SDL_GL_SetSwapInterval(1) == 0) interval_ = 1;
  }
  if (interval_ == 0) SDL_GL_SetSwapInterval(0);
  return interval_ != 0;
}

int GlWindow::RefreshRate() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void GlWindow::ToggleFullscreen() {
  if (!fullscreen()) {
    // Kept to come back to: without a window manager nobody else remembers the window's size.
    SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
    SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
    if (!WindowManagerRuns(window_)) {
      CoverDisplay();
      return;
    }
    // If the request is refused the window stays as it was, and 0 marks the saved size as
    // unusable; the next toggle saves it again.
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) windowedW_ = 0;
    return;
  }
  if (coversByItself_) {
    coversByItself_ = false;
    SDL_SetWindowBordered(window_, SDL_TRUE);
  } else if (SDL_SetWindowFullscreen(window_, 0) != 0) {
    // Still fullscreen, so the saved size and place are kept for another attempt.
    return;
  }
  if (windowedW_ > 0 && windowedH_ > 0) {
    SDL_SetWindowSize(window_, windowedW_, windowedH_);
    SDL_SetWindowPosition(window_, windowedX_, windowedY_);
  }
}

void GlWindow::CoverDisplay() {
  SDL_Rect bounds{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  // Gives up before touching the window, so coversByItself_ stays false and the window remains an
  // ordinary one.
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return;
  // A bare X server places and sizes a window as it is told: a borderless window the size of
  // the display is the whole screen there.
  SDL_SetWindowBordered(window_, SDL_FALSE);
  // The origin matters with several displays: one to the right of a 1920-wide display can start at
  // x = 1920.
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  coversByItself_ = true;
}

bool GlWindow::fullscreen() const {
  return coversByItself_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

}  // namespace quorbit::desktop
