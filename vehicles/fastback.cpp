#include "vehicles/fastback.h"

#include "vehicles/handling.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace city {

namespace {

float finite_or(float x, float fallback) { return std::isfinite(x) ? x : fallback; }

float sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// Spring rows of the body styles 0..5: stiffness (1/s²), wheel travel (m) and roll per m/s² of
// lateral acceleration (rad).
constexpr std::array<float, fastback::STYLES> STIFFNESS{108.0f, 86.0f, 135.0f, 71.0f, 78.0f, 124.0f};
constexpr std::array<float, fastback::STYLES> TRAVEL{0.115f, 0.122f, 0.083f, 0.167f, 0.136f, 0.092f};
constexpr std::array<float, fastback::STYLES> ROLL{0.0063f, 0.0063f, 0.0063f, 0.0084f, 0.0084f, 0.0063f};

// The springs are stiff: they run in fixed sub-steps, and a long frame never simulates more than this.
constexpr float SUBSTEP = 1.0f / 120.0f;
constexpr float LONGEST = 0.1f;

}  // namespace

float fastback::advance(float speed, float target, float grade, float grip, float power, bool brake,
                        bool handbrake, float dt, int style, float corner_load) {
  speed = finite_or(speed, 0.0f);
  target = finite_or(target, 0.0f);
  grade = finite_or(grade, 0.0f);
  power = finite_or(power, 0.0f);
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  const int s = std::clamp(style, 0, STYLES - 1);

  // A reading this steep is a height glitch, not a road: count it as level.
  const float slope = std::fabs(grade) < 0.46f ? grade : 0.0f;
  const float gravity = 9.81f * slope / std::sqrt(1.0f + slope * slope);

  const float direction = sign(speed);
  const bool reverse_gear = speed * target < 0.0f;  // the target opposes the motion
  const bool braking = (brake && target == 0.0f) || reverse_gear;
  const float surface = std::clamp(finite_or(grip, 1.0f), 0.25f, 1.0f);
  const float contact = std::clamp(finite_or(corner_load, 0.0f), 0.0f, 1.0f);

  // The handbrake holds a car that is not already rolling forward under power.
  if (handbrake && (target <= 0.0f || std::fabs(speed) < 0.6f)) target = 0.0f;

  if (braking || target == 0.0f) {
    float deceleration = 2.19f + 0.0023f * speed * speed;  // coasting
    if (braking) {
      // Cornering hard leaves less grip for the brakes; on a slippery road the last few m/s stop
      // a little harder so the car does not creep on.
      deceleration = BRAKES[s] * std::pow(surface, 0.9f) * std::sqrt(1.0f - 0.33f * contact * contact) +
                     (1.0f - surface) * (1.0f - engine::smoothstep(0.0f, 5.0f, std::fabs(speed))) * 2.1f;
    } else if (handbrake) {
      deceleration = 7.6f * std::pow(surface, 0.82f);
    }
    // Stepping toward zero never passes it: the vehicle never rolls back by itself.
    return engine::step_toward(speed, 0.0f, dt * std::max(1.05f, deceleration + direction * gravity));
  }

  const float pull = power * std::sqrt(surface) - sign(target) * gravity;
  if (handbrake) {
    const float force = pull - 4.9f * std::sqrt(surface) - 0.29f * std::fabs(speed);
    return engine::step_toward(speed, force > 0.0f ? target : 0.0f, dt * std::fabs(force));
  }
  // Even the steepest accepted climb leaves 0.75 m/s² of gain.
  return engine::step_toward(speed, target, dt * std::max(0.75f, pull));
}

engine::vec2 fastback::suspension(float dt, float incline, float accel, float lateral,
                                  const std::array<float, 4>& lifts) {
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  incline = finite_or(incline, 0.0f);
  accel = finite_or(accel, 0.0f);
  lateral = finite_or(lateral, 0.0f);
  std::array<float, 4> lift{};
  for (size_t i = 0; i < 4; ++i) lift[i] = finite_or(lifts[i], 0.0f);

  const int s = std::clamp(body_style, 0, STYLES - 1);
  const float stiffness = STIFFNESS[s];
  const float travel = TRAVEL[s];
  const float roll = ROLL[s];
  const float height = CG_HEIGHT[s];

  // Load transfer onto the wheels: acceleration loads the rear, a left turn the right side, and a
  // twisted road the diagonal pair it pushes up.
  const float pitch_load = std::clamp(accel, -15.0f, 11.0f) * height / (9.81f * 1.4f);
  const float side_load = std::clamp(lateral, -14.0f, 14.0f) * height / (9.81f * 0.861f);
  const float twist = std::clamp((lift[0] - lift[1] - lift[2] + lift[3]) * 0.25f / travel, -0.86f, 0.86f);
  const std::array<float, 4> share{pitch_load + side_load + twist, -pitch_load + side_load - twist,
                                   pitch_load - side_load - twist, -pitch_load - side_load + twist};
  std::array<float, 4> wanted_load{};
  float sum = 0.0f;
  for (size_t i = 0; i < 4; ++i) {
    wanted_load[i] = std::max(0.0f, 1.0f + share[i]);
    sum += wanted_load[i];
  }
  // The shares sum to zero, so the sum is at least 4; a wheel in the air only raises it.
  const float scale = sum > 0.0f ? 4.0f / sum : 1.0f;
  float imbalance = 0.0f;
  for (size_t i = 0; i < 4; ++i) {
    wheel_load[i] = engine::ease(wheel_load[i], wanted_load[i] * scale, 17.0f, dt);
    imbalance += (wheel_load[i] - 1.0f) * (wheel_load[i] - 1.0f);
  }
  imbalance /= 4.0f;
  traction = std::clamp(1.0f - 0.145f * imbalance, 0.77f, 1.0f);

  const float longitudinal = (lift[0] + lift[2] - lift[1] - lift[3]) / 5.6f;
  const float crossfall = (lift[2] + lift[3] - lift[0] - lift[1]) / 3.444f;
  const float mean = (lift[0] + lift[1] + lift[2] + lift[3]) / 4.0f;
  const float transfer = std::clamp(accel, -18.0f, 12.0f) * 0.003f;

  // The body squats under power, dives under braking, and leans out of a turn (the left side sinks
  // in a left turn at forward speed).
  const engine::vec2 target(std::clamp(incline + longitudinal - transfer, -0.39f, 0.39f),
                            std::clamp(crossfall - lateral * roll, -0.19f, 0.19f));
  const float damping = 1.36f * std::sqrt(stiffness);

  const float span = std::min(LONGEST, dt);
  const int steps = span > 0.0f ? static_cast<int>(std::ceil(span / SUBSTEP - 0.0001f)) : 0;
  const float step = steps > 0 ? span / static_cast<float>(steps) : 0.0f;
  for (int n = 0; n < steps; ++n) {
    rate += ((target - spring) * stiffness - rate * damping) * step;
    spring += rate * step;
    bounce += ((mean - heave) * stiffness * 1.83f - bounce * damping * 1.41f) * step;
    heave += bounce * step;
    for (size_t i = 0; i < 4; ++i) {
      const float x = WHEEL_SPOTS[i][0];
      const float z = WHEEL_SPOTS[i][1];
      const float offset = heave + x * spring.y - z * (spring.x - incline);
      const float wanted = std::clamp(lift[i] - offset, -travel, travel);
      // Bumps push the wheel up faster than it drops; near the ends of travel it stiffens.
      const float hz = (wanted > contact[i] ? 65.0f : 46.0f) +
                       9.0f * engine::smoothstep(0.7f, 1.0f, std::fabs(contact[i]) / travel);
      compression_rate[i] += ((wanted - contact[i]) * hz * hz - 1.68f * hz * compression_rate[i]) * step;
      contact[i] = std::clamp(contact[i] + compression_rate[i] * step, -travel, travel);
      // A wheel never hangs more than 6 mm below the ground.
      if (contact[i] < wanted - 0.006f) {
        contact[i] = wanted - 0.006f;
        compression_rate[i] = 0.0f;
      }
    }
  }

  for (size_t i = 0; i < 4; ++i) {
    if (wheels[i] == nullptr) continue;
    engine::vec3 p = wheels[i]->position();
    p.y = WHEEL_RADIUS + contact[i];
    wheels[i]->set_position(p);
  }
  return spring;
}

void fastback::settle() {
  spring = engine::vec2(0.0f);
  rate = engine::vec2(0.0f);
  heave = 0.0f;
  bounce = 0.0f;
  contact.fill(0.0f);
  compression_rate.fill(0.0f);
  wheel_load.fill(1.0f);
  traction = 1.0f;
  for (engine::Node* wheel : wheels) {
    if (wheel == nullptr) continue;
    engine::vec3 p = wheel->position();
    p.y = WHEEL_RADIUS;
    wheel->set_position(p);
  }
}

// ---- per-step animation, road dirt and damage -----------------------------------------------------

namespace {

// The dents or cracks as the shader takes them: exactly three entries, empty ones zero.
std::vector<engine::vec4> three(const engine::vec4* first, size_t count) {
  std::vector<engine::vec4> out(3, engine::vec4(0.0f));
  for (size_t i = 0; i < count && i < out.size(); ++i) out[i] = first[i];
  return out;
}

float side_of(float x) { return x < 0.0f ? -1.0f : 1.0f; }

}  // namespace

void fastback::spray(float dt, float velocity, int weather) {
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  velocity = finite_or(velocity, 0.0f);
  const float pace = engine::smoothstep(1.0f, 18.0f, std::fabs(velocity));
  float target = 0.0f;
  if (weather == 2 || weather == 3) target = pace;  // snow and ice
  if (weather == 1) target = 0.4f * pace;           // rain
  const float change = target > road_film ? 0.093f : (weather == 1 ? 0.047f : 0.012f);
  road_film = std::clamp(engine::step_toward(road_film, target, dt * change), 0.0f, 1.0f);
  // The paint hears of the film only when its level in 32nds changes.
  const int level = static_cast<int>(std::lround(road_film * 32.0f));
  if (level == spray_step) return;
  spray_step = level;
  if (paint) paint->set_param("road_film", static_cast<float>(level) / 32.0f);
}

void fastback::tick(float dt, float speed, float steering, bool braking, double clock, float rack_angle, float yaw,
                    float lock, float revs, float spin) {
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  speed = finite_or(speed, 0.0f);
  steering = std::clamp(finite_or(steering, 0.0f), -1.0f, 1.0f);
  yaw = finite_or(yaw, 0.0f);
  lock = std::clamp(finite_or(lock, 0.0f), 0.0f, 1.0f);
  revs = std::clamp(finite_or(revs, 0.0f), 0.0f, 1.0f);
  spin = finite_or(spin, 0.0f);

  // Reversing and tail lamps.
  if (backing) backing->emission_energy = speed < -0.04f ? 4.12f : 0.01f;
  if (rear) rear->emission_energy = braking && speed >= 0.0f ? 2.8f : 0.87f;

  // Steering wheel and needles (turns about z; a needle points up at 0).
  if (helm) helm->transform.basis = engine::basis_from_euler(engine::vec3(0.0f, 0.0f, 0.87f * steering));
  const std::array<float, 2> readings{std::min(1.0f, std::fabs(speed) * 0.018f), revs};
  for (size_t i = 0; i < dials.size(); ++i) {
    if (dials[i] == nullptr) continue;
    dials[i]->transform.basis = engine::basis_from_euler(engine::vec3(0.0f, 0.0f, 2.27f - 4.54f * readings[i]));
  }

  // Road wheels: the front pair steers with Ackermann angles; every wheel rolls with the road speed,
  // the yaw and its share of the wheelspin.
  const float rack = std::isnan(rack_angle) ? 0.53f * steering : finite_or(rack_angle, 0.0f);
  const int s = std::clamp(body_style, 0, STYLES - 1);
  for (size_t i = 0; i < wheels.size(); ++i) {
    const float x = WHEEL_SPOTS[i][0];
    const bool front = WHEEL_SPOTS[i][1] > 0.0f;
    const float steer = front ? handling::wheel_angle(rack, x) : 0.0f;
    const float share = front ? FRONT_DRIVE[static_cast<size_t>(s)] : 1.0f - FRONT_DRIVE[static_cast<size_t>(s)];
    float rolling = speed - yaw * x + spin * share * std::clamp(2.0f - wheel_load[i], 0.35f, 1.65f);
    if (front) {
      const float c = std::cos(steer);
      rolling = std::fabs(c) > 1e-3f ? rolling / c : rolling;
    } else {
      rolling *= 1.0f - lock;
    }
    const double turned = static_cast<double>(wheel_spin[i]) + static_cast<double>(rolling * dt / WHEEL_RADIUS);
    wheel_spin[i] = static_cast<float>(engine::fmod_pos(turned, static_cast<double>(engine::TAU)));
    if (wheels[i] != nullptr) wheels[i]->transform.basis = engine::basis_from_euler(engine::vec3(0.0f, steer, 0.0f));
    if (rotors[i] != nullptr) {
      rotors[i]->transform.basis = engine::basis_from_euler(engine::vec3(wheel_spin[i], 0.0f, 0.0f));
    }
  }

  // Turn lenses blink while the steering is held past a third.
  const bool lit = std::isfinite(clock) && std::sin(clock * static_cast<double>(BLINK)) > 0.0;
  if (signals[0] != nullptr) signals[0]->visible = lit && steering > 0.31f;
  if (signals[1] != nullptr) signals[1]->visible = lit && steering < -0.31f;
}

void fastback::hit(const engine::vec3& point, float velocity) {
  if (!(std::isfinite(velocity) && velocity >= LEAST_IMPACT) || !engine::finite(point)) return;
  const int s = std::clamp(body_style, 0, STYLES - 1);
  const float give = yield_scale[static_cast<size_t>(s)];

  // The spot on the body in the car's own frame, with the body's present pitch, roll and lift.
  engine::vec3 spot = global_transform().inverse() * point;
  if (!engine::finite(spot)) return;
  spot.y = std::clamp(spot.y, 0.44f, 0.92f);
  const bool end = std::fabs(spot.z) > 1.95f;
  if (end) {
    spot.z = 2.19f * side_of(spot.z);
  } else {
    spot.x = 0.916f * side_of(spot.x);
  }

  // Glass: a side window on a flank, the windscreen or the rear window at an end; the open car has
  // only a windscreen.
  if (velocity > GLASS_IMPACT && (s != OPEN_STYLE || (end && spot.z > 0.0f))) {
    const engine::vec4 crack = end ? engine::vec4(std::clamp(spot.x, -0.52f, 0.52f), 1.14f, 1.01f * side_of(spot.z), 2.0f)
                                   : engine::vec4(0.76f * side_of(spot.x), 1.12f, std::clamp(spot.z, -0.81f, 0.57f), 1.0f);
    // The newest first, in place of a crack close by, else of the oldest once all are taken.
    auto gone = std::find_if(cracks.begin(), cracks.end(),
                             [&](const engine::vec4& c) { return glm::distance(c, crack) <= CRACK_MERGE; });
    if (gone == cracks.end()) {
      if (cracks.size() < static_cast<size_t>(CRACKS)) cracks.emplace_back();
      gone = cracks.end() - 1;
    }
    std::move_backward(cracks.begin(), gone, gone + 1);
    cracks.front() = crack;
    if (windows) windows->set_param("strikes", three(cracks.data(), cracks.size()));
  }

  // The springs take a kick.
  const float impulse = std::min(0.89f, (velocity - 4.0f) * 0.044f) * give;
  rate.x = std::clamp(rate.x + impulse * spot.z / 2.2f, -1.2f, 1.2f);
  rate.y = std::clamp(rate.y - impulse * spot.x / 0.94f, -1.35f, 1.35f);
  bounce = std::max(bounce - impulse * 0.27f, std::min(bounce, -0.51f));

  // A dent, merged with an older one close by.
  float depth = std::clamp((velocity - 3.0f) * 0.012f * give, 0.025f, 0.184f);
  auto gone = damage.end() - 1;  // the oldest goes unless one merges
  for (auto it = damage.begin(); it != damage.end(); ++it) {
    if (it->w > 0.0f && glm::distance(engine::vec3(*it), spot) <= DENT_MERGE) {
      depth = std::min(DEEPEST_DENT, it->w + 0.52f * depth);
      gone = it;
      break;
    }
  }
  std::move_backward(damage.begin(), gone, gone + 1);
  damage.front() = engine::vec4(spot, depth);
  apply_damage();
}

void fastback::repair() {
  road_film = 0.0f;
  spray_step = 0;
  if (paint) paint->set_param("road_film", 0.0f);
  if (windows) {
    cracks.clear();
    windows->set_param("strikes", three(nullptr, 0));
  }
  damage.fill(engine::vec4(0.0f));
  apply_damage();
}

void fastback::apply_damage() {
  const std::vector<engine::vec4> bruises = three(damage.data(), damage.size());
  if (paint) paint->set_param("bruises", bruises);
  for (const engine::ShaderMaterialRef& lining : inners) {
    if (lining) lining->set_param("bruises", bruises);
  }
}

}  // namespace city
