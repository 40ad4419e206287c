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
};

class RecordingOutput : public AudioOutput {
 public:
  explicit RecordingOutput(std::vector<Call>* calls) : calls_(calls) {}
  void Play(std::shared_ptr<const AudioClip>, float, uint64_t voice) override { calls_->push_back({false, voice}); }
  void Stop(uint64_t voice) override { calls_->push_back({true, voice}); }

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

}  // namespace
}  // namespace rt
