#include "desktop/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace quorbit::desktop {

AudioMixer::AudioMixer(int sampleRate, int channels)
    : sampleRate_(std::max(1, sampleRate)), channels_(std::max(1, channels)) {}

void AudioMixer::Play(std::shared_ptr<const rt::AudioClip> clip, float volume, uint64_t source) {
  if (!clip || clip->samples.empty() || clip->sampleRate <= 0) return;
  // A silent one-shot needs no voice; a silent restart still cuts off its source's last clip.
  if (volume <= 0.0f && source == 0) return;
  std::lock_guard lock(mutex_);
  Voice* slot = nullptr;
  if (source != 0)
    for (Voice& v : voices_)
      if (v.source == source) slot = &v;
  if (!slot) {
    slot = &voices_[0];
    for (Voice& v : voices_) {
      if (!v.clip) {
        slot = &v;
        break;
      }
      if (v.started < slot->started) slot = &v;
    }
  }
  // The replaced clip (if any) is released here, on the caller's thread, not in the callback.
  std::shared_ptr<const rt::AudioClip> old = std::move(slot->clip);
  slot->clip = std::move(clip);
  slot->position = 0.0;
  slot->step = double(slot->clip->sampleRate) / double(sampleRate_);
  slot->volume = std::clamp(volume, 0.0f, 1.0f);
  slot->started = ++counter_;
  slot->source = source;
  (void)old;
}

void AudioMixer::Stop(uint64_t source) {
  if (source == 0) return;
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_)
    if (v.source == source && v.clip) {
      v.position = double(v.clip->samples.size());  // the clip itself is released by a later Play
      v.started = 0;
      v.source = 0;
    }
}

void AudioMixer::SetMasterVolume(float volume) {
  std::lock_guard lock(mutex_);
  master_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

void AudioMixer::Mix(float* out, int frames) {
  std::fill(out, out + size_t(frames) * size_t(channels_), 0.0f);
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_) {
    if (!v.clip) continue;
    const std::vector<float>& s = v.clip->samples;
    const double end = double(s.size());
    for (int f = 0; f < frames && v.position < end; ++f) {
      const auto i = size_t(v.position);
      const float frac = float(v.position - double(i));
      const float a = s[i];
      const float b = i + 1 < s.size() ? s[i + 1] : 0.0f;
      const float sample = (a + (b - a) * frac) * v.volume * master_;
      for (int c = 0; c < channels_; ++c) out[size_t(f) * size_t(channels_) + size_t(c)] += sample;
      v.position += v.step;
    }
    // A finished voice keeps its clip until Play reuses the slot: no free on the audio thread.
    if (v.position >= end) v.started = 0;
  }
  // Soft knee above 0.8 so several loud clips at once never clip harshly.
  for (int i = 0; i < frames * channels_; ++i) {
    const float x = out[i];
    const float m = std::abs(x);
    if (m > 0.8f) out[i] = std::copysign(0.8f + 0.2f * std::tanh((m - 0.8f) / 0.2f), x);
  }
}

int AudioMixer::activeVoices() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const Voice& v : voices_)
    if (v.clip && v.position < double(v.clip->samples.size())) ++n;
  return n;
}

}  // namespace quorbit::desktop
