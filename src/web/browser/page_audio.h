#pragma once
// Sound in the page: the engine's clips mixed by the desktop's mixer and pulled by the page's
// Web Audio node on the page's own thread (a browser starts sound only after the first touch,
// so the page's script makes the node then and this output is installed at that moment).
#include <algorithm>
#include <memory>
#include <vector>

#include "desktop/audio_mixer.h"
#include "platform/audio.h"

namespace quorbit::web {

class PageAudioOutput : public rt::AudioOutput {
 public:
  explicit PageAudioOutput(int sampleRate) : mixer_(sampleRate, 2) {}
  void Play(std::shared_ptr<const rt::AudioClip> clip, float volume, uint64_t voice) override {
    mixer_.Play(std::move(clip), volume, voice);
  }
  void Stop(uint64_t voice) override { mixer_.Stop(voice); }
  void SetMasterVolume(float volume) override { mixer_.SetMasterVolume(volume); }
  /// Mixes `frames` stereo frames (interleaved) into a buffer the page copies out.
  float* Mix(int frames) {
    buffer_.resize(size_t(std::max(0, frames)) * 2);
    mixer_.Mix(buffer_.data(), frames);
    return buffer_.data();
  }

 private:
  desktop::AudioMixer mixer_;
  std::vector<float> buffer_;
};

}  // namespace quorbit::web
