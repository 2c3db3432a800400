#include "vehicles/powertrain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"

namespace city {

namespace {

float finite_or(float x, float fallback) {
  return std::isfinite(x) ? x : fallback;
}

}  // namespace

void powertrain::reset() {
  gear = 1;
  rpm = IDLE;
  revs = 0.0f;
  shift_left = 0.0f;
  shift_cut = 0.0f;
  torque = 1.0f;
  spin = 0.0f;
  last_style = -1;
}

void powertrain::tick(float dt, int style, float speed, bool gas, bool braking, float grip, bool locked) {
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  speed = finite_or(speed, 0.0f);
  grip = finite_or(grip, 1.0f);
  style = std::clamp(style, 0, ROWS - 1);
  gear = std::clamp(gear, REVERSE, TOP);

  const float v = std::fabs(speed);
  const std::array<float, 3>& up = UPSHIFT[style];
  const float duration = DURATION[style];

  if (style != last_style || speed < 0.0f || gear == REVERSE || v < 0.08f) {
    // A new row, reversing or standing still: pick the gear for this speed outright.
    gear = REVERSE;
    if (speed >= 0.0f) {
      gear = 1;
      for (float shift : up) gear += v > shift ? 1 : 0;
    }
    shift_left = 0.0f;
    last_style = style;
  } else if (shift_left <= 0.0f) {
    if (gear < TOP && gas && !braking && !locked && v >= up[gear - 1]) {
      gear += 1;
      shift_left = duration;
    } else if (gear > 1 && v < 0.74f * up[gear - 2]) {
      // Downshifts wait for well below the upshift speed, so the box does not hunt between gears.
      gear -= 1;
      shift_left = 0.78f * duration;
    }
  }

  shift_left = std::max(0.0f, shift_left - dt);
  // The cut is deepest halfway through a shift.
  shift_cut = std::sin(engine::PI * shift_left / duration);
  torque = 1.0f - 0.49f * shift_cut;

  // Loose surfaces spin the wheels when pulling away; dry roads never do.
  const float loose = std::max(0.0f, 0.86f - grip) * (1.0f - engine::smoothstep(3.0f, 16.0f, v));
  const float excess = gas && !braking && !locked && speed > 0.0f ? 5.2f * loose : 0.0f;
  spin = engine::ease(spin, excess, excess > spin ? 9.0f : 15.0f, dt);

  float band = 0.0f;
  if (gear == REVERSE) {
    band = v / 10.0f;
  } else {
    const float high = gear <= 3 ? up[gear - 1] : 29.0f;
    band = (v + spin) * 0.88f / high;
  }
  if (gas) band += 0.121f * (1.0f - engine::smoothstep(0.0f, 6.0f, v));

  const float redline = REDLINE[style];
  rpm = engine::ease(rpm, engine::lerp(IDLE, redline, std::clamp(band, 0.0f, 1.0f)), 16.0f, dt);
  revs = (rpm - IDLE) / (redline - IDLE);
}

}  // namespace city
