#pragma once
// The pause dialog of a gameplay scene, opened by Escape (a phone's back key). Offline it stops
// the level (time scale 0) until it closes; online it cannot stop the other player, so it only
// says so, and leaving counts as quitting the match.
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class PauseMenu : public rt::Component {
 public:
  rt::Ref<rt::GameObject> panel;  ///< the dialog; carries the closable-panel behaviour
  rt::Ref<rt::Text> noteText;     ///< the line under the title
  bool stopsClock = true;         ///< offline: the level stops while the dialog is open

  /// Shows the dialog; offline the level stops while it is open.
  void Open();
  /// Closes the dialog and lets the level run again.
  void Resume();
  /// Leaves for the main menu by the exit button's path; online it is the quit of the match.
  void Menu();
  /// Ends the program (online with the quit rule's rating penalty).
  void QuitGame();
  /// True while the dialog is shown.
  [[nodiscard]] bool isOpen() const;
};

}  // namespace quorbit
