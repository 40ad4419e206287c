/*
 * Drives a gameplay scene by keeping the shared match state and handing whatever differs between
 * offline and online to the installed mode. The mode starts the match on the first frame and then
 * advances it every frame. Once the state reads End, the update starts the end routine a single
 * time. A scene that wants another mode must install it before the first frame, or the offline one
 * starts the match.
 */
#include "match/game_manager.h"

#include <cmath>
#include <string>

#include "match/first_run.h"
#include "match/fades.h"
#include "match/match_services.h"
#include "match/offline_mode.h"
#include "platform/network.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "platform/saturating.h"

namespace quorbit {

namespace {
constexpr int kTargetFrameRate = 300;
constexpr float kSceneFadeSeconds = 2.0f;
constexpr const char* kSetIDPlayer = "SetIDPlayer";
}  // namespace

GameManager::GameManager() : mode_(std::make_unique<OfflineMode>()) {}

GameManager::~GameManager() = default;

void GameManager::SetMode(std::unique_ptr<MatchMode> mode) {
  if (!mode) return;
  mode_ = std::move(mode);
  // Read through mode_, because the move above has left the parameter empty.
  statusNetwork = mode_->network();
}

void GameManager::Awake() {
  Instance = this;
  engine().SetTargetFrameRate(kTargetFrameRate);
  engine().prefs().Set(pref::kSizeRoom, kRoomSize);
  // Only the online scene gives the controller a network view.
  if (rt::NetworkView* view = GetComponent<rt::NetworkView>()) {
    // The handler holds a reference it checks on each call, not a bare this, so a call arriving
    // after the controller is gone does nothing.
    const rt::Ref<GameManager> self(this);
    view->RegisterRpc(kSetIDPlayer, [self](const rt::RpcArgs& args, const rt::RpcInfo&) {
      if (GameManager* gm = self.get())
        if (const auto id = rt::ArgInt(args, 0)) gm->SetIDPlayer(*id);
    });
  }
}

void GameManager::Start() {
  StartRoutine(TranstationStartScene(kSceneFadeSeconds));
  if (MatchServices* services = MatchServices::Instance.get()) services->RequestRewardVideo();
  mode_->StartMatch(*this);
}

void GameManager::Update() {
  // Runs before the end check, so an end the mode sets here is handled in the same frame.
  mode_->UpdateMatch(*this);
  if (statusGame == StatusGame::End && onceTimeEndGame) {
    rt::Prefs& prefs = engine().prefs();
    prefs.Set(pref::kCountRateGame, rt::SaturatingAdd(prefs.Get(pref::kCountRateGame), 1));
    StartRoutine(HandleEndGame());
    // Cleared so that later frames in End neither count the game again nor restart the end
    // routine.
    onceTimeEndGame = false;
  }
}

void GameManager::OnApplicationQuit() { mode_->QuitMatch(*this); }

std::string GameManager::GetConnectingDots() const {
  const double t = engine().time().timeSinceLevelLoad * 3.0;
  // One cycle lasts 4/3 s: at 1.5 s, 4.5 wraps to 0.5, giving no dots; at 1 s, 3.0 gives three.
  const int n = static_cast<int>(std::floor(std::fmod(t, 4.0)));
  std::string dots;
  for (int i = 0; i < n; ++i) dots += " .";
  return dots;
}

int32_t GameManager::ViewId() const {
  const rt::NetworkView* view = GetComponent<rt::NetworkView>();
  return view ? view->viewId() : -1;
}

void GameManager::SetIDPlayer(int32_t viewId) {
  if (viewId == ViewId()) idPlayer += 1;
}

void GameManager::SetIDPlayer_RPC() {
  if (rt::NetworkView* view = GetComponent<rt::NetworkView>())
    view->Rpc(kSetIDPlayer, rt::RpcTarget::AllBuffered, {view->viewId()});
}

rt::Routine GameManager::ReturnTimeScaleNormal() { return fades::ReturnTimeScaleNormal(engine()); }

rt::Routine GameManager::TranstationStartScene(float time) { return fades::FadeIn(engine(), bgTranstation, time); }

rt::Routine GameManager::TranstationEndScene(float time, std::string nameScene) {
  return fades::FadeOut(engine(), bgTranstation, time, std::move(nameScene));
}

}  // namespace quorbit
