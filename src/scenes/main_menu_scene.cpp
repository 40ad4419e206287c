#include <cstdio>
#include <string>

#include "ads/check_button_ad.h"
#include "frontend/main_menu.h"
#include "match/level_rules.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "scenes/common_objects.h"
#include "scenes/loading_dots.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"
#include "scenes/scenes.h"

namespace quorbit::scenes {
namespace {

using namespace menu;

constexpr int kHudOrder = 10;
constexpr int kFadeOrder = 1000;

// A watch button with its availability indicator and status light.
rt::Button& AddWatchButton(rt::Engine& engine, const std::string& name, Box box, MainMenu& menu,
                           void (MainMenu::*watch)()) {
  rt::Button& button = AddButton(engine, nullptr, name, box, kHudOrder + 1, "+2", colors::kSkyBlue,
                                 Call(menu, [watch](MainMenu& m) { (m.*watch)(); }), 34);
  // The count takes the upper part, the "VIDEO" line the lower one, apart at every size (the
  // smallest text size keeps the line readable on small windows).
  auto* caption = button.gameObject().child(0)->GetComponent<rt::UIRect>();
  caption->offset.y = box.h * 0.64f;
  caption->size.y = box.h * 0.52f;
  // Not usable until the indicator has seen a ready video.
  button.interactable = false;
  auto& indicator = button.gameObject().AddComponent<CheckButtonAd>();
  // The light sits in a dark ring, so it reads on any button colour.
  rt::Image& ring = AddImage(engine, &button.gameObject(), name + "LightRing", {box.w - 8.0f, box.h - 8.0f, 30, 30},
                             kHudOrder + 3, colors::kInk, 15.0f);
  rt::Image& light = AddImage(engine, &ring.gameObject(), name + "Light", {15, 15, 22, 22}, kHudOrder + 4,
                              indicator.redColor, 11.0f);
  indicator.statusRewardAd = &light;
  // A small line under the count, so the button reads as "watch a video"; while no video is
  // ready, three pulsing dots in its place.
  rt::Text& video = AddLabel(engine, &button.gameObject(), name + "Video",
                             {box.w * 0.5f, box.h * 0.24f, box.w, box.h * 0.4f}, kHudOrder + 2, "VIDEO", 16,
                             colors::kInk, rt::TextAlign::Center, true);
  auto& loading = button.gameObject().AddComponent<LoadingDots>();
  loading.button = &button;
  loading.readyLine = &video.gameObject();
  for (int i = 0; i < 3; ++i)
    loading.dots[size_t(i)] = &AddImage(engine, &button.gameObject(), name + "Dot" + std::to_string(i),
                                        {box.w * 0.5f + float(i - 1) * 18.0f, box.h * 0.22f, 11, 11}, kHudOrder + 2,
                                        colors::kInk, 5.5f);
  return button;
}

// One counter card: icon, owned count, how many a level can use (a level takes at most that
// many of the owned ones, so its badge may show fewer) and the watch button for two more.
rt::Text& AddCounter(rt::Engine& engine, const std::string& name, float x, const char* icon, const char* caption,
                     int32_t perLevel, MainMenu& menu, void (MainMenu::*watch)()) {
  AddImage(engine, nullptr, name + "Card", {x, 760, 330, 150}, kHudOrder, colors::kBar, 30.0f);
  // The lines keep clear of the icon and the watch button down to the smallest text size.
  AddImage(engine, nullptr, name + "Icon", {x - 122, 792, 52, 52}, kHudOrder + 1, colors::kWhite, 0.0f, icon);
  AddLabel(engine, nullptr, name + "Caption", {x - 54, 748, 166, 30}, kHudOrder + 1, caption, 20,
           rt::Color{0.75f, 0.78f, 0.85f, 1});
  AddLabel(engine, nullptr, name + "PerLevel", {x - 54, 712, 166, 26}, kHudOrder + 1,
           std::to_string(perLevel) + " A LEVEL", 18, colors::kYellow, rt::TextAlign::Center, true);
  rt::Text& count = AddLabel(engine, nullptr, name + "Text", {x - 54, 796, 110, 56}, kHudOrder + 1, "0", 46,
                             colors::kWhite, rt::TextAlign::Center, true);
  AddWatchButton(engine, name + "Watch", {x + 92, 760, 120, 88}, menu, watch);
  return count;
}

void BuildMainMenu(rt::Engine& engine, const SceneLook& look) {
  AddSceneServices(engine);
  rt::GameObject& spawn = AddMenuStage(engine);

  // The name panel comes before the controller, so its first-frame step runs before the
  // controller's start sequence sets its visibility.
  rt::GameObject& namePanel = AddNamePanel(engine);

  rt::GameObject& menuObject = engine.CreateObject("MainMenu");
  MainMenu& menu = menuObject.AddComponent<MainMenu>();
  menu.spawnTransform = &spawn;
  for (int i = 0; i < MainMenu::kHeapTemplates; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Item%03d", i);
    menu.listObjects.push_back(rt::Template{name});
  }
  menu.panelNamePlayer = &namePanel;

  // Top bar: the player's name on the left, the rating on the right.
  AddImage(engine, nullptr, "TopBar", {360, 1210, 690, 100}, kHudOrder, colors::kBar, 30.0f);
  menu.namePlayerText = &AddLabel(engine, nullptr, "NamePlayerText", {230, 1210, 400, 60}, kHudOrder + 1, "", 36,
                                  colors::kWhite, rt::TextAlign::Left, true);
  // Any stored name stays on one line inside its place, clear of the rating.
  menu.namePlayerText->shrinkToFit = true;
  AddImage(engine, nullptr, "EloIcon", {500, 1210, 52, 52}, kHudOrder + 1, colors::kYellow, 0.0f, "star");
  AddLabel(engine, nullptr, "EloCaption", {600, 1238, 150, 26}, kHudOrder + 1, "RATING", 20,
           rt::Color{0.75f, 0.78f, 0.85f, 1}, rt::TextAlign::Left);
  menu.eloText = &AddLabel(engine, nullptr, "EloText", {600, 1198, 150, 48}, kHudOrder + 1, "", 38, colors::kWhite,
                           rt::TextAlign::Left, true);

  AddImage(engine, nullptr, "Logo", {360, 1040, 440, 220}, kHudOrder, colors::kWhite, 0.0f, "logo");
  AddImage(engine, nullptr, "LevelBadge", {360, 888, 330, 84}, kHudOrder, colors::kBar, 42.0f);
  menu.levelText = &AddLabel(engine, nullptr, "LevelText", {360, 888, 320, 70}, kHudOrder + 1, "", 50, colors::kYellow,
                             rt::TextAlign::Center, true);

  const int32_t level = level::Clamp(engine.prefs().Get(pref::kLevel));
  menu.hintText = &AddCounter(engine, "Hint", 188, "hint", "HINTS", level::HintCap(level), menu,
                              &MainMenu::WatchAdToGetHints);
  menu.extraTimeText = &AddCounter(engine, "ExtraTime", 532, "clock", "EXTRA TIME", level::ExtraTimeCap(level), menu,
                                   &MainMenu::WatchAdToGetExtraTime);

  AddButton(engine, nullptr, "ButtonPlayOffline", {360, 590, 540, 124}, kHudOrder, "PLAY", colors::kOrange,
            Call(menu, [](MainMenu& m) { m.ButtonPlay(0); }), 56);
  AddButton(engine, nullptr, "ButtonPlayOnline", {360, 445, 540, 106}, kHudOrder, "PLAY ONLINE", colors::kBluishGreen,
            Call(menu, [](MainMenu& m) { m.ButtonPlay(1); }), 46, colors::kWhite);

  AddButton(engine, nullptr, "ButtonSetting", {135, 310, 210, 92}, kHudOrder, "SETTINGS", colors::kSkyBlue,
            Call(menu, [](MainMenu& m) { m.ShowPanelSetting(); }), 30);
  AddButton(engine, nullptr, "ButtonNamePlayer", {360, 310, 210, 92}, kHudOrder, "NAME", colors::kSkyBlue,
            Call(menu, [](MainMenu& m) { m.ShowPanelNamePlayer(); }), 30);
  AddButton(engine, nullptr, "ButtonMoreGame", {585, 310, 210, 92}, kHudOrder, "MORE GAMES", colors::kSkyBlue,
            Call(menu, [](MainMenu& m) { m.ShowPanelMoreGame(); }), 30);

  AddPopupCard(engine);
  if (look.fpsLabel) AddFpsLabel(engine, kHudOrder + 5);

  menu.panelSetting = &AddSettingsPanel(engine);
  menu.panelMoreGame = &AddMoreGamesPanel(engine, menu);
  menu.panelRateGame = &AddRatePanel(engine, menu);
  menu.panelResultNotice = &AddResultNoticePanel(engine);

  auto& fade = FullScreen(engine, nullptr, "FadeImage", kFadeOrder).AddComponent<rt::Image>();
  fade.color = rt::Color{0, 0, 0, 1};
  menu.bgTranstation = &fade;
}

}  // namespace

void RegisterMainMenuScene(rt::Engine& engine, const SceneLook& look) {
  engine.RegisterScene("MainMenu", 1, [look](rt::Engine& e) { BuildMainMenu(e, look); });
}

}  // namespace quorbit::scenes
