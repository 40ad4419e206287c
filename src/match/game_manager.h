#pragma once
// The controller of a gameplay scene: the match state, the scene references that items and
// players need, the level's limits and counters, the per-frame match update and the end of a
// match. One per gameplay scene; everything reaches it through GameManager::Instance.
#include <string>
#include <vector>

#include "match/end_reason.h"
#include "match/status.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace quorbit {

class GameManager;
class Player;
namespace online {
void UpdateOnlineMatch(GameManager& manager);
}

class GameManager : public rt::Component {
 public:
  /// The controller of the gameplay scene created last (reads empty once its scene is gone).
  static inline rt::InstanceSlot<GameManager> Instance;

  int32_t idPlayer = 0;                        ///< "SetIDPlayer" calls received
  rt::Ref<rt::Camera> mainCamera;              ///< the gameplay camera
  StatusNetwork statusNetwork = StatusNetwork::Offline;  ///< fixed per scene
  StatusGame statusGame = StatusGame::Start;   ///< the match state (the scene sets its start value)
  rt::Ref<rt::Text> statusNetworkText;         ///< online status line
  rt::Ref<rt::Text> timeSearchingText;         ///< online search timer (mm:ss)
  rt::Ref<rt::GameObject> plane;               ///< a point on the play area: sets the drag depth
  std::vector<rt::Ref<rt::Collider>> listWall; ///< walls 0..3 around the play area (0 toward the table)
  rt::Ref<rt::GameObject> wallCanOpen;         ///< shown while a dropped item passes wall 0
  rt::Ref<Player> mainPlayer;                  ///< the local player's side
  rt::Template vfx_destroy;                    ///< effect made where a matched pair is destroyed
  rt::Ref<rt::GameObject> spawnTransform;      ///< where items are poured from
  std::vector<rt::Template> listObjects;       ///< item templates; position i carries id i
  rt::Ref<rt::Slider> timeSlider;              ///< offline remaining-time bar
  float time = 0.0f;                           ///< seconds elapsed in the offline level
  float maxTime = 180.0f;                      ///< the offline level's limit (s)
  int32_t maxIDObject = 0;                     ///< highest item id in play
  rt::Ref<rt::Image> bgTranstation;            ///< full-screen fade image
  rt::Ref<Player> player1;                     ///< online: the first side (the master client's)
  rt::Ref<Player> player2;                     ///< online: the second side
  std::vector<rt::Ref<rt::GameObject>> listTriggerPlayer1;  ///< shown only to the first side
  std::vector<rt::Ref<rt::GameObject>> listTriggerPlayer2;  ///< shown only to the second side
  std::vector<int32_t> listIDDestroy;          ///< ids destroyed in the online match
  rt::Ref<rt::Text> scorePlayer1Text;         ///< online: the first side's score
  rt::Ref<rt::Text> namePlayer1Text;          ///< online: "YOU" or "ENEMY" for the first side
  rt::Ref<rt::Text> scorePlayer2Text;         ///< online: the second side's score
  rt::Ref<rt::Text> namePlayer2Text;          ///< online: "YOU" or "ENEMY" for the second side
  rt::Ref<rt::Text> levelText;                 ///< offline level caption
  int32_t numberHint = 0;                      ///< hints usable in this match
  int32_t numberExtraTime = 0;                 ///< extra-time boosts usable in this match
  rt::Ref<rt::Text> numberHintText;           ///< shows numberHint
  rt::Ref<rt::Text> numberExtraTimeText;      ///< shows numberExtraTime
  rt::Ref<rt::GameObject> continuePanel;       ///< offer to continue a lost offline level
  rt::Ref<rt::GameObject> resultPanel;         ///< the result panel
  rt::Ref<rt::Text> eloText;                   ///< online rating line
  bool isWin = false;                          ///< the outcome, valid in End
  rt::Ref<rt::Button> hintButton;              ///< the hint button
  rt::Ref<rt::GameObject> buttonExitGame;      ///< the exit button of the gameplay screen
  bool onceTimeEndGame = true;                 ///< the end handling of this End has not run yet
  EndReason endReason = EndReason::Decided;    ///< online: why the match ended
  rt::Ref<rt::Text> resultReasonText;          ///< online: the result panel's reason line

  /// Creation: the instance slot, the frame rate and the room size.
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
  friend void online::UpdateOnlineMatch(GameManager& manager);

  void StartOfflineMatch();
  void UpdateOfflineMatch();
  void PourOne(int32_t templateIndex);
  void ShowEndOffline();
  void ShowEndOnline();
  void Click();

  float timeSearching = 0.0f;  // seconds spent searching for a player
  bool onceTime = true;        // the online start sequence has not been triggered yet
  bool warnedShortTemplateList_ = false;
};

}  // namespace quorbit
