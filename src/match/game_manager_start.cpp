// The online start sequence: "READY!", "START!", then Playing.
#include "match/game_manager.h"

namespace quorbit {

namespace {
constexpr float kStatusFontSize = 48.0f;
constexpr float kReadySeconds = 2.0f;
constexpr float kStartSeconds = 0.5f;

void HideParentOf(const rt::Ref<rt::Text>& label) {
  if (rt::Text* t = label.get())
    if (rt::GameObject* parent = t->gameObject().parent()) parent->SetActive(false);
}
}  // namespace

rt::Routine GameManager::HandleStartStatus() {
  HideParentOf(timeSearchingText);
  if (rt::Text* status = statusNetworkText.get()) {
    status->fontSize = kStatusFontSize;
    status->text = "READY!";
  }
  co_await rt::WaitSeconds{kReadySeconds};
  if (rt::Text* status = statusNetworkText.get()) status->text = "START!";
  co_await rt::WaitSeconds{kStartSeconds};
  HideParentOf(statusNetworkText);
  // A match that ended meanwhile (its connection was lost) stays ended.
  if (statusGame == StatusGame::Start) statusGame = StatusGame::Playing;
  co_await rt::NextFrame{};
}

}  // namespace quorbit
