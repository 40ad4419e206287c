#pragma once
// The ad controller: one for the whole run; keeps one rewarded video loaded, shows it when
// asked and grants its reward one second after the SDK says it was earned.
#include "platform/engine.h"

namespace quorbit {

class AdManager : public rt::Component {
 public:
  /// The live controller (the first one created; later ones remove themselves).
  static inline rt::InstanceSlot<AdManager> Instance;

  /// Starts loading a rewarded video unless one is ready.
  void RequestRewardAdNormal();
  /// Shows the ready video, if there is one.
  void ShowRewardAdNormal();
  /// Starts the pause routine that holds the time scale at 0 while a video is on screen.
  void StartPause();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

  bool isPaused = false;  ///< a video is on screen or the application is paused
};

}  // namespace quorbit
