#pragma once
// Input pushed into a real window as SDL events, at points given with the engine's bottom-left
// origin, on the window tests' 540 x 960 window unless a size is given.
#include <SDL.h>

#include <cstring>

#include "platform/math.h"

namespace quorbit::desktop::testing {

inline constexpr int kWindowW = 540, kWindowH = 960;

inline void PushMouse(Uint32 type, rt::Vec2 p, int height = kWindowH) {
  SDL_Event e{};
  e.type = type;
  const int x = int(p.x), y = height - int(p.y);
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
  }
  SDL_PushEvent(&e);
}

/// Moves there, presses and releases the left button.
inline void Click(rt::Vec2 p, int height = kWindowH) {
  PushMouse(SDL_MOUSEMOTION, p, height);
  PushMouse(SDL_MOUSEBUTTONDOWN, p, height);
  PushMouse(SDL_MOUSEBUTTONUP, p, height);
}

inline void PushFinger(Uint32 type, SDL_FingerID id, rt::Vec2 p, int width = kWindowW, int height = kWindowH) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = p.x / float(width);
  e.tfinger.y = 1.0f - p.y / float(height);
  SDL_PushEvent(&e);
}

inline void PushKey(SDL_Keycode k) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = k;
  e.key.state = SDL_PRESSED;
  SDL_PushEvent(&e);
}

inline void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
  SDL_PushEvent(&e);
}

inline void PushFocusLost() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

}  // namespace quorbit::desktop::testing
