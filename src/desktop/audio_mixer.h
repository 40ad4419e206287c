#pragma once
// Mixes the clips being played into an interleaved float stream at the device's rate. Play is
// called from the frame loop, Mix from the audio thread; a fixed set of voices under a mutex
// keeps the audio thread free of allocation.
#include <array>
#include <memory>
#include <mutex>

#include "platform/audio.h"

namespace quorbit::desktop {

class AudioMixer {
 public:
  /// A mixer for `channels` interleaved channels at `sampleRate` frames per second.
  AudioMixer(int sampleRate, int channels);
  /// Starts a clip at `volume` (0..1); the oldest voice is replaced when all are busy. A
  /// non-zero `source` replaces what that source was playing.
  void Play(std::shared_ptr<const rt::AudioClip> clip, float volume, uint64_t source = 0);
  /// Silences the voice of `source`.
  void Stop(uint64_t source);
  /// Scales everything mixed from now on, the voices already sounding included.
  void SetMasterVolume(float volume);
  /// Writes `frames` frames into `out` (overwriting it), advancing every voice.
  void Mix(float* out, int frames);
  /// Number of voices still sounding.
  [[nodiscard]] int activeVoices() const;

  /// Clips that can sound at once.
  static constexpr int kVoices = 32;

 private:
  struct Voice {
    std::shared_ptr<const rt::AudioClip> clip;
    double position = 0.0;  // in clip samples
    double step = 1.0;      // clip samples per output frame
    float volume = 1.0f;
    uint64_t started = 0;
    uint64_t source = 0;  // the audio source it belongs to, 0 for none
  };
  int sampleRate_;
  int channels_;
  mutable std::mutex mutex_;
  std::array<Voice, kVoices> voices_;
  uint64_t counter_ = 0;
  float master_ = 1.0f;
};

}  // namespace quorbit::desktop
