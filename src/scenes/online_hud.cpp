// The online match's screen: a top bar with the exit button, the two sides' names and scores
// and the ping; the status line and the search timer in the middle; the hint button with its
// count; the result panel with the rating line; and the fade image above everything.
#include <string>

#include "match/game_manager.h"
#include "online/show_ping.h"
#include "scenes/hud_kit.h"
#include "scenes/online_parts.h"
#include "scenes/scene_util.h"

namespace quorbit::scenes::online {

namespace {

using namespace hud;
using util::Call;

// The bar is low, so the other side's table beyond the heap stays in view below it.
constexpr float kBarHeight = 92.0f;

// One side's card in the top bar: its name ("YOU" / "ENEMY" once the sides are known) beside its score.
void BuildSideCard(rt::Engine& engine, rt::GameObject* bar, const std::string& name, float x, const rt::Color& color,
                   rt::Ref<rt::Text>* nameText, rt::Ref<rt::Text>* scoreText) {
  rt::Image& card = util::AddImage(engine, bar, name, At({0, 0.5f}, {0, 0.5f}, {x, 0}, {220, 72}), kHudOrder + 1, color,
                                   20.0f);
  rt::GameObject* host = &card.gameObject();
  *nameText = &util::AddLabel(engine, host, name + "Name", At({0, 0.5f}, {0, 0.5f}, {12, 0}, {110, 60}), kHudOrder + 2,
                              "...", 28.0f, kInk, true, rt::TextAlign::Left);
  nameText->get()->shrinkToFit = true;
  *scoreText = &util::AddLabel(engine, host, name + "Score", At({1, 0.5f}, {1, 0.5f}, {-10, 0}, {86, 70}),
                               kHudOrder + 2, "0", 48.0f, kInk, true, rt::TextAlign::Right);
}

// The two cards take the bar's left two thirds (the exit button is hidden while they count);
// the right third holds the exit button over the ping.
void BuildTopBar(rt::Engine& engine, GameManager& gm) {
  rt::GameObject* top = &hud::BuildTopBar(engine, gm, kBarHeight);
  BuildSideCard(engine, top, "Player1Card", 12.0f, kOrange, &gm.namePlayer1Text, &gm.scorePlayer1Text);
  BuildSideCard(engine, top, "Player2Card", 244.0f, kSkyBlue, &gm.namePlayer2Text, &gm.scorePlayer2Text);
  if (rt::GameObject* exit = gm.buttonExitGame.get()) {
    auto* rect = exit->GetComponent<rt::UIRect>();
    rect->anchor = {1, 1};
    rect->pivot = {1, 1};
    rect->offset = {-14, -8};
    rect->size = {180, 44};
    if (rt::GameObject* caption = exit->child(0)) caption->GetComponent<rt::UIRect>()->size = rect->size;
  }
  rt::Text& ping = util::AddLabel(engine, top, "PingText", At({1, 0}, {1, 0}, {-14, 4}, {180, 30}), kHudOrder + 1,
                                  "PING: 0", 20.0f, kWhite, false, rt::TextAlign::Center);
  ping.gameObject().AddComponent<ShowPing>();
}

// The status line (connection state, search, "READY!" / "START!") and the search timer, each
// on a panel of its own that the start sequence hides.
rt::Text& BuildStatus(rt::Engine& engine, GameManager& gm) {
  rt::Image& panel = util::AddImage(engine, nullptr, "StatusPanel", Centered({0, 120}, {680, 120}), kHudOrder, kBar,
                                    24.0f);
  // At 32 the longest line, "SEARCHING FOR PLAYER [1/2] . . .", stays on one line.
  rt::Text& status = util::AddLabel(engine, &panel.gameObject(), "StatusNetworkText", Centered({0, 0}, {660, 110}),
                                    kHudOrder + 1, "", 32.0f, kWhite, true);
  gm.statusNetworkText = &status;
  rt::Image& timer = util::AddImage(engine, nullptr, "SearchTimerPanel", Centered({0, 20}, {220, 70}), kHudOrder, kBar,
                                    20.0f);
  gm.timeSearchingText = &util::AddLabel(engine, &timer.gameObject(), "TimeSearchingText", Centered({0, 0}, {210, 64}),
                                         kHudOrder + 1, "00:00", 40.0f, kYellow, true);
  return status;
}

void BuildHintButton(rt::Engine& engine, GameManager& gm) {
  const CountedButton hint = BuildCountedButton(engine, "HintButton", At({0, 0}, {0, 0}, {24, 28}, {210, 104}), "HINT",
                                                kYellow, [] {});
  gm.hintButton = hint.button;
  gm.numberHintText = hint.count;
}

// Child 6 is the play-again group; child 7 is the offline-only group, kept empty and hidden.
void BuildResultPanel(rt::Engine& engine, GameManager& gm) {
  rt::GameObject& panel = BuildResultFrame(engine, gm,
                                           {"YOU WIN!", 60.0f, "YOU LOSE", 60.0f, "MatchLine", "Match over", true});
  rt::GameObject& again = util::Element(engine, &panel, "PlayAgainGroup", Centered({0, -55}, {440, 110}),
                                        kPanelOrder + 2);
  util::AddButton(engine, &again, "PlayAgainButton", Centered({0, 0}, {420, 100}), kPanelOrder + 3, "PLAY AGAIN",
                  kBluishGreen, kWhite, Call(gm, [](GameManager& m) { m.NextLevelAndRestart(true); }), 42.0f);
  rt::GameObject& offlineOnly = util::Element(engine, &panel, "OfflineGroup", Centered({0, -55}, {440, 110}),
                                              kPanelOrder + 2);
  offlineOnly.SetActive(false);
  // Child 8: why the match ended, when it was not by the score.
  rt::Text& reason = util::AddLabel(engine, &panel, "ReasonLine", Centered({0, 45}, {560, 40}), kPanelOrder + 2, "",
                                    30.0f, kYellow, true);
  reason.gameObject().SetActive(false);
  gm.resultReasonText = &reason;
}

}  // namespace

void BuildHud(rt::Engine& engine, GameManager& manager) {
  BuildTopBar(engine, manager);
  BuildStatus(engine, manager);
  BuildHintButton(engine, manager);
  BuildResultPanel(engine, manager);
  BuildPausePanel(engine, true);
  BuildFade(engine, manager);
}

}  // namespace quorbit::scenes::online
