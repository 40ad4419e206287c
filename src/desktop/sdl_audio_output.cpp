/*
 * Feeds mixed audio to an SDL device: Open builds the output and its mixer, the playback calls
 * forward to that mixer, and SDL's audio thread pulls samples from it through Callback. The mixer
 * is therefore shared between the caller's thread and SDL's.
 */
#include "desktop/sdl_audio_output.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>

namespace quorbit::desktop {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Whether any sound device or sound server is there to try; probing ALSA on a machine with
// neither fills the terminal with the library's own complaints.
bool SoundAvailable() {
  // A driver named explicitly settles the question without looking for devices; an empty value
  // counts as unset.
  if (const char* d = std::getenv("SDL_AUDIODRIVER"); d && *d) return true;
  if (std::getenv("PULSE_SERVER")) return true;
  if (Exists("/dev/snd")) return true;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    const std::string dir(run);
    if (Exists(dir + "/pulse/native") || Exists(dir + "/pipewire-0")) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open(std::string& error) {
  if (!SoundAvailable()) {
    error = "no sound card or sound server found";
    return nullptr;
  }
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 12 ms: clicks land with the touch that made them
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = out.get();
  SDL_AudioSpec have{};
  // Only the frequency may differ from the request, since SDL converts the rest; the mixer
  // therefore takes its rate from `have`, not `want`.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (dev == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  out->device_ = dev;
  out->channels_ = have.channels;
  out->mixer_ = std::make_unique<AudioMixer>(have.freq, have.channels);
  // The device opens paused and starts only once channels_ and mixer_ are set, because Callback
  // reads both.
  SDL_PauseAudioDevice(dev, 0);
  return out;
}

SdlAudioOutput::~SdlAudioOutput() {
  if (device_) {
    // Closing the device ends the callbacks while mixer_ still exists; members are destroyed after
    // this body.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SdlAudioOutput::Play(std::shared_ptr<const rt::AudioClip> clip, float volume, uint64_t voice) {
  if (mixer_) mixer_->Play(std::move(clip), volume, voice);
}

void SdlAudioOutput::Stop(uint64_t voice) {
  if (mixer_) mixer_->Stop(voice);
}

void SdlAudioOutput::SetMasterVolume(float volume) {
  if (mixer_) mixer_->SetMasterVolume(volume);
}

void SdlAudioOutput::Callback(void* self, unsigned char* stream, int bytes) {
  auto* out = static_cast<SdlAudioOutput*>(self);
  // A frame holds one sample per channel: 4096 bytes are 1024 floats, or 512 stereo frames.
  const int frames = bytes / int(sizeof(float)) / out->channels_;
  out->mixer_->Mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace quorbit::desktop
