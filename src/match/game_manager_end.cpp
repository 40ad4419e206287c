// The end of a match: the result (as the mode shows it), the continue offer and the buttons
// that leave.
#include "match/game_manager.h"
#include "match/match_services.h"
#include "match/scene_refs.h"
#include "match/sounds.h"
#include "platform/network.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {

void GameManager::Click() { sounds::ClickRight(); }

rt::Routine GameManager::HandleEndGame() {
  mode_->ShowEnd(*this);
  co_await rt::NextFrame{};
}

void GameManager::Continue() {
  Click();
  engine().prefs().Set(pref::kVideoAdRewarded, RewardKind::Continue);
  if (MatchServices* services = MatchServices::Instance.get()) services->ShowRewardVideo();
}

void GameManager::NoThanks() {
  Click();
  SetShown(continuePanel, false);
  SetShown(resultPanel, true);
}

// Leaving the room service does nothing when none is connected (offline).
void GameManager::NextLevelAndRestart(bool isOnline) {
  Click();
  if (isOnline) {
    engine().network().Disconnect();
    engine().LoadScene("GameplayOnline");
  } else {
    engine().LoadScene("GameplayOffline");
  }
  StartRoutine(ReturnTimeScaleNormal());
}

void GameManager::ExitGame() {
  engine().network().Disconnect();
  Click();
  engine().LoadScene("MainMenu");
  StartRoutine(ReturnTimeScaleNormal());
}

}  // namespace quorbit
