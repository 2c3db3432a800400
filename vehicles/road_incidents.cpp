/*
 * Handles collisions between the player's vehicle and other vehicles, from the overlap test to the
 * rebound, the roll and the recovery. `contacts` drives it: for an overlapping vehicle it calls
 * `halt` for that one and `strike` for the player's, then either shoves the other aside or moves
 * and rebounds the player. A knocked car's state is a dictionary in its own metadata, which `halt`
 * writes, `stopped` advances, `shove` relocates and `release` undoes and removes. The player's
 * crash lives in members instead: `strike` sets them, `pose` animates from them once `disabled` is
 * true, and `repair` clears them.
 */
#include "vehicles/road_incidents.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "characters/walker.h"
#include "core/drive.h"
#include "engine/scene/batch_set.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/shader_material.h"
#include "vehicles/actor_keys.h"

namespace city {

using engine::vec2;
using engine::vec3;
using engine::vec4;

namespace {

// -1, 0 or 1.
float sign_of(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// The forward and left axes of a placement, flattened.
vec3 forward_axis(const engine::Transform3D& t) { return road_incidents::horizontal(t.basis[2]); }
// Forward (0, 0, 1) gives left (1, 0, 0). When forward is vertical, `horizontal` returns zero and
// so does this.
vec3 left_axis(const engine::Transform3D& t) {
  const vec3 f = forward_axis(t);
  return {f.z, 0.0f, -f.x};
}

// The turn by `yaw` about the vertical.
engine::mat3 turn(float yaw) { return engine::basis_from_euler(vec3(0.0f, yaw, 0.0f)); }

// A missing key, another type and a non-finite number all give the fallback, so the animation
// never computes with NaN from a record.
double number(const engine::Dictionary& record, const char* key, double fallback = 0.0) {
  const double* v = record.get<double>(key);
  return v != nullptr && std::isfinite(*v) ? *v : fallback;
}

engine::Node* node_of(const engine::Dictionary& record, const char* key) {
  engine::Node* const* v = record.get<engine::Node*>(key);
  return v != nullptr ? *v : nullptr;
}

engine::Transform3D origin_of(const engine::Dictionary& record, const engine::Transform3D& fallback) {
  const std::vector<float>* v = record.get<std::vector<float>>("origin");
  if (v == nullptr || v->size() != 12) return fallback;
  return engine::read_transform_record(v->data());
}

// The vehicle's turn lamps ("blinkers"), all shown or all hidden.
void blink(const engine::Node& car, bool lit) {
  for (engine::Node* lamp : actor_keys::nodes(car, actor_keys::BLINKERS)) {
    if (lamp != nullptr) lamp->visible = lit;
  }
}

// The cycle starts lit at time 0. Negative times are raised to 0 because fmod keeps the sign and
// would count them as lit throughout.
bool hazard_lit(double time) {
  return std::fmod(std::max(0.0, time), static_cast<double>(road_incidents::HAZARD_PERIOD)) <
         static_cast<double>(road_incidents::HAZARD_LIT);
}

}  // namespace

// ---- shared operations ------------------------------------------------------------------------

vec2 road_incidents::size_of(const engine::Node& car) {
  // The result is half width and half length. The coach test comes first and so wins over the
  // service number.
  if (actor_keys::coach(car)) return {1.16f, 4.11f};
  switch (actor_keys::service(car)) {
    case 2: return {1.09f, 2.64f};
    case 3: return {1.06f, 2.62f};
    case 4: return {0.42f, 0.98f};
    default: return SEDAN;
  }
}

// A vertical, tiny or non-finite vector gives zero rather than a division by nearly nothing;
// callers get a unit vector or zero.
vec3 road_incidents::horizontal(const vec3& v) {
  const vec3 flat(v.x, 0.0f, v.z);
  const float length = glm::length(flat);
  return std::isfinite(length) && length > 1e-12f ? flat / length : vec3(0.0f);
}

// True when the step would carry the mover's rectangle deeper into a visible person. Someone
// already inside does not block a step that leads away from them, so a mover cannot become stuck
// on a person.
bool road_incidents::blocked(const engine::Transform3D& mover, const vec3& motion, vec2 bounds,
                             const std::vector<walker*>& people) {
  if (!engine::finite(motion) || glm::dot(motion, motion) == 0.0f) return false;
  const vec2 reach = bounds + vec2(0.44f);
  // Long movers look a little farther around them.
  const float range = std::max(bounds.x, bounds.y) > 3.0f ? 42.0f : 25.0f;
  const engine::Transform3D into = mover.inverse();
  // The transpose stands in for the inverse, which holds while the basis is a pure rotation
  // without scale.
  const vec3 step = glm::transpose(mover.basis) * motion;  // the motion in the mover's axes
  // Signed distance to the widened rectangle: negative inside, zero on its edge, larger farther
  // out.
  const auto depth = [&reach](const vec3& u) { return std::max(std::fabs(u.x) - reach.x, std::fabs(u.z) - reach.y); };
  for (const walker* person : people) {
    if (person == nullptr || !person->is_visible_in_tree()) continue;
    const vec3 at = person->global_position();
    const vec3 gap = at - mover.origin;
    // The range is a squared distance: 25 is 5 m, 42 about 6.5 m.
    if (!(glm::dot(gap, gap) <= range)) continue;
    const vec3 p = into * at;
    if (std::fabs(p.y) > 1.9f) continue;
    // Moving the mover by the step is the same as moving the person back by it.
    const vec3 q = p - step;
    if (!(std::fabs(q.x) < reach.x && std::fabs(q.z) < reach.y)) continue;
    // With reach 3.08 m along z, a person straight ahead at 3.2 m and a step of 0.2 m go from 0.12
    // to -0.08, which blocks. From 2.8 m with a step of -0.2 m the depth goes from -0.28 to -0.08,
    // which does not.
    if (depth(q) < depth(p)) return true;
  }
  return false;
}

// Separating-axis test of two flat rectangles. The result is the shortest push that moves `a`
// clear of `b`, or exactly zero when they are apart. Half-lengths 2.64 and 2.62 m in line with
// centres 5 m apart overlap by 0.26 m, giving a push of 0.272 m.
vec3 road_incidents::overlap(const engine::Transform3D& a, const engine::Transform3D& b, vec2 first, vec2 second) {
  const vec3 d = a.origin - b.origin;
  const bool long_one = first.y > 3.0f || second.y > 3.0f;
  // Cheap rejection before the axes: squared limits of 6 m, or about 9.4 m when either one is
  // long, and a height difference that puts them on different levels.
  if (!engine::finite(d) || std::fabs(d.y) > 1.77f || !(glm::dot(d, d) <= (long_one ? 88.0f : 36.0f))) {
    return vec3(0.0f);
  }
  const vec3 az = forward_axis(a), bz = forward_axis(b);
  const vec3 ax = left_axis(a), bx = left_axis(b);
  const std::array<vec3, 4> axes{az, bz, ax, bx};
  float least = engine::INF;
  vec3 best(0.0f);
  for (const vec3& axis : axes) {
    const float radius = first.x * std::fabs(glm::dot(axis, ax)) + first.y * std::fabs(glm::dot(axis, az)) +
                         second.x * std::fabs(glm::dot(axis, bx)) + second.y * std::fabs(glm::dot(axis, bz));
    const float c = glm::dot(axis, d);
    const float penetration = radius - std::fabs(c);
    // One axis with a gap proves they are apart. A zero axis, from a vehicle standing on end, also
    // ends here, as its radius is 0.
    if (!(penetration > 0.0f)) return vec3(0.0f);
    if (penetration < least) {
      least = penetration;
      // Turned to point from `b` toward `a`.
      best = c >= 0.0f ? axis : -axis;
    }
  }
  // The extra 0.012 m leaves a gap, so the pair does not count as overlapping again from rounding.
  return best * (least + 0.012f);
}

engine::Transform3D road_incidents::tumble(const engine::mat3& basis, float angle, float height, float lift) {
  const float c = std::cos(angle), s = std::sin(angle);
  // About the forward (z) axis: a positive angle lifts the left (+x) side.
  const engine::mat3 spin(vec3(c, s, 0.0f), vec3(-s, c, 0.0f), vec3(0.0f, 0.0f, 1.0f));
  const vec3 centre(0.0f, height * 0.5f, 0.0f);
  // Upright the centre rests at half the height, on its side at 0.982 m.
  const float y = height * 0.5f * std::fabs(c) + 0.982f * std::fabs(s);
  // The offset makes the body turn about its centre instead of its ground origin. At angle 0 it is
  // just the lift; at half a turn the origin ends up at the full height, leaving the roof on the
  // ground.
  return {basis * spin, basis * (vec3(0.0f, y + lift, 0.0f) - spin * centre)};
}

// Null when there is no record or the metadata holds another type. The metadata owns the
// dictionary, so the pointer must not be used after that entry is removed.
engine::Dictionary* road_incidents::record(const engine::Node& car) {
  const engine::Variant* v = car.get_meta(actor_keys::INCIDENT);
  const engine::DictionaryRef* dict = v != nullptr ? std::get_if<engine::DictionaryRef>(v) : nullptr;
  return dict != nullptr ? dict->get() : nullptr;
}

engine::Node* road_incidents::parked_car(const engine::Variant& meta) {
  const engine::DictionaryRef* dict = std::get_if<engine::DictionaryRef>(&meta);
  if (dict == nullptr || !*dict) return nullptr;
  return node_of(**dict, actor_keys::PARKED);
}

void road_incidents::halt(engine::Node& car, const vec3& point, const vec3& normal, float closing, bool parked) {
  // A car that already has a record is left alone, so contact lasting several steps cannot replace
  // its stored placement with a tilted one. The comparison form also turns away a NaN speed.
  if (!(std::isfinite(closing) && closing >= LEAST_KNOCK) || car.has_meta(actor_keys::INCIDENT)) return;
  if (!engine::finite(point) || !engine::finite(normal)) return;
  // A parked car drawn among its quarter's shared batches is drawn on its own from now on.
  if (parked) engine::BatchSet::stand_alone(car);
  const engine::Transform3D placed = car.global_transform();
  const vec3 r = placed.inverse() * point;
  const float side = glm::dot(normal, left_axis(placed));
  // Only sedans and taxis roll over, and never a parked one.
  const bool tip = !parked && std::fabs(side) * closing > 14.2f && actor_keys::service(car) <= 1;

  engine::Node* pan = nullptr;
  engine::Node* panel = nullptr;
  engine::MaterialRef finish;
  // The search ends at the coachwork, so it relies on the undertray coming earlier among the
  // children.
  for (const auto& child : car.children()) {
    if (actor_keys::flag(*child, actor_keys::UNDERTRAY)) {
      pan = child.get();
      pan->visible = tip;
    }
    if (actor_keys::flag(*child, actor_keys::COACHWORK)) {
      panel = child.get();
      if (auto* mesh = dynamic_cast<engine::MeshInstance*>(panel)) {
        finish = mesh->material_override;
        // The dent goes into a copy; the original stays untouched and is kept in the record for
        // `release` to put back.
        engine::MaterialRef dented = finish ? finish->duplicate() : nullptr;
        if (auto* paint = dynamic_cast<engine::ShaderMaterial*>(dented.get())) {
          // The contact point is held to the body's outline, and the fourth value stops growing at
          // 16.25 m/s.
          const vec4 dent(std::clamp(r.x, -0.916f, 0.916f), 0.69f, std::clamp(r.z, -2.21f, 2.21f),
                          std::min(0.195f, 0.012f * closing));
          paint->set_param("bruises", std::vector<vec4>{dent, vec4(0.0f), vec4(0.0f)});
        }
        if (dented) mesh->material_override = std::move(dented);
      }
      break;
    }
  }
  // At 4 m/s the pause is raised to 0.72 s, at 10 m/s it is 1.35 s, and from 13 m/s on it jumps to
  // 9.5 s.
  const float pause = closing < 13.0f ? std::clamp(0.135f * closing, 0.72f, 3.8f) : 9.5f;
  auto knocked = std::make_shared<engine::Dictionary>();
  std::vector<float> origin(12);
  engine::write_transform_record(car.transform, origin.data());
  knocked->set("origin", std::move(origin));
  knocked->set("time", 0.0);
  knocked->set("pause", static_cast<double>(pause));
  knocked->set("tip", tip ? static_cast<double>(sign_of(side)) : 0.0);
  knocked->set("floor_pan", pan);
  knocked->set("panel", panel);
  if (finish) knocked->set("finish", finish);
  knocked->set("swing", static_cast<double>(std::clamp(0.014f * side * closing, -0.31f, 0.31f)));
  car.set_meta(actor_keys::INCIDENT, engine::DictionaryRef(std::move(knocked)));
  // From the next step on, `contacts` measures the closing speed against a standing car.
  car.set_meta(actor_keys::ROAD_SPEED, 0.0);
}

// Advances a knocked car by one step and returns true while it is still held; false means it has
// no record or was just released.
bool road_incidents::stopped(engine::Node& car, const vec3& subject, float dt) {
  engine::Dictionary* knocked = record(car);
  if (knocked == nullptr) return false;
  const engine::Transform3D origin = origin_of(*knocked, car.transform);
  const double pause = number(*knocked, "pause");
  double time = number(*knocked, "time") + std::max(0.0, static_cast<double>(std::isfinite(dt) ? dt : 0.0f));
  // It waits while the subject stands close to where it was hit.
  const vec3 gap = subject - origin.origin;
  // Holding the time at the pause keeps recovery at 0, so the car does not start righting itself
  // while the subject is near.
  if (time >= pause && glm::dot(gap, gap) < HOLD_REACH * HOLD_REACH) time = pause;
  knocked->set("time", time);
  const float t = static_cast<float>(std::min(time / 1.18, 1.0));
  const float recovery = engine::smoothstep(static_cast<float>(pause), static_cast<float>(pause) + 1.23f,
                                            static_cast<float>(time));
  const float tip = static_cast<float>(number(*knocked, "tip"));
  const float swing = static_cast<float>(number(*knocked, "swing"));
  // The roll starts fast and slows: half-way through its 1.18 s it has reached about 121 of 180
  // degrees. Recovery then scales the angle back to 0.
  const float angle = tip * engine::PI * (1.0f - std::pow(1.0f - t, 1.62f)) * (1.0f - recovery);
  const float yaw = swing * engine::smoothstep(0.0f, 0.52f, static_cast<float>(time)) * (1.0f - recovery);
  const float lift = std::sin(engine::PI * t) * std::fabs(tip) * 0.51f;
  const float height = HEIGHTS[static_cast<size_t>(actor_keys::shell(car))];
  // The pose is rebuilt from the stored origin, so nothing accumulates, but moving the car without
  // changing that origin would be undone here.
  car.transform = origin * tumble(turn(yaw), angle, height, lift);
  if (engine::StandardMaterial* lamps = actor_keys::brake_lights(car)) lamps->emission_energy = 2.71f;
  blink(car, hazard_lit(time));
  if (recovery >= 1.0f) {
    release(car);
    return false;
  }
  return true;
}

// Moves both the stored origin and the current placement: the first so the next `stopped` keeps
// the shift, the second so it shows at once. Height is left out.
void road_incidents::shove(engine::Node& car, const vec3& by) {
  engine::Dictionary* knocked = record(car);
  const vec3 flat(by.x, 0.0f, by.z);
  if (knocked == nullptr || !engine::finite(flat)) return;
  engine::Transform3D origin = origin_of(*knocked, car.transform);
  origin.origin += flat;
  std::vector<float> stored(12);
  engine::write_transform_record(origin, stored.data());
  knocked->set("origin", std::move(stored));
  car.transform.origin += flat;
}

void road_incidents::release(engine::Node& car) {
  engine::Dictionary* knocked = record(car);
  if (knocked == nullptr) {
    car.remove_meta(actor_keys::INCIDENT);  // a value of another type is no record either
    return;
  }
  car.transform = origin_of(*knocked, car.transform);
  if (engine::Node* pan = node_of(*knocked, "floor_pan")) pan->visible = false;
  if (auto* mesh = dynamic_cast<engine::MeshInstance*>(node_of(*knocked, "panel"))) {
    // A record without a finish means the panel had no override, so null is restored.
    const engine::MaterialRef* finish = knocked->get<engine::MaterialRef>("finish");
    mesh->material_override = finish != nullptr ? *finish : nullptr;
  }
  // This can free the record, so it follows the last read of `knocked`.
  car.remove_meta(actor_keys::INCIDENT);
  blink(car, false);
}

// ---- the player's crash -----------------------------------------------------------------------

void road_incidents::strike(drive& city, const vec3& point, const vec3& normal, float closing, bool moving) {
  // The cooldown keeps one collision that lasts several steps from counting as several hits.
  if (city.riding() || disabled || !(std::isfinite(closing) && closing >= LEAST_HIT) || cooldown > 0.0f) return;
  if (!engine::finite(point) || !engine::finite(normal)) return;
  cooldown = COOLDOWN;
  city.coupe->hit(point, closing);
  const engine::Transform3D placed = city.vehicle->global_transform();
  const vec3 r = placed.inverse() * point;
  const float side = glm::dot(normal, left_axis(placed));
  const float front = glm::dot(normal, forward_axis(placed));
  // The vertical part of r × normal, a scaled lever arm that says how far the hit turns the car.
  // Head-on at x = 0.5 with front = -1 it is 0.235, which at 10 m/s gives a yaw kick of about
  // 0.25.
  const float leverage = std::clamp(0.47f * (r.z * side - r.x * front), -1.0f, 1.0f);
  yaw_kick = leverage * std::min(2.4f, 0.105f * closing);
  // Damage adds up across hits: nothing at 5 m/s or less, 0.5 at 17 m/s, so a second such hit
  // reaches 1 and disables the car.
  severity = std::min(1.0f, severity + std::max(0.0f, closing - 5.0f) / 24.0f);
  const int style = std::clamp(city.coupe->body_style, 0, static_cast<int>(HEIGHTS.size()) - 1);
  const bool high = style == 3 || style == 4;
  const bool tip = closing * (std::fabs(side) + 0.38f * std::fabs(leverage)) > (high ? 15.2f : 18.5f);
  // Lesser hits end here, having left their damage, severity and yaw kick while the car stays
  // drivable.
  if (!(closing >= 20.0f || (tip && closing >= 14.0f) || severity >= 1.0f)) return;
  disabled = true;
  // The sign chooses the side to roll to, taken from the leverage when the hit is nearly straight;
  // the size scales the hop in `pose`. Without a tip, `pose` plays the nose wobble.
  if (tip) direction = (std::fabs(side) > 0.1f ? sign_of(side) : sign_of(leverage)) * (moving ? 1.0f : 0.74f);
  if (city.cabin.attached()) city.cabin->enabled = false;
  city.body->visible = true;
  city.speed = city.drift = 0.0f;
  city.vehicle->velocity = vec3(0.0f);
  city.chase.reset();
}

void road_incidents::pose(drive& city, float dt) {
  if (!disabled) return;
  // Keeps counting after the roll has ended, since the wobble and the lamps run on it too.
  roll_time += std::max(0.0f, std::isfinite(dt) ? dt : 0.0f);
  const float t = std::min(roll_time / ROLL_TIME, 1.0f);
  fastback& car = *city.coupe;
  if (direction != 0.0f) {
    // Onto its roof in 1.26 s with a slight wobble on the way, hopping as it goes.
    const float angle = sign_of(direction) * engine::PI *
                        (1.0f - std::pow(1.0f - t, 1.68f) + 0.064f * std::sin(3.0f * engine::PI * t) * t * (1.0f - t));
    const float hop = std::sin(engine::PI * t) * std::fabs(direction) * 0.48f;
    if (car.floor_pan != nullptr) car.floor_pan->visible = true;
    const int style = std::clamp(car.body_style, 0, static_cast<int>(HEIGHTS.size()) - 1);
    city.body->transform = tumble(engine::mat3(1.0f), angle, HEIGHTS[static_cast<size_t>(style)], hop);
  } else {
    // A nose wobble that dies away.
    city.body_pitch = std::atan2(city.rear - city.front, 2.78f) +
                      0.063f * std::exp(-3.4f * roll_time) * std::sin(18.0f * roll_time);
    city.body->set_rotation_scale(vec3(city.body_pitch, 0.0f, city.body_roll));
  }
  const bool lit = hazard_lit(roll_time);
  for (engine::MeshInstance* lamp : car.signals) {
    if (lamp != nullptr) lamp->visible = lit;
  }
}

void road_incidents::repair(drive& city) {
  disabled = false;
  direction = roll_time = severity = yaw_kick = cooldown = 0.0f;
  // Undoes the roll, which `pose` wrote straight into this transform.
  city.body->transform = engine::Transform3D{};
  fastback& car = *city.coupe;
  if (car.floor_pan != nullptr) car.floor_pan->visible = false;
  car.settle();
  car.repair();
}

void road_incidents::contacts(drive& city, const std::vector<engine::Node*>& cars, bool free) {
  if (free || disabled) return;
  const vec2 footprint = city.riding() ? MOTO_FOOTPRINT : CAR_FOOTPRINT;
  for (engine::Node* car : cars) {
    if (car == nullptr || !car->is_visible_in_tree()) continue;
    // Read again for each car, because the push for an earlier one may have moved the player's
    // vehicle.
    const engine::Transform3D mine = city.vehicle->global_transform();
    const engine::Transform3D theirs = car->global_transform();
    const vec2 size = size_of(*car);
    const vec3 push = overlap(mine, theirs, footprint, size);
    if (push == vec3(0.0f)) continue;
    const vec3 n = glm::normalize(push);  // from that vehicle toward the player's
    // Has to be read before `halt`, which may create the record.
    const bool knocked_before = record(*car) != nullptr;
    const vec3 forward = forward_axis(mine), left = left_axis(mine);
    const vec3 travel = forward * city.speed + left * city.drift;
    const vec3 relative = travel - forward_axis(theirs) * actor_keys::road_speed(*car);
    // n points at the player, so approaching gives a negative product. Driving at 10 m/s into a
    // car ahead doing 4 m/s the same way closes at 6 m/s; if it comes head-on, at 14 m/s.
    const float closing = std::max(0.0f, -glm::dot(relative, n));
    // Where each touches the other, on its own body at bumper height.
    vec3 on_mine = mine.inverse() * theirs.origin;
    on_mine = vec3(std::clamp(on_mine.x, -0.92f, 0.92f), 0.69f, std::clamp(on_mine.z, -2.2f, 2.2f));
    vec3 on_theirs = theirs.inverse() * mine.origin;
    on_theirs = vec3(std::clamp(on_theirs.x, -size.x, size.x), 0.69f, std::clamp(on_theirs.z, -size.y, size.y));
    halt(*car, theirs * on_theirs, -n, closing);
    strike(city, mine * on_mine, n, closing, true);
    if (knocked_before && closing < LEAST_KNOCK) {
      // A car knocked earlier that the player's car rests against or eases into gives way: it is
      // shoved aside by the overlap and the player's car keeps its motion. It waits as long as the
      // player stays near, so otherwise a car pinned against it (a wall or a queue behind) could
      // never drive or reverse away.
      shove(*car, -push);
      continue;
    }
    // If the push itself runs into something, the sideways slide ends there.
    if (city.vehicle->move_and_collide(push)) city.drift = 0.0f;
    // `strike` may just have disabled the car and zeroed its motion; going on would give it a
    // rebound.
    if (disabled) return;
    if (closing > 0.01f) {
      // Hitting a standing car at 10 m/s adds 11.4 m/s along n, leaving 1.4 m/s backward and a
      // speed of about -1.1. The second limit matters when the other vehicle brings the speed: a
      // standing player hit at 15 m/s is thrown at 3.4 m/s, not 17.1.
      const vec3 rebound = travel + n * std::min(1.14f * closing, std::fabs(glm::dot(travel, n)) + 3.4f);
      city.speed = std::clamp(0.78f * glm::dot(rebound, forward), -7.0f, 25.0f);
      city.drift = std::clamp(0.6f * glm::dot(rebound, left), -5.0f, 5.0f);
      city.vehicle->velocity = rebound;
    }
  }
}

}  // namespace city
