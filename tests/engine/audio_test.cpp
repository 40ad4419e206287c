// The audio model: an audio source is one voice at the output (a restart cuts off its last
// clip, a destroyed source falls silent); one-shots overlap freely.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "support/engine_fixture.h"

namespace rt {
namespace {

struct Call {
  bool stop;
  uint64_t voice;
  float volume = 0.0f;
};

class RecordingOutput : public AudioOutput {
 public:
  explicit RecordingOutput(std::vector<Call>* calls) : calls_(calls) {}
  void Play(std::shared_ptr<const AudioClip>, float volume, uint64_t voice) override {
    calls_->push_back({false, voice, volume});
  }
  void Stop(uint64_t voice) override { calls_->push_back({true, voice}); }
  void SetMasterVolume(float volume) override { master = volume; }
  float master = -1.0f;

 private:
  std::vector<Call>* calls_;
};

TEST(AudioModel, ASourceKeepsOneVoiceAndStopsItWhenDestroyed) {
  std::vector<Call> calls;  // outlives the engine, whose teardown still stops B's voice
  testing::EngineFixture f;
  f.engine().audio().SetOutput(std::make_unique<RecordingOutput>(&calls));
  auto clip = std::make_shared<AudioClip>();
  clip->name = "click";
  clip->samples.assign(4410, 0.1f);

  GameObject& a = f.engine().CreateObject("A");
  auto& source = a.AddComponent<AudioSource>();
  source.clip = clip;
  source.Play();
  source.Play();
  source.PlayOneShot(clip);
  GameObject& b = f.engine().CreateObject("B");
  auto& other = b.AddComponent<AudioSource>();
  other.clip = clip;
  other.Play();
  f.engine().Destroy(a);
  f.Step();

  ASSERT_EQ(calls.size(), 5u);
  EXPECT_NE(calls[0].voice, 0u);
  EXPECT_EQ(calls[1].voice, calls[0].voice) << "a restart reuses the source's voice";
  EXPECT_EQ(calls[2].voice, 0u) << "a one-shot overlaps";
  EXPECT_NE(calls[3].voice, calls[0].voice);
  EXPECT_TRUE(calls[4].stop);
  EXPECT_EQ(calls[4].voice, calls[0].voice);
}

// The listener volume is the output's master volume, so it also reaches clips already sounding;
// each play carries only its source's own volume.
TEST(AudioModel, TheListenerVolumeIsTheOutputsMasterVolume) {
  std::vector<Call> calls;
  testing::EngineFixture f;
  f.engine().audio().SetListenerVolume(0.25f);
  auto output = std::make_unique<RecordingOutput>(&calls);
  RecordingOutput& out = *output;
  f.engine().audio().SetOutput(std::move(output));
  EXPECT_EQ(out.master, 0.25f);  // a new output starts at the current volume
  auto clip = std::make_shared<AudioClip>();
  clip->name = "click";
  clip->samples.assign(4410, 0.1f);
  f.engine().audio().Play(clip, 0.8f, 0.0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FLOAT_EQ(calls[0].volume, 0.8f);
  EXPECT_FLOAT_EQ(f.engine().audio().plays().back().volume, 0.2f);
  f.engine().audio().SetListenerVolume(0.0f);
  EXPECT_EQ(out.master, 0.0f);
}

}  // namespace
}  // namespace rt
