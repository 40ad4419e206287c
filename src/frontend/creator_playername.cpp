/*
 * Collects the player's name and stores it together with a flag that records the choice was made.
 * Start shows the panel only while that flag is unset. Submit and cancel both end by hiding the
 * panel and playing the click, but a refused name leaves it open with the rule in red.
 */
#include "frontend/creator_playername.h"

#include <string>

#include "frontend/main_menu.h"
#include "frontend/sound_manager.h"
#include "platform/os.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {

namespace {
constexpr rt::Color kRuleColor{0.75f, 0.78f, 0.85f, 1};
constexpr rt::Color kRefusedColor{1.0f, 0.36f, 0.30f, 1};
}  // namespace

void CreatorPlayername::Start() {
  const bool shown = !engine().prefs().IsSet(pref::kFirstPlayername);
  gameObject().SetActive(shown);
  if (shown) Show();
}

void CreatorPlayername::Show() {
  gameObject().SetActive(true);
  // Clears the red left by an earlier refusal.
  ShowRule(false);
  if (rt::InputField* field = inputField.get()) field->Focus();
}

void CreatorPlayername::ShowRule(bool refused) {
  if (rt::Text* rule = ruleText.get()) rule->color = refused ? kRefusedColor : kRuleColor;
}

void CreatorPlayername::OnSubmit() {
  const rt::InputField* field = inputField.get();
  if (!field) return;
  const std::string typed = field->text;
  const int length = rt::Utf16Length(typed);
  if (length < kMinLength || length > kMaxLength) {
    ShowRule(true);  // the name is refused as before; the rule under the field says why
    return;
  }

  rt::Prefs& prefs = engine().prefs();
  prefs.Set(pref::kFirstPlayername, true);
  gameObject().SetActive(false);
  prefs.Set(pref::kNamePlayer, typed);
  RefreshMenuLabel();
  Click();
}

void CreatorPlayername::OnCancel() {
  rt::Prefs& prefs = engine().prefs();
  // Only a cancel without an earlier choice generates a name; later ones keep the stored name.
  if (prefs.IsClear(pref::kFirstPlayername)) {
    // RandomRange excludes its upper bound, so the + 1 makes 99999 possible.
    const int number = engine().os().RandomRange(0, kMaxGeneratedNumber + 1);
    prefs.Set(pref::kNamePlayer, "PLAYER#" + std::to_string(number));
    RefreshMenuLabel();
    prefs.Set(pref::kFirstPlayername, true);
  }
  gameObject().SetActive(false);
  Click();
}

void CreatorPlayername::RefreshMenuLabel() {
  // Reads the name back from the store, so callers must save it first.
  if (MainMenu* menu = MainMenu::Instance.get())
    if (rt::Text* label = menu->namePlayerText.get()) label->text = engine().prefs().Get(pref::kNamePlayer);
}

void CreatorPlayername::Click() {
  if (SoundManager* sound = SoundManager::Instance.get()) sound->PlayClickRight();
}

}  // namespace quorbit
