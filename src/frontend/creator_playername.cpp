#include "frontend/creator_playername.h"

#include <string>

#include "frontend/main_menu.h"
#include "frontend/sound_manager.h"
#include "platform/os.h"
#include "platform/prefs.h"

namespace quorbit {

void CreatorPlayername::Start() {
  gameObject().SetActive(engine().prefs().GetString("FirstPlayername") != "OK");
}

void CreatorPlayername::OnSubmit() {
  const rt::InputField* field = inputField.get();
  if (!field) return;
  const std::string typed = field->text;
  const int length = rt::Utf16Length(typed);
  if (length < kMinLength || length > kMaxLength) return;

  rt::Prefs& prefs = engine().prefs();
  prefs.SetString("FirstPlayername", "OK");
  gameObject().SetActive(false);
  prefs.SetString("NamePlayer", typed);
  RefreshMenuLabel();
  Click();
}

void CreatorPlayername::OnCancel() {
  rt::Prefs& prefs = engine().prefs();
  if (prefs.GetString("FirstPlayername").empty()) {
    const int number = engine().os().RandomRange(0, kMaxGeneratedNumber + 1);
    prefs.SetString("NamePlayer", "PLAYER#" + std::to_string(number));
    RefreshMenuLabel();
    prefs.SetString("FirstPlayername", "OK");
  }
  gameObject().SetActive(false);
  Click();
}

void CreatorPlayername::RefreshMenuLabel() {
  if (MainMenu* menu = MainMenu::Instance.get())
    if (rt::Text* label = menu->namePlayerText.get()) label->text = engine().prefs().GetString("NamePlayer");
}

void CreatorPlayername::Click() {
  if (SoundManager* sound = SoundManager::Instance.get()) sound->PlayClickRight();
}

}  // namespace quorbit
