#pragma once
// The audio model: clips made in memory, sources that play them, a listener volume. Headless the
// output is silent but every play is recorded; the window mixes the same plays to the sound card.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace rt {

/// Mono samples in -1..1 at `sampleRate`.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<float> samples;
  [[nodiscard]] float length() const { return samples.empty() ? 0.0f : float(samples.size()) / float(sampleRate); }
};

/// One recorded play: which clip, at what engine time, how loud (listener volume applied).
struct PlayRecord {
  std::string clip;
  double time = 0.0;
  float volume = 1.0f;
};

/// Where finished mixing goes: the window's sound card, or nowhere headless.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  /// Starts playing a clip at its source's volume (0..1). A non-zero `voice` names an audio
  /// source: its new clip replaces what that source was playing.
  virtual void Play(std::shared_ptr<const AudioClip> clip, float volume, uint64_t voice) = 0;
  /// Silences whatever the source `voice` is playing (the source is gone).
  virtual void Stop(uint64_t voice) = 0;
  /// The listener volume (0..1) over everything: what is playing now and what starts later, so
  /// turning the sound off silences a clip already sounding.
  virtual void SetMasterVolume(float volume) = 0;
};

/// The engine's audio service.
class Audio {
 public:
  Audio();
  ~Audio();
  /// Master volume 0..1 applied to every sound (the listener volume).
  void SetListenerVolume(float v);
  [[nodiscard]] float listenerVolume() const { return listenerVolume_; }
  /// Keeps a clip by name for sources and the game.
  void RegisterClip(std::shared_ptr<const AudioClip> clip);
  [[nodiscard]] std::shared_ptr<const AudioClip> FindClip(const std::string& name) const;
  /// Plays a clip now at `volume` (times the listener volume); records the play. A non-zero
  /// `voice` (an audio source's) cuts off that source's previous clip.
  void Play(const std::shared_ptr<const AudioClip>& clip, float volume, double engineTime, uint64_t voice = 0);
  /// Silences a source's voice.
  void Stop(uint64_t voice);
  /// A fresh voice id for an audio source.
  [[nodiscard]] uint64_t NewVoice() { return ++lastVoice_; }
  /// Every play so far (tests read it).
  [[nodiscard]] const std::vector<PlayRecord>& plays() const { return plays_; }
  void ClearPlays() { plays_.clear(); }
  /// Replaces the output (the window installs the sound card).
  void SetOutput(std::unique_ptr<AudioOutput> out);

 private:
  float listenerVolume_ = 1.0f;
  std::vector<std::shared_ptr<const AudioClip>> clips_;
  std::vector<PlayRecord> plays_;
  std::unique_ptr<AudioOutput> output_;
  uint64_t lastVoice_ = 0;
};

/// A sound emitter on an object.
class AudioSource : public Component {
 public:
  std::shared_ptr<const AudioClip> clip;
  float volume = 1.0f;
  bool mute = false;
  bool playOnAwake = false;  ///< starts playing `clip` when the object is created
  void Awake() override;
  /// Plays `clip` from the start (a muted source records nothing and makes no sound).
  void Play();
  /// Plays another clip once without changing `clip`.
  void PlayOneShot(const std::shared_ptr<const AudioClip>& c);
  /// True until the last started clip's length has passed (scaled time).
  [[nodiscard]] bool isPlaying() const;
  /// A destroyed source falls silent, even mid-clip.
  void OnDestroy() override;

 private:
  double endsAt_ = -1.0;
  uint64_t voice_ = 0;
};

}  // namespace rt
