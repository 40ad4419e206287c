/*
 * Assembles the menu's panels, promo card and frame-rate chip, and wires their controls to the
 * components that act on them. The modal builders get a backdrop and card from AddModalPanel and
 * place their content in units measured from the card's bottom-left corner. Clicks reach the
 * panel's behaviour or the MainMenu through weak handles, so a button whose target is gone does
 * nothing. A builder returns the root object, which the caller keeps to show or hide the piece.
 * Where a panel starts hidden, the place of SetActive(false) among the steps matters, because it
 * decides whether a behaviour is attached to an active or a hidden object.
 */
#include <string>

#include "ads/result_notice.h"
#include "frontend/build_settings.h"
#include "frontend/creator_playername.h"
#include "frontend/main_menu.h"
#include "frontend/popup_ads.h"
#include "frontend/setting.h"
#include "frontend/show_fps.h"
#include "match/ui_panel.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"

namespace quorbit::scenes::menu {
namespace {

// A modal panel uses its base number for the backdrop, +1 for the card and +2 upward for the
// content. The deepest stack here is a quality button's caption at 200 + 2 + 3 = 205, so steps of
// 100 keep one panel's layers clear of the next. Settings and more games share 200, so neither is
// ranked above the other.
constexpr int kSettingsOrder = 200;
constexpr int kMoreGamesOrder = 200;
constexpr int kRateOrder = 300;
constexpr int kNameOrder = 400;
constexpr int kNoticeOrder = 500;

}  // namespace

// Adds a UIPanel to the panel root on each call, so call it once per panel. The button itself is a
// child of the card, so x and y are the button's centre measured from the card's bottom-left
// corner.
rt::Button& AddCloseButton(rt::Engine& engine, rt::GameObject& panel, rt::GameObject& card, float x, float y,
                           const char* caption, int sortOrder) {
  auto& closer = panel.AddComponent<UIPanel>();
  // The name comes from the panel, as in "PanelSettingClose", which keeps the close buttons of
  // different panels apart.
  return AddButton(engine, &card, std::string(panel.name()) + "Close", {x, y, 240, 84}, sortOrder, caption,
                   colors::kSkyBlue, Call(closer, [](UIPanel& p) { p.ClosePanel(); }));
}

rt::GameObject& AddSettingsPanel(rt::Engine& engine) {
  rt::GameObject* card = nullptr;
  // The card is 620 wide, so x = 310 centres an element on it; the title at y = 760 sits 60 below
  // the top edge at 820.
  rt::GameObject& panel = AddModalPanel(engine, "PanelSetting", kSettingsOrder, {360, 640, 620, 820}, &card);
  const int order = kSettingsOrder + 2;
  AddLabel(engine, card, "SettingsTitle", {310, 760, 560, 70}, order, "SETTINGS", 52, colors::kYellow,
           rt::TextAlign::Center, true);

  Setting& setting = panel.AddComponent<Setting>();
  setting.isForSettingPanel = true;

  // Sound switch: two images, exactly one shown; pressing the visible one flips the sound.
  AddLabel(engine, card, "SoundLabel", {150, 650, 220, 60}, order, "SOUND", 36, colors::kWhite, rt::TextAlign::Left);
  // Both switches occupy the same box, so showing the two together would stack them. The argument
  // is the opposite of the caption: ON passes 0 and OFF passes 1.
  rt::Button& on = AddButton(engine, card, "SwitchOnSound", {470, 650, 170, 76}, order, "ON", colors::kBluishGreen,
                             Call(setting, [](Setting& s) { s.OnClickSound(0); }), 34, colors::kWhite);
  rt::Button& off = AddButton(engine, card, "SwitchOffSound", {470, 650, 170, 76}, order, "OFF", colors::kMuted,
                              Call(setting, [](Setting& s) { s.OnClickSound(1); }), 34, colors::kWhite);
  setting.switchOnSound = &on.gameObject();
  setting.switchOffSound = &off.gameObject();

  AddLabel(engine, card, "VolumeLabel", {150, 540, 220, 60}, order, "VOLUME", 36, colors::kWhite, rt::TextAlign::Left);
  rt::GameObject& sliderObject = Element(engine, card, "VolumeSlider", {430, 540, 300, 44}, order);
  auto& slider = sliderObject.AddComponent<rt::Slider>();
  slider.fillColor = colors::kSkyBlue;
  slider.backColor = rt::Color{0.25f, 0.28f, 0.36f, 1};
  // Starts away from any stored volume but 0, so the first move to the stored value is the
  // change event the setting swallows.
  slider.SetValueWithoutNotify(0.0f);
  // Call() builds a callback without parameters, so this listener, which takes the new value,
  // holds its weak handle by hand. The value is dropped, as OnValueChangedVolume takes no
  // argument.
  slider.AddListener([ref = rt::Ref<Setting>(&setting)](float) {
    if (Setting* s = ref.get()) s->OnValueChangedVolume();
  });
  setting.volumeSlider = &slider;

  AddLabel(engine, card, "QualityLabel", {310, 430, 560, 60}, order, "GRAPHICS QUALITY", 36, colors::kWhite);
  // Centres fall at x = 85, 235, 385 and 535. With a width of 136 that leaves gaps of 14 and a
  // margin of 17 at both card edges (85 - 68 = 17, 535 + 68 = 603 of 620). A fifth level would not
  // fit in this row.
  for (int level = 0; level < 4; ++level) {
    const float x = 85.0f + 150.0f * static_cast<float>(level);
    const std::string name = std::string("Quality") + Setting::kQualityNames[level];
    // The empty caption matters: AddButton then creates no label, so the mark added next becomes
    // the first child. The caption is added by hand further down, above the face.
    rt::Button& button = AddButton(engine, card, name, {x, 330, 136, 96}, order, "", colors::kMuted,
                                   Call(setting, [level](Setting& s) { s.OnClickQuality(level); }));
    // The first child is the selection mark: a yellow frame behind the caption.
    AddImage(engine, &button.gameObject(), name + "Mark", {68, 48, 136, 96}, order + 1, colors::kYellow, 28.0f);
    // The face is 12 smaller than the mark in both directions, so 6 units of yellow stay visible
    // on each side when the mark is shown.
    AddImage(engine, &button.gameObject(), name + "Face", {68, 48, 124, 84}, order + 2, colors::kBlue, 24.0f);
    AddLabel(engine, &button.gameObject(), name + "Caption", {68, 48, 130, 90}, order + 3,
             Setting::kQualityNames[level], 24, colors::kWhite, rt::TextAlign::Center, true);
    // Pushed in level order, so a button's position in the list equals the level its click passes
    // to OnClickQuality.
    setting.listButtonQuality.push_back(&button);
  }

  // What is drawn now: the chosen level, less what a slow machine leaves out for the moment.
  setting.qualityInUseText = &AddLabel(engine, card, "QualityInUse", {310, 235, 580, 50}, order, "", 24, colors::kWhite);

  AddCloseButton(engine, panel, *card, 310, 110, "CLOSE", order);
  panel.SetActive(false);

  // The scene's own Setting applies the stored choices when the menu loads (the panel's copy
  // starts only when the panel first opens). It shares the panel's controls.
  rt::GameObject& applier = engine.CreateObject("SettingApplier");
  // Lives on an object of its own that stays active while the panel is hidden. The assignments
  // below must follow the code that creates the controls and fills the quality list, or this
  // Setting would receive empty handles and a short list.
  Setting& apply = applier.AddComponent<Setting>();
  apply.isForSettingPanel = false;
  apply.switchOnSound = setting.switchOnSound;
  apply.switchOffSound = setting.switchOffSound;
  apply.volumeSlider = setting.volumeSlider;
  apply.listButtonQuality = setting.listButtonQuality;
  return panel;
}

rt::GameObject& AddNamePanel(rt::Engine& engine) {
  rt::GameObject* card = nullptr;
  rt::GameObject& panel = AddModalPanel(engine, "PanelNamePlayer", kNameOrder, {360, 680, 620, 520}, &card);
  const int order = kNameOrder + 2;
  AddLabel(engine, card, "NameTitle", {310, 450, 560, 70}, order, "YOUR NAME", 50, colors::kYellow,
           rt::TextAlign::Center, true);
  // The white image and the input field share one object, so the image's rectangle is also the
  // field's.
  rt::Image& fieldBack = AddImage(engine, card, "NameInput", {310, 330, 520, 90}, order, colors::kWhite, 20.0f);
  auto& field = fieldBack.gameObject().AddComponent<rt::InputField>();
  field.placeholder = "Type a name";
  rt::Text& rule = AddLabel(engine, card, "NameRule", {310, 250, 520, 44}, order, "3 to 12 characters", 26,
                            rt::Color{0.75f, 0.78f, 0.85f, 1});

  // The behaviour sits on the panel root, while the field and rule line it works with are children
  // of the card, so both must be handed over here.
  auto& creator = panel.AddComponent<CreatorPlayername>();
  creator.inputField = &field;
  creator.ruleText = &rule;
  // Submitting from the field and pressing OK both end in OnSubmit, so the two ways of confirming
  // a name cannot drift apart. The text argument is ignored here and in the change listener.
  field.AddSubmitListener([ref = rt::Ref<CreatorPlayername>(&creator)](const std::string&) {
    if (CreatorPlayername* c = ref.get()) c->OnSubmit();
  });
  field.AddChangeListener([ref = rt::Ref<CreatorPlayername>(&creator)](const std::string&) {
    if (CreatorPlayername* c = ref.get()) c->OnTextChanged();
  });
  // Escape skips, as the SKIP button does.
  panel.AddComponent<rt::BackKey>().onBack = Call(creator, [](CreatorPlayername& c) { c.OnCancel(); });
  AddButton(engine, card, "NameCancel", {170, 110, 240, 84}, order, "SKIP", colors::kMuted,
            Call(creator, [](CreatorPlayername& c) { c.OnCancel(); }), 34, colors::kWhite);
  AddButton(engine, card, "NameSubmit", {450, 110, 240, 84}, order, "OK", colors::kBluishGreen,
            Call(creator, [](CreatorPlayername& c) { c.OnSubmit(); }), 34, colors::kWhite);
  return panel;
}

rt::GameObject& AddMoreGamesPanel(rt::Engine& engine, MainMenu& menu) {
  rt::GameObject* card = nullptr;
  rt::GameObject& panel = AddModalPanel(engine, "PanelMoreGame", kMoreGamesOrder, {360, 640, 680, 1200}, &card);
  const int order = kMoreGamesOrder + 2;
  AddLabel(engine, card, "MoreGamesTitle", {340, 1140, 600, 70}, order, "MORE GAMES", 52, colors::kYellow,
           rt::TextAlign::Center, true);
  // Fills two columns row by row. Entry 5 is odd, so x = 505, and its row is 5 / 2 = 2, so y =
  // 1040 - 184 = 856. Twenty entries end in row 9 at y = 212, clear of the close button, whose top
  // edge is at 112. An eleventh row at y = 120 would reach down to 79 and overlap that button.
  for (int i = 0; i < build::kOtherGameCount; ++i) {
    const float x = (i % 2 == 0) ? 175.0f : 505.0f;
    const float y = 1040.0f - 92.0f * static_cast<float>(i / 2);
    const std::string name = "MoreGame" + std::to_string(i);
    // The index is captured by value, and the same index picks the cover and the name, so the
    // store link matches what the entry shows.
    rt::Button& entry = AddButton(engine, card, name, {x, y, 316, 82}, order, "", rt::Color{0.22f, 0.26f, 0.36f, 1},
                                  Call(menu, [i](MainMenu& m) { m.LinkToGooglePlay(i); }));
    AddImage(engine, &entry.gameObject(), name + "Cover", {41, 41, 66, 66}, order + 1, colors::kWhite, 14.0f,
             "cover" + std::to_string(i));
    // The cover spans 8 to 74 inside the entry and this label 80 to 300, which is why the entry
    // uses its own label instead of AddButton's centred caption.
    AddLabel(engine, &entry.gameObject(), name + "Name", {190, 41, 220, 70}, order + 1, build::OtherGameName(i), 26,
             colors::kWhite, rt::TextAlign::Left);
  }
  AddCloseButton(engine, panel, *card, 340, 70, "CLOSE", order);
  panel.SetActive(false);
  return panel;
}

rt::GameObject& AddRatePanel(rt::Engine& engine, MainMenu& menu) {
  rt::GameObject* card = nullptr;
  rt::GameObject& panel = AddModalPanel(engine, "PanelRateGame", kRateOrder, {360, 660, 620, 560}, &card);
  const int order = kRateOrder + 2;
  AddLabel(engine, card, "RateTitle", {310, 480, 580, 70}, order, "ENJOYING QUORBIT?", 44, colors::kYellow,
           rt::TextAlign::Center, true);
  // The stars are plain images without a click handler. Their centres run from 150 to 470,
  // symmetric about the card's middle at 310.
  for (int s = 0; s < 5; ++s)
    AddImage(engine, card, "RateStar" + std::to_string(s), {150.0f + 80.0f * static_cast<float>(s), 380, 64, 64}, order,
             colors::kYellow, 0.0f, "star");
  AddLabel(engine, card, "RateText", {310, 290, 560, 50}, order, "Tell us with a rating in the store", 28);
  // This prompt has no close button: the three answers go straight to the menu.
  AddButton(engine, card, "RateNow", {310, 190, 360, 84}, order, "RATE NOW", colors::kOrange,
            Call(menu, [](MainMenu& m) { m.RateGame(); }));
  AddButton(engine, card, "RateLater", {170, 80, 240, 72}, order, "LATER", colors::kMuted,
            Call(menu, [](MainMenu& m) { m.LaterRateGame(); }), 30, colors::kWhite);
  AddButton(engine, card, "RateNever", {450, 80, 240, 72}, order, "NEVER", colors::kMuted,
            Call(menu, [](MainMenu& m) { m.NeverRateGame(); }), 30, colors::kWhite);
  panel.SetActive(false);
  return panel;
}

rt::GameObject& AddResultNoticePanel(rt::Engine& engine) {
  rt::GameObject* card = nullptr;
  rt::GameObject& panel = AddModalPanel(engine, "PanelResultNotice", kNoticeOrder, {360, 660, 560, 380}, &card);
  const int order = kNoticeOrder + 2;
  AddLabel(engine, card, "NoticeTitle", {280, 310, 500, 60}, order, "YOU GOT", 40, colors::kYellow,
           rt::TextAlign::Center, true);
  // Starts empty; ResultNotice receives it below as nameText.
  rt::Text& line = AddLabel(engine, card, "NoticeText", {280, 210, 500, 70}, order, "", 44, colors::kWhite,
                            rt::TextAlign::Center, true);
  AddCloseButton(engine, panel, *card, 280, 80, "OK", order);
  // Hidden before the notice behaviour is attached, so it registers itself when the menu first
  // shows it.
  panel.SetActive(false);
  auto& notice = panel.AddComponent<ResultNotice>();
  notice.nameText = &line;
  return panel;
}

// Order 60 puts the card above the menu's own elements, which start at 10, and below the modal
// panels, which start at 200, so an open panel's backdrop covers it.
rt::GameObject& AddPopupCard(rt::Engine& engine) {
  constexpr int order = 60;
  rt::Image& back = AddImage(engine, nullptr, "PopupAds", {360, 118, 680, 150}, order, colors::kBar, 26.0f);
  rt::GameObject& card = back.gameObject();
  rt::Image& cover = AddImage(engine, &card, "PopupCover", {80, 75, 116, 116}, order + 1, colors::kWhite, 18.0f);
  AddLabel(engine, &card, "PopupCaption", {330, 100, 360, 40}, order + 1, "Try our other game", 24,
           rt::Color{0.75f, 0.78f, 0.85f, 1}, rt::TextAlign::Left);
  rt::Text& name = AddLabel(engine, &card, "PopupName", {330, 55, 360, 50}, order + 1, "", 34, colors::kWhite,
                            rt::TextAlign::Left, true);
  // The empty callback makes AddButton attach no listener. The button is handed to PopupAds below
  // instead.
  rt::Button& get = AddButton(engine, &card, "PopupGet", {590, 75, 150, 80}, order + 1, "GET", colors::kOrange, {});

  auto& popup = card.AddComponent<PopupAds>();
  // Both lists grow in the same pass, so one index gives the cover and the name of the same game.
  // The "cover" + index names match those in the more-games panel.
  for (int i = 0; i < build::kOtherGameCount; ++i) {
    popup.listCover.push_back("cover" + std::to_string(i));
    popup.listNameGame.push_back(build::OtherGameName(i));
  }
  popup.coverImage = &cover;
  popup.nameGameText = &name;
  popup.buttonLinkToGooglePlay = &get;
  return card;
}

// Returns the chip, not the text: the label is the chip's child, and ShowFPS sits on the label's
// object.
rt::GameObject& AddFpsLabel(rt::Engine& engine, int sortOrder) {
  // A small chip in the bottom-right corner, below the promo card: it reads on the white
  // splash and the dark menu alike and stays out of the way of every control.
  rt::Image& chip = AddImage(engine, nullptr, "FpsChip", {636, 26, 150, 44}, sortOrder,
                             rt::Color{colors::kBar.r, colors::kBar.g, colors::kBar.b, 0.72f}, 22.0f);
  rt::Text& label = AddLabel(engine, &chip.gameObject(), "FpsLabel", {75, 22, 140, 44}, sortOrder + 1, "", 22,
                             rt::Color{0.80f, 0.84f, 0.92f, 1.0f}, rt::TextAlign::Center, true);
  auto& fps = label.gameObject().AddComponent<ShowFPS>();
  fps.fpsText = &label;
  return chip.gameObject();
}

}  // namespace quorbit::scenes::menu
