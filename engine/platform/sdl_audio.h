// The desktop audio device: SDL pulls mono 16-bit frames from our own mixer on its audio thread.
// While the device is open the mixer's calls take the device's lock, so game code may play, stop
// and change voices from the main thread at any time. No SDL type appears here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class AudioMixer;

class SdlAudioOutput {
 public:
  SdlAudioOutput();
  ~SdlAudioOutput();  // closes the device
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // Opens the default output at about `rate` samples a second (the device may pick another) and
  // starts playing what `mixer` mixes; the mixer must outlive the open device. False, with the
  // reason in `error`, when there is no audio device: the game then carries on silent.
  bool open(AudioMixer& mixer, int rate = 48000, std::string* error = nullptr);
  void close();
  bool is_open() const;

  int rate() const;            // the device's actual rate; 0 while closed
  std::string driver() const;  // SDL's audio driver ("pulseaudio", "alsa", "dummy", ...)
  // Frames handed to the device since it opened, and the loudest sample of the latest block
  // (a level meter for diagnostics).
  uint64_t frames_mixed() const;
  int peak_level() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
