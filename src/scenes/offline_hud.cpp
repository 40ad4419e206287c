// The offline level's screen: a top bar with the exit button, the level caption and the time
// bar; the hint and extra-time buttons with their counts along the bottom; the continue offer;
// the result panel; and the fade image above everything.
#include <string>

#include "ads/check_button_ad.h"
#include "frontend/sound_clips.h"
#include "match/game_manager.h"
#include "match/timer_display.h"
#include "match/level_rules.h"
#include "match/player.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "scenes/result_figures.h"
#include "scenes/hud_kit.h"
#include "scenes/loading_dots.h"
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
  rt::GameObject& sliderObject = util::Element(engine, &top, "TimeSlider",
                                               At({0.5f, 0}, {0.5f, 0}, {-60, 30}, {500, 30}), kHudOrder + 1);
  auto& slider = sliderObject.AddComponent<rt::Slider>();
  slider.interactable = false;
  slider.fillColor = kBluishGreen;
  slider.backColor = rt::Color{0.20f, 0.22f, 0.30f, 1.0f};
  slider.SetValueWithoutNotify(1.0f);
  gm.timeSlider = &slider;

  // The seconds left beside the bar; in the last seconds both pulse and a tick sounds.
  rt::Text& seconds = util::AddLabel(engine, &top, "TimeText", At({1, 0}, {1, 0}, {-22, 17}, {124, 56}), kHudOrder + 1,
                                     "", 40.0f, kWhite, true, rt::TextAlign::Right);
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
  const CountedButton extra = BuildCountedButton(engine, "ExtraTimeButton", At({1, 0}, {1, 0}, {-24, 28}, {210, 104}),
                                                 "+30 s", kSkyBlue, Call(side, [](Player& p) { p.ExtraTime(); }));
  gm.numberExtraTimeText = extra.count;
}

void BuildContinuePanel(rt::Engine& engine, GameManager& gm) {
  rt::GameObject& panel = BuildBackdrop(engine, "ContinuePanel");
  rt::GameObject* card = &util::AddImage(engine, &panel, "ContinuePanelCard", Centered({0, 40}, {600, 520}),
                                         kPanelOrder + 1, kCard, 30.0f)
                              .gameObject();
  util::AddLabel(engine, card, "Title", At({0.5f, 1}, {0.5f, 1}, {0, -40}, {540, 80}), kPanelOrder + 2, "TIME'S UP!",
                 56.0f, kYellow, true);
  util::AddLabel(engine, card, "Offer", Centered({0, 40}, {520, 110}), kPanelOrder + 2,
                 "Watch a video and keep playing\nwith half of the time.", 30.0f, kWhite);
  rt::Button& watch = util::AddButton(engine, card, "ContinueButton", Centered({0, -90}, {420, 96}), kPanelOrder + 2,
                                      "CONTINUE", kBluishGreen, kWhite, Call(gm, [](GameManager& m) { m.Continue(); }),
                                      40.0f);
  // A watch button like the menu's: usable only while a video is loaded, with its status light,
  // so a second offer in the same attempt never shows a button that does nothing.
  watch.interactable = false;
  auto& indicator = watch.gameObject().AddComponent<CheckButtonAd>();
  // The light sits in a dark ring, so green reads on the green button too.
  rt::Image& ring = util::AddImage(engine, &watch.gameObject(), "ContinueButtonLightRing",
                                   At({1, 1}, {1, 1}, {-9, -9}, {32, 32}), kPanelOrder + 4, kInk, 16.0f);
  indicator.statusRewardAd = &util::AddImage(engine, &ring.gameObject(), "ContinueButtonLight",
                                             Centered({0, 0}, {24, 24}), kPanelOrder + 5, indicator.redColor, 12.0f);
  // While no video is ready, three dots pulse under the caption.
  watch.gameObject().child(0)->GetComponent<rt::UIRect>()->offset.y = 8.0f;
  auto& loading = watch.gameObject().AddComponent<LoadingDots>();
  loading.button = &watch;
  for (int i = 0; i < 3; ++i)
    loading.dots[size_t(i)] = &util::AddImage(engine, &watch.gameObject(), "ContinueDot" + std::to_string(i),
                                              At({0.5f, 0}, {0.5f, 0}, {float(i - 1) * 22.0f, 10}, {12, 12}),
                                              kPanelOrder + 4, kWhite, 6.0f);
  util::AddButton(engine, card, "NoThanksButton", Centered({0, -200}, {300, 70}), kPanelOrder + 2, "NO THANKS", kMuted,
                  kWhite, Call(gm, [](GameManager& m) { m.NoThanks(); }), 30.0f);
  panel.SetActive(false);
  gm.continuePanel = &panel;
}

// One figure of the level on the result card: a caption over its value.
rt::Text& AddFigure(rt::Engine& engine, rt::GameObject& panel, const std::string& name, float x,
                    const std::string& caption, rt::Text** captionText) {
  rt::GameObject& box =
      util::AddImage(engine, &panel, name, Centered({x, 68}, {250, 96}), kPanelOrder + 2, kBar, 20.0f).gameObject();
  rt::Text& c = util::AddLabel(engine, &box, name + "Caption", At({0.5f, 1}, {0.5f, 1}, {0, -6}, {236, 30}),
                               kPanelOrder + 3, caption, 22.0f, rt::Color{0.75f, 0.78f, 0.85f, 1}, true);
  if (captionText) *captionText = &c;
  return util::AddLabel(engine, &box, name + "Value", At({0.5f, 0}, {0.5f, 0}, {0, 6}, {236, 56}), kPanelOrder + 3, "",
                        44.0f, kWhite, true);
}

// The level's figures (children after the fixed eight) and the confetti a win rains over the card.
void BuildFigures(rt::Engine& engine, rt::GameObject& panel, int32_t level) {
  auto& figures = engine.CreateObject("ResultFigures").AddComponent<ResultFigures>();
  figures.panel = &panel;
  figures.pairsInLevel = level::PairCount(level);
  figures.pairsValue = &AddFigure(engine, panel, "PairsFigure", -135.0f, "PAIRS", nullptr);
  rt::Text* second = nullptr;
  figures.secondValue = &AddFigure(engine, panel, "TimeFigure", 135.0f, "TIME LEFT", &second);
  figures.secondCaption = second;
  const rt::Color colors[] = {kYellow, kOrange, kSkyBlue, kBluishGreen, kVermillion, kWhite};
  for (int i = 0; i < ResultFigures::kConfettiPieces; ++i) {
    rt::Image& piece = util::AddImage(engine, &panel, "Confetti" + std::to_string(i),
                                      Centered({0, 300}, {i % 3 == 0 ? 18.0f : 12.0f, i % 2 == 0 ? 22.0f : 12.0f}),
                                      kPanelOrder + 1, colors[i % 6], 4.0f);  // over the card, under its texts
    piece.gameObject().SetActive(false);
    figures.confetti[size_t(i)] = piece.gameObject().GetComponent<rt::UIRect>();
  }
}

// Children 6 and 7 are the next-level and retry groups; the rating line stays hidden offline.
// The line under the title names the level played.
void BuildResultPanel(rt::Engine& engine, GameManager& gm) {
  const int32_t level = level::Clamp(engine.prefs().Get(pref::kLevel));
  rt::GameObject& panel = BuildResultFrame(
      engine, gm,
      {"LEVEL COMPLETE!", 52.0f, "TIME'S UP!", 56.0f, "LevelLine", "LEVEL " + std::to_string(level + 1), false});
  gm.eloText->gameObject().SetActive(false);
  rt::GameObject& next = util::Element(engine, &panel, "NextGroup", Centered({0, -62}, {440, 110}), kPanelOrder + 2);
  util::AddButton(engine, &next, "NextLevelButton", Centered({0, 0}, {420, 100}), kPanelOrder + 3, "NEXT LEVEL",
                  kBluishGreen, kWhite, Call(gm, [](GameManager& m) { m.NextLevelAndRestart(false); }), 42.0f);
  rt::GameObject& retry = util::Element(engine, &panel, "RetryGroup", Centered({0, -62}, {440, 110}), kPanelOrder + 2);
  util::AddButton(engine, &retry, "RetryButton", Centered({0, 0}, {420, 100}), kPanelOrder + 3, "RETRY", kOrange, kInk,
                  Call(gm, [](GameManager& m) { m.NextLevelAndRestart(false); }), 42.0f);
  BuildFigures(engine, panel, level);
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
