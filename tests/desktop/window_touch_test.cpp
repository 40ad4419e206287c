// Touch through the real window, by injected SDL finger events: a tapped button does not stay
// lit once the finger is up (a finger leaves no hover), and a finger held while the window lost
// focus, whose lift never came, does not block the next finger's tap.
#include <SDL.h>
#include <gtest/gtest.h>

#include "desktop/window_events.h"
#include "desktop/window_fixture.h"
#include "platform/pref_keys.h"
#include "scenes/scenes.h"

namespace quorbit::desktop::testing {
namespace {

constexpr int kW = 540, kH = 960;

class Touch : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scenes::RegisterAll(*engine_);
    engine_->prefs().Set(pref::kFirstPlayername, true);  // no name prompt over the menu
    engine_->LoadSceneNow("MainMenu");
    for (int i = 0; i < 150; ++i) engine_->Step(1.0f / 60.0f);  // past the fade-in
  }

  std::optional<int> Run(int frames, const std::function<void(int)>& act) { return RunFrames(frames, act); }

  rt::Vec2 CentreOf(const std::string& name) {
    rt::GameObject* o = engine_->FindObject(name);
    EXPECT_NE(o, nullptr) << name;
    return o ? o->GetComponent<rt::UIRect>()->ScreenRect().center() : rt::Vec2{};
  }

  bool Shown(const std::string& name) {
    const rt::GameObject* o = engine_->FindObject(name);
    return o && o->activeInHierarchy();
  }

  rt::Button* ButtonOf(const std::string& name) {
    rt::GameObject* o = engine_->FindObject(name);
    return o ? o->GetComponent<rt::Button>() : nullptr;
  }
};

TEST_F(Touch, ATappedButtonIsNotLeftLit) {
  rt::Button* name = ButtonOf("ButtonNamePlayer");
  rt::Button* settings = ButtonOf("ButtonSetting");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(settings, nullptr);
  bool litWhilePressed = false, litAfter = true, opened = false;
  const auto rc = Run(40, [&](int f) {
    const rt::Vec2 at = CentreOf("ButtonSetting");
    if (f == 5) PushFinger(SDL_FINGERDOWN, 3, at);
    if (f == 8) litWhilePressed = settings->look() == rt::Button::Look::Pressed;
    if (f == 10) PushFinger(SDL_FINGERUP, 3, at);
    if (f == 30) {
      opened = Shown("PanelSetting");
      litAfter = settings->look() != rt::Button::Look::Normal || name->look() != rt::Button::Look::Normal;
    }
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_TRUE(litWhilePressed);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(litAfter);
}

TEST_F(Touch, AFingerHeldThroughALostFocusDoesNotBlockTheNextTap) {
  bool opened = false;
  const auto rc = Run(60, [&](int f) {
    if (f == 5) PushFinger(SDL_FINGERDOWN, 3, CentreOf("LevelText"));  // no button there
    if (f == 10) PushFocusLost();                                      // its lift never comes
    if (f == 20) PushFinger(SDL_FINGERDOWN, 4, CentreOf("ButtonSetting"));
    if (f == 24) PushFinger(SDL_FINGERUP, 4, CentreOf("ButtonSetting"));
    if (f == 50) opened = Shown("PanelSetting");
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_TRUE(opened) << "the second finger's tap was ignored";
}

}  // namespace
}  // namespace quorbit::desktop::testing
