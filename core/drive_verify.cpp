// The drive test (`--verify`): the car drives by script, gas then brake, and its speed and position
// are checked at three physics steps; the process ends with the test's exit code. The performance
// sample's pedal script is here too, since both replace the player's pedals in the physics step.
#include "core/drive.h"

#include "engine/core/clock.h"
#include "engine/data/number_text.h"

#include <cmath>
#include <string>

namespace city {

namespace {

// The sample drives: gas from 3.0 s to 8.4 s after its start, brake from 8.4 s to 9.8 s.
constexpr double SAMPLE_GAS = 3.0;
constexpr double SAMPLE_BRAKE = 8.4;
constexpr double SAMPLE_STOP = 9.8;

std::string number(float v) { return engine::format_fixed(std::isfinite(v) ? v : 0.0f, 3); }

}  // namespace

void drive::test_pedals(Controls& controls) const {
  if (sampling && sample_time > 0.0) {
    const double t = (static_cast<double>(engine::ticks_usec()) - sample_time) * 1e-6;
    controls.throttle = t >= SAMPLE_GAS && t < SAMPLE_BRAKE;
    controls.brake = t >= SAMPLE_BRAKE && t < SAMPLE_STOP;
  }
  if (self_test) {
    controls.throttle = frames < VERIFY_GAS;
    controls.brake = !controls.throttle;
  }
}

std::string drive::drive_line(int64_t step, const engine::vec3& at, float at_speed) {
  return "DRIVE " + engine::format_int(step) + " (" + number(at.x) + ", " + number(at.y) + ", " + number(at.z) +
         ") " + number(at_speed);
}

void drive::verify_drive() {
  if (frames != VERIFY_FAST && frames != VERIFY_BACKING && frames != VERIFY_END) return;
  const engine::vec3 at = vehicle->global_position();
  print(drive_line(frames, at, speed));
  // Checks are written as what passes, so a NaN fails them.
  if (frames == VERIFY_FAST) {
    const bool moving = speed >= 4.0f && at.x >= START.x + 2.0f;
    if (!moving) exit_with(2);
  } else if (frames == VERIFY_BACKING) {
    const bool backing = speed > -2.0f && speed < -1.0f;
    if (!backing) exit_with(3);
  } else {
    const bool reversed = speed < -4.0f && at.x < START.x;
    exit_with(reversed ? 0 : 3);
  }
}

}  // namespace city
