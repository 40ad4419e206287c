// The end of a match: the result panel, the continue offer and the buttons that leave.
#include "ads/ad_manager.h"
#include "match/game_manager.h"
#include "match/level_rules.h"
#include "match/online_hooks.h"
#include "match/result_layout.h"
#include "match/sounds.h"
#include "platform/prefs.h"

namespace quorbit {

namespace {
constexpr int32_t kRewardContinueLevel = 2;

void SetShown(const rt::Ref<rt::GameObject>& object, bool shown) {
  if (rt::GameObject* o = object.get()) o->SetActive(shown);
}
}  // namespace

void GameManager::Click() { sounds::ClickRight(); }

rt::Routine GameManager::HandleEndGame() {
  if (statusNetwork == StatusNetwork::Offline) ShowEndOffline();
  else ShowEndOnline();
  co_await rt::NextFrame{};
}

void GameManager::ShowEndOffline() {
  if (!isWin) {
    SetShown(continuePanel, true);
    SetShown(resultPanel, false);
    result_layout::Apply(resultPanel.get(), result_layout::kOfflineLoss);
    return;
  }
  SetShown(continuePanel, false);
  SetShown(resultPanel, true);
  result_layout::Apply(resultPanel.get(), result_layout::kOfflineWin);
  rt::Prefs& prefs = engine().prefs();
  const int32_t stored = level::Clamp(prefs.GetInt("Level"));
  if (stored < level::kLastLevel) prefs.SetInt("Level", stored + 1);
}

void GameManager::Continue() {
  Click();
  engine().prefs().SetInt("VideoAdRewarded", kRewardContinueLevel);
  if (AdManager* ads = AdManager::Instance.get()) ads->ShowRewardAdNormal();
}

void GameManager::NoThanks() {
  Click();
  SetShown(continuePanel, false);
  SetShown(resultPanel, true);
}

void GameManager::NextLevelAndRestart(bool isOnline) {
  Click();
  if (isOnline) {
    online::Disconnect(engine());
    engine().LoadScene("GameplayOnline");
  } else {
    engine().LoadScene("GameplayOffline");
  }
  StartRoutine(ReturnTimeScaleNormal());
}

void GameManager::ExitGame() {
  online::Disconnect(engine());
  Click();
  engine().LoadScene("MainMenu");
  StartRoutine(ReturnTimeScaleNormal());
}

}  // namespace quorbit
