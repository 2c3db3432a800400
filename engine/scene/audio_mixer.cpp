/*
 * Mixes up to MAX_VOICES sounds into one mono 16-bit stream. Starting a sound claims a free slot
 * and answers a handle; later calls resolve that handle under the lock and change the slot's
 * targets, which the next mixed block picks up. A slot is in use exactly while it holds a stream,
 * so clearing the stream ends the voice. AudioPlayer sits on top, remembering one sound's settings
 * and the handle of its current voice.
 */
#include "engine/scene/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// A handle is the slot index in the low bits and the slot's generation above it, so a handle kept
// after its voice ended never reaches the voice that reuses the slot.
constexpr int SLOT_BITS = 5;
// Every slot index must fit in the low bits, or it would spill into the generation.
static_assert((1 << SLOT_BITS) >= AudioMixer::MAX_VOICES);
// With 5 slot bits this leaves 26 bits for the generation. The handle's sign bit stays clear, so a
// real handle is never negative and never equals NO_VOICE.
constexpr uint32_t GENERATION_MASK = (1u << (31 - SLOT_BITS)) - 1u;

// Louder than this only clips harder.
constexpr float MAX_DB = 40.0f;

// NaN, infinite, zero and negative factors give the fallback, which keeps the read position finite
// and moving forward.
float sanitized_pitch(float pitch, float fallback) {
  if (!std::isfinite(pitch) || pitch <= 0.0f) return fallback;
  return std::clamp(pitch, AudioMixer::MIN_PITCH, AudioMixer::MAX_PITCH);
}

}  // namespace

// Holds the lock for a scope, so early returns release it too. With no lock installed it does
// nothing.
class AudioMixer::Guard {
 public:
  explicit Guard(MixerLock* lock) : lock_(lock) {
    if (lock_) lock_->lock();
  }
  ~Guard() {
    if (lock_) lock_->unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  MixerLock* lock_;
};

// -20 dB gives 0.1 and 0 dB gives 1; the MAX_DB cap of 40 gives at most 100.
float AudioMixer::db_to_gain(float volume_db) {
  if (std::isnan(volume_db) || volume_db <= SILENT_DB) return 0.0f;
  return static_cast<float>(std::pow(10.0, static_cast<double>(std::min(volume_db, MAX_DB)) / 20.0));
}

// Null for a negative handle, an ended voice or a slot since reused. Callers hold the lock for as
// long as they use the pointer, since mixing may free the slot.
AudioMixer::Slot* AudioMixer::find(Voice voice) {
  if (voice < 0) return nullptr;
  const uint32_t bits = static_cast<uint32_t>(voice);
  const uint32_t index = bits & ((1u << SLOT_BITS) - 1u);
  if (index >= static_cast<uint32_t>(MAX_VOICES)) return nullptr;
  Slot& slot = slots_[index];
  if (!slot.stream || slot.generation != (bits >> SLOT_BITS)) return nullptr;
  return &slot;
}

const AudioMixer::Slot* AudioMixer::find(Voice voice) const {
  return const_cast<AudioMixer*>(this)->find(voice);
}

AudioMixer::Voice AudioMixer::play(std::shared_ptr<const AudioStream> stream, bool loop, float volume_db,
                                   float pitch) {
  if (!stream || stream->samples.empty() || stream->sample_rate <= 0) return NO_VOICE;
  Guard guard(lock_);
  for (int i = 0; i < MAX_VOICES; ++i) {
    Slot& slot = slots_[i];
    if (slot.stream) continue;
    // Advancing the generation here makes handles from the slot's earlier voice fail in find().
    // The first voice in slot 0 gets generation 1, hence handle 32.
    slot.generation = (slot.generation + 1u) & GENERATION_MASK;
    slot.stream = std::move(stream);
    slot.loop = loop;
    slot.position = 0.0;
    slot.pitch = sanitized_pitch(pitch, 1.0f);
    slot.gain = db_to_gain(volume_db);
    slot.applied_gain = slot.gain;  // starts at its volume, no fade in
    return static_cast<Voice>((slot.generation << SLOT_BITS) | static_cast<uint32_t>(i));
  }
  return NO_VOICE;
}

void AudioMixer::stop(Voice voice) {
  // The stream is released outside the lock: freeing a large buffer should not stall the device.
  std::shared_ptr<const AudioStream> released;
  // Locals are destroyed in reverse order, so the guard must be declared after the released
  // stream: it unlocks first, and the reference is dropped afterwards.
  Guard guard(lock_);
  if (Slot* slot = find(voice)) released = std::move(slot->stream);
}

void AudioMixer::stop_all() {
  std::vector<std::shared_ptr<const AudioStream>> released;
  Guard guard(lock_);
  for (Slot& slot : slots_) {
    if (slot.stream) released.push_back(std::move(slot.stream));
  }
}

void AudioMixer::set_volume_db(Voice voice, float volume_db) {
  Guard guard(lock_);
  if (Slot* slot = find(voice)) slot->gain = db_to_gain(volume_db);
}

void AudioMixer::set_pitch(Voice voice, float pitch) {
  Guard guard(lock_);
  // A bad factor falls back to the slot's current pitch, so the voice plays on unchanged.
  if (Slot* slot = find(voice)) slot->pitch = sanitized_pitch(pitch, slot->pitch);
}

bool AudioMixer::is_playing(Voice voice) const {
  Guard guard(lock_);
  return find(voice) != nullptr;
}

int AudioMixer::active_voices() const {
  Guard guard(lock_);
  int n = 0;
  for (const Slot& slot : slots_) n += slot.stream ? 1 : 0;
  return n;
}

void AudioMixer::mix_slot(Slot& slot, float* acc, int frames, int out_rate) {
  const std::vector<int16_t>& s = slot.stream->samples;
  const size_t n = s.size();
  const double length = static_cast<double>(n);
  // Source samples advanced per output frame: a 22050 Hz sound at pitch 1 mixed at 44100 Hz steps
  // by 0.5.
  const double step = static_cast<double>(slot.pitch) * slot.stream->sample_rate / out_rate;
  // A volume change ramps over this block so that per-tick changes do not click.
  const double g0 = slot.applied_gain;
  const double dg = (static_cast<double>(slot.gain) - g0) / frames;
  double pos = slot.position;
  for (int f = 0; f < frames; ++f) {
    if (pos >= length) {
      if (!slot.loop) {
        slot.stream.reset();  // a finished one-shot frees its voice
        return;
      }
      // A step can be longer than the whole sound, so the remainder is taken instead of
      // subtracting the length once.
      pos = std::fmod(pos, length);
    }
    const size_t i0 = static_cast<size_t>(pos);
    const double frac = pos - static_cast<double>(i0);
    const double a = s[i0];
    // Past the last sample a loop continues at its start and a one-shot fades to silence.
    const double b = i0 + 1 < n ? s[i0 + 1] : (slot.loop ? s[0] : 0.0);
    // Adds to what other voices left here, still in 16-bit units. At position 2.25 the value is
    // three quarters of sample 2 and one quarter of sample 3.
    acc[f] += static_cast<float>((a + (b - a) * frac) * (g0 + dg * f));
    pos += step;
  }
  // Ending exactly with the block frees the voice now, so is_playing() does not report it until
  // the next mix.
  if (!slot.loop && pos >= length) {
    slot.stream.reset();
    return;
  }
  if (pos >= length) pos = std::fmod(pos, length);
  slot.position = pos;
  slot.applied_gain = slot.gain;
}

// Takes no lock itself; the thread that calls it must already hold the one given to set_lock(). A
// non-positive rate fills the buffer with silence and leaves the voices where they are.
void AudioMixer::mix(int16_t* out, int frames, int out_rate) {
  if (!out || frames <= 0) return;
  if (out_rate <= 0) {
    std::fill(out, out + frames, int16_t{0});
    return;
  }
  acc_.assign(static_cast<size_t>(frames), 0.0f);
  for (Slot& slot : slots_) {
    if (slot.stream) mix_slot(slot, acc_.data(), frames, out_rate);
  }
  for (int f = 0; f < frames; ++f) {
    // Clipped only after all voices are summed, so loud voices of opposite sign can cancel first.
    // The conversion to 16 bits needs the value in range.
    const float v = std::clamp(acc_[static_cast<size_t>(f)], -32768.0f, 32767.0f);
    out[f] = static_cast<int16_t>(std::lround(v));
  }
}

// ---- AudioPlayer ---------------------------------------------------------------------------------

void AudioPlayer::set_mixer(AudioMixer* mixer) {
  // The handle belongs to the old mixer, so the voice must be stopped before the pointer changes.
  stop();
  mixer_ = mixer;
}

void AudioPlayer::set_stream(std::shared_ptr<const AudioStream> stream, bool loop) {
  stop();
  stream_ = std::move(stream);
  loop_ = loop;
}

void AudioPlayer::set_volume_db(float volume_db) {
  volume_db_ = volume_db;
  // With no live voice the handle resolves to nothing, and the stored value applies at the next
  // play().
  if (mixer_) mixer_->set_volume_db(voice_, volume_db);
}

void AudioPlayer::set_pitch(float pitch) {
  if (!std::isfinite(pitch) || pitch <= 0.0f) return;
  pitch_ = std::clamp(pitch, AudioMixer::MIN_PITCH, AudioMixer::MAX_PITCH);
  if (mixer_) mixer_->set_pitch(voice_, pitch_);
}

void AudioPlayer::play() {
  // Without this a restart would leave the old voice sounding with its handle lost.
  stop();
  if (mixer_) voice_ = mixer_->play(stream_, loop_, volume_db_, pitch_);
}

void AudioPlayer::stop() {
  if (mixer_ && voice_ != AudioMixer::NO_VOICE) mixer_->stop(voice_);
  voice_ = AudioMixer::NO_VOICE;
}

bool AudioPlayer::playing() const {
  return mixer_ && mixer_->is_playing(voice_);
}

}  // namespace engine
