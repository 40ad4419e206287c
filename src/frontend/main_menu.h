#pragma once
// The main menu's controller: clears what a match left behind, runs the first-run set-up, decides
// the rate prompt and the name panel, fills the labels, pours the decorative heap, fades the scene
// in and out, and is the target of the menu's buttons.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/network.h"
#include "platform/ui.h"

namespace quorbit {

class MainMenu : public rt::Component {
 public:
  /// The controller of the menu scene created last.
  static inline rt::InstanceSlot<MainMenu> Instance;

  rt::Ref<rt::GameObject> spawnTransform;     ///< where the decorative items appear
  std::vector<rt::Template> listObjects;      ///< item templates of the decorative heap (40 or more)
  rt::Ref<rt::GameObject> panelSetting;       ///< the settings panel
  rt::Ref<rt::GameObject> panelNamePlayer;    ///< the player-name panel
  rt::Ref<rt::GameObject> panelMoreGame;      ///< the more-games panel
  rt::Ref<rt::GameObject> panelRateGame;      ///< the rate prompt
  rt::Ref<rt::GameObject> panelResultNotice;  ///< the object carrying the reward notice
  rt::Ref<rt::Text> eloText;                  ///< rating
  rt::Ref<rt::Text> namePlayerText;           ///< player name
  rt::Ref<rt::Text> hintText;                 ///< hints owned
  rt::Ref<rt::Text> extraTimeText;            ///< extra-time boosts owned
  rt::Ref<rt::Text> levelText;                ///< "LEVEL n"
  rt::Ref<rt::Image> bgTranstation;           ///< the full-screen fade image

  /// Items in each of the two passes of the decorative heap.
  static constexpr int kHeapTemplates = 40;
  /// Length of the menu's fades (s).
  static constexpr float kFadeSeconds = 2.0f;

  void ShowPanelSetting();     ///< shows the settings panel
  void ShowPanelMoreGame();    ///< shows the more-games panel
  void ShowPanelNamePlayer();  ///< shows the name panel
  /// 0: fade out and load "GameplayOffline"; 1: the same for "GameplayOnline"; then a click.
  void ButtonPlay(int id);
  /// Opens the store page of other game `idGame` (0..19); clicks in every case.
  void LinkToGooglePlay(int idGame);
  void NeverRateGame();          ///< never ask again
  void LaterRateGame();          ///< ask again later
  void RateGame();               ///< opens this game's store page and never asks again
  void WatchAdToGetHints();      ///< a video for 2 hints
  void WatchAdToGetExtraTime();  ///< a video for 2 extra-time boosts
  /// Writes the stored hint and extra-time counts into their labels (at start and after a
  /// video granted more).
  void ShowOwnedBoosts();

  /// Pours the decorative heap: two passes over the first 40 templates.
  rt::Routine HandleSpawnObject();
  /// Fade-in from black over `time` seconds.
  rt::Routine TranstationStartScene(float time);
  /// Fade-out to black over `time` seconds, then loads `nameScene`.
  rt::Routine TranstationEndScene(float time, std::string nameScene);

  /// Registers the controller as Instance.
  void Awake() override;
  /// The start sequence: heap, frame rate, disconnect, time scale, notice, rate prompt,
  /// first-run values, name panel, labels, fade-in, video request (and listens for the boosts
  /// a video grants).
  void Start() override;

 private:
  void PourOne(const rt::Template& itemTemplate);
  void Click();

  rt::Subscription boostsGranted_;
};

}  // namespace quorbit
