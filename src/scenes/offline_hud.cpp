// The offline level's screen: a top bar with the exit button, the level caption and the time
// bar; the hint and extra-time buttons with their counts along the bottom; the continue offer;
// the result panel; and the fade image above everything.
#include <string>

#include "match/game_manager.h"
#include "match/player.h"
#include "scenes/offline_parts.h"
#include "scenes/scene_util.h"

namespace quorbit::scenes::offline {

namespace {

using util::Place;
using util::Call;

constexpr int kHudOrder = 10;
constexpr int kPanelOrder = 100;
constexpr int kFadeOrder = 1000;

const rt::Color kBar{0.08f, 0.10f, 0.16f, 0.82f};
const rt::Color kCard{0.13f, 0.16f, 0.24f, 0.97f};
const rt::Color kBackdrop{0.0f, 0.0f, 0.0f, 0.62f};
const rt::Color kWhite{1, 1, 1, 1};
const rt::Color kInk{0.10f, 0.12f, 0.18f, 1};
const rt::Color kOrange{0.902f, 0.624f, 0.0f, 1};
const rt::Color kSkyBlue{0.337f, 0.706f, 0.914f, 1};
const rt::Color kBluishGreen{0.0f, 0.620f, 0.451f, 1};
const rt::Color kYellow{0.941f, 0.894f, 0.259f, 1};
const rt::Color kVermillion{0.835f, 0.369f, 0.0f, 1};
const rt::Color kMuted{0.36f, 0.40f, 0.50f, 1};

Place At(rt::Vec2 anchor, rt::Vec2 pivot, rt::Vec2 offset, rt::Vec2 size) { return Place{anchor, pivot, offset, size}; }
Place Centered(rt::Vec2 offset, rt::Vec2 size) { return Place{{0.5f, 0.5f}, {0.5f, 0.5f}, offset, size}; }

void BuildTopBar(rt::Engine& engine, GameManager& gm) {
  rt::Image& bar = util::AddImage(engine, nullptr, "TopBar", At({0.5f, 1.0f}, {0.5f, 1.0f}, {0, -12}, {696, 164}),
                                  kHudOrder, kBar, 28.0f);
  rt::GameObject* top = &bar.gameObject();
  rt::Button& exit = util::AddButton(engine, top, "ButtonExitGame", At({0, 1}, {0, 1}, {16, -16}, {128, 62}),
                                     kHudOrder + 1, "MENU", kMuted, kWhite,
                                     Call(gm, [](GameManager& m) { m.ExitGame(); }), 28.0f);
  gm.buttonExitGame = &exit.gameObject();
  gm.levelText = &util::AddLabel(engine, top, "LevelText", At({0.5f, 1}, {0.5f, 1}, {0, -14}, {380, 66}),
                                 kHudOrder + 1, "LEVEL 1", 48.0f, kWhite, true);
  rt::GameObject& sliderObject =
      util::Element(engine, top, "TimeSlider", At({0.5f, 0}, {0.5f, 0}, {0, 30}, {620, 30}), kHudOrder + 1);
  auto& slider = sliderObject.AddComponent<rt::Slider>();
  slider.interactable = false;
  slider.fillColor = kBluishGreen;
  slider.backColor = rt::Color{0.20f, 0.22f, 0.30f, 1.0f};
  slider.SetValueWithoutNotify(1.0f);
  gm.timeSlider = &slider;
}

// A round-cornered action button with its count in a badge at the top-right corner.
rt::Text& BuildCountedButton(rt::Engine& engine, const std::string& name, const Place& place,
                             const std::string& caption, const rt::Color& color, std::function<void()> onClick,
                             rt::Button** button) {
  *button = &util::AddButton(engine, nullptr, name, place, kHudOrder, caption, color, kInk, std::move(onClick), 36.0f);
  rt::GameObject* host = &(*button)->gameObject();
  rt::Image& badge = util::AddImage(engine, host, name + "Badge", At({1, 1}, {0.5f, 0.5f}, {-10, -8}, {58, 58}),
                                    kHudOrder + 2, kWhite, 29.0f);
  return util::AddLabel(engine, &badge.gameObject(), name + "Count", Centered({0, 0}, {58, 58}), kHudOrder + 3, "0",
                        30.0f, kInk, true);
}

void BuildActionButtons(rt::Engine& engine, GameManager& gm, Player& side) {
  rt::Button* hint = nullptr;
  gm.numberHintText = &BuildCountedButton(engine, "HintButton", At({0, 0}, {0, 0}, {24, 28}, {210, 104}), "HINT",
                                          kYellow, Call(side, [](Player& p) { p.Hint(); }), &hint);
  gm.hintButton = hint;
  rt::Button* extra = nullptr;
  gm.numberExtraTimeText =
      &BuildCountedButton(engine, "ExtraTimeButton", At({1, 0}, {1, 0}, {-24, 28}, {210, 104}), "+30 s", kSkyBlue,
                          Call(side, [](Player& p) { p.ExtraTime(); }), &extra);
}

// A dimmed full-screen backdrop that blocks the pointer, with a card in the middle.
rt::GameObject& BuildModal(rt::Engine& engine, const std::string& name, rt::Vec2 cardSize, rt::GameObject** card) {
  rt::GameObject& panel = util::Stretch(engine, nullptr, name, kPanelOrder);
  auto& dim = panel.AddComponent<rt::Image>();
  dim.color = kBackdrop;
  dim.blocksPointer = true;
  *card = &util::AddImage(engine, &panel, name + "Card", Centered({0, 40}, cardSize), kPanelOrder + 1, kCard, 30.0f)
               .gameObject();
  return panel;
}

void BuildContinuePanel(rt::Engine& engine, GameManager& gm) {
  rt::GameObject* card = nullptr;
  rt::GameObject& panel = BuildModal(engine, "ContinuePanel", {600, 520}, &card);
  util::AddLabel(engine, card, "Title", At({0.5f, 1}, {0.5f, 1}, {0, -40}, {540, 80}), kPanelOrder + 2, "TIME'S UP!",
                 56.0f, kYellow, true);
  util::AddLabel(engine, card, "Offer", Centered({0, 40}, {520, 110}), kPanelOrder + 2,
                 "Watch a video and keep playing\nwith half of the time.", 30.0f, kWhite);
  util::AddButton(engine, card, "ContinueButton", Centered({0, -90}, {420, 96}), kPanelOrder + 2, "CONTINUE",
                  kBluishGreen, kWhite, Call(gm, [](GameManager& m) { m.Continue(); }), 40.0f);
  util::AddButton(engine, card, "NoThanksButton", Centered({0, -200}, {300, 70}), kPanelOrder + 2, "NO THANKS",
                  kMuted, kWhite, Call(gm, [](GameManager& m) { m.NoThanks(); }), 30.0f);
  panel.SetActive(false);
  gm.continuePanel = &panel;
}

// Children by position: 0 the card, 1 the win title, 2 the loss title, 3 the level line,
// 4 the rating line (online only), 5 the menu button, 6 the next-level group, 7 the retry group.
void BuildResultPanel(rt::Engine& engine, GameManager& gm) {
  rt::GameObject& panel = util::Stretch(engine, nullptr, "ResultPanel", kPanelOrder);
  auto& dim = panel.AddComponent<rt::Image>();
  dim.color = kBackdrop;
  dim.blocksPointer = true;
  const Place card = Centered({0, 40}, {600, 560});
  util::AddImage(engine, &panel, "Card", card, kPanelOrder + 1, kCard, 30.0f);
  util::AddLabel(engine, &panel, "WinTitle", Centered({0, 230}, {560, 90}), kPanelOrder + 2, "LEVEL COMPLETE!", 52.0f,
                 kYellow, true);
  util::AddLabel(engine, &panel, "LossTitle", Centered({0, 230}, {560, 90}), kPanelOrder + 2, "TIME'S UP!", 56.0f,
                 kVermillion, true);
  rt::Text& levelLine = util::AddLabel(engine, &panel, "LevelLine", Centered({0, 140}, {560, 60}), kPanelOrder + 2,
                                       "", 34.0f, kWhite);
  levelLine.text = "Well played!";
  gm.eloText = &util::AddLabel(engine, &panel, "EloText", Centered({0, 80}, {560, 56}), kPanelOrder + 2, "", 32.0f,
                               kWhite);
  gm.eloText->gameObject().SetActive(false);
  util::AddButton(engine, &panel, "MenuButton", Centered({0, -170}, {300, 74}), kPanelOrder + 2, "MENU", kMuted,
                  kWhite, Call(gm, [](GameManager& m) { m.ExitGame(); }), 32.0f);
  rt::GameObject& next = util::Element(engine, &panel, "NextGroup", Centered({0, -40}, {440, 110}), kPanelOrder + 2);
  util::AddButton(engine, &next, "NextLevelButton", Centered({0, 0}, {420, 100}), kPanelOrder + 3, "NEXT LEVEL",
                  kBluishGreen, kWhite, Call(gm, [](GameManager& m) { m.NextLevelAndRestart(false); }), 42.0f);
  rt::GameObject& retry = util::Element(engine, &panel, "RetryGroup", Centered({0, -40}, {440, 110}), kPanelOrder + 2);
  util::AddButton(engine, &retry, "RetryButton", Centered({0, 0}, {420, 100}), kPanelOrder + 3, "RETRY", kOrange, kInk,
                  Call(gm, [](GameManager& m) { m.NextLevelAndRestart(false); }), 42.0f);
  panel.SetActive(false);
  gm.resultPanel = &panel;
}

void BuildFade(rt::Engine& engine, GameManager& gm) {
  rt::GameObject& fade = util::Stretch(engine, nullptr, "BgTranstation", kFadeOrder);
  auto& image = fade.AddComponent<rt::Image>();
  image.color = rt::Color{0, 0, 0, 1};
  gm.bgTranstation = &image;
}

}  // namespace

void BuildHud(rt::Engine& engine, GameManager& manager, Player& side) {
  BuildTopBar(engine, manager);
  BuildActionButtons(engine, manager, side);
  BuildContinuePanel(engine, manager);
  BuildResultPanel(engine, manager);
  BuildFade(engine, manager);
}

}  // namespace quorbit::scenes::offline
