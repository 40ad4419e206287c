// The online match's screen: a top bar with the exit button, the two sides' names and scores
// and the ping; the status line and the search timer in the middle; the hint button with its
// count; the result panel with the rating line; and the fade image above everything.
#include <string>

#include "match/game_manager.h"
#include "online/show_ping.h"
#include "scenes/online_parts.h"
#include "scenes/scene_util.h"

namespace quorbit::scenes::online {

namespace {

using util::Call;
using util::Place;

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

// One side's card in the top bar: its name ("YOU" / "ENEMY" once the sides are known) over its score.
void BuildSideCard(rt::Engine& engine, rt::GameObject* bar, const std::string& name, float x, const rt::Color& color,
                   rt::Ref<rt::Text>* nameText, rt::Ref<rt::Text>* scoreText) {
  rt::Image& card = util::AddImage(engine, bar, name, At({0.5f, 0.5f}, {0.5f, 0.5f}, {x, -4}, {200, 132}), kHudOrder + 1,
                                   color, 22.0f);
  rt::GameObject* host = &card.gameObject();
  *nameText = &util::AddLabel(engine, host, name + "Name", At({0.5f, 1}, {0.5f, 1}, {0, -8}, {190, 44}), kHudOrder + 2,
                              "...", 30.0f, kInk, true);
  *scoreText = &util::AddLabel(engine, host, name + "Score", At({0.5f, 0}, {0.5f, 0}, {0, 6}, {190, 76}), kHudOrder + 2,
                               "0", 64.0f, kInk, true);
}

void BuildTopBar(rt::Engine& engine, GameManager& gm) {
  rt::Image& bar = util::AddImage(engine, nullptr, "TopBar", At({0.5f, 1.0f}, {0.5f, 1.0f}, {0, -12}, {696, 164}),
                                  kHudOrder, kBar, 28.0f);
  rt::GameObject* top = &bar.gameObject();
  rt::Button& exit = util::AddButton(engine, top, "ButtonExitGame", At({0, 1}, {0, 1}, {16, -16}, {128, 62}),
                                     kHudOrder + 1, "MENU", kMuted, kWhite,
                                     Call(gm, [](GameManager& m) { m.ExitGame(); }), 28.0f);
  gm.buttonExitGame = &exit.gameObject();
  BuildSideCard(engine, top, "Player1Card", -20.0f, kOrange, &gm.namePlayer1Text, &gm.scorePlayer1Text);
  BuildSideCard(engine, top, "Player2Card", 200.0f, kSkyBlue, &gm.namePlayer2Text, &gm.scorePlayer2Text);
  rt::Text& ping = util::AddLabel(engine, top, "PingText", At({0, 0}, {0, 0}, {16, 14}, {150, 40}), kHudOrder + 1,
                                  "PING: 0", 24.0f, kWhite, false, rt::TextAlign::Left);
  ping.gameObject().AddComponent<ShowPing>();
}

// The status line (connection state, search, "READY!" / "START!") and the search timer, each
// on a panel of its own that the start sequence hides.
rt::Text& BuildStatus(rt::Engine& engine, GameManager& gm) {
  rt::Image& panel = util::AddImage(engine, nullptr, "StatusPanel", Centered({0, 120}, {680, 120}), kHudOrder, kBar, 24.0f);
  rt::Text& status = util::AddLabel(engine, &panel.gameObject(), "StatusNetworkText", Centered({0, 0}, {660, 110}),
                                    kHudOrder + 1, "", 36.0f, kWhite, true);
  gm.statusNetworkText = &status;
  rt::Image& timer = util::AddImage(engine, nullptr, "SearchTimerPanel", Centered({0, 20}, {220, 70}), kHudOrder, kBar, 20.0f);
  gm.timeSearchingText = &util::AddLabel(engine, &timer.gameObject(), "TimeSearchingText", Centered({0, 0}, {210, 64}),
                                         kHudOrder + 1, "00:00", 40.0f, kYellow, true);
  return status;
}

// The hint button with its count in a badge at its top-right corner.
void BuildHintButton(rt::Engine& engine, GameManager& gm) {
  rt::Button& hint = util::AddButton(engine, nullptr, "HintButton", At({0, 0}, {0, 0}, {24, 28}, {210, 104}), kHudOrder,
                                     "HINT", kYellow, kInk, [] {}, 36.0f);
  gm.hintButton = &hint;
  rt::Image& badge = util::AddImage(engine, &hint.gameObject(), "HintButtonBadge", At({1, 1}, {0.5f, 0.5f}, {-10, -8}, {58, 58}),
                                    kHudOrder + 2, kWhite, 29.0f);
  gm.numberHintText = &util::AddLabel(engine, &badge.gameObject(), "HintButtonCount", Centered({0, 0}, {58, 58}),
                                      kHudOrder + 3, "0", 30.0f, kInk, true);
}

// Children by position: 0 the card, 1 the win title, 2 the loss title, 3 a line under the
// title, 4 the rating line, 5 the menu button, 6 the play-again group, 7 an offline-only group.
void BuildResultPanel(rt::Engine& engine, GameManager& gm) {
  rt::GameObject& panel = util::Stretch(engine, nullptr, "ResultPanel", kPanelOrder);
  auto& dim = panel.AddComponent<rt::Image>();
  dim.color = kBackdrop;
  dim.blocksPointer = true;
  util::AddImage(engine, &panel, "Card", Centered({0, 40}, {600, 560}), kPanelOrder + 1, kCard, 30.0f);
  util::AddLabel(engine, &panel, "WinTitle", Centered({0, 230}, {560, 90}), kPanelOrder + 2, "YOU WIN!", 60.0f, kYellow, true);
  util::AddLabel(engine, &panel, "LossTitle", Centered({0, 230}, {560, 90}), kPanelOrder + 2, "YOU LOSE", 60.0f,
                 kVermillion, true);
  util::AddLabel(engine, &panel, "MatchLine", Centered({0, 140}, {560, 60}), kPanelOrder + 2, "Match over", 34.0f, kWhite);
  gm.eloText = &util::AddLabel(engine, &panel, "EloText", Centered({0, 80}, {560, 56}), kPanelOrder + 2, "", 34.0f,
                               kWhite, true);
  util::AddButton(engine, &panel, "MenuButton", Centered({0, -170}, {300, 74}), kPanelOrder + 2, "MENU", kMuted, kWhite,
                  Call(gm, [](GameManager& m) { m.ExitGame(); }), 32.0f);
  rt::GameObject& again = util::Element(engine, &panel, "PlayAgainGroup", Centered({0, -40}, {440, 110}), kPanelOrder + 2);
  util::AddButton(engine, &again, "PlayAgainButton", Centered({0, 0}, {420, 100}), kPanelOrder + 3, "PLAY AGAIN",
                  kBluishGreen, kWhite, Call(gm, [](GameManager& m) { m.NextLevelAndRestart(true); }), 42.0f);
  rt::GameObject& offlineOnly = util::Element(engine, &panel, "OfflineGroup", Centered({0, -40}, {440, 110}), kPanelOrder + 2);
  offlineOnly.SetActive(false);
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

void BuildHud(rt::Engine& engine, GameManager& manager) {
  BuildTopBar(engine, manager);
  BuildStatus(engine, manager);
  BuildHintButton(engine, manager);
  BuildResultPanel(engine, manager);
  BuildFade(engine, manager);
}

}  // namespace quorbit::scenes::online
