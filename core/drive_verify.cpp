// The drive test (`--verify`): the car drives by script, gas then brake, and its speed and position
// are checked at three physics steps; the process ends with the test's exit code.
//
// The performance sample (`--sample`): after a warm-up the car is put back at the start and drives a
// fixed script while the frame intervals from 3 s to 13 s are recorded; then one "SAMPLE " line
// reports them as JSON. The web page gets the same text as its "data-sample" attribute and the game
// carries on; the desktop ends the process, after saving the next drawn frame when a picture file
// is named.
#include "core/drive.h"

#include "core/furnish.h"
#include "engine/core/clock.h"
#include "engine/data/json.h"
#include "engine/data/number_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace city {

namespace {

// The sample drives: gas from 3.0 s to 8.4 s after its start, brake from 8.4 s to 9.8 s.
constexpr double SAMPLE_GAS = 3.0;
constexpr double SAMPLE_BRAKE = 8.4;
constexpr double SAMPLE_STOP = 9.8;

std::string number(float v) { return engine::format_fixed(std::isfinite(v) ? v : 0.0f, 3); }

double tenths(double v) { return std::isfinite(v) ? std::round(v * 10.0) / 10.0 : 0.0; }

// A whole pixel count as text ("1280"), 0 for anything that is not a sensible size.
std::string pixels(float v) {
  return engine::format_int(std::isfinite(v) && v > 0.0f && v < 1e9f ? static_cast<int64_t>(std::lround(v)) : 0);
}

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

void drive::FrameTally::add(int64_t usec) {
  ++counts_[usec];
  ++frames_;
  total_us_ += usec;
}

drive::FrameTally drive::FrameTally::of(const std::vector<double>& ms) {
  FrameTally t;
  for (double v : ms) t.add(std::llround(v * 1000.0));
  return t;
}

double drive::FrameTally::at(size_t index) const {
  size_t passed = 0;
  for (const auto& [usec, count] : counts_) {
    passed += count;
    if (index < passed) return static_cast<double>(usec) / 1000.0;
  }
  return counts_.empty() ? 0.0 : static_cast<double>(counts_.rbegin()->first) / 1000.0;
}

std::string drive::sample_report(const FrameTally& intervals, const SampleFacts& facts) {
  const size_t n = intervals.size();
  const double sum = intervals.sum_ms();
  engine::Json report = engine::Json::object();
  report["platform"] = facts.platform;
  // Appended piece by piece: GCC 12 at -O3 warns falsely about a literal plus a temporary.
  std::string window(1, '(');
  window += pixels(facts.viewport.x);
  window += ", ";
  window += pixels(facts.viewport.y);
  window += ')';
  report["viewport"] = window;
  report["renderer"] = facts.renderer;
  report["driver"] = facts.driver;
  report["draw_calls"] = facts.draw_calls;
  report["gpu_bytes"] = facts.gpu_bytes;
  report["frames"] = n;
  report["fps"] = sum > 0.0 ? tenths(1000.0 * static_cast<double>(n) / sum) : 0.0;
  report["median_ms"] = n > 0 ? intervals.at(n / 2) : 0.0;
  report["p95_ms"] = n > 0 ? intervals.at(std::min(n - 1, static_cast<size_t>(std::floor(0.95 * static_cast<double>(n))))) : 0.0;
  report["distance_m"] = tenths(facts.distance);
  return engine::json_write(report);
}

void drive::measure_frame() {
  // 1. The warm-up only counts.
  if (warm_frames < WARM_FRAMES) {
    ++warm_frames;
    return;
  }
  const double now = std::max(1.0, static_cast<double>(engine::ticks_usec()));
  // 2. The sample starts: the traffic clock from zero, the car back at the start.
  if (sample_time == 0.0) {
    sample_time = now;
    road_time = 0.0;
    respawn();
  }
  // 4. An interval counts once the previous measured frame came 3 s or more into the sample.
  if (prior_time > 0.0 && prior_time - sample_time >= SAMPLE_FROM * 1e6)
    sample_frames.add(static_cast<int64_t>(now - prior_time));
  prior_time = now;
  // 5. The report.
  if (now - sample_time < SAMPLE_UNTIL * 1e6 || sample_frames.empty()) return;
  sampling = false;
  SampleFacts facts;
  facts.platform = services_.platform;
  facts.viewport = viewport();
  facts.renderer = std::string(furnish::COMPATIBILITY);
  facts.driver = services_.driver ? services_.driver() : std::string();
  facts.draw_calls = services_.draw_calls ? services_.draw_calls() : 0;
  facts.gpu_bytes = services_.video_memory ? services_.video_memory() : 0;
  // Along the ground: START lies at height 0 and the street does not, so a distance in 3D would
  // count the street's height as driven.
  const engine::vec3 at = vehicle->global_position();
  facts.distance = glm::length(engine::vec2(at.x - START.x, at.z - START.z));
  const std::string report = sample_report(sample_frames, facts);
  print("SAMPLE " + report);
  // 6. The page keeps the report and the game carries on.
  if (services_.web) {
    services_.page.set_body_attribute("data-sample", report);
    return;
  }
  // 7. The desktop ends here, or once the next frame has been drawn and saved.
  if (sample_output.empty()) {
    exit_with(0);
    return;
  }
  picture_due = true;
  hook_present();
}

void drive::take_picture() {
  if (!picture_due) return;
  picture_due = false;  // the hook stays until this object goes
  const bool saved = services_.save_frame && services_.save_frame(sample_output);
  // A picture that was not written is not a passed sample.
  if (!saved) report_error("Cannot save the sample picture to " + sample_output);
  exit_with(saved ? 0 : PICTURE_NOT_SAVED);
}

}  // namespace city

namespace city {

// ---- frame read-back -----------------------------------------------------------------------------

void drive::read_next_frame(std::function<void(std::optional<engine::Image>)> done) {
  if (!done) return;
  frame_reads_.push_back(std::move(done));
  hook_present();
}

void drive::hook_present() {
  if (present_hooked_) return;
  present_hooked_ = true;
  services_.loop.before_present = [this] { before_present(); };
}

void drive::before_present() {
  take_picture();
  if (frame_reads_.empty()) return;
  // A reader may ask again from its answer: that request waits for the frame after this one.
  std::vector<std::function<void(std::optional<engine::Image>)>> due;
  due.swap(frame_reads_);
  std::optional<engine::Image> frame;
  if (services_.read_frame) frame = services_.read_frame();
  for (auto& done : due) done(frame);
}

}  // namespace city
