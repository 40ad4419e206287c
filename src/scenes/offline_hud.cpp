// The offline level's screen: a top bar with the exit button, the level caption and the time
// bar; the hint and extra-time buttons with their counts along the bottom; the continue offer;
// the result panel; and the fade image above everything.
#include <string>

#include "ads/check_button_ad.h"
#include "frontend/sound_clips.h"
#include "match/game_manager.h"
#include "match/timer_display.h"
#include "match/player.h"
#include "scenes/hud_kit.h"
#include "scenes/offline_parts.h"
#include "platform/audio.h"
#include "scenes/scene_util.h"

namespace quorbit::scenes::offline {

namespace {

using namespace hud;
using util::Call;

void BuildTopBar(rt::Engine& engine, GameManager& gm) {
  rt::GameObject& top = hud::BuildTopBar(engine, gm);
  gm.levelText = &util::AddLabel(engine, &top, "LevelText", At({0.5f, 1}, {0.5f, 1}, {0, -14}, {380, 66}),
                                 kHudOrder + 1, "LEVEL 1", 48.0f, kWhite, true);
  rt::GameObject& sliderObject =
      util::Element(engine, &top, "TimeSlider", At({0.5f, 0}, {0.5f, 0}, {-60, 30}, {500, 30}), kHudOrder + 1);
  auto& slider = sliderObject.AddComponent<rt::Slider>();
  slider.interactable = false;
  slider.fillColor = kBluishGreen;
  slider.backColor = rt::Color{0.20f, 0.22f, 0.30f, 1.0f};
  slider.SetValueWithoutNotify(1.0f);
  gm.timeSlider = &slider;

  // The seconds left beside the bar; in the last seconds both pulse and a tick sounds.
  rt::Text& seconds = util::AddLabel(engine, &top, "TimeText", At({1, 0}, {1, 0}, {-22, 17}, {124, 56}),
                                     kHudOrder + 1, "", 40.0f, kWhite, true, rt::TextAlign::Right);
  auto& timer = top.AddComponent<TimerDisplay>();
  timer.timeText = &seconds;
  timer.timeSlider = &slider;
  timer.warningColor = kVermillion;
  auto& tick = top.AddComponent<rt::AudioSource>();
  tick.volume = 0.6f;
  tick.clip = engine.audio().FindClip("Tick");
  if (!tick.clip) {
    tick.clip = clips::MakeTick();
    engine.audio().RegisterClip(tick.clip);
  }
  timer.tickSource = &tick;
}

void BuildActionButtons(rt::Engine& engine, GameManager& gm, Player& side) {
  const CountedButton hint = BuildCountedButton(engine, "HintButton", At({0, 0}, {0, 0}, {24, 28}, {210, 104}), "HINT",
                                                kYellow, Call(side, [](Player& p) { p.Hint(); }));
  gm.hintButton = hint.button;
  gm.numberHintText = hint.count;
  const CountedButton extra =
      BuildCountedButton(engine, "ExtraTimeButton", At({1, 0}, {1, 0}, {-24, 28}, {210, 104}), "+30 s", kSkyBlue,
                         Call(side, [](Player& p) { p.ExtraTime(); }));
  gm.numberExtraTimeText = extra.count;
}

void BuildContinuePanel(rt::Engine& engine, GameManager& gm) {
  rt::GameObject& panel = BuildBackdrop(engine, "ContinuePanel");
  rt::GameObject* card =
      &util::AddImage(engine, &panel, "ContinuePanelCard", Centered({0, 40}, {600, 520}), kPanelOrder + 1, kCard, 30.0f)
           .gameObject();
  util::AddLabel(engine, card, "Title", At({0.5f, 1}, {0.5f, 1}, {0, -40}, {540, 80}), kPanelOrder + 2, "TIME'S UP!",
                 56.0f, kYellow, true);
  util::AddLabel(engine, card, "Offer", Centered({0, 40}, {520, 110}), kPanelOrder + 2,
                 "Watch a video and keep playing\nwith half of the time.", 30.0f, kWhite);
  rt::Button& watch =
      util::AddButton(engine, card, "ContinueButton", Centered({0, -90}, {420, 96}), kPanelOrder + 2, "CONTINUE",
                      kBluishGreen, kWhite, Call(gm, [](GameManager& m) { m.Continue(); }), 40.0f);
  // A watch button like the menu's: usable only while a video is loaded, with its status light,
  // so a second offer in the same attempt never shows a button that does nothing.
  watch.interactable = false;
  auto& indicator = watch.gameObject().AddComponent<CheckButtonAd>();
  indicator.statusRewardAd = &util::AddImage(engine, &watch.gameObject(), "ContinueButtonLight",
                                             At({1, 1}, {1, 1}, {-12, -12}, {26, 26}), kPanelOrder + 4,
                                             indicator.redColor, 13.0f);
  util::AddButton(engine, card, "NoThanksButton", Centered({0, -200}, {300, 70}), kPanelOrder + 2, "NO THANKS",
                  kMuted, kWhite, Call(gm, [](GameManager& m) { m.NoThanks(); }), 30.0f);
  panel.SetActive(false);
  gm.continuePanel = &panel;
}

// Children 6 and 7 are the next-level and retry groups; the rating line stays hidden offline.
void BuildResultPanel(rt::Engine& engine, GameManager& gm) {
  rt::GameObject& panel = BuildResultFrame(
      engine, gm, {"LEVEL COMPLETE!", 52.0f, "TIME'S UP!", 56.0f, "LevelLine", "Well played!", false});
  gm.eloText->gameObject().SetActive(false);
  rt::GameObject& next = util::Element(engine, &panel, "NextGroup", Centered({0, -40}, {440, 110}), kPanelOrder + 2);
  util::AddButton(engine, &next, "NextLevelButton", Centered({0, 0}, {420, 100}), kPanelOrder + 3, "NEXT LEVEL",
                  kBluishGreen, kWhite, Call(gm, [](GameManager& m) { m.NextLevelAndRestart(false); }), 42.0f);
  rt::GameObject& retry = util::Element(engine, &panel, "RetryGroup", Centered({0, -40}, {440, 110}), kPanelOrder + 2);
  util::AddButton(engine, &retry, "RetryButton", Centered({0, 0}, {420, 100}), kPanelOrder + 3, "RETRY", kOrange, kInk,
                  Call(gm, [](GameManager& m) { m.NextLevelAndRestart(false); }), 42.0f);
}

}  // namespace

void BuildHud(rt::Engine& engine, GameManager& manager, Player& side) {
  BuildTopBar(engine, manager);
  BuildActionButtons(engine, manager, side);
  BuildContinuePanel(engine, manager);
  BuildResultPanel(engine, manager);
  BuildPausePanel(engine, false);
  BuildFade(engine, manager);
}

}  // namespace quorbit::scenes::offline
