#pragma once
// How the offline timer speaks: the seconds left as text beside the time bar, and in the last
// ten seconds a pulsing bar and a soft tick each second. The tick is an ordinary audio source,
// so the sound switch and the volume act on it as on every sound.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class TimerDisplay : public rt::Component {
 public:
  static constexpr float kWarningSeconds = 10.0f;  ///< the pulse and the ticks start here

  rt::Ref<rt::Text> timeText;                ///< "1:23", beside the bar
  rt::Ref<rt::Slider> timeSlider;            ///< the time bar
  rt::Ref<rt::AudioSource> tickSource;       ///< plays the tick clip
  rt::Color barColor{0, 0, 0, 1};            ///< the bar's calm colour
  rt::Color warningColor{1, 0.3f, 0.2f, 1};  ///< the bar's colour at the height of a pulse
  rt::Color textColor{1, 1, 1, 1};

  void Start() override;
  void Update() override;

  /// "m:ss" for a number of whole seconds.
  [[nodiscard]] static std::string Format(int seconds);

 private:
  int lastShown_ = -1;
};

}  // namespace quorbit
