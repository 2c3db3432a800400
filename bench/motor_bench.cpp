// Cost of the engine and tyre sound: one physics step's update of both players (pitch and volume
// of each, through the mixer's lock), the mixing of one device buffer with both loops playing, and
// the synthesis of the two loops that the first step pays once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/scene/audio_mixer.h"
#include "vehicles/motor.h"
#include "vehicles/powertrain.h"

namespace {

constexpr float STEP = 1.0f / 60.0f;

// The sound switched on, its first step taken (the loops built, both playing).
struct Playing {
  engine::AudioMixer mixer;
  city::motor sound;
  city::powertrain box;
  explicit Playing(float revs) {
    sound.setup(&mixer);
    sound.enabled = true;
    box.revs = revs;
    sound.tick(STEP, 15.0f, 2.0f, 0, true, true, box);
  }
};

void BM_MotorTick(benchmark::State& state) {
  Playing rig(0.0f);
  city::motor& sound = rig.sound;
  city::powertrain& box = rig.box;
  float speed = 0.0f;
  for (auto _ : state) {
    speed = speed > 30.0f ? 0.0f : speed + 0.05f;
    box.revs = speed / 30.0f;
    box.shift_cut = speed > 12.0f && speed < 13.0f ? 0.5f : 0.0f;
    sound.tick(STEP, speed, 0.3f * speed, 2, true, speed > 20.0f, box);
    benchmark::DoNotOptimize(sound.engine.volume_db());
  }
}
BENCHMARK(BM_MotorTick);

// One buffer of `frames` at 48 kHz, as the desktop device pulls it (1024 frames) or the web (2048).
void BM_MixBothLoops(benchmark::State& state) {
  Playing rig(0.6f);
  const int frames = static_cast<int>(state.range(0));
  std::vector<int16_t> out(static_cast<size_t>(frames));
  for (auto _ : state) {
    rig.mixer.mix(out.data(), frames, 48000);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_MixBothLoops)->Arg(1024)->Arg(2048);

void BM_SynthesiseLoops(benchmark::State& state) {
  for (auto _ : state) {
    auto engine_loop = city::motor::sample(false);
    auto tyre_loop = city::motor::sample(true);
    benchmark::DoNotOptimize(engine_loop.get());
    benchmark::DoNotOptimize(tyre_loop.get());
  }
}
BENCHMARK(BM_SynthesiseLoops)->Unit(benchmark::kMillisecond);

}  // namespace
