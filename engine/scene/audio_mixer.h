// Our own software mixer: mono 16-bit sounds made at run time, played looping or once, each with a
// pitch factor (played faster and higher, resampled with linear interpolation) and a volume in dB.
// The platform's audio device pulls mixed frames with mix(); on the desktop that happens on the
// device's own thread, so every other call takes the lock the device installs with set_lock().
// Plain C++ with no threads of its own, so the web build shares it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// Mono signed 16-bit PCM and the rate it was made at.
struct AudioStream {
  std::vector<int16_t> samples;
  int sample_rate = 0;
};

// The lock that guards the mixer's state against the thread that calls mix().
class MixerLock {
 public:
  virtual ~MixerLock() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
};

class AudioMixer {
 public:
  static constexpr int MAX_VOICES = 32;
  // Pitch factors outside this range are clamped; a non-finite or non-positive one is ignored.
  static constexpr float MIN_PITCH = 1.0f / 64.0f;
  static constexpr float MAX_PITCH = 64.0f;
  // At or below this a voice is silent (and the arithmetic never sees -inf).
  static constexpr float SILENT_DB = -120.0f;

  // A handle to a playing voice; a handle whose voice has finished or was stopped stays invalid
  // even after its slot is reused.
  using Voice = int32_t;
  static constexpr Voice NO_VOICE = -1;

  AudioMixer() = default;
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // The lock held around every call below except mix(); null for none (single-threaded use).
  void set_lock(MixerLock* lock) { lock_ = lock; }

  // Starts `stream` from its first sample. NO_VOICE when every voice is busy or the stream has no
  // samples or no rate.
  Voice play(std::shared_ptr<const AudioStream> stream, bool loop, float volume_db = 0.0f,
             float pitch = 1.0f);
  void stop(Voice voice);
  void stop_all();
  void set_volume_db(Voice voice, float volume_db);
  void set_pitch(Voice voice, float pitch);
  bool is_playing(Voice voice) const;
  int active_voices() const;

  // Writes `frames` mono samples at `out_rate` samples a second: the sum of every voice, clipped to
  // 16 bits. A one-shot that reaches its end frees its voice. Bad arguments write nothing.
  void mix(int16_t* out, int frames, int out_rate);

  // 10^(dB / 20), with anything at or below SILENT_DB (or NaN) giving 0.
  static float db_to_gain(float volume_db);

 private:
  struct Slot {
    std::shared_ptr<const AudioStream> stream;
    bool loop = false;
    double position = 0.0;  // in source samples
    float pitch = 1.0f;
    float gain = 1.0f;          // target
    float applied_gain = 1.0f;  // reached at the end of the last mix; volume changes ramp from it
    uint32_t generation = 0;
  };

  class Guard;
  Slot* find(Voice voice);
  const Slot* find(Voice voice) const;
  void mix_slot(Slot& slot, float* acc, int frames, int out_rate);

  Slot slots_[MAX_VOICES];
  std::vector<float> acc_;
  MixerLock* lock_ = nullptr;
};

// One player of one sound, as game code holds it: the sound, whether it loops, its volume and pitch.
// Changes reach the playing voice at once; play() restarts from the beginning. The mixer must
// outlive its players.
class AudioPlayer {
 public:
  explicit AudioPlayer(AudioMixer* mixer = nullptr) : mixer_(mixer) {}
  ~AudioPlayer() { stop(); }
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  void set_mixer(AudioMixer* mixer);
  void set_stream(std::shared_ptr<const AudioStream> stream, bool loop);
  void set_volume_db(float volume_db);
  void set_pitch(float pitch);
  float volume_db() const { return volume_db_; }
  float pitch() const { return pitch_; }
  bool loop() const { return loop_; }
  const std::shared_ptr<const AudioStream>& stream() const { return stream_; }

  void play();
  void stop();
  bool playing() const;

 private:
  AudioMixer* mixer_ = nullptr;
  std::shared_ptr<const AudioStream> stream_;
  bool loop_ = false;
  float volume_db_ = 0.0f;
  float pitch_ = 1.0f;
  AudioMixer::Voice voice_ = AudioMixer::NO_VOICE;
};

}  // namespace engine
