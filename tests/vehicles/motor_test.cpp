// The engine and tyre sound rendered through the game's mixer into a buffer, as a device would pull
// it: the two loops, the engine's pitch measured from the samples following the revs and the style,
// its volume following the throttle and dipping over a gear change, the tyres following slip, speed
// and rain, and silence until the sound is switched on and while it is quiet.
#include "vehicles/motor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/scene/audio_mixer.h"
#include "vehicles/powertrain.h"

namespace city {
namespace {

constexpr float STEP = 1.0f / 60.0f;
constexpr int OUT_RATE = 48000;

std::vector<int16_t> render(engine::AudioMixer& mixer, int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames));
  mixer.mix(out.data(), frames, OUT_RATE);
  return out;
}

double rms(const std::vector<int16_t>& s) {
  double sum = 0.0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

bool silent(const std::vector<int16_t>& s) {
  return std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; });
}

// Crossings of a band around zero (a quarter of the signal's RMS either side): chatter of the noise
// near zero and the rounding of quiet samples do not count, so the count scales with playback speed.
int crossings(const int16_t* s, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
  const double band = 0.25 * std::sqrt(sum / static_cast<double>(std::max<size_t>(n, 1)));
  int count = 0;
  int last = 0;
  for (size_t i = 0; i < n; ++i) {
    const int side = s[i] > band ? 1 : s[i] < -band ? -1 : 0;
    if (side != 0 && last != 0 && side != last) ++count;
    if (side != 0) last = side;
  }
  return count;
}

// The playback speed of a loop measured from the output: played p times faster, a signal crosses
// zero p times as often. Compared with the same loop through a mixer at pitch 1, so the smoothing of
// the resampling weighs on both alike; counted over whole loops so that no part weighs more.
double measured_pitch(const std::vector<int16_t>& out, const std::shared_ptr<const engine::AudioStream>& loop,
                      double expected) {
  const auto rate = [](const std::vector<int16_t>& s, double pitch) {
    const double loop_frames = OUT_RATE / pitch;
    const int loops = std::max(1, static_cast<int>(static_cast<double>(s.size()) / loop_frames));
    const size_t n = std::min(s.size(), static_cast<size_t>(std::lround(loops * loop_frames)));
    return crossings(s.data(), n) / (loops / pitch);
  };
  engine::AudioMixer reference;
  EXPECT_NE(reference.play(loop, true), engine::AudioMixer::NO_VOICE);
  return rate(out, expected) / rate(render(reference, 2 * OUT_RATE), 1.0);
}

// The fundamental of the output by autocorrelation: the shortest lag, between 15 and 250 Hz, whose
// normalised correlation comes within 10 % of the best one.
double fundamental_hz(const std::vector<int16_t>& out) {
  const int low = OUT_RATE / 250, high = OUT_RATE / 15;
  const size_t window = std::min<size_t>(out.size() - static_cast<size_t>(high), OUT_RATE / 2);
  std::vector<double> r(static_cast<size_t>(high + 1), 0.0);
  double best = 0.0;
  for (int lag = low; lag <= high; ++lag) {
    double sum = 0.0;
    for (size_t i = 0; i < window; ++i) sum += static_cast<double>(out[i]) * out[i + static_cast<size_t>(lag)];
    r[static_cast<size_t>(lag)] = sum;
    best = std::max(best, sum);
  }
  for (int lag = low + 1; lag < high; ++lag) {
    const double v = r[static_cast<size_t>(lag)];
    if (v >= 0.9 * best && v >= r[static_cast<size_t>(lag - 1)] && v >= r[static_cast<size_t>(lag + 1)]) {
      // Parabolic refinement of the peak.
      const double a = r[static_cast<size_t>(lag - 1)], c = r[static_cast<size_t>(lag + 1)];
      const double shift = 0.5 * (a - c) / (a - 2.0 * v + c);
      return OUT_RATE / (lag + shift);
    }
  }
  return 0.0;
}

// The playback speed of a noisy loop from the output: the loop, noise and all, repeats once every
// 1/p seconds, and nowhere else does the output match itself so well. Searched within 8 % of the
// expected period; `match` is the normalised correlation found there.
double loop_pitch(const std::vector<int16_t>& out, double expected, double* match) {
  const double period = OUT_RATE / expected;
  const int low = static_cast<int>(period / 1.08), high = static_cast<int>(period * 1.08) + 1;
  const size_t window = std::min<size_t>(out.size() - static_cast<size_t>(high), OUT_RATE / 6);
  double best = -1.0;
  int best_lag = low;
  for (int lag = low; lag <= high; ++lag) {
    double sum = 0.0, a2 = 0.0, b2 = 0.0;
    for (size_t i = 0; i < window; ++i) {
      const double a = out[i], b = out[i + static_cast<size_t>(lag)];
      sum += a * b;
      a2 += a * a;
      b2 += b * b;
    }
    const double r = sum / std::sqrt(std::max(1.0, a2 * b2));
    if (r > best) {
      best = r;
      best_lag = lag;
    }
  }
  *match = best;
  return OUT_RATE / static_cast<double>(best_lag);
}

// The level in dB of `out` against the same loop played through the mixer at 0 dB and the same pitch.
double level_db(const std::vector<int16_t>& out, const std::shared_ptr<const engine::AudioStream>& loop,
                float pitch) {
  engine::AudioMixer reference;
  EXPECT_NE(reference.play(loop, true, 0.0f, pitch), engine::AudioMixer::NO_VOICE);
  return 20.0 * std::log10(rms(out) / rms(render(reference, static_cast<int>(out.size()))));
}

struct Rig {
  engine::AudioMixer mixer;
  motor sound;
  powertrain box;

  Rig() {
    sound.setup(&mixer);
    sound.enabled = true;
  }
  // Steps of the same state, each followed by its share of mixed output, as the device pulls it.
  void run(float seconds, float speed, float slip, int style, bool gas, bool wet) {
    const int steps = static_cast<int>(std::lround(seconds / STEP));
    for (int i = 0; i < steps; ++i) {
      sound.tick(STEP, speed, slip, style, gas, wet, box);
      render(mixer, OUT_RATE / 60);
    }
  }
  // Output of one player alone: the other one is silenced for the measurement.
  std::vector<int16_t> alone(engine::AudioPlayer& keep, int frames) {
    engine::AudioPlayer& other = &keep == &sound.engine ? sound.tyres : sound.engine;
    other.stop();
    return render(mixer, frames);
  }
};

TEST(MotorLoops, OneSecondLoopsAreTheSameEveryRunBelowFullScaleAndJoinWithoutAClick) {
  for (const bool tyre : {false, true}) {
    const auto a = motor::sample(tyre);
    const auto b = motor::sample(tyre);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->sample_rate, motor::RATE);
    ASSERT_EQ(a->samples.size(), static_cast<size_t>(motor::RATE));
    EXPECT_EQ(a->samples, b->samples) << tyre;
    int peak = 0;
    for (int16_t v : a->samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LE(peak, static_cast<int>(std::lround((tyre ? 0.95 : 0.914) * 32766))) << tyre;
    EXPECT_GT(peak, 8000) << tyre;
    // The step over the join is no bigger than the loop's ordinary steps.
    int steepest = 0;
    for (size_t i = 1; i < a->samples.size(); ++i) {
      steepest = std::max(steepest, std::abs(a->samples[i] - a->samples[i - 1]));
    }
    EXPECT_LE(std::abs(a->samples.front() - a->samples.back()), steepest) << tyre;
  }
  // The tyres' hiss and whine cross zero far more often than the engine's low harmonics.
  const auto engine_loop = motor::sample(false);
  const auto tyre_loop = motor::sample(true);
  EXPECT_GT(crossings(tyre_loop->samples.data(), tyre_loop->samples.size()),
            10 * crossings(engine_loop->samples.data(), engine_loop->samples.size()));
}

TEST(MotorEngine, PitchMeasuredFromTheSamplesFollowsRevsAndStyle) {
  struct Case {
    int style;
    float revs;
    double pitch;  // (0.83 + 3.48 revs) x PITCH[style], within 0.57..5.6
  };
  const Case cases[] = {
      {0, 0.0f, 0.83},           // idle: a 28.2 Hz fundamental
      {0, 1.0f, 4.31},           // the red line
      {0, 0.5f, 2.57},
      {2, 0.5f, 2.57 * 1.26},
      {3, 0.0f, 0.83 * 0.78},    // the lowest row stays above the lower clamp
      {3, 1.0f, 4.31 * 0.78},
      {6, 0.5f, 2.57 * 1.48},
      {6, 0.9f, 5.6},            // the motorcycle meets the upper clamp before the red line
      {6, 1.0f, 5.6},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.box.revs = c.revs;
    rig.run(0.5f, 10.0f, 0.0f, c.style, true, false);
    EXPECT_NEAR(rig.sound.engine.pitch(), c.pitch, 1e-4) << c.style << " " << c.revs;
    const auto out = rig.alone(rig.sound.engine, OUT_RATE * 2);
    const auto& loop = rig.sound.engine.stream();
    ASSERT_NE(loop, nullptr);
    EXPECT_NEAR(measured_pitch(out, loop, c.pitch) / c.pitch, 1.0, 0.03) << c.style << " " << c.revs;
    EXPECT_NEAR(fundamental_hz(out) / (34.0 * c.pitch), 1.0, 0.03) << c.style << " " << c.revs;
  }
}

TEST(MotorEngine, VolumeFollowsTheThrottleAndDipsDuringAGearChange) {
  struct Case {
    bool gas;
    float shift_cut;
    double db;
  };
  const Case cases[] = {
      {true, 0.0f, -20.0},
      {false, 0.0f, -29.0},
      {true, 1.0f, -26.0},  // the middle of a gear change with the gas held
      {false, 0.5f, -32.0},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.box.revs = 0.4f;
    rig.box.shift_cut = c.shift_cut;
    rig.run(1.0f, 8.0f, 0.0f, 1, c.gas, false);
    const auto out = rig.alone(rig.sound.engine, OUT_RATE);
    EXPECT_NEAR(level_db(out, rig.sound.engine.stream(), rig.sound.engine.pitch()), c.db, 0.2)
        << c.gas << " " << c.shift_cut;
  }

  // Releasing the throttle brings the engine down toward -29 dB within a few tenths of a second.
  Rig rig;
  rig.run(1.0f, 8.0f, 0.0f, 0, true, false);
  rig.run(0.3f, 8.0f, 0.0f, 0, false, false);
  EXPECT_LT(rig.sound.engine.volume_db(), -28.9f);

  // Through the real gearbox: accelerating past the first upshift, the engine's level over the shift
  // dips below what it was just before and comes back after.
  Rig shift;
  float speed = 4.0f;
  std::vector<double> level;  // per step, dB of the engine's own output
  int first_shift = -1, shift_steps = 0;
  shift.sound.tyres.set_mixer(nullptr);  // the engine alone
  for (int i = 0; i < 150; ++i) {
    const int gear = shift.box.gear;
    shift.box.tick(STEP, 0, speed, true, false, 1.0f, false);
    if (shift.box.gear != gear && first_shift < 0) first_shift = i;
    if (shift.box.shift_cut > 0.0f) ++shift_steps;
    shift.sound.tick(STEP, speed, 0.0f, 0, true, false, shift.box);
    level.push_back(20.0 * std::log10(std::max(1.0, rms(render(shift.mixer, OUT_RATE / 60)))));
    speed += 4.0f * STEP;
  }
  ASSERT_GT(first_shift, 10);
  ASSERT_GT(shift_steps, 3);
  const double before = level[static_cast<size_t>(first_shift - 1)];
  const double during = *std::min_element(level.begin() + first_shift, level.begin() + first_shift + shift_steps + 2);
  const double after = level[static_cast<size_t>(first_shift + shift_steps + 20)];
  EXPECT_LT(during, before - 1.5);
  EXPECT_GT(after, during + 1.5);
}

TEST(MotorTyres, VolumeFollowsSlipSpeedAndRainAndPitchFollowsSpeed) {
  struct Case {
    float speed, slip, spin;
    bool wet;
    double db;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, false, -59.0},  // standstill: close to silence
      {30.0f, 0.0f, 0.0f, false, -53.0}, // 24 m/s and above, dry
      {-30.0f, 0.0f, 0.0f, true, -47.0}, // and in rain, backing too
      {0.0f, 4.2f, 0.0f, false, -33.0},  // a full sideways slide
      {0.0f, -6.0f, 0.0f, false, -33.0},
      {0.0f, 0.0f, 5.0f, false, -33.0},  // or full wheelspin
      {0.0f, 0.5f, 0.7f, false, -59.0},  // below the skid's start
      {12.1f, 2.45f, 0.0f, true, -59.0 + 26.0 * 0.5 + 12.0 * 0.5},  // half way on both ramps
      {24.0f, 5.0f, 0.0f, false, -27.0},  // a fast skid
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.box.spin = c.spin;
    rig.run(1.5f, c.speed, c.slip, 0, false, c.wet);
    const float pitch = 0.68f + 0.016f * std::fabs(c.speed);
    EXPECT_NEAR(rig.sound.tyres.pitch(), pitch, 1e-4) << c.speed;
    EXPECT_NEAR(rig.sound.tyres.volume_db(), c.db, 0.05) << c.speed << " " << c.slip << " " << c.spin;
    // Loud enough to measure: the level and the playback speed of the tyres' own output.
    const auto out = rig.alone(rig.sound.tyres, OUT_RATE * 2);
    EXPECT_NEAR(level_db(out, rig.sound.tyres.stream(), pitch), c.db, c.db < -50.0 ? 1.0 : 0.2) << c.speed;
    const auto& loop = rig.sound.tyres.stream();
    ASSERT_NE(loop, nullptr);
    double match = 0.0;
    EXPECT_NEAR(loop_pitch(out, pitch, &match) / pitch, 1.0, 0.002) << c.speed;
    EXPECT_GT(match, 0.9) << c.speed;
  }
}

TEST(MotorSwitch, SilentUntilSwitchedOnAndWhileQuietThenResumesAtTheLastVolumes) {
  Rig rig;
  rig.sound.enabled = false;
  rig.run(0.5f, 20.0f, 5.0f, 0, true, true);
  EXPECT_FALSE(rig.sound.built());  // nothing is made before the sound is wanted
  EXPECT_FALSE(rig.sound.playing());
  EXPECT_TRUE(silent(render(rig.mixer, 4800)));

  // Switched on, the first step starts both loops from -64 dB.
  rig.sound.enabled = true;
  rig.sound.tick(STEP, 20.0f, 5.0f, 0, true, true, rig.box);
  EXPECT_TRUE(rig.sound.built());
  EXPECT_TRUE(rig.sound.engine.playing());
  EXPECT_TRUE(rig.sound.tyres.playing());
  EXPECT_EQ(rig.mixer.active_voices(), 2);
  EXPECT_LT(rig.sound.engine.volume_db(), -50.0f);
  rig.run(1.0f, 20.0f, 5.0f, 0, true, true);
  EXPECT_FALSE(silent(render(rig.mixer, 4800)));
  const float engine_db = rig.sound.engine.volume_db();
  const float tyre_db = rig.sound.tyres.volume_db();

  // Quiet stops both and keeps the volumes; the mixer gives silence.
  rig.sound.quiet();
  EXPECT_FALSE(rig.sound.playing());
  EXPECT_EQ(rig.mixer.active_voices(), 0);
  EXPECT_TRUE(silent(render(rig.mixer, 4800)));
  EXPECT_EQ(rig.sound.engine.volume_db(), engine_db);
  rig.sound.quiet();  // harmless when nothing plays

  // Switched off, a step only keeps it quiet.
  rig.sound.engine.play();
  rig.sound.enabled = false;
  rig.sound.tick(STEP, 20.0f, 5.0f, 0, true, true, rig.box);
  EXPECT_FALSE(rig.sound.playing());
  EXPECT_TRUE(silent(render(rig.mixer, 4800)));

  // Back on: both restart from the volumes they had, not from -64 dB.
  rig.sound.enabled = true;
  rig.sound.tick(STEP, 20.0f, 5.0f, 0, true, true, rig.box);
  EXPECT_TRUE(rig.sound.playing());
  EXPECT_NEAR(rig.sound.engine.volume_db(), engine_db, 0.5f);
  EXPECT_NEAR(rig.sound.tyres.volume_db(), tyre_db, 0.5f);
}

TEST(MotorSwitch, BrokenInputsAndNoMixerStayFiniteAndSilent) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Rig rig;
  rig.box.revs = nan;
  rig.box.shift_cut = inf;
  rig.box.spin = nan;
  for (int style : {-3, 7, 99}) {
    rig.sound.tick(nan, inf, nan, style, true, false, rig.box);
    rig.sound.tick(STEP, nan, -inf, style, true, false, rig.box);
  }
  EXPECT_TRUE(std::isfinite(rig.sound.engine.volume_db()));
  EXPECT_TRUE(std::isfinite(rig.sound.tyres.volume_db()));
  EXPECT_TRUE(std::isfinite(rig.sound.engine.pitch()));

  // Without a mixer the component runs and stays silent.
  motor alone;
  alone.enabled = true;
  powertrain box;
  alone.tick(STEP, 10.0f, 1.0f, 0, true, false, box);
  EXPECT_TRUE(alone.built());
  EXPECT_FALSE(alone.playing());
}

}  // namespace
}  // namespace city
