#include "engine/platform/sdl_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "engine/scene/audio_mixer.h"

namespace engine {
namespace {

std::shared_ptr<const AudioStream> constant(int length, int16_t value) {
  auto s = std::make_shared<AudioStream>();
  s->sample_rate = 16000;
  s->samples.assign(static_cast<size_t>(length), value);
  return s;
}

// Polls `done` for up to three seconds of real time (the device runs on its own thread).
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// ctest runs with SDL_AUDIODRIVER=dummy: a device that consumes frames in real time, unheard.
TEST(SdlAudioOutput, TheDevicePullsTheMixAndFreesFinishedOneShots) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  AudioMixer mixer;
  SdlAudioOutput output;
  std::string why;
  ASSERT_TRUE(output.open(mixer, 48000, &why)) << why;
  EXPECT_TRUE(output.is_open());
  EXPECT_GT(output.rate(), 0);
  EXPECT_FALSE(output.driver().empty());

  const AudioMixer::Voice loop = mixer.play(constant(16000, 1234), true);
  EXPECT_TRUE(eventually([&] { return output.peak_level() == 1234; })) << output.peak_level();
  const AudioMixer::Voice shot = mixer.play(constant(160, 100), false);
  ASSERT_NE(shot, AudioMixer::NO_VOICE);
  EXPECT_TRUE(eventually([&] { return !mixer.is_playing(shot); }));
  EXPECT_TRUE(mixer.is_playing(loop));

  // The main thread changes voices while the device mixes; the device's lock keeps them apart.
  const uint64_t before = output.frames_mixed();
  auto blip = constant(64, 5);
  for (int i = 0; i < 2000; ++i) {
    const AudioMixer::Voice v = mixer.play(blip, i % 2 == 0, -6.0f, 0.5f + 0.001f * i);
    mixer.set_pitch(loop, 1.0f + 0.0005f * i);
    mixer.set_volume_db(loop, -0.01f * i);
    if (i % 3 == 0) mixer.stop(v);
    if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(eventually([&] { return output.frames_mixed() > before; }));
  mixer.stop_all();
  EXPECT_TRUE(eventually([&] { return output.peak_level() == 0; }));

  output.close();
  EXPECT_FALSE(output.is_open());
  EXPECT_EQ(output.rate(), 0);
  // Closed, the mixer is an ordinary single-threaded object again.
  mixer.play(constant(10, 7), false);
  int16_t out[4] = {};
  mixer.mix(out, 4, 16000);
  EXPECT_EQ(out[0], 7);
}

TEST(SdlAudioOutput, NoDeviceMeansSilenceNotFailure) {
  const char* before = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = before ? before : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  AudioMixer mixer;
  SdlAudioOutput output;
  std::string why;
  EXPECT_FALSE(output.open(mixer, 48000, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(output.is_open());
  EXPECT_NE(mixer.play(constant(10, 1), true), AudioMixer::NO_VOICE);  // the game plays on, silent
  if (before) {
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
}

}  // namespace
}  // namespace engine
