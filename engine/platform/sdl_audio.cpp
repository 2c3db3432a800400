/*
 * Opens an SDL output device and lets SDL's audio thread pull blocks from the mixer. open() starts
 * the subsystem, opens the device and installs the lock in that order, and unpauses last; close()
 * undoes whatever part was reached, so it also serves failed opens, reopening and destruction. The
 * frame count and peak level cross from the audio thread through atomics, so reading them takes no
 * device lock.
 */
#include "engine/platform/sdl_audio.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

#include "engine/scene/audio_mixer.h"

namespace engine {

namespace {

// The mixer's lock is the device's own: SDL holds it while it runs the callback.
class DeviceLock final : public MixerLock {
 public:
  SDL_AudioDeviceID device = 0;
  void lock() override { SDL_LockAudioDevice(device); }
  void unlock() override { SDL_UnlockAudioDevice(device); }
};

}  // namespace

struct SdlAudioOutput::Impl {
  AudioMixer* mixer = nullptr;
  SDL_AudioDeviceID device = 0;
  DeviceLock lock;
  bool audio_started = false;
  int rate = 0;
  std::atomic<uint64_t> frames{0};
  std::atomic<int> peak{0};

  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Impl*>(user);
    auto* out = reinterpret_cast<int16_t*>(stream);
    // len is in bytes; with one 16-bit channel a sample is a frame, so 2048 bytes are 1024 frames.
    const int frames = len / static_cast<int>(sizeof(int16_t));
    self->mixer->mix(out, frames, self->rate);
    int peak = 0;
    // The magnitude is taken as int because -32768 has no positive int16_t counterpart; it gives a
    // peak of 32768.
    for (int i = 0; i < frames; ++i) peak = std::max(peak, std::abs(static_cast<int>(out[i])));
    self->peak.store(peak, std::memory_order_relaxed);
    self->frames.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
  }
};

SdlAudioOutput::SdlAudioOutput() : impl_(std::make_unique<Impl>()) {}
SdlAudioOutput::~SdlAudioOutput() {
  close();
}

bool SdlAudioOutput::open(AudioMixer& mixer, int rate, std::string* error) {
  close();
  auto fail = [&](const char* what) {
    // Copy SDL's message before close(), whose own SDL calls could replace it.
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    close();
    return false;
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("no audio");
  impl_->audio_started = true;
  impl_->mixer = &mixer;

  SDL_AudioSpec want;
  SDL_zero(want);
  // A rate of 0, below 0 or above 192000 falls back to 48000.
  want.freq = rate > 0 && rate <= 192000 ? rate : 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;  // the mixer is mono; SDL spreads it over the speakers
  want.samples = 1024;
  want.callback = &Impl::callback;
  want.userdata = impl_.get();
  SDL_AudioSpec have;
  SDL_zero(have);
  // The callback reads impl_->rate: set it from `have` before the device is unpaused.
  impl_->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (impl_->device == 0) return fail("no audio device");
  // Only the frequency was allowed to change, so SDL converts format and channel count itself and
  // the callback can rely on mono 16-bit samples.
  impl_->rate = have.freq > 0 ? have.freq : want.freq;
  impl_->lock.device = impl_->device;
  mixer.set_lock(&impl_->lock);
  SDL_PauseAudioDevice(impl_->device, 0);
  return true;
}

void SdlAudioOutput::close() {
  if (impl_->device != 0) {
    SDL_CloseAudioDevice(impl_->device);  // returns once the callback has finished
    impl_->device = 0;
  }
  // With the device closed no callback can be mixing, so the pointer it uses can be cleared.
  if (impl_->mixer) impl_->mixer->set_lock(nullptr);
  impl_->mixer = nullptr;
  impl_->lock.device = 0;
  impl_->rate = 0;
  impl_->frames.store(0);
  impl_->peak.store(0);
  if (impl_->audio_started) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    impl_->audio_started = false;
  }
}

bool SdlAudioOutput::is_open() const {
  return impl_->device != 0;
}
int SdlAudioOutput::rate() const {
  return impl_->rate;
}

std::string SdlAudioOutput::driver() const {
  const char* d = SDL_GetCurrentAudioDriver();
  return d ? d : "";
}

uint64_t SdlAudioOutput::frames_mixed() const {
  return impl_->frames.load(std::memory_order_relaxed);
}
int SdlAudioOutput::peak_level() const {
  return impl_->peak.load(std::memory_order_relaxed);
}

}  // namespace engine
