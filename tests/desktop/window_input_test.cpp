// Input through the real window: SDL events pushed into SDL's queue reach the engine as pointer
// presses, drags, keys and text; Escape closes the top panel or asks before leaving; the
// rewarded video overlay takes the pointer and closes through the SDK.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "desktop/input_mapper.h"
#include "desktop/overlays.h"
#include "desktop/showing_ads.h"
#include "desktop/window_events.h"
#include "desktop/window_fixture.h"
#include "match/ui_panel.h"

namespace quorbit::desktop::testing {
namespace {

// Runs the real window loop for a set number of frames and queues SDL events from a callback
// before chosen ones, then checks what reached the engine. Small components count key presses and
// closes, and a fake ad SDK is passed in as an engine service, so results are read from game
// objects and not from the window. Overlay objects made inside the tests only compute where to
// click, which is right only while the window has the fixed size given here. Events that must be
// seen separately are queued on different frames.
constexpr int kW = 540, kH = 960;

// The point is in engine coordinates, ready for Click, which does the flip for SDL.
rt::Vec2 Centre(const rt::UIRect& r) { return r.ScreenRect().center(); }

void PushFinger(Uint32 type, rt::Vec2 p) { testing::PushFinger(type, 11, p); }

// Presses, moves and releases by mouse or by touch; both take the same path into the engine.
void PushPointer(bool touch, Uint32 mouseType, rt::Vec2 p) {
  if (!touch) {
    PushMouse(mouseType, p);
    return;
  }
  const Uint32 type = mouseType == SDL_MOUSEMOTION       ? SDL_FINGERMOTION
                      : mouseType == SDL_MOUSEBUTTONDOWN ? SDL_FINGERDOWN
                                                         : SDL_FINGERUP;
  PushFinger(type, p);
}

// The parameter is true for touch and false for the mouse.
class DragBy : public WindowTest, public ::testing::WithParamInterface<bool> {};

// A finger drags the item above itself, so the item stays in sight: the finger aims that much
// below the table and the item still lands on it. The mouse drags it at the pointer.
TEST_P(DragBy, PicksUpTheItemAndDropsItOnTheTable) {
  const bool touch = GetParam();
  engine_->LoadSceneNow("Drag");
  DragProbe* probe = engine_->FindAll<DragProbe>().at(0);
  const rt::Vec2 lift{0.0f, touch ? kTouchLiftShare * float(kH) : 0.0f};
  rt::Vec2 from{}, to{}, finger{}, seen{};
  const auto rc = RunFrames(150, [&](int f) {
    rt::Camera* cam = engine_->mainCamera();
    if (f == 20) {  // settled on the floor by now
      from = rt::Vec2(cam->WorldToScreenPoint(probe->gameObject().position()));
      to = rt::Vec2(cam->WorldToScreenPoint(engine_->FindObject("TableZone")->position())) - lift;
      if (!touch) PushMouse(SDL_MOUSEMOTION, from);
      PushPointer(touch, SDL_MOUSEBUTTONDOWN, from);
    }
    if (f > 20 && f <= 60) {
      finger = from + (to - from) * (float(f - 20) / 40.0f);
      PushPointer(touch, SDL_MOUSEMOTION, finger);
    }
    if (f == 68) seen = rt::Vec2(cam->WorldToScreenPoint(probe->gameObject().position()));  // held still
    if (f == 70) PushPointer(touch, SDL_MOUSEBUTTONUP, to);
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_EQ(probe->presses, 1);
  EXPECT_EQ(probe->releases, 1);
  EXPECT_TRUE(probe->releasedOverTable);
  const rt::Vec3 at = probe->gameObject().position();
  EXPECT_NEAR(at.x, 0.0f, 1.25f);
  EXPECT_NEAR(at.z, 2.5f, 0.8f);
  // Where the held item is drawn against the finger or the mouse (the item's centre trails its
  // target by a few pixels either way): clear above a finger, at the mouse.
  const float slack = 0.25f * kTouchLiftShare * float(kH);
  EXPECT_NEAR(seen.x, finger.x, slack);
  if (touch) EXPECT_GT(seen.y - finger.y, 0.75f * lift.y);
  else EXPECT_NEAR(seen.y, finger.y, slack);
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, DragBy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Touch" : "Mouse"; });

TEST_F(WindowTest, ResizingTheWindowResizesTheScreen) {
  engine_->LoadSceneNow("Showcase");
  WindowOptions o;
  o.frames = 12;
  o.frameTime = 1.0f / 60.0f;
  o.screenshotPath = dir_ + "/resized.png";
  o.beforeFrame = [](int f) {
    // The callback has no handle to the window, so it takes the one whose GL context is current.
    // Ten frames remain for the new size to arrive.
    if (f == 2) SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 300, 500);
  };
  ASSERT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
  EXPECT_EQ(engine_->screen().width, 300);
  EXPECT_EQ(engine_->screen().height, 500);
  // The picture is checked as well as the screen values, since the drawing surface has to follow
  // the window too.
  const Picture p = LoadPng(o.screenshotPath);
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.height, 500);
}

TEST_F(WindowTest, SoundGoesToAnOpenedDevice) {
  engine_->LoadSceneNow("Showcase");
  WindowStats stats;
  (void)Shoot("sound", 2, &stats);
  // The fixture selects SDL's dummy driver, so this proves that a device was opened, not that
  // anything can be heard.
  EXPECT_TRUE(stats.sound);
}

// A scene with a text field, a closable panel and a key probe.
class KeyProbe : public rt::Component {
 public:
  void Update() override {
    // The bool adds one for each frame in which the key went down, so two presses within one frame
    // would count once.
    spaces += engine().input().GetKeyDown(rt::Key::Space);
    es += engine().input().GetKeyDown(rt::Key::E);
  }
  int spaces = 0, es = 0;
};

void BuildFormScene(rt::Engine& e) {
  e.CreateObject("Keys").AddComponent<KeyProbe>();
  rt::GameObject& field = e.CreateObject("Field");
  auto& r = field.AddComponent<rt::UIRect>();
  r.size = {500, 90};
  r.offset = {0, 200};
  field.AddComponent<rt::Image>();
  field.AddComponent<rt::InputField>().placeholder = "Your name";
  rt::GameObject& panel = e.CreateObject("Panel");
  auto& pr = panel.AddComponent<rt::UIRect>();
  pr.size = {600, 300};
  // The offsets lie 500 apart while half the two heights is only 45 + 150 = 195, so the panel
  // cannot cover the field and take its click.
  pr.offset = {0, -300};
  pr.sortOrder = 3;
  panel.AddComponent<rt::Image>().color = {0.2f, 0.2f, 0.3f, 1.0f};
  panel.AddComponent<UIPanel>();
}

TEST_F(WindowTest, TypedTextGoesToTheFocusedField) {
  engine_->RegisterScene("Form", 9, BuildFormScene);
  engine_->LoadSceneNow("Form");
  auto* field = engine_->FindAll<rt::InputField>().at(0);
  std::string submitted;
  field->AddSubmitListener([&](const std::string& s) { submitted = s; });
  bool textInputWhileFocused = false;
  const auto rc = RunFrames(30, [&](int f) {
    if (f == 2) Click(Centre(*field->GetComponent<rt::UIRect>()));
    if (f == 6) {
      textInputWhileFocused = SDL_IsTextInputActive();
      PushText("Zo\xC3\xA9");
      PushKey(SDLK_SPACE);  // typed as text, not the hint key
      PushKey(SDLK_BACKSPACE);
      PushText("e!");
    }
    if (f == 8) PushKey(SDLK_BACKSPACE);
    if (f == 10) PushKey(SDLK_RETURN);
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_TRUE(textInputWhileFocused);
  EXPECT_EQ(field->text, "Zoe");
  EXPECT_EQ(submitted, "Zoe");
  EXPECT_EQ(engine_->FindAll<KeyProbe>().at(0)->spaces, 0);
}

TEST_F(WindowTest, SpaceAndEReachTheGame) {
  engine_->RegisterScene("Form", 9, BuildFormScene);
  engine_->LoadSceneNow("Form");
  const auto rc = RunFrames(12, [&](int f) {
    if (f == 3) PushKey(SDLK_SPACE);
    if (f == 5) PushKey(SDLK_e);
    if (f == 6) PushKey(SDLK_e);
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  KeyProbe* keys = engine_->FindAll<KeyProbe>().at(0);
  EXPECT_EQ(keys->spaces, 1);
  EXPECT_EQ(keys->es, 2);
}

TEST_F(WindowTest, EscapeClosesThePanelThenAsksBeforeLeaving) {
  engine_->RegisterScene("Form", 9, BuildFormScene);
  engine_->LoadSceneNow("Form");
  rt::GameObject* panel = engine_->FindObject("Panel");
  bool closedAfterFirst = false;
  QuitConfirm layout;
  WindowStats stats;
  const auto rc = RunFrames(
      200,
      [&](int f) {
        if (f == 3) PushKey(SDLK_ESCAPE);
        if (f == 6) {
          closedAfterFirst = !panel->activeSelf();
          PushKey(SDLK_ESCAPE);  // nothing left to close: the leave dialog
        }
        if (f == 9) Click(layout.StayRect(kW, kH).center());  // stays
        if (f == 12) PushKey(SDLK_ESCAPE);
        if (f == 15) Click(layout.LeaveRect(kW, kH).center());  // leaves
      },
      &stats);
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_TRUE(closedAfterFirst);
  EXPECT_TRUE(engine_->quitRequested());
  EXPECT_LT(stats.frames, 20);
  EXPECT_GT(stats.frames, 13);
}

// Any dialog the game marks as closable answers Escape, whatever its kind: the window knows only
// the platform's interface.
struct CountedDialog : rt::ClosableDialog {
  int closes = 0;
  void CloseDialog() override {
    ++closes;
    // Hides itself, so that a further Escape would go to whatever lies beneath.
    gameObject().SetActive(false);
  }
};

TEST_F(WindowTest, EscapeClosesAnyClosableDialogOnTop) {
  engine_->RegisterScene("Form", 9, BuildFormScene);
  engine_->LoadSceneNow("Form");
  rt::GameObject& dialog = engine_->CreateObject("Dialog");
  auto& r = dialog.AddComponent<rt::UIRect>();
  r.size = {400, 200};
  r.sortOrder = 5;  // above the form's panel
  dialog.AddComponent<rt::Image>();
  auto& counted = dialog.AddComponent<CountedDialog>();
  rt::GameObject* panel = engine_->FindObject("Panel");
  bool panelShownAfterFirst = false;
  const auto rc = RunFrames(10, [&](int f) {
    if (f == 3) PushKey(SDLK_ESCAPE);
    if (f == 6) panelShownAfterFirst = panel->activeSelf();
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_EQ(counted.closes, 1);
  EXPECT_FALSE(dialog.activeSelf());
  EXPECT_TRUE(panelShownAfterFirst);  // only the top dialog closes
}

TEST_F(WindowTest, RewardedVideoCoversTheGameAndClosesThroughTheSdk) {
  rt::Engine::Services services;
  auto ads = std::make_unique<ShowingAds>();
  ShowingAds* sdk = ads.get();
  services.ads = std::move(ads);
  engine_ = std::make_unique<rt::Engine>(std::move(services));
  engine_->SetLogToStderr(false);
  RegisterShowcaseScene(*engine_);
  engine_->LoadSceneNow("Showcase");
  const Picture covered = Shoot("video", 3);
  ASSERT_FALSE(covered.rgb.empty());
  // Dark overlay over the bright scene; the white countdown digits sit top left.
  double luma = 0;
  for (size_t i = 0; i < covered.rgb.size(); ++i) luma += covered.rgb[i];
  EXPECT_LT(luma / double(covered.rgb.size()), 90.0);
  EXPECT_GT(LumaSpread(covered, 18, 18, 63, 63), 30.0);
  EXPECT_FALSE(sdk->video.closed);

  services = {};
  auto ads2 = std::make_unique<ShowingAds>();
  sdk = ads2.get();
  services.ads = std::move(ads2);
  engine_ = std::make_unique<rt::Engine>(std::move(services));
  engine_->SetLogToStderr(false);
  RegisterShowcaseScene(*engine_);
  engine_->LoadSceneNow("Showcase");
  AdVideoOverlay layout;
  const auto rc = RunFrames(10, [&](int f) {
    if (f == 3) Click(layout.CloseRect(kW, kH).center());
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_TRUE(sdk->video.closed);
}

}  // namespace
}  // namespace quorbit::desktop::testing
