// The player's body: walking, benches, the door moves and the seated poses.
#include "characters/driver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/town.h"
#include "vehicles/road_incidents.h"

namespace city {

using engine::lerp;
using engine::smoothstep;
using engine::Transform3D;
using engine::vec2;
using engine::vec3;

namespace {

constexpr vec3 UP{0.0f, 1.0f, 0.0f};

vec3 forward_of(float yaw) {
  return {std::sin(yaw), 0.0f, std::cos(yaw)};
}
vec3 left_of(float yaw) {
  return {std::cos(yaw), 0.0f, -std::sin(yaw)};
}

float yaw_of(const engine::mat3& basis) {
  const vec3 f = basis * vec3(0.0f, 0.0f, 1.0f);
  if (!(f.x * f.x + f.z * f.z > 1e-12f)) return 0.0f;
  return std::atan2(f.x, f.z);
}

// Ground where a person can stand: a real height at or above the sea.
bool standing_ground(float y) {
  return std::isfinite(y) && y >= driver::SEA_LEVEL;
}

float sign_of(float v) {
  return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

}  // namespace

driver::driver(engine::PhysicsWorld& world) : engine::CharacterBody(world, "person", 0, MASK), world_(world) {
  set_capsule(RADIUS, HEIGHT, vec3(0.0f, CENTRE, 0.0f));
  sensor.shape = engine::CollisionShape::capsule(RADIUS, HEIGHT);
  sensor.mask = MASK;
  sensor.max_results = 1;
  avatar = add<walker>("avatar");
}

// ---- set-up and the settled state -------------------------------------------------------------

void driver::setup(const town& district, engine::Node* vehicle, std::function<float(const vec3&)> query,
                   engine::Node* hinge, engine::Node* wheel) {
  const std::span<const float> seats = district.floats("benches");
  benches.assign(seats.begin(), seats.begin() + static_cast<std::ptrdiff_t>(seats.size() / 4 * 4));
  car = vehicle;
  ground = std::move(query);
  door = hinge;
  steering_wheel = wheel;
  avatar->build(district, 0);
  set_capsule(RADIUS, HEIGHT, vec3(0.0f, CENTRE, 0.0f));
  set_collision_layer(0);
  set_collision_mask(MASK);
  sensor.shape = engine::CollisionShape::capsule(RADIUS, HEIGHT);
  sensor.mask = MASK;
  sensor.max_results = 1;
  store();
}

void driver::store() {
  walking = running = resting = false;
  nearest = -1;
  bend = transition = step_speed = jump_speed = air = kerb = stride_speed = steering_lean = incline = 0.0f;
  pose_time = 0.0f;
  road_focus = vec2(0.0f);
  previous_wheel = engine::INF;
  step_probe = vec3(engine::INF);
  probe_yaw = engine::INF;
  foot_patch = {engine::INF, engine::INF, engine::INF, engine::INF};
  velocity = vec3(0.0f);
  avatar->visible = false;
  avatar->set_position(vec3(0.0f));
  set_door(0.0f);
  avatar->reset_feet();
  avatar->previous_air = 0.0f;
  avatar->landing = 0.0f;
}

float driver::yaw() const {
  return yaw_of(transform.basis);
}

void driver::set_yaw(float angle) {
  if (std::isfinite(angle)) set_rotation_scale(vec3(0.0f, angle, 0.0f));
}

void driver::set_door(float yaw) {
  if (door != nullptr) door->set_rotation_scale(vec3(0.0f, yaw, 0.0f));
}

Transform3D driver::vehicle_frame() const {
  if (car == nullptr) return Transform3D{};
  const Transform3D t = car->global_transform();
  // The vehicle turns only about the vertical; its frame is its position and yaw.
  return Transform3D{engine::basis_from_euler(vec3(0.0f, yaw_of(t.basis), 0.0f)), t.origin};
}

Transform3D driver::model_frame() const {
  // The door hinge hangs straight under the car model, which leans with the springs.
  if (door != nullptr && door->parent() != nullptr) return door->parent()->global_transform();
  return vehicle_frame();
}

Transform3D driver::in_figure(const engine::Node& node) const {
  return avatar->global_transform().inverse() * node.global_transform();
}

bool driver::fits(const vec3& point) {
  sensor.transform = Transform3D::translated(point + UP * CENTRE);
  return world_.intersect_shape(sensor).empty();
}

bool driver::reachable() const {
  if (!walking) return true;
  if (car == nullptr || !car->visible || !(air < 0.02f)) return false;
  const vec3 local = vehicle_frame().inverse() * global_position();
  return local.x > 0.74f && local.x < 3.8f && std::fabs(local.z) < 2.05f && std::fabs(local.y) < 1.25f;
}

// ---- one step ---------------------------------------------------------------------------------

void driver::step(double step_dt, float forward, float turn, bool jump, bool toggle, bool slow,
                  float stick_angle) {
  const float dt = std::isfinite(step_dt) && step_dt > 0.0 ? static_cast<float>(step_dt) : 0.0f;
  forward = std::isfinite(forward) ? std::clamp(forward, -1.0f, 1.0f) : 0.0f;
  turn = std::isfinite(turn) ? std::clamp(turn, -1.0f, 1.0f) : 0.0f;
  // 1.
  if (!resting && !(bend > 0.0f)) find_bench();
  // 2.
  if (resting || bend > 0.0f || (toggle && nearest >= 0)) {
    rest(dt, toggle);
    return;
  }
  // 3.
  if (toggle && slow) board();
  // 4.
  if (in_door_move()) {
    door_move(dt);
    return;
  }
  // 5. In the vehicle the integration poses the seated figure.
  if (!walking) return;
  // 6.
  walk(dt, forward, turn, jump, stick_angle);
}

// ---- benches ----------------------------------------------------------------------------------

void driver::find_bench() {
  nearest = -1;
  if (!walking || in_door_move() || air > 0.02f || reachable()) return;
  float best = BENCH_REACH;
  const vec3 at = global_position();
  for (size_t k = 0; k + 4 <= benches.size(); k += 4) {
    const vec3 seat(benches[k], benches[k + 1], benches[k + 2]);
    const float facing = benches[k + 3];
    const vec3 offset = at - seat;
    const float d2 = glm::dot(offset, offset);
    // A freed record (x infinite) or a broken one fails here.
    if (!(d2 <= best) || !(std::fabs(offset.y) <= BENCH_RISE)) continue;
    if (!(glm::dot(offset, forward_of(facing)) >= -BENCH_BEHIND)) continue;
    if (!fits(seat)) continue;  // taken or walled in
    nearest = static_cast<int>(k);
    best = d2;
    at_bench = seat;
    bench_yaw = facing;
  }
}

void driver::keep_off_benches(float dt) {
  const vec3 at = global_position();
  // The box a bench takes, grown by the capsule's radius, in the bench's frame (x along the seat, z
  // the way the sitter faces); far benches are passed over by distance.
  const float half_x = BENCH_HALF_LENGTH + RADIUS, front = BENCH_FRONT + RADIUS, back = -(BENCH_BACK + RADIUS);
  constexpr float NEAR = 4.0f;  // squared metres
  for (size_t k = 0; k + 4 <= benches.size(); k += 4) {
    const vec3 seat(benches[k], benches[k + 1], benches[k + 2]);
    const vec3 offset = at - seat;
    if (!(offset.x * offset.x + offset.z * offset.z <= NEAR) || !(std::fabs(offset.y) <= BENCH_RISE)) continue;
    const float facing = benches[k + 3];
    if (!std::isfinite(facing)) continue;
    const vec3 along = left_of(facing), ahead = forward_of(facing);
    const float x = glm::dot(offset, along), z = glm::dot(offset, ahead);
    const float dx = glm::dot(velocity, along) * dt, dz = glm::dot(velocity, ahead) * dt;
    // Within a centimetre of a side counts as on it (the slide leaves the body about there).
    constexpr float SKIN = 0.01f;
    const bool inside_x = std::fabs(x) < half_x - SKIN, inside_z = z > back + SKIN && z < front - SKIN;
    if (inside_x && inside_z) continue;  // put there by a placement: free to walk out
    if (!(std::fabs(x + dx) < half_x) || !(z + dz > back && z + dz < front)) continue;
    // The side it meets is the one it crosses last; across that side it moves only up to it.
    const float gap_x = std::max(0.0f, std::fabs(x) - half_x);
    const float gap_z = std::max(0.0f, z >= 0.5f * (front + back) ? z - front : back - z);
    const float enter_x = inside_x ? -1.0f : gap_x / std::max(std::fabs(dx), 1e-6f);
    const float enter_z = inside_z ? -1.0f : gap_z / std::max(std::fabs(dz), 1e-6f);
    const vec3 side = enter_x >= enter_z ? along : ahead;
    const float into = glm::dot(velocity, side);
    const float allowed = (enter_x >= enter_z ? gap_x : gap_z) / std::max(dt, 1e-6f);
    velocity += side * (std::copysign(std::min(std::fabs(into), allowed), into) - into);
  }
}

void driver::rest(float dt, bool toggle) {
  // 1.
  if (toggle) {
    if (resting) {
      resting = false;
    } else if (bend == 0.0f) {
      return_spot = global_position();
      return_angle = yaw();
      resting = true;
      sat = false;
      step_speed = 0.0f;
      velocity = vec3(0.0f);
      // The place to stand up to: in front of the seat, at the height the body stood, when a person
      // fits there; else where the body came from.
      const vec3 front = at_bench + forward_of(bench_yaw) * BENCH_STAND;
      stand_spot = vec3(front.x, return_spot.y, front.z);
      if (!fits(stand_spot)) stand_spot = return_spot;
    }
  }
  // 2.
  bend = engine::step_toward(bend, resting ? 1.0f : 0.0f, SIT_RATE * dt);
  if (bend >= 1.0f) sat = true;
  // 3. Going down starts where the body stood; getting up from the seat ends in front of it facing
  // the seat's way (standing up before it was seated goes back where it came from).
  const float blend = smoothstep(0.0f, 1.0f, bend);
  const vec3 from = sat ? stand_spot : return_spot;
  const float facing = sat ? bench_yaw : return_angle;
  set_position(lerp(from, at_bench + UP * BENCH_LIFT, blend));
  set_yaw(engine::lerp_angle(facing, bench_yaw, blend));
  // 4.
  avatar->set_position(vec3(0.0f));
  avatar->pose(dt, 0.43f * (1.0f - blend), 0.0f, blend, false, false, 0.0f, 0.0f, true);
}

// ---- door moves -------------------------------------------------------------------------------

float driver::door_space() {
  const Transform3D frame = vehicle_frame();
  engine::ShapeQuery leaf;
  leaf.shape = engine::CollisionShape::box(LEAF);
  leaf.mask = SOLID;
  leaf.max_results = 1;
  float open = 0.0f;
  for (const float a : DOOR_ANGLES) {
    const Transform3D hinge{engine::basis_from_euler(vec3(0.0f, -a, 0.0f)), HINGE};
    const Transform3D placed = frame * hinge * Transform3D::translated(LEAF_CENTRE);
    leaf.transform = placed;
    if (!world_.intersect_shape(leaf).empty()) break;
    open = a;
  }
  return open;
}

bool driver::exit_at(const vec3& place, vec3& spot) {
  const Transform3D frame = vehicle_frame();
  vec3 at = frame * place;
  const float y = ground ? ground(at) : engine::INF;
  if (!standing_ground(y) || !(std::fabs(y - frame.origin.y) <= EXIT_DROP)) return false;
  at.y = y;
  if (!fits(at)) return false;
  spot = at;
  return true;
}

bool driver::clear_approach(const vec3& spot) {
  engine::ShapeQuery body;
  body.shape = engine::CollisionShape::capsule(RADIUS, HEIGHT);
  body.mask = MASK;
  body.max_results = 1;
  if (car != nullptr) body.exclude.push_back(car);
  const vec3 handle = vehicle_frame() * OUTSIDE;
  body.transform = Transform3D::translated(handle + UP * APPROACH_CENTRE);
  if (!world_.intersect_shape(body).empty()) return false;
  const vec3 motion = spot - handle;
  // Boarding from the handle point itself sweeps nothing, which is clear.
  if (!(glm::dot(motion, motion) > 1e-10f)) return true;
  return world_.cast_motion(body, motion).safe >= 0.999f;
}

bool driver::board() {
  // Everything is worked out into locals first: a refusal changes no field at all.
  if (in_door_move() || !reachable() || car == nullptr) return false;
  float swing = swing_limit;
  if (!motorbike) {
    swing = door_space();
    if (swing < LEAST_SWING) return false;
  }
  vec3 spot = global_position();
  if (!walking) {
    bool found = exit_at(motorbike ? BIKE_EXIT : CAR_EXIT, spot);
    if (!found && !motorbike) found = exit_at(OUTSIDE, spot);
    if (!found) return false;
  }
  if (!motorbike && !clear_approach(spot)) return false;

  // The move starts.
  const Transform3D frame = vehicle_frame();
  incline = 0.0f;
  swing_limit = swing;
  street = spot;
  if (!walking) {
    set_position(street);
    set_yaw(yaw_of(frame.basis));
    avatar->visible = true;
    avatar->set_position(vec3(0.0f));
  }
  approach = std::max(LEAST_APPROACH, glm::length(street - frame * OUTSIDE) / HANDLE_PACE);
  timer = walking ? 0.0f : approach + CLIMB;
  initial_angle = yaw();
  velocity = vec3(0.0f);
  stride_speed = steering_lean = kerb = step_speed = 0.0f;
  step_probe = vec3(engine::INF);
  transition = 1.0f;
  return true;
}

void driver::door_move(float dt) {
  if (motorbike) {
    bike_move(dt);
  } else {
    car_move(dt);
  }
  // The end of the move: on foot, or in the vehicle.
  if (transition <= 0.0f) {
    transition = 0.0f;
    walking = !walking;
    running = false;
    avatar->visible = walking;
    set_door(0.0f);
    if (walking) {
      // Standing upright at the street spot.
      set_yaw(yaw());
      avatar->set_position(vec3(0.0f));
    }
  }
}

void driver::car_move(float dt) {
  const bool boarding = walking;
  timer = std::clamp(timer + (boarding ? dt : -dt), 0.0f, approach + CLIMB);
  float t = 0.0f;
  if (timer >= approach + CLIMB) {
    t = 1.0f;
  } else if (timer < approach) {
    t = 0.25f * timer / approach;
  } else {
    t = 0.25f + 0.75f * (timer - approach) / CLIMB;
  }
  transition = boarding ? 1.0f - t : t;
  const float amount = smoothstep(0.37f, 0.84f, t);

  // Position: the street spot, the handle, the sill, the seat; squeezed past a part-open door.
  const Transform3D frame = vehicle_frame();
  const vec3 handle = frame * OUTSIDE;
  const vec3 before = global_position();
  vec3 at = lerp(street, handle, smoothstep(0.0f, 0.25f, t));
  at = lerp(at, frame * SILL, smoothstep(0.32f, 0.54f, t));
  at = lerp(at, model_frame() * SEAT, smoothstep(0.46f, 0.86f, t));
  if (swing_limit < FULL_SWING) {
    const float narrow = std::clamp((FULL_SWING - swing_limit) / 0.38f, 0.0f, 1.16f);
    const float pass = smoothstep(0.33f, 0.51f, t) * (1.0f - smoothstep(0.525f, 0.737f, t));
    at += frame.basis * SQUEEZE * (narrow * pass);
  }
  // Yaw: toward the handle, turned in beside the door, then facing ahead in the seat.
  const float vehicle_yaw = yaw_of(frame.basis);
  const vec3 toward = handle - street;
  float heading = initial_angle;
  if (boarding && toward.x * toward.x + toward.z * toward.z > 0.9f) heading = std::atan2(toward.x, toward.z);
  const float side = engine::lerp_angle(initial_angle, heading, smoothstep(0.0f, 0.08f, t));
  const float pivot = engine::lerp_angle(side, vehicle_yaw + 0.78f, smoothstep(0.13f, 0.33f, t));
  const float facing = engine::lerp_angle(pivot, vehicle_yaw, smoothstep(0.51f, 0.91f, t));
  set_position(at);
  set_yaw(facing);
  set_door(-swing_limit * smoothstep(0.24f, 0.43f, t) * (1.0f - smoothstep(0.74f, 0.97f, t)));

  // The figure walks, reaches for the handle, ducks in, swings the left leg over the sill and
  // takes the wheel.
  const float moved = glm::length(at - before);
  const float gait = std::min(RUN, moved / std::max(dt, 0.001f)) * (1.0f - smoothstep(0.37f, 0.55f, t));
  avatar->set_position(vec3(0.0f));
  avatar->pose(dt, std::isfinite(gait) ? gait : 0.0f, 0.0f, amount);
  const float reach = smoothstep(0.14f, 0.24f, t) * (1.0f - smoothstep(0.31f, 0.46f, t));
  const float duck = smoothstep(0.32f, 0.55f, t) * (1.0f - smoothstep(0.65f, 0.92f, t));
  const float swing = std::sin(engine::PI * smoothstep(0.46f, 0.86f, t));
  const float pull = smoothstep(0.55f, 0.7f, t) * (1.0f - smoothstep(0.87f, 0.975f, t));
  avatar->turn("head", -0.047f + 0.28f * duck, -0.58f * reach, 0.12f * duck);
  avatar->turn("spine", 0.044f + 0.52f * duck, -0.43f * reach, 0.19f * duck);
  if (door != nullptr) {
    const Transform3D leaf = door->global_transform();
    if (reach > 0.0f) avatar->reach_for(leaf * HANDLE, reach, -1);
    if (pull > 0.0f) avatar->reach_for(leaf * PULL, pull, 1);
  }
  if (t > 0.4f && t < 0.86f) {
    const float lift = smoothstep(0.4f, 0.55f, t) * (1.0f - smoothstep(0.72f, 0.86f, t));
    const float easing = smoothstep(0.4f, 0.49f, t);
    avatar->ease_joint("thigh1", -1.619f * amount - 0.38f * swing, 0.4f * lift + 0.063f * amount, easing);
    avatar->ease_joint(
        "shin1", 0.558f * amount + 0.77f * swing + 0.46f * std::sin(engine::PI * smoothstep(0.58f, 0.86f, t)),
        0.0f, easing);
    avatar->ease_joint("foot1", 0.86f * amount - 0.23f * lift, 0.0f, easing);
  }
  if (t > 0.89f && steering_wheel != nullptr) {
    avatar->grip_wheel(in_figure(*steering_wheel), false, smoothstep(0.89f, 1.0f, t));
  }
}

void driver::bike_move(float dt) {
  const bool boarding = walking;
  transition = std::max(0.0f, transition - dt / BIKE_MOVE);
  const float t = boarding ? 1.0f - transition : transition;
  const float amount = smoothstep(0.19f, 0.85f, t);
  const Transform3D frame = vehicle_frame();
  vec3 at = lerp(street, frame * LEDGE, smoothstep(0.0f, 0.35f, t));
  at = lerp(at, frame * BIKE_SEAT, smoothstep(0.35f, 0.91f, t));
  set_position(at);
  // The body turns sideways in mid-move to swing the right leg over the saddle.
  set_yaw(engine::lerp_angle(initial_angle, yaw_of(frame.basis), amount) + 0.91f * std::sin(engine::PI * t));
  avatar->set_position(vec3(0.0f));
  avatar->pose(dt, 0.67f * (1.0f - amount), 0.0f, amount);
  const float over = std::sin(engine::PI * amount);
  avatar->turn("thigh-1", -0.74f * amount, 0.0f, -0.46f * amount - 1.42f * over);
  avatar->turn("shin-1", 0.29f + 0.98f * amount, 0.0f, 0.0f);
  avatar->turn("thigh1", -0.78f * amount, 0.0f, 0.32f * amount);
  avatar->turn("spine", 0.28f * amount + 0.31f * over, 0.0f, 0.0f);
  set_position(at + UP * (0.156f * over));
}

// ---- walking ----------------------------------------------------------------------------------

void driver::walk(float dt, float forward, float turn, bool jump, float stick_angle) {
  // 1.
  const bool stick = std::isfinite(stick_angle);
  const float facing = yaw();
  // 2.
  float heading = facing;
  if (stick) {
    heading =
        facing + std::clamp(engine::angle_difference(facing, stick_angle), -STICK_TURN * dt, STICK_TURN * dt);
  } else {
    heading = facing + TURN_RATE * turn * dt;
  }
  heading = engine::wrap_angle(heading);
  set_yaw(heading);
  // 3.
  float target = forward * (stick || running || sprint ? RUN : WALK);
  // 4.
  const float turn_rate = engine::angle_difference(facing, heading) / std::max(0.001f, dt);
  steering_lean = engine::ease(steering_lean, std::clamp(turn_rate / 4.0f, -1.0f, 1.0f), 13.0f, dt);
  // 5. Little speed until the body faces roughly where the stick points.
  if (stick) target *= lerp(0.12f, 1.0f, smoothstep(-0.62f, 0.76f, std::cos(stick_angle - heading)));
  // 6.
  const bool braking = step_speed * target < 0.0f || std::fabs(target) < std::fabs(step_speed);
  step_speed = engine::step_toward(step_speed, target, (braking ? SLOW_DOWN : SPEED_UP) * dt);
  // 7. The jump lifts only the figure.
  if (jump && air <= 0.0f) jump_speed = JUMP;
  jump_speed -= GRAVITY * dt;
  air = std::max(0.0f, air + jump_speed * dt);
  if (air == 0.0f) jump_speed = 0.0f;
  // 8.
  const vec3 old = global_position();
  const float direction = stick ? engine::lerp_angle(heading, stick_angle, 0.32f) : heading;
  velocity = forward_of(direction) * step_speed;
  // 9. A pedestrian in the way stops the body.
  if (pedestrians != nullptr && road_incidents::blocked(global_transform(), velocity * dt,
                                                        vec2(FOOTPRINT_X, FOOTPRINT_Z), *pedestrians)) {
    velocity = vec3(0.0f);
    step_speed = 0.0f;
  }
  // Benches: the body meets the seat as it meets the back.
  keep_off_benches(dt);
  // 10.
  velocity.y = 0.0f;
  move_and_slide(dt);
  velocity.y = 0.0f;
  // 11. Water, a cliff or the world's edge: the step is undone.
  vec3 at = global_position();
  at.y = old.y;
  const float y = ground ? ground(at) : engine::INF;
  const bool inside = at.x >= LOW_X && at.x <= HIGH_X && at.z >= LOW_Z && at.z <= HIGH_Z;
  if (!standing_ground(y) || !(std::fabs(y - old.y) <= MAX_STEP) || !inside) {
    set_position(old);
    step_speed = 0.0f;
    velocity = vec3(0.0f);
    at = old;
  } else {
    at.y = y;
    set_position(at);
  }
  // 12.
  avatar->set_position(UP * air);
  // 13.
  const float along = glm::dot(at - old, forward_of(heading));
  float grade = std::fabs(along) > 0.002f ? (at.y - old.y) / along : 0.0f;
  if (!(std::fabs(grade) <= MAX_GRADE) || air > 0.0f) grade = 0.0f;
  incline = engine::ease(incline, grade, 12.0f, dt);
  // 14.
  const float moved = glm::length(vec2(at.x - old.x, at.z - old.z));
  stride_speed = sign_of(step_speed) * std::min(std::fabs(step_speed), moved / std::max(0.001f, dt));
  // 15. Kerbs, read from the probes on the side the body walks toward.
  if (air == 0.0f) {
    sample_walkway();
    const walker::Patch& p = foot_patch;
    const float rise = stride_speed < 0.0f ? std::max(p[0], p[2]) : std::max(p[1], p[3]);
    kerb = std::fabs(stride_speed) > 0.05f && std::isfinite(rise) ? std::clamp(rise, 0.0f, KERB) : 0.0f;
  } else {
    kerb = 0.0f;
    foot_patch = {engine::INF, engine::INF, engine::INF, engine::INF};
    step_probe = vec3(engine::INF);
  }
  // 16.
  avatar->pose(dt, stride_speed, std::clamp(air, 0.0f, 1.0f), 0.0f, false, false, steering_lean, incline,
               false, kerb, foot_patch, turn_rate);
}

void driver::sample_walkway() {
  const vec3 at = global_position();
  const float heading = yaw();
  const vec3 moved = at - step_probe;
  const bool still =
      glm::dot(moved, moved) < 0.028f && std::fabs(engine::angle_difference(probe_yaw, heading)) < 0.24f;
  if (still) return;
  step_probe = at;
  probe_yaw = heading;
  const vec3 side = left_of(heading);
  const vec3 ahead = forward_of(heading);
  for (size_t i = 0; i < 4; ++i) {
    const float across = i >= 2 ? PROBE_WIDTH : -PROBE_WIDTH;
    const float along = i % 2 == 1 ? PROBE_REACH : -PROBE_REACH;
    const float level = ground ? ground(at + side * across + ahead * along) : engine::INF;
    const float rise = level - at.y;
    // No reading, or a step too high or too deep to be a kerb, is level ground.
    foot_patch[i] = std::isfinite(rise) && std::fabs(rise) < PATCH_RANGE ? rise : 0.0f;
  }
}

// ---- in the vehicle ---------------------------------------------------------------------------

void driver::seated(float dt, engine::Node* chassis, engine::Node* wheel, bool inside, float lateral,
                    float acceleration, float fps) {
  if (chassis == nullptr) return;
  // 1. The body follows the seat as the car leans and pitches.
  avatar->visible = !inside;
  set_global_transform(chassis->global_transform() * Transform3D::translated(SEAT));
  avatar->set_position(vec3(0.0f));
  // 2. The cockpit view hides the figure: nothing to pose.
  if (inside) {
    pose_time = 0.0f;
    previous_wheel = engine::INF;
    return;
  }
  // 3.
  const vec2 load(std::isfinite(lateral) ? std::clamp(lateral / 12.0f, -1.0f, 1.0f) : 0.0f,
                  std::isfinite(acceleration) ? std::clamp(acceleration / 13.0f, -1.0f, 1.0f) : 0.0f);
  road_focus += (load - road_focus) * (1.0f - std::exp(-8.0f * dt));
  pose_time += dt;
  // 4. At most `fps` poses a second, unless the wheel has turned.
  float roll = 0.0f;
  if (wheel != nullptr) {
    const engine::mat3& b = wheel->transform.basis;
    roll = std::atan2(b[0][1], b[0][0]);
  }
  const bool wheel_still = std::fabs(roll - previous_wheel) < WHEEL_TURN;
  if (fps > 0.0f && pose_time * fps < 0.999f && wheel_still) return;
  // 5.
  previous_wheel = roll;
  avatar->pose(pose_time, 0.0f, 0.0f, 1.0f);
  pose_time = 0.0f;
  avatar->turn("spine", 0.044f - 0.11f * road_focus.y, 0.09f * road_focus.x, 0.068f * road_focus.x);
  avatar->turn("head", -0.047f + 0.074f * road_focus.y, 0.27f * road_focus.x, -0.061f * road_focus.x);
  if (wheel != nullptr) avatar->grip_wheel(in_figure(*wheel), false, 1.0f);
}

void driver::ride(float dt, engine::Node* chassis, engine::Node* bar, float bank) {
  if (chassis == nullptr) return;
  avatar->visible = true;
  set_global_transform(chassis->global_transform() * Transform3D::translated(BIKE_SEAT));
  avatar->set_position(vec3(0.0f));
  avatar->pose(dt, 0.0f, 0.0f, 1.0f, true);
  const Transform3D hands = bar != nullptr ? in_figure(*bar) : Transform3D{};
  avatar->riding(hands, std::isfinite(bank) ? bank : 0.0f);
}

}  // namespace city
