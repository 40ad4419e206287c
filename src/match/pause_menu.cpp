/*
 * Opens and closes the pause dialog and carries out its two ways of leaving. Open stops the clock
 * itself, while Resume leaves the closing to the panel's UIPanel, which Open has set up
 * beforehand.
 */
#include "match/pause_menu.h"

#include "match/game_manager.h"
#include "match/sounds.h"
#include "match/ui_panel.h"

namespace quorbit {

bool PauseMenu::isOpen() const {
  const rt::GameObject* p = panel.get();
  return p && p->activeSelf();
}

void PauseMenu::Open() {
  rt::GameObject* p = panel.get();
  // A second call while the dialog is shown changes nothing and plays no sound.
  if (!p || p->activeSelf()) return;
  // Set on every opening, so that closing restores the clock only where Open stopped it.
  if (UIPanel* closer = p->GetComponent<UIPanel>()) closer->isNormalTimeScale = stopsClock;
  if (rt::Text* note = noteText.get())
    note->text = stopsClock ? "The clock is stopped."
                            : "The match goes on: your opponent keeps playing.\nLeaving now counts as a loss (-15).";
  if (stopsClock) engine().time().timeScale = 0.0f;
  p->SetActive(true);
  sounds::ClickRight();
}

void PauseMenu::Resume() {
  rt::GameObject* p = panel.get();
  if (!p) return;
  if (UIPanel* closer = p->GetComponent<UIPanel>()) closer->ClosePanel();
}

void PauseMenu::Menu() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  // Online the match cannot wait: leaving is quitting it, with the same rating rule (offline
  // the quit changes nothing).
  gm->OnApplicationQuit();
  gm->ExitGame();
}

void PauseMenu::QuitGame() {
  sounds::ClickRight();
  engine().RequestQuit();
}

}  // namespace quorbit
