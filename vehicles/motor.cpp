#include "vehicles/motor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "engine/core/math.h"
#include "vehicles/powertrain.h"

namespace city {

namespace {

constexpr double TAU = 6.283185307179586476925;

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Moves a volume toward its target by the share 1 - e^(-rate dt) of the gap.
float approach(float from, float to, float rate, float dt) {
  return from + (to - from) * (1.0f - std::exp(-rate * dt));
}

}  // namespace

void motor::setup(engine::AudioMixer* mixer) {
  engine.set_mixer(mixer);
  tyres.set_mixer(mixer);
}

std::shared_ptr<const engine::AudioStream> motor::sample(bool tyre) {
  auto out = std::make_shared<engine::AudioStream>();
  out->sample_rate = RATE;
  out->samples.resize(static_cast<size_t>(RATE));
  std::mt19937 random(SEED);
  double f = 0.0;
  for (int i = 0; i < RATE; ++i) {
    const double t = TAU * i / RATE;  // one turn a second: sin(k t) sounds at k Hz
    const double n = static_cast<double>(random()) / static_cast<double>(std::mt19937::max()) * 2.0 - 1.0;
    f = 0.66 * f + 0.34 * n;  // low-passed noise
    double value = 0.0;
    if (tyre) {
      // Hiss and a 687 Hz whine, frequency-modulated at 19 Hz.
      value = 0.53 * f + 0.19 * n + 0.23 * std::sin(687.0 * t + 1.9 * std::sin(19.0 * t));
    } else {
      // A 34 Hz fundamental whose phase wobbles at 17 and 5 Hz: harmonics 1, 2, 4, 7 and some rumble.
      const double p = 34.0 * t + 0.076 * std::sin(17.0 * t) + 0.032 * std::cos(5.0 * t);
      value = 0.4 * std::sin(p) + 0.21 * std::sin(2.0 * p) + 0.14 * std::cos(4.0 * p) + 0.074 * std::sin(7.0 * p) +
              0.09 * f;
    }
    const double scaled = std::clamp(std::round(value * 32766.0), -32768.0, 32767.0);
    out->samples[static_cast<size_t>(i)] = static_cast<int16_t>(scaled);
  }
  return out;
}

void motor::tick(float dt, float speed, float slip, int style, bool gas, bool wet, const powertrain& box) {
  // 1.
  if (!enabled) {
    quiet();
    return;
  }
  // 2. The loops are made once and kept.
  if (!built_) {
    engine.set_stream(sample(false), true);
    tyres.set_stream(sample(true), true);
    engine.set_volume_db(START_DB);
    tyres.set_volume_db(START_DB);
    built_ = true;
  }
  dt = std::isfinite(dt) ? std::max(dt, 0.0f) : 0.0f;
  const size_t row = static_cast<size_t>(std::clamp(style, 0, static_cast<int>(PITCH.size()) - 1));
  // 3.
  const float v = std::fabs(finite_or_zero(speed));
  const float skid =
      engine::smoothstep(0.7f, 4.2f, std::max(std::fabs(finite_or_zero(slip)), finite_or_zero(box.spin)));
  // 4, 5. The engine: pitch from the revs, louder on the throttle, dipping over a gear change.
  engine.set_pitch(std::clamp((0.83f + 3.48f * finite_or_zero(box.revs)) * PITCH[row], 0.57f, 5.6f));
  const float engine_target = (gas ? -20.0f : -29.0f) - 6.0f * finite_or_zero(box.shift_cut);
  engine.set_volume_db(approach(engine.volume_db(), engine_target, 17.0f, dt));
  // 6, 7. The tyres: pitch from the speed, louder when skidding and with speed, more so in rain.
  tyres.set_pitch(0.68f + 0.016f * v);
  const float tyre_target = -59.0f + 26.0f * skid + engine::smoothstep(0.2f, 24.0f, v) * (wet ? 12.0f : 6.0f);
  tyres.set_volume_db(approach(tyres.volume_db(), tyre_target, 11.0f, dt));
  // 8. Playback starts from the beginning of each loop.
  if (!engine.playing()) engine.play();
  if (!tyres.playing()) tyres.play();
}

void motor::quiet() {
  if (engine.playing()) engine.stop();
  if (tyres.playing()) tyres.stop();
}

bool motor::playing() const { return engine.playing() || tyres.playing(); }

}  // namespace city
