#pragma once
// The settings behaviour: sound switch, volume slider and four graphics-quality buttons; on its
// first frame it also applies the stored choices, so a copy outside the panel applies them when
// its scene loads.
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class Setting : public rt::Component {
 public:
  bool isForSettingPanel = false;                      ///< only the panel's instance reacts to the slider
  rt::Ref<rt::GameObject> switchOffSound;              ///< the switch drawn in its off position
  rt::Ref<rt::GameObject> switchOnSound;               ///< the switch drawn in its on position
  rt::Ref<rt::Slider> volumeSlider;                    ///< master volume 0..1
  std::vector<rt::Ref<rt::Button>> listButtonQuality;  ///< empty or the buttons of levels 0..3
  bool isReady1 = true;                                ///< swallows the first slider change event
  /// Where the panel says what is drawn now: the chosen level, and what a slow machine's frame
  /// budget leaves out of it for the moment (empty: not shown).
  rt::Ref<rt::Text> qualityInUseText;

  /// The quality levels' names, 0..3.
  static constexpr const char* kQualityNames[4] = {"LOW", "MEDIUM", "HIGH", "ULTRA"};

  /// Which antialiasing column of the quality table applies.
  enum class AntiAliasingColumn { StartUp, Panel };

  /// Sound switch: 0 turns sound off, anything else on.
  void OnClickSound(int type);
  /// Quality button of level `type` (0..3).
  void OnClickQuality(int type);
  /// The slider's change listener.
  void OnValueChangedVolume();

  /// Writes first-run defaults and applies the stored sound, volume and quality.
  void Start() override;
  /// Keeps the quality-in-use line up to date.
  void Update() override;

  /// Applies quality level `level` (0..3) to the scene's post-processing volume and the engine;
  /// any other level applies nothing.
  void ApplyQuality(int level, AntiAliasingColumn column);

 private:
  void ShowSoundSwitch(bool on);
  void ShowQualityMarks(int quality);
  void SetMasterVolume(float v);
  void Click();
  int shownInUse_ = -1;  // what the in-use line shows, packed (level and what is left out)
};

}  // namespace quorbit
