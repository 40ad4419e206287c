// The game's dialogs in the real window, driven by SDL events: Escape pauses an offline level
// (its clock stands still under the dialog) and the dialog's MENU leads to the main menu; the
// name dialog takes typing the moment it opens, says why a name is refused and closes on Escape.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "desktop/link_dialog.h"
#include "desktop/window_events.h"
#include "desktop/window_fixture.h"
#include "engine/os_desktop.h"
#include "match/game_manager.h"
#include "platform/pref_keys.h"
#include "scenes/scenes.h"

namespace quorbit::desktop::testing {
namespace {

// Each test loads a scene and gives the window loop a callback that queues SDL events and samples
// the game at chosen frames; the samples are asserted after the loop has returned. The few frames
// left between an event and its reading matter, since a queued event takes effect only when the
// loop handles it. The Dialogs fixture runs the real game scenes, while the link test swaps in an
// engine whose OS service cannot open links. The window size is fixed because the mouse helper
// needs it to convert coordinates.
constexpr int kW = 540, kH = 960;

class Dialogs : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // GTEST_SKIP and ASSERT return only from the function they stand in. Without this check a
    // skipped or failed base SetUp would go on to dereference a null engine_.
    if (IsSkipped() || HasFatalFailure()) return;
    scenes::RegisterAll(*engine_);
  }

  std::optional<int> Run(int frames, std::function<void(int)> beforeFrame) {
    return RunFrames(frames, std::move(beforeFrame));
  }

  // The centre of a shown element, found by its object's name.
  rt::Vec2 CentreOf(const std::string& name) {
    rt::GameObject* o = engine_->FindObject(name);
    EXPECT_NE(o, nullptr) << name;
    // EXPECT_NE records the failure but does not stop, so the null has to be handled; the caller
    // then gets the point (0, 0).
    if (!o) return {};
    return o->GetComponent<rt::UIRect>()->ScreenRect().center();
  }

  bool Shown(const std::string& name) {
    rt::GameObject* o = engine_->FindObject(name);
    // An object counts as shown only if its parents are active too, and a name that is not found
    // counts as hidden.
    return o && o->activeInHierarchy();
  }
};

TEST_F(Dialogs, EscapePausesTheLevelUntilResumedAndMenuLeadsToTheMainMenu) {
  engine_->prefs().Set(pref::kLevel, 0);
  engine_->LoadSceneNow("GameplayOffline");
  // Plays one second before the window opens, which brings the level to Playing and puts its clock
  // past the 0.5 checked below.
  for (int i = 0; i < 60; ++i) engine_->Step(1.0f / 60.0f);
  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  ASSERT_EQ(gm->statusGame, StatusGame::Playing);

  // The clock cannot read -1, so a sample that was never taken stands out from a real one.
  float pausedAt = -1.0f, afterThreeSeconds = -1.0f, resumedTime = -1.0f;
  float scaleWhilePaused = -1.0f;
  bool pauseShown = false, pauseClosed = false, shownAgain = false;
  std::string sceneAtEnd;
  const auto rc = Run(420, [&](int f) {
    if (f == 2) PushKey(SDLK_ESCAPE);
    if (f == 6) {
      pauseShown = Shown("PausePanel");
      scaleWhilePaused = engine_->time().timeScale;
      pausedAt = GameManager::Instance.get()->time;
    }
    if (f == 6 + 180) {  // three seconds of frames later
      afterThreeSeconds = GameManager::Instance.get()->time;
      PushKey(SDLK_ESCAPE);  // Escape on the open dialog closes it: the level runs again
    }
    if (f == 6 + 180 + 60) {
      pauseClosed = !Shown("PausePanel");
      resumedTime = GameManager::Instance.get()->time;
      PushKey(SDLK_ESCAPE);
    }
    if (f == 6 + 180 + 64) {
      shownAgain = Shown("PausePanel");
      Click(CentreOf("PauseMenuButton"));
    }
    // The click came at frame 250, which leaves 169 frames for the change of scene to finish.
    if (f == 419) sceneAtEnd = engine_->sceneName();
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_TRUE(pauseShown);
  EXPECT_EQ(scaleWhilePaused, 0.0f);
  EXPECT_GT(pausedAt, 0.5f);
  // Compared exactly: at time scale 0 nothing may be added to the clock, not even a rounding
  // error.
  EXPECT_EQ(afterThreeSeconds, pausedAt);
  EXPECT_TRUE(pauseClosed);
  // About one second of frames lies between closing the dialog and this reading; half of it is
  // enough to prove the clock runs again.
  EXPECT_GT(resumedTime, pausedAt + 0.5f);
  EXPECT_TRUE(shownAgain);
  EXPECT_EQ(sceneAtEnd, "MainMenu");
  // The level was left while the scale was 0, so the way to the menu has to restore it or the menu
  // would stand still.
  EXPECT_EQ(engine_->time().timeScale, 1.0f);
}

TEST_F(Dialogs, HintKeyWaitsWhileTheLevelIsPaused) {
  engine_->prefs().Set(pref::kFirstElo, true);
  // With hints in stock, a hint spent during the pause would show as a lower count.
  engine_->prefs().Set(pref::kHint, 5);
  engine_->LoadSceneNow("GameplayOffline");
  for (int i = 0; i < 60; ++i) engine_->Step(1.0f / 60.0f);
  int hintsWhilePaused = -1;
  const int before = GameManager::Instance.get()->numberHint;
  const auto rc = Run(20, [&](int f) {
    if (f == 2) PushKey(SDLK_ESCAPE);
    if (f == 6) PushKey(SDLK_SPACE);
    if (f == 10) hintsWhilePaused = GameManager::Instance.get()->numberHint;
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_EQ(hintsWhilePaused, before);
}

TEST_F(Dialogs, QuitGameInThePauseDialogEndsTheProgram) {
  engine_->LoadSceneNow("GameplayOffline");
  for (int i = 0; i < 30; ++i) engine_->Step(1.0f / 60.0f);
  const auto rc = Run(60, [&](int f) {
    if (f == 2) PushKey(SDLK_ESCAPE);
    if (f == 6) Click(CentreOf("PauseQuit"));
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  // A run also ends when its 60 frames are used up, so the return code alone would not prove that
  // the button asked to quit.
  EXPECT_TRUE(engine_->quitRequested());
}

// The name dialog as the first run shows it, and reopened from the menu's NAME button.
struct NameCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* label;
  bool firstRun;
};
class NameDialog : public Dialogs, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameDialog, TypingRightAfterItOpensFillsTheField) {
  const NameCase c = GetParam();
  if (!c.firstRun) {
    // Written before the scene loads, so that the menu starts as on a later run with a stored
    // name.
    engine_->prefs().Set(pref::kFirstPlayername, true);
    engine_->prefs().Set(pref::kNamePlayer, "OLDNAME");
  }
  engine_->LoadSceneNow("MainMenu");
  const int open = c.firstRun ? 0 : 130;  // after the fade, the NAME button
  std::string typedSoFar;
  const auto rc = Run(open + 20, [&](int f) {
    if (!c.firstRun && f == open) Click(CentreOf("ButtonNamePlayer"));
    // The field is not clicked first, so the text arrives only if the dialog gave it the focus on
    // opening.
    if (f == open + 2) PushText("Ada L");
    // Read before Return is sent, while the dialog is still open; at(0) throws if the scene has no
    // field instead of handing back a null.
    if (f == open + 4) typedSoFar = engine_->FindAll<rt::InputField>().at(0)->text;
    if (f == open + 6) PushKey(SDLK_RETURN);
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  // In the reopened case this also shows that OLDNAME was replaced, not added to.
  EXPECT_EQ(typedSoFar, "Ada L");
  EXPECT_EQ(engine_->prefs().Get(pref::kNamePlayer), "Ada L");
  EXPECT_FALSE(Shown("PanelNamePlayer"));
}

INSTANTIATE_TEST_SUITE_P(FirstRunAndReopened, NameDialog,
                         ::testing::Values(NameCase{"FirstRun", true}, NameCase{"Reopened", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Dialogs, ARefusedNameTurnsTheRuleRedAndEscapeSkips) {
  engine_->LoadSceneNow("MainMenu");
  rt::Text* rule = nullptr;
  rt::Color before{}, refused{}, retyped{};
  bool openAfterRefusal = false;
  const auto rc = Run(40, [&](int f) {
    // The pointer is kept for the later frames, which holds only while the menu scene stays
    // loaded.
    if (f == 1) rule = engine_->FindObject("NameRule")->GetComponent<rt::Text>();
    if (f == 2) {
      before = rule->color;
      // Both events are queued before the same frame, and their order counts: the text has to be
      // in the field when Return submits it.
      PushText("Al");
      PushKey(SDLK_RETURN);  // two characters: refused
    }
    if (f == 5) {
      refused = rule->color;
      openAfterRefusal = Shown("PanelNamePlayer");
      PushText("x");  // typing again takes the red away
    }
    if (f == 8) {
      retyped = rule->color;
      PushKey(SDLK_ESCAPE);  // closes the dialog as SKIP does
    }
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_GT(refused.r, 0.9f);
  EXPECT_LT(refused.g, 0.5f);
  // Redness is measured as red minus green, so any near-neutral colour passes, while the refused
  // colour has a gap above 0.4.
  EXPECT_LT(before.r - before.g, 0.1f);
  EXPECT_LT(retyped.r - retyped.g, 0.1f);
  EXPECT_FALSE(Shown("PanelNamePlayer"));
  // rfind with position 0 tests for a prefix. The stored name has to be a PLAYER# one, so the
  // refused "Al" was not kept.
  EXPECT_EQ(engine_->prefs().Get(pref::kNamePlayer).rfind("PLAYER#", 0), 0u);
}

}  // namespace
}  // namespace quorbit::desktop::testing

namespace quorbit::desktop::testing {
namespace {

// A store link on a desktop where no program opens links: the window shows the store's web page
// in a small dialog; a click selects it, COPY puts it on the clipboard, Escape closes the dialog.
TEST_F(WindowTest, ALinkNoProgramOpenedIsShownToSelectAndCopy) {
  rt::Engine::Services services;
  services.os = std::make_unique<rt::DesktopOs>(rt::LogSink{}, std::vector<std::vector<std::string>>{{"false"}});
  engine_ = std::make_unique<rt::Engine>(std::move(services));
  engine_->SetLogToStderr(false);
  RegisterShowcaseScene(*engine_);
  engine_->LoadSceneNow("Showcase");
  const std::string page = "https://play.google.com/store/apps/details?id=com.quorbit.pairs3d";
  LinkDialog layout;
  std::string copied, selected;
  const auto rc = RunFrames(900, [&](int f) {
    if (f == 2) engine_->os().OpenURL("market://details?id=com.quorbit.pairs3d");
    if (f > 2 && f % 4 == 0 && copied.empty()) {
      Click(layout.LinkRect(kW, kH).center());
      Click(layout.CopyRect(kW, kH).center());
    }
    if (f > 2 && f % 4 == 1 && copied.empty() && SDL_HasClipboardText()) {
      char* text = SDL_GetClipboardText();
      copied = text ? text : "";
      SDL_free(text);
#if SDL_VERSION_ATLEAST(2, 26, 0)
      char* primary = SDL_GetPrimarySelectionText();
      selected = primary ? primary : "";
      SDL_free(primary);
#else
      selected = copied;
#endif
      if (!copied.empty()) engine_->RequestQuit();
    }
  });
  ASSERT_EQ(rc, std::optional<int>(0));
  EXPECT_EQ(copied, page);
  EXPECT_EQ(selected, page);
  EXPECT_EQ(engine_->os().openedUrls(), std::vector<std::string>{"market://details?id=com.quorbit.pairs3d"});
}

}  // namespace
}  // namespace quorbit::desktop::testing
