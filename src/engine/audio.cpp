// The audio model: every play is recorded; an installed output makes it heard.
#include "engine/engine_impl.h"

namespace rt {

Audio::Audio() = default;
Audio::~Audio() = default;

void Audio::SetListenerVolume(float v) {
  // NaN and infinity both become silence; clamping alone would turn infinity into full volume.
  listenerVolume_ = std::isfinite(v) ? Clamp01(v) : 0.0f;
  if (output_) output_->SetMasterVolume(listenerVolume_);
}

void Audio::RegisterClip(std::shared_ptr<const AudioClip> clip) {
  if (!clip) return;
  for (auto& c : clips_)
    if (c->name == clip->name) {
      // Replacing keeps names unique; holders of the old clip can still play it.
      c = std::move(clip);
      return;
    }
  clips_.push_back(std::move(clip));
}

std::shared_ptr<const AudioClip> Audio::FindClip(const std::string& name) const {
  for (const auto& c : clips_)
    if (c->name == name) return c;
  return nullptr;
}

void Audio::Play(const std::shared_ptr<const AudioClip>& clip, float volume, double engineTime, uint64_t voice) {
  if (!clip) return;
  const float source = Clamp01(std::isfinite(volume) ? volume : 0.0f);
  // The record holds the heard volume, 0.5 * 0.5 = 0.25, but the output gets the source volume
  // alone because it already has the listener's as master volume.
  plays_.push_back(PlayRecord{clip->name, engineTime, source * listenerVolume_});
  if (output_) output_->Play(clip, source, voice);
}

void Audio::Stop(uint64_t voice) {
  if (output_ && voice != 0) output_->Stop(voice);
}

void Audio::SetOutput(std::unique_ptr<AudioOutput> out) {
  output_ = std::move(out);
  // A new output has missed earlier volume changes, so it is told the current one.
  if (output_) output_->SetMasterVolume(listenerVolume_);
}

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Play() {
  if (!clip || mute) return;
  // The voice is taken on first play and then kept, so OnDestroy can stop it.
  Engine& e = engine();
  // Restarting a source cuts off its previous clip, as a single speaker would.
  if (voice_ == 0) voice_ = e.audio().NewVoice();
  e.audio().Play(clip, volume, e.time().time, voice_);
  endsAt_ = e.time().time + clip->length();
}

void AudioSource::OnDestroy() {
  if (voice_ != 0) engine().audio().Stop(voice_);
}

void AudioSource::PlayOneShot(const std::shared_ptr<const AudioClip>& c) {
  if (!c || mute) return;
  Engine& e = engine();
  e.audio().Play(c, volume, e.time().time);
  // A short one-shot must not shorten the time a longer clip still has to run.
  endsAt_ = std::max(endsAt_, e.time().time + c->length());
}

// Judged by engine time alone, so it works without an output.
bool AudioSource::isPlaying() const { return engine().time().time < endsAt_; }

}  // namespace rt
