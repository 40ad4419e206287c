#pragma once
// The player-name panel: confirm a typed name of 3 to 12 UTF-16 code units, or cancel and, the
// first time, receive a generated "PLAYER#n" name.
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class CreatorPlayername : public rt::Component {
 public:
  rt::Ref<rt::InputField> inputField;  ///< where the name is typed
  rt::Ref<rt::Text> ruleText;          ///< the length rule under the field; red after a refusal

  /// Shortest and longest accepted name, in UTF-16 code units.
  static constexpr int kMinLength = 3;
  static constexpr int kMaxLength = 12;
  /// Largest number of a generated name.
  static constexpr int kMaxGeneratedNumber = 99999;

  /// Confirms the typed name; a name of the wrong length does nothing at all.
  void OnSubmit();
  /// Closes the panel; the first time it also stores a generated name.
  void OnCancel();

  /// The field's text changed: the rule under it is no longer a refusal.
  void OnTextChanged() { ShowRule(false); }
  /// Shows the panel with the keyboard in its field, so the player can type at once.
  void Show();

  /// Hides the panel when a name already exists.
  void Start() override;

 private:
  void RefreshMenuLabel();
  void ShowRule(bool refused);
  void Click();
};

}  // namespace quorbit
