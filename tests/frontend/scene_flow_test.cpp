// The way through the game's scenes: splash, menu, a level and back, with one ad controller and
// one sound manager for the whole run.
#include "ads/ad_manager.h"
#include "frontend/main_menu.h"
#include "frontend/sound_manager.h"
#include "frontend_fixture.h"
#include "match/game_manager.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

using SceneFlowTest = FrontendTest;

TEST_F(SceneFlowTest, SplashMenuLevelAndBackKeepOneAdControllerAndOneSoundManager) {
  Load(scenes::kSplashScene);
  AdManager* ads = AdManager::Instance.get();
  SoundManager* sound = SoundManager::Instance.get();
  ASSERT_NE(ads, nullptr);
  ASSERT_NE(sound, nullptr);
  auto expectSingle = [&] {
    EXPECT_EQ(Count<AdManager>(), 1);
    EXPECT_EQ(Count<SoundManager>(), 1);
    EXPECT_EQ(AdManager::Instance.get(), ads);
    EXPECT_EQ(SoundManager::Instance.get(), sound);
  };

  StepSeconds(3.6);
  ASSERT_EQ(engine().sceneName(), "MainMenu");
  Step();
  expectSingle();

  Click("ButtonPlayOffline");
  StepSeconds(2.2);
  ASSERT_EQ(engine().sceneName(), "GameplayOffline");
  Step();
  expectSingle();
  ASSERT_NE(GameManager::Instance.get(), nullptr);

  GameManager::Instance->ExitGame();
  Step();
  ASSERT_EQ(engine().sceneName(), "MainMenu");
  Step();
  expectSingle();

  // The menu works again: labels filled, panels open, play starts a level.
  EXPECT_EQ(MainMenu::Instance->hintText->text, std::to_string(prefs().Get(pref::kHint)));
  EXPECT_EQ(MainMenu::Instance->levelText->text, "LEVEL 1");
  Click("ButtonSetting");
  EXPECT_TRUE(Object("PanelSetting").activeSelf());
  Click("PanelSettingClose");
  StepSeconds(2.5);
  Click("ButtonPlayOffline");
  StepSeconds(2.2);
  EXPECT_EQ(engine().sceneName(), "GameplayOffline");
  Step();
  expectSingle();
}

TEST_F(SceneFlowTest, EnteringTheMenuPutsTheTimeScaleBackToOne) {
  Load("GameplayOffline");
  engine().SetTimeScale(0.0f);
  engine().LoadSceneNow("MainMenu");
  Step();
  EXPECT_EQ(engine().time().timeScale, 1.0f);
}

}  // namespace
}  // namespace quorbit::testing
