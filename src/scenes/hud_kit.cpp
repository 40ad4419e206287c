/*
 * Builds the shared HUD pieces as object trees on the canvas and connects them to the game. The
 * top bar, result frame and fade store pointers to their parts in the GameManager, while the pause
 * dialog wires its buttons and the back key to its own PauseMenu. Stacking comes from the order
 * constants, with small offsets so that text and buttons draw above their card. The result and
 * pause panels are hidden once built, so other code must activate them.
 */
#include "scenes/hud_kit.h"

#include "match/game_manager.h"
#include "match/pause_menu.h"
#include "match/ui_panel.h"

namespace quorbit::scenes::hud {

// Anchor and pivot both sit at the top centre, so the bar hangs 12 units below the screen edge and
// a larger `height` grows it downward only.
rt::GameObject& BuildTopBar(rt::Engine& engine, GameManager& manager, float height) {
  rt::Image& bar = util::AddImage(engine, nullptr, "TopBar", At({0.5f, 1.0f}, {0.5f, 1.0f}, {0, -12}, {696, height}),
                                  kHudOrder, kBar, 28.0f);
  rt::GameObject& top = bar.gameObject();
  rt::Button& exit = util::AddButton(engine, &top, "ButtonExitGame", At({0, 1}, {0, 1}, {16, -16}, {128, 62}),
                                     kHudOrder + 1, "MENU", kMuted, kWhite,
                                     util::Call(manager, [](GameManager& m) { m.ExitGame(); }), 28.0f);
  manager.buttonExitGame = &exit.gameObject();
  return top;
}

// The count starts at "0" and is not updated here; the caller keeps the returned pointers to
// change it.
CountedButton BuildCountedButton(rt::Engine& engine, const std::string& name, const util::Place& place,
                                 const std::string& caption, const rt::Color& color, std::function<void()> onClick) {
  CountedButton made;
  made.button = &util::AddButton(engine, nullptr, name, place, kHudOrder, caption, color, kInk, std::move(onClick),
                                 36.0f);
  // The badge is centred near the button's top-right corner: shifted 10 left and 58 wide, it
  // reaches 39 units inside the edge and 19 beyond it. A radius of 29, half its size, makes it a
  // circle.
  rt::Image& badge = util::AddImage(engine, &made.button->gameObject(), name + "Badge",
                                    At({1, 1}, {0.5f, 0.5f}, {-10, -8}, {58, 58}), kHudOrder + 2, kWhite, 29.0f);
  made.count = &util::AddLabel(engine, &badge.gameObject(), name + "Count", Centered({0, 0}, {58, 58}), kHudOrder + 3,
                               "0", 30.0f, kInk, true);
  return made;
}

// The panel is returned active, so a caller that wants it closed at start has to hide it.
rt::GameObject& BuildBackdrop(rt::Engine& engine, const std::string& name) {
  rt::GameObject& panel = util::Stretch(engine, nullptr, name, kPanelOrder);
  auto& dim = panel.AddComponent<rt::Image>();
  dim.color = kBackdrop;
  dim.blocksPointer = true;
  return panel;
}

// Children are addressed by position, so the order of the calls below is part of the contract.
// Both titles fill the same rectangle and neither is hidden here; with both active they would
// overlap.
rt::GameObject& BuildResultFrame(rt::Engine& engine, GameManager& manager, const ResultTexts& texts) {
  rt::GameObject& panel = BuildBackdrop(engine, "ResultPanel");
  util::AddImage(engine, &panel, "Card", Centered({0, 40}, {600, 560}), kPanelOrder + 1, kCard, 30.0f);
  util::AddLabel(engine, &panel, "WinTitle", Centered({0, 230}, {560, 90}), kPanelOrder + 2, texts.win, texts.winSize,
                 kYellow, true);
  // A loss reads calm: the cool blue, not an alarm colour.
  util::AddLabel(engine, &panel, "LossTitle", Centered({0, 230}, {560, 90}), kPanelOrder + 2, texts.loss,
                 texts.lossSize, kSkyBlue, true);
  util::AddLabel(engine, &panel, texts.lineName, Centered({0, 150}, {560, 60}), kPanelOrder + 2, texts.line, 34.0f,
                 kWhite);
  manager.eloText = &util::AddLabel(engine, &panel, "EloText", Centered({0, 95}, {560, 56}), kPanelOrder + 2, "",
                                    texts.boldRating ? 34.0f : 32.0f, kWhite, texts.boldRating);
  // The button's top edge is at -133 and the rating line ends at 67, which leaves 200 units
  // between them for the children the caller adds.
  util::AddButton(engine, &panel, "MenuButton", Centered({0, -170}, {300, 74}), kPanelOrder + 2, "MENU", kMuted, kWhite,
                  util::Call(manager, [](GameManager& m) { m.ExitGame(); }), 32.0f);
  panel.SetActive(false);
  manager.resultPanel = &panel;
  return panel;
}

// `online` changes the texts and, through both time flags, whether the clock stops: a shared match
// keeps running behind the dialog.
void BuildPausePanel(rt::Engine& engine, bool online) {
  rt::GameObject& panel = util::Stretch(engine, nullptr, "PausePanel", kPauseOrder);
  auto& dim = panel.AddComponent<rt::Image>();
  dim.color = kBackdrop;
  dim.blocksPointer = true;
  panel.AddComponent<UIPanel>().isNormalTimeScale = !online;
  auto& pause = panel.AddComponent<PauseMenu>();
  pause.panel = &panel;
  pause.stopsClock = !online;
  rt::GameObject& card = util::AddImage(engine, &panel, "PauseCard", Centered({0, 20}, {600, 640}), kPauseOrder + 1,
                                        kCard, 30.0f)
                             .gameObject();
  // One line always: the note below it sits right under the title.
  util::AddLabel(engine, &card, "PauseTitle", At({0.5f, 1}, {0.5f, 1}, {0, -36}, {540, 80}), kPauseOrder + 2,
                 online ? "MATCH RUNNING" : "PAUSED", 56.0f, kYellow, true)
      .shrinkToFit = true;
  pause.noteText = &util::AddLabel(engine, &card, "PauseNote", At({0.5f, 1}, {0.5f, 1}, {0, -124}, {540, 96}),
                                   kPauseOrder + 2, "", 28.0f, kWhite);
  // The buttons are placed from the card's centre, the title and note from its top. The note ends
  // 220 below the top of the 640-high card, 100 above centre, so it clears RESUME's upper edge at
  // 50.
  util::AddButton(engine, &card, "PauseResume", Centered({0, 0}, {420, 100}), kPauseOrder + 2, "RESUME", kBluishGreen,
                  kWhite, util::Call(pause, [](PauseMenu& p) { p.Resume(); }), 42.0f);
  util::AddButton(engine, &card, "PauseMenuButton", Centered({0, -124}, {420, 90}), kPauseOrder + 2,
                  online ? "LEAVE MATCH" : "MENU", kOrange, kInk, util::Call(pause, [](PauseMenu& p) { p.Menu(); }),
                  38.0f);
  util::AddButton(engine, &card, "PauseQuit", Centered({0, -238}, {420, 84}), kPauseOrder + 2, "QUIT GAME", kMuted,
                  kWhite, util::Call(pause, [](PauseMenu& p) { p.QuitGame(); }), 34.0f);
  panel.SetActive(false);
  // The key handler sits on an object of its own because the panel starts inactive, and components
  // on a hidden object get no updates; on the panel it could never open the dialog.
  engine.CreateObject("BackKey").AddComponent<rt::BackKey>().onBack = util::Call(pause, [](PauseMenu& p) { p.Open(); });
}

// Starts fully opaque, so the scene stays covered until something lowers the alpha through
// `bgTranstation`.
void BuildFade(rt::Engine& engine, GameManager& manager) {
  rt::GameObject& fade = util::Stretch(engine, nullptr, "BgTranstation", kFadeOrder);
  auto& image = fade.AddComponent<rt::Image>();
  image.color = rt::Color{0, 0, 0, 1};
  manager.bgTranstation = &image;
}

}  // namespace quorbit::scenes::hud
