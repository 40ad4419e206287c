// The settings panel: first-run defaults, the quality table with its two antialiasing columns,
// sound on/off against the volume slider, and the swallowed first slider event.
#include "frontend/main_menu.h"
#include "frontend/setting.h"
#include "frontend_fixture.h"
#include "platform/graphics.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

const char* const kQualityButtons[4] = {"QualityLOW", "QualityMEDIUM", "QualityHIGH", "QualityULTRA"};

struct Expected {
  bool volume;
  int antiAliasing;
  rt::ShadowQuality shadows;
  bool ambientOcclusion, vignette, depthOfField, bloom, chromaticAberration;
};

class SettingTest : public FrontendTest {
 protected:
  rt::PostProcessVolume& Volume() { return *Find<rt::PostProcessVolume>(); }
  Setting& PanelSetting() { return *Object("PanelSetting").GetComponent<Setting>(); }
  rt::Slider& Slider() { return *Object("VolumeSlider").GetComponent<rt::Slider>(); }
  float MasterVolume() { return engine().audio().listenerVolume(); }
  void ExpectApplied(const Expected& e) {
    rt::PostProcessVolume& v = Volume();
    EXPECT_EQ(v.enabled(), e.volume);
    EXPECT_EQ(engine().graphics().antiAliasing, e.antiAliasing);
    EXPECT_EQ(engine().graphics().shadows, e.shadows);
    EXPECT_EQ(v.ambientOcclusion, e.ambientOcclusion);
    EXPECT_EQ(v.vignette, e.vignette);
    EXPECT_EQ(v.depthOfField, e.depthOfField);
    EXPECT_EQ(v.bloom, e.bloom);
    EXPECT_EQ(v.chromaticAberration, e.chromaticAberration);
  }
  void ExpectMarks(int quality) {
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Object(std::string(kQualityButtons[i]) + "Mark").activeSelf(), i == quality) << i;
  }
};

constexpr auto kHard = rt::ShadowQuality::HardOnly;
constexpr auto kOff = rt::ShadowQuality::Disable;
// Levels 0..3 at scene start and when picked in the panel: only level 1 differs (2 samples
// at start, none when picked).
const Expected kStartUp[4] = {{false, 0, kOff, false, false, false, false, false},
                              {true, 2, kHard, false, true, false, false, false},
                              {true, 2, kHard, true, true, true, false, false},
                              {true, 4, kHard, true, true, true, true, true}};
const Expected kPicked[4] = {kStartUp[0], {true, 0, kHard, false, true, false, false, false}, kStartUp[2], kStartUp[3]};

TEST_F(SettingTest, FreshDeviceGetsQuality1SoundOnFullVolume) {
  Load("MainMenu");
  EXPECT_EQ(prefs().Get(pref::kQuality), 1);
  EXPECT_TRUE(prefs().IsSet(pref::kSound));
  EXPECT_FLOAT_EQ(prefs().Get(pref::kSoundSlider), 1.0f);
  for (const char* key : {"FirstQuality", "FirstSound", "FirstSoundSlider"}) EXPECT_EQ(prefs().GetString(key), "OK");
  EXPECT_TRUE(Object("SwitchOnSound").activeSelf());
  EXPECT_FALSE(Object("SwitchOffSound").activeSelf());
  ExpectMarks(1);
  ExpectApplied(kStartUp[1]);
  EXPECT_FLOAT_EQ(MasterVolume(), 1.0f);
  EXPECT_FLOAT_EQ(Slider().value(), 1.0f);
}

TEST_F(SettingTest, EachStoredLevelAppliesTheStartUpColumnWhenASceneLoads) {
  for (int level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    prefs().Set(pref::kFirstQuality, true);
    prefs().Set(pref::kQuality, level);
    Load("MainMenu");
    ExpectApplied(kStartUp[level]);
    ExpectMarks(level);
  }
}

TEST_F(SettingTest, GameplayScenesApplyTheStoredLevelToo) {
  for (const char* scene : {"GameplayOffline", "GameplayOnline"})
    for (int level : {0, 3}) {
      SCOPED_TRACE(std::string(scene) + " " + std::to_string(level));
      prefs().Set(pref::kFirstQuality, true);
      prefs().Set(pref::kQuality, level);
      Load(scene);
      ExpectApplied(kStartUp[level]);
    }
}

TEST_F(SettingTest, EachQualityButtonStoresMarksClicksAndAppliesThePanelColumn) {
  Load("MainMenu");
  MainMenu::Instance->ShowPanelSetting();
  Step();
  for (int level : {3, 0, 2, 1}) {
    SCOPED_TRACE(level);
    const int clicks = Clicks();
    Click(kQualityButtons[level]);
    EXPECT_EQ(prefs().Get(pref::kQuality), level);
    ExpectMarks(level);
    ExpectApplied(kPicked[level]);
    EXPECT_EQ(Clicks(), clicks + 1);
  }
  // Picked level 1 renders without antialiasing until a scene with a Setting starts again.
  EXPECT_EQ(engine().graphics().antiAliasing, 0);
  Load("MainMenu");
  EXPECT_EQ(engine().graphics().antiAliasing, 2);
}

TEST_F(SettingTest, ALevelOutsideTheTableAppliesNothing) {
  Load("MainMenu");
  PanelSetting().OnClickQuality(3);
  PanelSetting().OnClickQuality(7);
  EXPECT_EQ(prefs().Get(pref::kQuality), 7);
  ExpectMarks(-1);
  ExpectApplied(kPicked[3]);  // still what level 3 set
}

TEST_F(SettingTest, SoundOffKeepsTheSliderAndSoundOnRestoresItsVolume) {
  Load("MainMenu");
  MainMenu::Instance->ShowPanelSetting();
  Step();
  Slider().SetValue(0.4f);  // the menu's own Setting already used up the swallowed event
  EXPECT_FLOAT_EQ(prefs().Get(pref::kSoundSlider), 0.4f);
  EXPECT_FLOAT_EQ(MasterVolume(), 0.4f);

  const int clicks = Clicks();
  Click("SwitchOnSound");  // the visible "on" switch turns sound off
  EXPECT_TRUE(prefs().IsClear(pref::kSound));
  EXPECT_FLOAT_EQ(MasterVolume(), 0.0f);
  EXPECT_TRUE(Object("SwitchOffSound").activeSelf());
  EXPECT_FALSE(Object("SwitchOnSound").activeSelf());
  EXPECT_FLOAT_EQ(prefs().Get(pref::kSoundSlider), 0.4f);

  Slider().SetValue(0.7f);  // moving the slider while off stores it but stays silent
  EXPECT_FLOAT_EQ(MasterVolume(), 0.0f);

  Click("SwitchOffSound");
  EXPECT_TRUE(prefs().IsSet(pref::kSound));
  EXPECT_FLOAT_EQ(MasterVolume(), 0.7f);
  EXPECT_TRUE(Object("SwitchOnSound").activeSelf());
  EXPECT_EQ(Clicks(), clicks + 2);

  // Slider at 0 with sound on: silence while the switch still shows on.
  Slider().SetValue(0.0f);
  EXPECT_FLOAT_EQ(MasterVolume(), 0.0f);
  EXPECT_TRUE(Object("SwitchOnSound").activeSelf());

  // Sound stays off in the next scene.
  Click("SwitchOnSound");
  Load("MainMenu");
  EXPECT_FLOAT_EQ(MasterVolume(), 0.0f);
  EXPECT_TRUE(Object("SwitchOffSound").activeSelf());
}

// A Setting alone with its slider: when start-up does not move the slider, the player's first
// move is the swallowed event and snaps back.
TEST_F(SettingTest, TheFirstSliderEventIsSwallowedAndOnlyThePanelInstanceListens) {
  engine().RegisterScene("SliderOnly", 9, [](rt::Engine& e) {
    e.CreateObject("PostProcessVolume").AddComponent<rt::PostProcessVolume>();
    for (bool forPanel : {true, false}) {
      rt::GameObject& o = e.CreateObject(forPanel ? "PanelSlider" : "OtherSlider");
      o.AddComponent<rt::UIRect>();
      auto& slider = o.AddComponent<rt::Slider>();
      auto& setting = o.AddComponent<Setting>();
      setting.isForSettingPanel = forPanel;
      setting.volumeSlider = &slider;
      slider.AddListener([ref = rt::Ref<Setting>(&setting)](float) { ref->OnValueChangedVolume(); });
    }
  });
  Load("SliderOnly");
  auto& slider = *Object("PanelSlider").GetComponent<rt::Slider>();
  EXPECT_FLOAT_EQ(slider.value(), 1.0f);
  slider.SetValue(0.3f);
  EXPECT_FLOAT_EQ(slider.value(), 1.0f);  // snapped back
  EXPECT_FLOAT_EQ(prefs().Get(pref::kSoundSlider), 1.0f);
  EXPECT_FLOAT_EQ(MasterVolume(), 1.0f);
  slider.SetValue(0.3f);
  EXPECT_FLOAT_EQ(prefs().Get(pref::kSoundSlider), 0.3f);
  EXPECT_FLOAT_EQ(MasterVolume(), 0.3f);

  auto& other = *Object("OtherSlider").GetComponent<rt::Slider>();
  other.SetValue(0.2f);
  other.SetValue(0.1f);
  EXPECT_FLOAT_EQ(prefs().Get(pref::kSoundSlider), 0.3f);
  EXPECT_FLOAT_EQ(MasterVolume(), 0.3f);
}

TEST_F(SettingTest, StoredChoicesOfAnEarlierRunAreAppliedWhenTheMenuLoads) {
  prefs().Set(pref::kFirstSound, true);
  prefs().Set(pref::kFirstSoundSlider, true);
  prefs().Set(pref::kSound, true);
  prefs().Set(pref::kSoundSlider, 0.25f);
  Load("MainMenu");
  EXPECT_FLOAT_EQ(MasterVolume(), 0.25f);
  EXPECT_FLOAT_EQ(Slider().value(), 0.25f);
  // The panel's own start on first opening changes nothing, and the first drag counts.
  MainMenu::Instance->ShowPanelSetting();
  Step();
  EXPECT_FLOAT_EQ(Slider().value(), 0.25f);
  Slider().SetValue(0.5f);
  EXPECT_FLOAT_EQ(prefs().Get(pref::kSoundSlider), 0.5f);
  EXPECT_FLOAT_EQ(MasterVolume(), 0.5f);
}

}  // namespace
}  // namespace quorbit::testing
