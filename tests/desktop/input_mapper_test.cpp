// SDL events to the engine's pointer and keys: one path for mouse and touch, y flipped to a
// bottom-left origin, HiDPI scaled, and keys that a text field swallows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "desktop/input_mapper.h"

namespace quorbit::desktop {
namespace {

using K = MappedEvent::Kind;

// Builds a left-button or motion event. SDL_Event is a union, so only the member that belongs to
// the type is filled. The which argument is the mouse id, and SDL_TOUCH_MOUSEID there marks a
// mouse event that SDL made from a touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
  }
  return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, not as pixels, with y growing
// downwards.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event KeyDown(SDL_Keycode k, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = k;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

TEST(InputMapper, MouseFlipsYAndScalesToPixels) {
  InputMapper m;
  m.SetSizes(400, 800, 800, 1600);  // a 2x HiDPI window
  // Both axes double, giving (200, 400) from the top left. Flipping y in the pixel height of 1600
  // gives 1200; flipping before scaling must use the window height instead.
  const auto press = m.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 100, 200));
  ASSERT_TRUE(press);
  EXPECT_EQ(press->kind, K::PointerPress);
  EXPECT_FLOAT_EQ(press->position.x, 200.0f);
  EXPECT_FLOAT_EQ(press->position.y, 1600.0f - 400.0f);
  // The bottom edge of the window, y = 800, becomes 0.
  const auto move = m.Translate(Mouse(SDL_MOUSEMOTION, 0, 800));
  ASSERT_TRUE(move);
  EXPECT_EQ(move->kind, K::PointerMove);
  EXPECT_FLOAT_EQ(move->position.y, 0.0f);
  EXPECT_EQ(m.Translate(Mouse(SDL_MOUSEBUTTONUP, 1, 1))->kind, K::PointerRelease);
}

TEST(InputMapper, TouchDrivesThePointerAndItsMouseEchoIsIgnored) {
  InputMapper m;
  m.SetSizes(100, 200, 100, 200);
  // SDL can report one touch both as a finger and as a mouse event. Letting both through would
  // press the pointer twice.
  EXPECT_FALSE(m.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID)));
  EXPECT_FALSE(m.Translate(Mouse(SDL_MOUSEMOTION, 10, 10, SDL_TOUCH_MOUSEID)));
  const auto down = m.Translate(Finger(SDL_FINGERDOWN, 7, 0.25f, 0.25f));
  ASSERT_TRUE(down);
  EXPECT_EQ(down->kind, K::PointerPress);
  // 0.25 of the width of 100 is 25, and 0.25 of the height of 200 is 50 from the top, so 150 from
  // the bottom.
  EXPECT_FLOAT_EQ(down->position.x, 25.0f);
  EXPECT_FLOAT_EQ(down->position.y, 150.0f);
  // A second finger changes nothing while the first is down.
  EXPECT_FALSE(m.Translate(Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f)));
  EXPECT_FALSE(m.Translate(Finger(SDL_FINGERMOTION, 8, 0.9f, 0.9f)));
  EXPECT_EQ(m.Translate(Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f))->kind, K::PointerMove);
  // Lifting the second finger must not release the pointer that finger 7 still holds.
  EXPECT_FALSE(m.Translate(Finger(SDL_FINGERUP, 8, 0.9f, 0.9f)));
  EXPECT_EQ(m.Translate(Finger(SDL_FINGERUP, 7, 0.5f, 0.5f))->kind, K::PointerRelease);
  // The release frees the pointer, so finger 8 can take it, but only with a new press.
  EXPECT_EQ(m.Translate(Finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f))->kind, K::PointerPress);
}

// A finger whose lift never came (focus lost, the app sent to the background) is let go, so the
// next finger drives the pointer again instead of being ignored for good.
TEST(InputMapper, ALostLiftIsCancelledAndTheNextFingerTakesThePointer) {
  using K = MappedEvent::Kind;
  for (const bool byAppEvent : {false, true}) {
    InputMapper m;
    m.SetSizes(100, 200, 100, 200);
    const auto down = m.Translate(Finger(SDL_FINGERDOWN, 7, 0.25f, 0.25f));
    ASSERT_TRUE(down);
    EXPECT_TRUE(down->touch);
    ASSERT_TRUE(m.Translate(Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f)));
    EXPECT_FALSE(m.Translate(Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f)));  // still the first finger's
    std::optional<MappedEvent> cancel;
    if (byAppEvent) {
      SDL_Event e{};
      e.type = SDL_APP_WILLENTERBACKGROUND;
      cancel = m.Translate(e);
    } else {
      cancel = m.CancelTouch();
    }
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->kind, K::PointerRelease);
    // Where the pointer was last: above the dragging finger by the full lift.
    EXPECT_EQ(cancel->position, rt::Vec2(50.0f, 100.0f + kTouchLiftShare * 200.0f));
    EXPECT_FALSE(m.CancelTouch());  // nothing more to let go
    const auto next = m.Translate(Finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->kind, K::PointerPress);
  }
}

// A dragging finger drives the pointer above itself (the held item is seen, not covered), by as
// much as it has moved up to the full lift; a tap stays put and the mouse is never lifted.
TEST(InputMapper, ADraggingFingerRidesAboveItselfAndTheMouseDoesNot) {
  constexpr float kFull = kTouchLiftShare * 1000.0f;  // 80 px on a 1000 px high screen
  struct Case {
    const char* what;
    float toX, toY;    // where the finger moves, in SDL's top-left fractions (down at 0.5, 0.5)
    float liftWanted;  // how far above the finger the pointer is
  };
  const Case cases[] = {
      {"a tap in place", 0.5f, 0.5f, 0.0f},
      {"a small slip", 0.52f, 0.5f, 10.0f},          // 10 px moved: 10 px up
      {"a long drag down", 0.5f, 0.8f, kFull},       // 300 px moved: the full lift
      {"a drag to the top edge", 0.5f, 0.0f, 0.0f},  // clamped inside the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputMapper m;
    m.SetSizes(500, 1000, 500, 1000);
    ASSERT_TRUE(m.Translate(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f)));
    const rt::Vec2 finger{c.toX * 500.0f, 1000.0f - c.toY * 1000.0f};
    const auto move = m.Translate(Finger(SDL_FINGERMOTION, 1, c.toX, c.toY));
    ASSERT_TRUE(move);
    const float wanted = std::min(finger.y + c.liftWanted, 999.0f);
    EXPECT_FLOAT_EQ(move->position.x, finger.x);
    EXPECT_NEAR(move->position.y, wanted, 0.01f);
    const auto up = m.Translate(Finger(SDL_FINGERUP, 1, c.toX, c.toY));
    ASSERT_TRUE(up);
    EXPECT_NEAR(up->position.y, wanted, 0.01f) << "released where the item is seen";
  }
  // Back towards where it went down, the lift stays: the item does not sink under the finger.
  InputMapper m;
  m.SetSizes(500, 1000, 500, 1000);
  ASSERT_TRUE(m.Translate(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f)));
  ASSERT_TRUE(m.Translate(Finger(SDL_FINGERMOTION, 1, 0.5f, 0.8f)));
  EXPECT_NEAR(m.Translate(Finger(SDL_FINGERMOTION, 1, 0.5f, 0.5f))->position.y, 500.0f + kFull, 0.01f);
  // The mouse drags at the pointer.
  ASSERT_TRUE(m.Translate(Finger(SDL_FINGERUP, 1, 0.5f, 0.5f)));
  ASSERT_TRUE(m.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 250, 500)));
  const auto drag = m.Translate(Mouse(SDL_MOUSEMOTION, 250, 800));
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->position, rt::Vec2(250.0f, 200.0f));
}

TEST(InputMapper, RightButtonIsNotThePointer) {
  InputMapper m;
  SDL_Event e = Mouse(SDL_MOUSEBUTTONDOWN, 5, 5);
  e.button.button = SDL_BUTTON_RIGHT;
  EXPECT_FALSE(m.Translate(e));
}

TEST(InputMapper, GameKeysAndWindowKeys) {
  InputMapper m;
  struct Case {
    SDL_Keycode key;
    bool repeat;
    bool focused;
    std::optional<K> kind;
  };
  const Case cases[] = {
      {SDLK_SPACE, false, false, K::Key},           {SDLK_e, false, false, K::Key},
      {SDLK_SPACE, true, false, std::nullopt},      {SDLK_a, false, false, std::nullopt},
      {SDLK_ESCAPE, false, false, K::Escape},       {SDLK_F11, false, false, K::ToggleFullscreen},
      {SDLK_SPACE, false, true, std::nullopt},      {SDLK_e, false, true, std::nullopt},
      {SDLK_BACKSPACE, false, true, K::Backspace},  {SDLK_BACKSPACE, true, true, K::Backspace},
      {SDLK_RETURN, false, true, K::Submit},        {SDLK_RETURN, false, false, std::nullopt},
      {SDLK_BACKSPACE, false, false, std::nullopt}, {SDLK_ESCAPE, false, true, K::Escape},
  };
  for (const Case& c : cases) {
    m.SetTextFieldFocused(c.focused);
    const auto r = m.Translate(KeyDown(c.key, c.repeat));
    ASSERT_EQ(r.has_value(), c.kind.has_value()) << SDL_GetKeyName(c.key) << " focused " << c.focused;
    if (r) {
      EXPECT_EQ(r->kind, *c.kind) << SDL_GetKeyName(c.key);
    }
  }
  m.SetTextFieldFocused(false);
  const auto e = m.Translate(KeyDown(SDLK_e));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, rt::Key::E);
}

TEST(InputMapper, TextInputCarriesUtf8) {
  InputMapper m;
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Three characters in five bytes: the text must arrive byte for byte, not cut or counted by
  // character.
  std::strcpy(e.text.text, "\xC3\xA9t\xC3\xA9");
  const auto r = m.Translate(e);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, K::Text);
  EXPECT_EQ(r->text, "\xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace quorbit::desktop
