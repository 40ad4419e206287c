#pragma once
// The controller of a gameplay scene: the match state, the scene references that items and
// players need, the level's limits and counters, the per-frame match update and the end of a
// match. One per gameplay scene; everything reaches it through GameManager::Instance. What
// differs between offline and online is its mode, which the scene installs.
#include <memory>
#include <string>

#include "match/match_mode.h"
#include "match/match_scene.h"
#include "match/match_state.h"
#include "platform/engine.h"

namespace quorbit {

class GameManager : public rt::Component, public MatchState, public MatchScene {
 public:
  /// The controller of the gameplay scene created last (reads empty once its scene is gone).
  static inline rt::InstanceSlot<GameManager> Instance;

  /// Offline until the scene installs another mode.
  GameManager();
  ~GameManager() override;

  /// Installs the scene's mode (before the controller's first frame); `statusNetwork` follows it.
  void SetMode(std::unique_ptr<MatchMode> mode);
  /// The mode of this scene.
  [[nodiscard]] MatchMode& mode() const { return *mode_; }

  /// Creation: the instance slot, the frame rate, the room size and the "SetIDPlayer" receiver.
  void Awake() override;
  /// First frame: the fade-in, the video request and the match start.
  void Start() override;
  /// Every frame: the match update.
  void Update() override;
  /// Online only: the rating penalty for leaving a running match.
  void OnApplicationQuit() override;

  /// Pours the offline heap: two passes over templates 0..L+9.
  rt::Routine HandleSpawnObject();
  /// The online "READY!" / "START!" sequence, then Playing.
  rt::Routine HandleStartStatus();
  /// Shows the result and stores the level or rating.
  rt::Routine HandleEndGame();
  /// The animated dots of the search text: " ." 0 to 3 times.
  [[nodiscard]] std::string GetConnectingDots() const;

  /// Leaves the match for the main menu.
  void ExitGame();
  /// Loads the gameplay scene afresh: the next (or the same) level, or a new online match.
  void NextLevelAndRestart(bool isOnline);
  /// Asks for the rewarded video that continues a lost level.
  void Continue();
  /// Declines the continue offer and shows the result.
  void NoThanks();

  /// Puts the time scale back to 1 (at once, and for a frame after).
  rt::Routine ReturnTimeScaleNormal();
  /// Fade-in from black over `time` seconds.
  rt::Routine TranstationStartScene(float time);
  /// Fade-out to black over `time` seconds, then loads `nameScene`.
  rt::Routine TranstationEndScene(float time, std::string nameScene);

  /// Target of the remote call "SetIDPlayer": counts calls made through this controller's view.
  void SetIDPlayer(int32_t viewId);
  /// Sends "SetIDPlayer" to everyone in the room, buffered.
  void SetIDPlayer_RPC();

 private:
  void PourOne(int32_t templateIndex);
  void Click();
  [[nodiscard]] int32_t ViewId() const;

  std::unique_ptr<MatchMode> mode_;
  bool warnedShortTemplateList_ = false;
};

}  // namespace quorbit
