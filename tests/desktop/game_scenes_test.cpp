// The game's own scenes in the real window: the splash, the menu and the offline level (first
// and last) draw their pictures and labels, and a mouse drag made of SDL events plays an item
// onto the table.
#include <SDL.h>
#include <gtest/gtest.h>

#include "desktop/window_events.h"
#include "desktop/window_fixture.h"
#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "platform/pref_keys.h"
#include "scenes/scenes.h"

namespace quorbit::desktop::testing {
namespace {

constexpr int kW = 540, kH = 960;

class GameScenes : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scenes::RegisterAll(*engine_);
  }

  // Loads a scene, lets it run headless for `seconds`, then shoots a few window frames.
  Picture ShootScene(const std::string& scene, double seconds, int level = 0) {
    engine_->prefs().Set(pref::kLevel, level);
    engine_->LoadSceneNow(scene);
    for (int i = 0; i < int(seconds * 60.0); ++i) engine_->Step(1.0f / 60.0f);
    return Shoot(scene + std::to_string(level), 4);
  }

  // The label with exactly this text, drawn: its rectangle on the picture is not flat.
  ::testing::AssertionResult LabelDrawn(const Picture& p, const std::string& text) {
    for (rt::Text* t : engine_->FindAll<rt::Text>()) {
      if (t->text != text || !t->gameObject().activeInHierarchy()) continue;
      const rt::UIRect* r = t->GetComponent<rt::UIRect>();
      if (!r) continue;
      const rt::PixelRect px = r->ScreenRect();
      const double spread = LumaSpread(p, int(px.x), kH - int(px.y + px.h), int(px.w), int(px.h));
      if (spread > 15.0) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "\"" << text << "\" is flat (spread " << spread << ")";
    }
    return ::testing::AssertionFailure() << "no shown label \"" << text << "\"";
  }
};

TEST_F(GameScenes, SplashShowsTheLogo) {
  const Picture p = ShootScene(scenes::kSplashScene, 1.5);
  ASSERT_FALSE(p.rgb.empty());
  EXPECT_GT(LumaSpread(p, 0, 0, kW, kH), 10.0);
  // The logo sits in the middle of the screen on the white background.
  EXPECT_GT(LumaSpread(p, kW / 2 - 120, kH / 2 - 80, 240, 160), 25.0);
}

TEST_F(GameScenes, MainMenuShowsItsLabels) {
  // A returning player: no name prompt over the menu.
  engine_->prefs().Set(pref::kFirstPlayername, true);
  engine_->prefs().Set(pref::kNamePlayer, "TESTER");
  const Picture p = ShootScene("MainMenu", 1.0);
  ASSERT_FALSE(p.rgb.empty());
  EXPECT_GT(LumaSpread(p, 0, 0, kW, kH), 20.0);
  EXPECT_TRUE(LabelDrawn(p, "SETTINGS"));
  EXPECT_TRUE(LabelDrawn(p, "RATING"));
}

TEST_F(GameScenes, FirstLevelShowsTheHeapAndItsLabels) {
  const Picture p = ShootScene("GameplayOffline", 4.0, 0);
  ASSERT_FALSE(p.rgb.empty());
  EXPECT_GT(LumaSpread(p, 0, 0, kW, kH), 20.0);
  EXPECT_TRUE(LabelDrawn(p, "LEVEL 1"));
  EXPECT_TRUE(LabelDrawn(p, "HINT"));
}

TEST_F(GameScenes, LastLevelShowsTheFullHeapAndItsLabels) {
  const Picture p = ShootScene("GameplayOffline", 12.0, 139);
  ASSERT_FALSE(p.rgb.empty());
  EXPECT_TRUE(LabelDrawn(p, "LEVEL 140"));
  // The heap fills the middle of the screen with many colours.
  EXPECT_GT(LumaSpread(p, kW / 4, kH / 3, kW / 2, kH / 4), 30.0);
}

TEST_F(GameScenes, MouseDragPlaysAnItemOntoTheTable) {
  engine_->prefs().Set(pref::kLevel, 0);
  engine_->LoadSceneNow("GameplayOffline");
  for (int i = 0; i < 60 * 6; ++i) engine_->Step(1.0f / 60.0f);
  Object* picked = nullptr;
  bool heldBeforeRelease = false;
  rt::Vec2 from{}, to{};
  WindowOptions o;
  o.frames = 200;
  o.frameTime = 1.0f / 60.0f;
  o.beforeFrame = [&](int f) {
    GameManager* gm = GameManager::Instance.get();
    if (!gm || !gm->mainCamera) return;
    rt::Camera& cam = *gm->mainCamera;
    if (f == 2) {
      // An item on top of the heap: the ray through its screen point hits it first.
      for (Object* item : engine_->FindAll<Object>()) {
        const rt::Vec2 at(cam.WorldToScreenPoint(item->gameObject().position()));
        const auto hit = engine_->physics().Raycast(cam.ScreenPointToRay(at), false);
        if (hit && hit->collider && &hit->collider->gameObject() == &item->gameObject()) {
          picked = item;
          from = at;
          break;
        }
      }
      if (!picked || !gm->mainPlayer || !gm->mainPlayer->table) return;
      to = rt::Vec2(cam.WorldToScreenPoint(gm->mainPlayer->table->position()));
      PushMouse(SDL_MOUSEMOTION, from);
      PushMouse(SDL_MOUSEBUTTONDOWN, from);
    }
    if (picked && f > 2 && f <= 40) PushMouse(SDL_MOUSEMOTION, from + (to - from) * (float(f - 2) / 38.0f));
    if (picked && f == 50) {
      heldBeforeRelease = picked->isHandle;
      PushMouse(SDL_MOUSEBUTTONUP, to);
    }
  };
  ASSERT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
  ASSERT_NE(picked, nullptr) << "no item on top of the heap";
  EXPECT_TRUE(heldBeforeRelease);
  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->mainPlayer->object1.get(), picked);
}

}  // namespace
}  // namespace quorbit::desktop::testing
