// The parts of the match controller that only an online match uses and that need no room
// service of their own: the start sequence, the rating result and the quit penalty.
#include <string>

#include "match/game_manager.h"
#include "match/online_hooks.h"
#include "match/result_layout.h"
#include "platform/prefs.h"
#include "platform/saturating.h"

namespace quorbit {

namespace {
constexpr float kStatusFontSize = 48.0f;
constexpr float kReadySeconds = 2.0f;
constexpr float kStartSeconds = 0.5f;
constexpr int32_t kEloWin = 15;
constexpr int32_t kEloLoss = 8;
constexpr int32_t kEloQuit = 15;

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

void GameManager::ShowEndOnline() {
  if (rt::GameObject* p = continuePanel.get()) p->SetActive(false);
  if (rt::GameObject* p = resultPanel.get()) p->SetActive(true);
  if (rt::Text* line = resultReasonText.get()) {
    line->text = EndReasonText(endReason);
    line->gameObject().SetActive(endReason != EndReason::Decided);
  }
  rt::Prefs& prefs = engine().prefs();
  if (endReason == EndReason::ConnectionLost) {
    // Nobody won and nobody quit: the rating stays as it was.
    result_layout::Apply(resultPanel.get(), result_layout::kOnlineNoResult);
    if (rt::Text* line = eloText.get()) line->text = "ELO: " + std::to_string(prefs.GetInt("Elo"));
    return;
  }
  result_layout::Apply(resultPanel.get(), isWin ? result_layout::kOnlineWin : result_layout::kOnlineLoss);
  const int32_t elo = rt::SaturatingAdd(prefs.GetInt("Elo"), isWin ? kEloWin : -kEloLoss);
  prefs.SetInt("Elo", elo);
  if (rt::Text* line = eloText.get()) line->text = "ELO: " + std::to_string(elo) + (isWin ? " (+15)" : " (-8)");
}

void GameManager::OnApplicationQuit() {
  if (statusNetwork != StatusNetwork::Online) return;
  if (statusGame == StatusGame::Start || statusGame == StatusGame::Playing) {
    rt::Prefs& prefs = engine().prefs();
    prefs.SetInt("Elo", rt::SaturatingAdd(prefs.GetInt("Elo"), -kEloQuit));
  }
  online::Disconnect(engine());
}

}  // namespace quorbit
