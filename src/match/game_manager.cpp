#include "match/game_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ads/ad_manager.h"
#include "match/fades.h"
#include "match/level_rules.h"
#include "match/online_hooks.h"
#include "match/player.h"
#include "platform/prefs.h"
#include "platform/saturating.h"

namespace quorbit {

namespace {
constexpr int kTargetFrameRate = 300;
constexpr int32_t kRoomSize = 2;
constexpr int32_t kOnlineHintCap = 4;
constexpr int32_t kOnlineMaxId = 50;
constexpr float kSceneFadeSeconds = 2.0f;

void SetLabel(const rt::Ref<rt::Text>& label, const std::string& text) {
  if (rt::Text* t = label.get()) t->text = text;
}
}  // namespace

void GameManager::Awake() {
  Instance = this;
  engine().SetTargetFrameRate(kTargetFrameRate);
  engine().prefs().SetInt("SizeRoom", kRoomSize);
  online::OnControllerCreated(*this);
}

void GameManager::Start() {
  StartRoutine(TranstationStartScene(kSceneFadeSeconds));
  if (AdManager* ads = AdManager::Instance.get()) ads->RequestRewardAdNormal();
  if (statusNetwork == StatusNetwork::Online) {
    numberHint = std::min(engine().prefs().GetInt("Hint"), kOnlineHintCap);
    SetLabel(numberHintText, std::to_string(numberHint));
    maxIDObject = kOnlineMaxId;
    return;
  }
  StartOfflineMatch();
}

void GameManager::StartOfflineMatch() {
  rt::Prefs& prefs = engine().prefs();
  const int32_t level = level::Clamp(prefs.GetInt("Level"));
  SetLabel(levelText, "LEVEL " + std::to_string(level + 1));
  maxTime = level::MaxTimeSeconds(level);
  const int32_t hintCap = level::HintCap(level);
  engine().Log("hint cap for level " + std::to_string(level + 1) + ": " + std::to_string(hintCap));
  numberHint = std::min(prefs.GetInt("Hint"), hintCap);
  numberExtraTime = std::min(prefs.GetInt("ExtraTime"), level::ExtraTimeCap(level));
  SetLabel(numberHintText, std::to_string(numberHint));
  SetLabel(numberExtraTimeText, std::to_string(numberExtraTime));
  StartRoutine(HandleSpawnObject());
}

void GameManager::Update() {
  if (statusNetwork == StatusNetwork::Offline) {
    if (statusGame == StatusGame::Playing) UpdateOfflineMatch();
  } else {
    online::UpdateOnlineMatch(*this);
  }
  if (statusGame == StatusGame::End && onceTimeEndGame) {
    rt::Prefs& prefs = engine().prefs();
    prefs.SetInt("CountRateGame", rt::SaturatingAdd(prefs.GetInt("CountRateGame"), 1));
    StartRoutine(HandleEndGame());
    onceTimeEndGame = false;
  }
}

void GameManager::UpdateOfflineMatch() {
  time += engine().time().deltaTime;
  if (rt::Slider* slider = timeSlider.get())
    slider->SetValue(rt::Lerp(1.0f, 0.0f, maxTime > 0.0f ? time / maxTime : 1.0f));
  if (time >= maxTime) {
    isWin = false;
    statusGame = StatusGame::End;
  }
  // After the time test, so reaching the target as time runs out still wins.
  const int32_t target = level::PairCount(level::Clamp(engine().prefs().GetInt("Level")));
  const Player* side = mainPlayer.get();
  if (side && static_cast<int32_t>(side->listIDDestroy.size()) >= target) {
    isWin = true;
    statusGame = StatusGame::End;
  }
}

std::string GameManager::GetConnectingDots() const {
  const double t = engine().time().timeSinceLevelLoad * 3.0;
  const int n = static_cast<int>(std::floor(std::fmod(t, 4.0)));
  std::string dots;
  for (int i = 0; i < n; ++i) dots += " .";
  return dots;
}

void GameManager::SetIDPlayer(int32_t viewId) {
  if (viewId == online::ControllerViewId(*this)) idPlayer += 1;
}

void GameManager::SetIDPlayer_RPC() { online::SendSetIDPlayer(*this); }

rt::Routine GameManager::ReturnTimeScaleNormal() { return fades::ReturnTimeScaleNormal(engine()); }

rt::Routine GameManager::TranstationStartScene(float time) {
  return fades::FadeIn(engine(), bgTranstation, time);
}

rt::Routine GameManager::TranstationEndScene(float time, std::string nameScene) {
  return fades::FadeOut(engine(), bgTranstation, time, std::move(nameScene));
}

}  // namespace quorbit
