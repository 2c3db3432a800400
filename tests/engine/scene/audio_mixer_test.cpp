#include "engine/scene/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace engine {
namespace {

constexpr double kTau = 6.283185307179586476925;

// A one-second loop at `rate` of a sine with a whole number of cycles, so it joins without a step.
std::shared_ptr<const AudioStream> sine_loop(int rate, int hz, double amplitude) {
  auto s = std::make_shared<AudioStream>();
  s->sample_rate = rate;
  s->samples.resize(static_cast<size_t>(rate));
  for (int i = 0; i < rate; ++i) {
    s->samples[static_cast<size_t>(i)] =
        static_cast<int16_t>(std::lround(amplitude * std::sin(kTau * hz * i / rate)));
  }
  return s;
}

std::shared_ptr<const AudioStream> constant(int rate, int length, int16_t value) {
  auto s = std::make_shared<AudioStream>();
  s->sample_rate = rate;
  s->samples.assign(static_cast<size_t>(length), value);
  return s;
}

// Mixes `total` frames in uneven blocks, as a device asking for varying amounts would.
std::vector<int16_t> mix_blocks(AudioMixer& mixer, int total, int out_rate) {
  static constexpr int kBlocks[] = {37, 512, 1000, 1, 256};
  std::vector<int16_t> out(static_cast<size_t>(total));
  int done = 0;
  for (int k = 0; done < total; ++k) {
    const int n = std::min(kBlocks[k % 5], total - done);
    mixer.mix(out.data() + done, n, out_rate);
    done += n;
  }
  return out;
}

// A looping 16 kHz sine played at pitch 1.5 and -6 dB must come out as the ideal signal: the sine at
// 1.5 times its frequency scaled by 10^(-6/20) = 0.50119, within one least-significant bit at every
// sample, across loop wraps and block boundaries. (-6 dB is 0.50119, not exactly one half: against
// A/2 the gap alone is 0.0012 A, about 9.5 LSB at A = 8000.) The budget: 0.5 for the output
// rounding, 0.25 for the rounding of the source samples after the gain, and g·A·w²/8 for linear
// interpolation, w the source frequency in radians per sample: 0.12 at 40 Hz and A = 8000, 0.18
// at 34 Hz and A = 16000, 0.28 at 50 Hz and A = 12000.
TEST(AudioMixer, PitchAndVolumeGiveTheIdealResampledSine) {
  struct Case {
    int hz;
    double amplitude;
    int out_rate;
  };
  const Case cases[] = {{40, 8000, 16000}, {34, 16000, 48000}, {50, 12000, 44100}, {34, 8000, 22050}};
  const double gain = std::pow(10.0, -6.0 / 20.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz, amplitude " << c.amplitude << ", out " << c.out_rate);
    AudioMixer mixer;
    ASSERT_NE(mixer.play(sine_loop(16000, c.hz, c.amplitude), true, -6.0f, 1.5f), AudioMixer::NO_VOICE);
    const int total = c.out_rate * 3;  // 4.5 passes through the loop
    const std::vector<int16_t> out = mix_blocks(mixer, total, c.out_rate);
    double worst = 0.0;
    int worst_at = 0;
    for (int n = 0; n < total; ++n) {
      const double ideal = gain * c.amplitude * std::sin(kTau * 1.5 * c.hz * n / c.out_rate);
      const double err = std::abs(out[static_cast<size_t>(n)] - ideal);
      if (err > worst) worst = err, worst_at = n;
    }
    EXPECT_LE(worst, 1.0) << "at frame " << worst_at;
    EXPECT_EQ(mixer.active_voices(), 1);  // a loop never ends by itself
  }
}

TEST(AudioMixer, FinishedOneShotFreesItsVoiceAndItsHandle) {
  AudioMixer mixer;
  auto burst = std::make_shared<AudioStream>();
  burst->sample_rate = 22050;
  for (int i = 0; i < 100; ++i) burst->samples.push_back(static_cast<int16_t>(300 * i - 15000));
  const AudioMixer::Voice v = mixer.play(burst, false);
  ASSERT_NE(v, AudioMixer::NO_VOICE);

  // At 0 dB, pitch 1 and the stream's own rate the mixer copies the samples exactly.
  std::vector<int16_t> out(99);
  mixer.mix(out.data(), 99, 22050);
  EXPECT_EQ(out, std::vector<int16_t>(burst->samples.begin(), burst->samples.begin() + 99));
  EXPECT_TRUE(mixer.is_playing(v));

  std::vector<int16_t> tail(10, 1);
  mixer.mix(tail.data(), 10, 22050);
  EXPECT_EQ(tail[0], burst->samples[99]);
  for (size_t i = 1; i < tail.size(); ++i) EXPECT_EQ(tail[i], 0) << i;
  EXPECT_FALSE(mixer.is_playing(v));
  EXPECT_EQ(mixer.active_voices(), 0);

  // The freed slot is reused, but the old handle must not reach the new voice.
  const AudioMixer::Voice again = mixer.play(burst, true);
  ASSERT_NE(again, AudioMixer::NO_VOICE);
  EXPECT_NE(again, v);
  mixer.stop(v);
  mixer.set_volume_db(v, -120.0f);
  EXPECT_TRUE(mixer.is_playing(again));
  mixer.mix(out.data(), 5, 22050);
  EXPECT_EQ(out[0], burst->samples[0]);
}

TEST(AudioMixer, VoicesSumAndClipInsteadOfWrapping) {
  AudioMixer mixer;
  struct Case {
    int16_t a, b;
    int16_t want;
  };
  const Case cases[] = {
      {30000, 30000, 32767}, {-30000, -30000, -32768}, {-30000, 29000, -1000}, {1200, 345, 1545}};
  std::vector<int16_t> out(8);
  for (const Case& c : cases) {
    mixer.stop_all();
    mixer.play(constant(8000, 50, c.a), true);
    mixer.play(constant(8000, 50, c.b), true);
    mixer.mix(out.data(), 8, 8000);
    for (int16_t s : out) EXPECT_EQ(s, c.want) << c.a << " + " << c.b;
  }
  mixer.stop_all();
  mixer.mix(out.data(), 8, 8000);
  for (int16_t s : out) EXPECT_EQ(s, 0);
}

// The game sets volumes every physics tick; a change ramps across the next block instead of stepping.
TEST(AudioMixer, VolumeChangeRampsOverOneBlock) {
  AudioMixer mixer;
  const AudioMixer::Voice v = mixer.play(constant(16000, 16000, 16000), true, 0.0f);
  std::vector<int16_t> out(64);
  mixer.mix(out.data(), 64, 16000);
  EXPECT_EQ(out.front(), 16000);
  mixer.set_volume_db(v, -std::numeric_limits<float>::infinity());
  mixer.mix(out.data(), 64, 16000);
  EXPECT_EQ(out.front(), 16000);
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_LT(out[i], out[i - 1]) << i;
    EXPECT_LE(out[i - 1] - out[i], 16000 / 64 + 1) << i;
  }
  mixer.mix(out.data(), 64, 16000);
  for (int16_t s : out) EXPECT_EQ(s, 0);
  EXPECT_TRUE(mixer.is_playing(v));  // silent is not stopped
}

TEST(AudioMixer, BadInputIsRefusedOrIgnored) {
  AudioMixer mixer;
  auto empty = std::make_shared<AudioStream>();
  empty->sample_rate = 16000;
  auto no_rate = std::make_shared<AudioStream>();
  no_rate->samples.assign(10, 1);
  EXPECT_EQ(mixer.play(nullptr, true), AudioMixer::NO_VOICE);
  EXPECT_EQ(mixer.play(empty, true), AudioMixer::NO_VOICE);
  EXPECT_EQ(mixer.play(no_rate, true), AudioMixer::NO_VOICE);
  EXPECT_FALSE(mixer.is_playing(AudioMixer::NO_VOICE));
  EXPECT_FALSE(mixer.is_playing(123456));

  // A bad pitch keeps the last good one; a huge one is clamped rather than skipping wildly.
  const AudioMixer::Voice v = mixer.play(constant(16000, 16, 1000), false, std::nanf(""), std::nanf(""));
  ASSERT_NE(v, AudioMixer::NO_VOICE);
  mixer.set_pitch(v, -2.0f);
  mixer.set_pitch(v, std::numeric_limits<float>::infinity());
  std::vector<int16_t> out(20, 7);
  mixer.mix(out.data(), 20, 16000);  // NaN volume is silence, NaN pitch is 1
  for (int16_t s : out) EXPECT_EQ(s, 0);
  EXPECT_FALSE(mixer.is_playing(v));  // 16 samples at pitch 1 ended within 20 frames

  mixer.play(constant(16000, 16, 1000), true);
  mixer.mix(nullptr, 10, 16000);
  mixer.mix(out.data(), 0, 16000);
  mixer.mix(out.data(), -5, 16000);
  mixer.mix(out.data(), 20, 0);
  for (int16_t s : out) EXPECT_EQ(s, 0);

  for (int i = 0; i < AudioMixer::MAX_VOICES + 3; ++i) mixer.play(constant(16000, 16, 1), true);
  EXPECT_EQ(mixer.active_voices(), AudioMixer::MAX_VOICES);
  EXPECT_EQ(mixer.play(constant(16000, 16, 1), true), AudioMixer::NO_VOICE);
}

TEST(AudioPlayer, PlayRestartsAndChangesReachTheVoice) {
  AudioMixer mixer;
  AudioPlayer player(&mixer);
  player.play();  // no stream yet: nothing
  EXPECT_FALSE(player.playing());

  auto ramp = std::make_shared<AudioStream>();
  ramp->sample_rate = 1000;
  for (int i = 0; i < 40; ++i) ramp->samples.push_back(static_cast<int16_t>(100 * i));
  player.set_stream(ramp, true);
  player.set_volume_db(0.0f);
  player.play();
  std::vector<int16_t> out(10);
  mixer.mix(out.data(), 10, 1000);
  player.play();  // from the beginning again
  player.set_pitch(2.0f);
  mixer.mix(out.data(), 3, 1000);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 200);
  EXPECT_EQ(out[2], 400);
  EXPECT_EQ(mixer.active_voices(), 1);
  player.stop();
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(mixer.active_voices(), 0);
  {
    AudioPlayer scoped(&mixer);
    scoped.set_stream(ramp, true);
    scoped.play();
    EXPECT_EQ(mixer.active_voices(), 1);
  }
  EXPECT_EQ(mixer.active_voices(), 0);  // a player going away stops its voice
}

}  // namespace
}  // namespace engine
