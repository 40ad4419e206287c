#include "desktop/window_manager.h"

#include <SDL_syswm.h>

namespace quorbit::desktop {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Xlib's calls come from the library SDL itself loaded for the display, so the game links no
// X library of its own.
struct XCalls {
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                    unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  using ErrorHandler = int (*)(Display*, XErrorEvent*);
  using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
  using Sync = int (*)(Display*, Bool);
  InternAtom internAtom = nullptr;
  GetWindowProperty getWindowProperty = nullptr;
  Free free = nullptr;
  SetErrorHandler setErrorHandler = nullptr;
  Sync sync = nullptr;

  static const XCalls& Get() {
    static const XCalls calls = [] {
      XCalls c;
      if (void* lib = SDL_LoadObject("libX11.so.6")) {
        c.internAtom = reinterpret_cast<InternAtom>(SDL_LoadFunction(lib, "XInternAtom"));
        c.getWindowProperty = reinterpret_cast<GetWindowProperty>(SDL_LoadFunction(lib, "XGetWindowProperty"));
        c.free = reinterpret_cast<Free>(SDL_LoadFunction(lib, "XFree"));
        c.setErrorHandler = reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(lib, "XSetErrorHandler"));
        c.sync = reinterpret_cast<Sync>(SDL_LoadFunction(lib, "XSync"));
      }
      return c;
    }();
    return calls;
  }
  [[nodiscard]] bool usable() const { return internAtom && getWindowProperty && free && setErrorHandler && sync; }
};

// A stale mark may name a window that is gone: asking about it is an X error, which must not
// end the game.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The window named by `owner`'s supporting-window-manager mark, or None.
Window SupportingWindow(const XCalls& x, Display* d, Window owner, Atom mark) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window found = None;
  if (x.getWindowProperty(d, owner, mark, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    found = *reinterpret_cast<Window*>(data);
  if (data) x.free(data);
  return found;
}

}  // namespace
#endif

bool WindowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  const XCalls& x = XCalls::Get();
  if (!x.usable()) return true;
  Display* d = info.info.x11.display;
  const Atom mark = x.internAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  if (mark == None) return true;
  // A live window manager marks the root with a window of its own that carries the same mark
  // naming itself; a mark left behind by one that has gone names a window that is gone or
  // unmarked.
  const Window wm = SupportingWindow(x, d, DefaultRootWindow(d), mark);
  if (wm == None) return false;
  x.sync(d, False);
  const XCalls::ErrorHandler before = x.setErrorHandler(IgnoreError);
  const bool live = SupportingWindow(x, d, wm, mark) == wm;
  x.sync(d, False);
  x.setErrorHandler(before);
  return live;
#else
  (void)window;
  return true;
#endif
}

}  // namespace quorbit::desktop
