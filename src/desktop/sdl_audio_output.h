#pragma once
// The sound card: an rt::AudioOutput that plays the engine's clips through an SDL audio device.
#include <memory>
#include <string>

#include "desktop/audio_mixer.h"
#include "platform/audio.h"

namespace quorbit::desktop {

class SdlAudioOutput : public rt::AudioOutput {
 public:
  /// Opens the default device; returns nullptr and sets `error` when there is none.
  [[nodiscard]] static std::unique_ptr<SdlAudioOutput> Open(std::string& error);
  ~SdlAudioOutput() override;
  /// Starts a clip on the device.
  void Play(std::shared_ptr<const rt::AudioClip> clip, float volume, uint64_t voice) override;
  void Stop(uint64_t voice) override;
  void SetMasterVolume(float volume) override;
  /// The mixer behind the device (tests read it).
  [[nodiscard]] AudioMixer& mixer() { return *mixer_; }

 private:
  SdlAudioOutput() = default;
  static void Callback(void* self, unsigned char* stream, int bytes);

  unsigned device_ = 0;
  int channels_ = 2;
  std::unique_ptr<AudioMixer> mixer_;
};

}  // namespace quorbit::desktop
