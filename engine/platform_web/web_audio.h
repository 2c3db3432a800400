// The web audio device: a Web Audio script node pulls mono 16-bit frames from our own mixer on the
// page's main thread (between frames), so the mixer needs no lock here. Browsers start an audio
// context suspended until the player touches or presses something; the output resumes it on the
// first such gesture by itself.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class AudioMixer;

class WebAudioOutput {
 public:
  // Frames per pull of the script node (a power of two the browser accepts).
  static constexpr int BLOCK_FRAMES = 2048;

  WebAudioOutput();
  ~WebAudioOutput();  // closes the context
  WebAudioOutput(const WebAudioOutput&) = delete;
  WebAudioOutput& operator=(const WebAudioOutput&) = delete;

  // Starts a context at the browser's rate and plays what `mixer` mixes; the mixer must outlive the
  // open output. False when the page has no Web Audio: the game then carries on silent.
  bool open(AudioMixer& mixer);
  void close();
  bool is_open() const;

  int rate() const;      // the context's rate; 0 while closed
  bool running() const;  // false while the browser holds the context suspended
  uint64_t frames_mixed() const;
  int peak_level() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
