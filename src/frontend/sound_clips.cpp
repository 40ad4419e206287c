/*
 * Synthesizes the game's short sound effects in code instead of loading them. Each Make function
 * allocates a silent buffer, mixes decaying tones or noise into it, and hands it to Finish, which
 * limits the peak and wraps the samples in a named clip. The buffer's length fixes the clip's
 * length, and whatever would reach past it is cut off.
 */
#include "frontend/sound_clips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quorbit::clips {

namespace {
constexpr float kTwoPi = 6.28318530718f;

// The Make functions fill this by position, so moving a field would silently change the sounds.
// Trailing fields left out keep their defaults, which is how most tones stay plain sines.
struct Tone {
  float start = 0.0f;   // s
  float length = 0.1f;  // s
  float freqFrom = 440.0f;
  float freqTo = 440.0f;  // linear glide
  float gain = 0.5f;
  float attack = 0.004f;  // s
  float decay = 8.0f;     // exponential decay rate (1/s)
  bool square = false;    // odd harmonics for a buzzier timbre
};

std::vector<float> Silence(float seconds) {
  return std::vector<float>(static_cast<size_t>(seconds * kSampleRate), 0.0f);
}

void Add(std::vector<float>& out, const Tone& tone) {
  const int first = static_cast<int>(tone.start * kSampleRate);
  const int count = static_cast<int>(tone.length * kSampleRate);
  float phase = 0.0f;
  // Mixing stops at the end of the buffer; a tone that is too long is cut there, without its
  // release ramp.
  for (int i = 0; i < count && first + i < static_cast<int>(out.size()); ++i) {
    const float t = static_cast<float>(i) / kSampleRate;
    const float u = t / tone.length;
    const float freq = tone.freqFrom + (tone.freqTo - tone.freqFrom) * u;
    // The phase is summed sample by sample, because computing it as frequency times time would
    // bend the pitch wrongly during a glide.
    phase += kTwoPi * freq / kSampleRate;
    float wave = std::sin(phase);
    // Adds the third and fifth harmonics at 1/3 and 1/5 strength, the first terms of a square
    // wave's series.
    if (tone.square) wave += std::sin(3.0f * phase) / 3.0f + std::sin(5.0f * phase) / 5.0f;
    const float attack = std::min(1.0f, t / tone.attack);
    const float release = std::min(1.0f, (tone.length - t) / 0.005f);  // no click at the end
    out[static_cast<size_t>(first + i)] += wave * tone.gain * attack * release * std::exp(-tone.decay * t);
  }
}

void AddNoise(std::vector<float>& out, float start, float length, float gain, float decay) {
  // The fixed seed makes the noise the same on each call, so a clip always sounds alike.
  uint32_t state = 0x9e3779b9u;
  const int first = static_cast<int>(start * kSampleRate);
  const int count = static_cast<int>(length * kSampleRate);
  float low = 0.0f;
  for (int i = 0; i < count && first + i < static_cast<int>(out.size()); ++i) {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly; dividing by 2^24 and rescaling gives values from -1
    // up to just below 1.
    const float white = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    low += (white - low) * 0.25f;  // a little darker than white noise
    const float t = static_cast<float>(i) / kSampleRate;
    out[static_cast<size_t>(first + i)] += low * gain * std::exp(-decay * t);
  }
}

std::shared_ptr<const rt::AudioClip> Finish(std::string name, std::vector<float> samples) {
  float peak = 0.0f;
  for (const float s : samples) peak = std::max(peak, std::abs(s));
  // Only loud clips are scaled: a peak of 1.9 halves each sample, while a peak of 0.7 stays as
  // mixed, so quiet clips keep their intended level.
  if (peak > 0.95f)
    for (float& s : samples) s *= 0.95f / peak;
  auto clip = std::make_shared<rt::AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = kSampleRate;
  clip->samples = std::move(samples);
  return clip;
}
}  // namespace

std::shared_ptr<const rt::AudioClip> MakeClickRight() {
  auto s = Silence(0.06f);
  Add(s, {0.0f, 0.06f, 1800.0f, 1400.0f, 0.55f, 0.001f, 60.0f});
  // A quieter layer about an octave higher lasts half as long, which sharpens the onset.
  Add(s, {0.0f, 0.03f, 3600.0f, 3000.0f, 0.15f, 0.001f, 120.0f});
  return Finish("ClickRight", std::move(s));
}

std::shared_ptr<const rt::AudioClip> MakeClickWrong() {
  auto s = Silence(0.25f);
  Add(s, {0.0f, 0.25f, 140.0f, 110.0f, 0.5f, 0.006f, 6.0f, true});
  // Starts 7 Hz above the first tone and ends 6 Hz above it; the difference is heard as the beat.
  Add(s, {0.0f, 0.25f, 147.0f, 116.0f, 0.3f, 0.006f, 6.0f, true});  // slight beat: a buzz
  return Finish("ClickWrong", std::move(s));
}

std::shared_ptr<const rt::AudioClip> MakeWin() {
  auto s = Silence(0.7f);
  const float notes[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};  // C6 E6 G6 C7
  for (int i = 0; i < 4; ++i) {
    // The notes enter 0.07 s apart, and each is shortened by its own start, so all four ring until
    // 0.7 s.
    const float start = 0.07f * static_cast<float>(i);
    Add(s, {start, 0.7f - start, notes[i], notes[i], 0.32f, 0.003f, 5.0f});
    // A faint octave above each note that fades sooner: the first ends at 0.4 s, the last at about
    // 0.5 s.
    Add(s, {start, 0.4f - start * 0.5f, notes[i] * 2.0f, notes[i] * 2.0f, 0.08f, 0.003f, 9.0f});
  }
  return Finish("Win", std::move(s));
}

std::shared_ptr<const rt::AudioClip> MakeTick() {
  auto s = Silence(0.05f);
  // The gains add up to 0.27, so Finish leaves the tick quiet.
  Add(s, {0.0f, 0.05f, 1100.0f, 950.0f, 0.22f, 0.0015f, 70.0f});
  Add(s, {0.0f, 0.02f, 2300.0f, 2100.0f, 0.05f, 0.001f, 160.0f});
  return Finish("Tick", std::move(s));
}

std::shared_ptr<const rt::AudioClip> MakeJump() {
  auto s = Silence(0.25f);
  // The rising glide makes the jump: 300 Hz at the start, 600 Hz halfway and 900 Hz at the end.
  Add(s, {0.0f, 0.25f, 300.0f, 900.0f, 0.45f, 0.004f, 7.0f});
  return Finish("Jump", std::move(s));
}

std::shared_ptr<const rt::AudioClip> MakeGunHit() {
  auto s = Silence(0.2f);
  // AddNoise has no release ramp; a decay of 22 over 0.2 s brings the noise down to about 1
  // percent, so its end makes no audible step.
  AddNoise(s, 0.0f, 0.2f, 0.8f, 22.0f);
  Add(s, {0.0f, 0.15f, 120.0f, 60.0f, 0.6f, 0.001f, 25.0f});
  return Finish("GunHit", std::move(s));
}

std::shared_ptr<const rt::AudioClip> MakeCoin() {
  auto s = Silence(0.3f);
  Add(s, {0.0f, 0.08f, 1975.5f, 1975.5f, 0.4f, 0.002f, 10.0f, true});  // B6
  // Starts 0.01 s before the first note ends, so there is no gap between the two.
  Add(s, {0.07f, 0.23f, 2637.0f, 2637.0f, 0.4f, 0.002f, 9.0f, true});  // E7
  return Finish("Coin", std::move(s));
}

}  // namespace quorbit::clips
