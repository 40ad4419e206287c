// The sound card mixer: plays sum, rates convert, voices are bounded and the output never clips.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "desktop/audio_mixer.h"

namespace quorbit::desktop {
namespace {

// Plays short clips through an AudioMixer at tiny sample rates, so that each output frame can be
// worked out by hand. Clip builds the input and takes over the sample vector. Each Mix call
// carries the playing voices forward by the frames it writes, so the order of Play, Stop and Mix
// decides what is heard.
std::shared_ptr<const rt::AudioClip> Clip(int rate, std::vector<float> samples) {
  auto c = std::make_shared<rt::AudioClip>();
  c->name = "test";
  c->sampleRate = rate;
  c->samples = std::move(samples);
  return c;
}

TEST(AudioMixer, SumsPlaysAndCopiesMonoToBothChannels) {
  AudioMixer mixer(100, 2);
  mixer.Play(Clip(100, {0.2f, 0.2f, 0.2f, 0.2f}), 1.0f);
  mixer.Play(Clip(100, {0.1f, 0.1f}), 0.5f);
  std::vector<float> out(8);
  mixer.Mix(out.data(), 4);
  // Two stereo frames hold 0.2 + 0.1 * 0.5 = 0.25; then the shorter clip ends and 0.2 remains.
  const float expected[8] = {0.25f, 0.25f, 0.25f, 0.25f, 0.2f, 0.2f, 0.2f, 0.2f};
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(out[i], expected[i], 1e-5f) << i;
  EXPECT_EQ(mixer.activeVoices(), 0);
}

TEST(AudioMixer, ConvertsTheClipRateToTheDeviceRate) {
  AudioMixer mixer(200, 1);
  mixer.Play(Clip(100, {0.0f, 0.5f, 0.0f, -0.5f}), 1.0f);
  // The 9.0 filling exposes any frame the mixer fails to write.
  std::vector<float> out(10, 9.0f);
  mixer.Mix(out.data(), 10);
  // Twice as many output frames, linearly interpolated, then silence (written, not left alone).
  const float expected[10] = {0.0f, 0.25f, 0.5f, 0.25f, 0.0f, -0.25f, -0.5f, -0.25f, 0.0f, 0.0f};
  for (size_t i = 0; i < 10; ++i) EXPECT_NEAR(out[i], expected[i], 1e-5f) << i;
}

TEST(AudioMixer, ReplacesTheOldestVoiceWhenAllAreBusy) {
  AudioMixer mixer(100, 1);
  // Nothing is mixed, so no clip can finish: the five extra plays have to take over voices in use.
  for (int i = 0; i < AudioMixer::kVoices + 5; ++i) mixer.Play(Clip(100, std::vector<float>(50, 0.001f)), 1.0f);
  EXPECT_EQ(mixer.activeVoices(), AudioMixer::kVoices);
}

TEST(AudioMixer, LoudPilesStayInsideFullScale) {
  AudioMixer mixer(100, 1);
  // The plain sum would be 8 * 0.9 = 7.2. The output must stay within 1.0 yet above 0.8, so
  // silencing the pile is no answer.
  for (int i = 0; i < 8; ++i) mixer.Play(Clip(100, std::vector<float>(16, 0.9f)), 1.0f);
  std::vector<float> out(16);
  mixer.Mix(out.data(), 16);
  for (float s : out) {
    EXPECT_LE(std::abs(s), 1.0f);
    EXPECT_GT(s, 0.8f);
  }
}

TEST(AudioMixer, ASourceRestartCutsOffItsLastClipAndAStoppedSourceFallsSilent) {
  AudioMixer mixer(100, 1);
  // Plays that share this id replace each other; the play without an id is left alone.
  constexpr uint64_t kSource = 7;
  mixer.Play(Clip(100, std::vector<float>(8, 0.3f)), 1.0f, kSource);
  mixer.Play(Clip(100, std::vector<float>(8, 0.1f)), 1.0f);           // a one-shot alongside
  mixer.Play(Clip(100, std::vector<float>(8, 0.2f)), 1.0f, kSource);  // replaces the 0.3 clip
  EXPECT_EQ(mixer.activeVoices(), 2);
  std::vector<float> out(2);
  mixer.Mix(out.data(), 2);
  EXPECT_NEAR(out[0], 0.3f, 1e-5f);  // 0.2 + 0.1, never 0.6
  mixer.Stop(kSource);
  EXPECT_EQ(mixer.activeVoices(), 1);
  mixer.Mix(out.data(), 2);
  EXPECT_NEAR(out[0], 0.1f, 1e-5f);
}

TEST(AudioMixer, TheMasterVolumeReachesAClipAlreadySounding) {
  AudioMixer mixer(100, 1);
  // Six samples last for exactly three Mix calls of two frames, so the clip is still sounding at
  // the last check: 0.4 * 0.5 * 0.5 = 0.1.
  mixer.Play(Clip(100, std::vector<float>(6, 0.4f)), 0.5f);
  std::vector<float> out(2);
  mixer.Mix(out.data(), 2);
  EXPECT_NEAR(out[0], 0.2f, 1e-5f);
  mixer.SetMasterVolume(0.0f);  // the sound is switched off mid-clip
  mixer.Mix(out.data(), 2);
  EXPECT_EQ(out[1], 0.0f);
  mixer.SetMasterVolume(0.5f);
  mixer.Mix(out.data(), 2);
  EXPECT_NEAR(out[1], 0.1f, 1e-5f);
}

TEST(AudioMixer, IgnoresEmptyOrSilentPlays) {
  AudioMixer mixer(100, 1);
  // A null clip, a clip without samples and a zero volume must each leave the voices unused.
  mixer.Play(nullptr, 1.0f);
  mixer.Play(Clip(100, {}), 1.0f);
  mixer.Play(Clip(100, {0.5f}), 0.0f);
  EXPECT_EQ(mixer.activeVoices(), 0);
}

}  // namespace
}  // namespace quorbit::desktop
