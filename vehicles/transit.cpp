#include "vehicles/transit.h"

#include "characters/walker.h"
#include "core/drive.h"
#include "core/furnish.h"
#include "engine/physics/character_body.h"
#include "engine/physics/static_body.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/shader_material.h"
#include "vehicles/actor_keys.h"
#include "vehicles/boulevard.h"
#include "vehicles/headway.h"
#include "vehicles/road_incidents.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace city {

using engine::vec2;
using engine::vec3;

namespace {

constexpr float FREE = std::numeric_limits<float>::infinity();

// The stop's timeline, s after the bus came to rest.
constexpr float OPEN_FROM = 0.26f, OPEN_TO = 1.08f;
constexpr float CLOSE_FROM = 4.93f, CLOSE_TO = 5.79f;
constexpr float DECIDE_FROM = 1.15f, DECIDE_TO = 1.42f;
constexpr float WALK_TIME = 2.3f;  // s between pavement and bus, from DECIDE_TO
constexpr float PAST = 1.0f;       // m past the stop point before its state is cleared

// The merge test: a ring vehicle from 12 m ahead of the bus to its braking distance plus 11 m
// behind it holds the bus; a body in the lane to the bus's left within these limits does too.
constexpr float AHEAD_CLEAR = 12.0f, BEHIND_BASE = 11.0f, MOVING = 1.0f;
constexpr float ABOVE = 2.0f, LANE_SLACK = 2.15f, BEHIND_LEAST = 9.0f, BEHIND_SECONDS = 4.0f;

// The door leaves, in the bus's frame: pushed out from the right side, then slid apart.
constexpr float LEAF_SIDE = -1.11f, LEAF_PUSH = 0.079f, LEAF_SHUT = 0.322f, LEAF_SLIDE = 0.626f;

// The rider.
constexpr vec3 INSIDE{0.02f, 0.457f, 0.0f};  // a point in the middle of the bus, its own frame
constexpr float HIDDEN_BELOW = 0.19f;         // door opening under which a rider aboard is hidden
constexpr float STEP_FROM = 0.19f, STEP_TO = 0.62f;  // the step up into the bus along the walk
constexpr float GAIT_MOST = 1.9f, TURN_RATE = 5.2f, KERB_LIFT = 0.16f, STRIDE_LENGTH = 1.53f;
constexpr float NEXT_AFTER_RIDE = 12.0f;

// The stop sign: pole, plate and the pictures on both faces (full sizes, m).
constexpr float SIGN_ALONG = 2.85f;  // m past the stop point, in the bay
constexpr float SIGN_OUT = 3.61f;    // m right of the bay lane
constexpr float POLE_DIAMETER = 0.075f, POLE_BELOW = 1.1f, POLE_ABOVE = 2.78f;
constexpr float BODY_LIFT = 0.85f, BODY_HEIGHT = 3.9f, BODY_RADIUS = 0.055f;
constexpr float SIGN_LIFT = 2.24f;
constexpr std::string_view POLE_COLOUR = "758187", PLATE_COLOUR = "17538e", PANEL_COLOUR = "faf3da";
constexpr std::string_view BUS_COLOUR = "1c303c", WINDOW_COLOUR = "cadde2";

// The left of the path's direction of increasing offset at `at`: the right of the bus's travel,
// toward the bay and the pavement.
vec3 away_at(const engine::Curve3D& path, float at) {
  const vec3 t = path.sample(at + 1.0f) - path.sample(at - 1.0f);
  return road_incidents::horizontal(vec3(t.z, 0.0f, -t.x));
}

// Distance from `p` to the segment from `a` to `b`.
float segment_distance(const vec3& p, const vec3& a, const vec3& b) {
  const vec3 ab = b - a;
  const float l2 = glm::dot(ab, ab);
  const float t = l2 > 1e-9f ? std::clamp(glm::dot(p - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
  return glm::length(p - (a + ab * t));
}

// The facing of a node about the vertical: yaw θ faces (sin θ, 0, cos θ).
float yaw_of(const engine::Node& node) {
  const vec3 f = node.transform.basis[2];
  return std::atan2(f.x, f.z);
}

}  // namespace

// ---- the bays ---------------------------------------------------------------------------------

float transit::lateral(float at) {
  const float d = std::abs(at - site_of(at));
  if (!(d <= BAY_REACH)) return 0.0f;
  return BAY * (1.0f - engine::smoothstep(BAY_FULL, BAY_END, d));
}

vec3 transit::lane(const engine::Curve3D& path, float at) {
  const vec3 p = path.sample(at);
  const float side = lateral(at);
  if (side == 0.0f) return p;
  return p + away_at(path, at) * side;
}

// ---- one stop ---------------------------------------------------------------------------------

void transit::clear_stop() {
  berth = 0.0f;
  departing = false;
  elapsed = 0.0f;
  animate(0.0f);
}

float transit::allowance(const boulevard& road, const std::vector<engine::Node*>& cars, float at, float speed,
                         const engine::Node* subject, float dt) {
  const float step = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
  const float site = site_of(at);
  const float remaining = at - site;
  // 2. Far from the stop, or past it: nothing to do here.
  if (!(remaining <= APPROACH && remaining >= -PAST)) {
    clear_stop();
    return FREE;
  }
  if (departing) return FREE;
  // 4. Brake to a halt at the stop point; arrived once at rest there.
  if (berth == 0.0f) {
    if (remaining > ARRIVED || !(speed <= RESTING)) return std::max(0.0f, remaining);
    berth = site;
    elapsed = 0.0f;
    boarding = false;
  }
  // 5. The doors.
  elapsed += step;
  animate(engine::smoothstep(OPEN_FROM, OPEN_TO, elapsed) * (1.0f - engine::smoothstep(CLOSE_FROM, CLOSE_TO, elapsed)));
  if (elapsed < DWELL) return 0.0f;
  if (!clear_to_merge(road, cars, at, subject)) return 0.0f;
  departing = true;
  return FREE;
}

bool transit::clear_to_merge(const boulevard& road, const std::vector<engine::Node*>& cars, float at,
                             const engine::Node* subject) const {
  const size_t n = std::min({cars.size(), road.offsets.size(), road.speeds.size(), road.cruises.size()});
  for (size_t i = 0; i < n; ++i) {
    if (cars[i] == coach) continue;
    const float behind = road.offsets[i] - at;
    const float u = road.speeds[i] > MOVING ? road.cruises[i] : road.speeds[i];
    if (behind > -AHEAD_CLEAR && behind < BEHIND_BASE + u * u / (2.0f * ACCEL)) return false;
  }
  const engine::CharacterBody* player = road.world.vehicle;
  if (!road.world.survey_only && player != nullptr && player->visible && player != subject && !gap_to(player)) {
    return false;
  }
  return gap_to(subject);
}

bool transit::gap_to(const engine::Node* body) const {
  if (body == nullptr || coach == nullptr) return true;
  const engine::Transform3D bus = coach->global_transform();
  const vec3 d = body->global_position() - bus.origin;
  if (!(std::abs(d.y) <= ABOVE)) return true;
  const vec3 left = glm::normalize(bus.basis[0]);
  if (!(std::abs(glm::dot(d, left) - BAY) <= LANE_SLACK)) return true;
  const vec3 forward = glm::normalize(bus.basis[2]);
  const float z = glm::dot(d, forward);
  const float w = headway::projected(body, forward);
  return z > AHEAD_CLEAR || z < -std::max(BEHIND_LEAST, BEHIND_SECONDS * w);
}

void transit::animate(float value) {
  if (value == door) return;
  door = value;
  if (coach == nullptr) return;
  const std::vector<engine::Node*> leaves = actor_keys::nodes(*coach, actor_keys::LEAVES);
  const float out = LEAF_SIDE - LEAF_PUSH * engine::smoothstep(0.0f, 0.21f, door);
  const float apart = LEAF_SHUT + LEAF_SLIDE * engine::smoothstep(0.15f, 1.0f, door);
  for (size_t i = 0; i < leaves.size() && i < 2; ++i) {
    if (leaves[i] == nullptr) continue;
    leaves[i]->transform.origin = vec3(out, 0.0f, apart * (2.0f * static_cast<float>(i) - 1.0f));
  }
}

// ---- the stop signs ---------------------------------------------------------------------------

void transit::setup(boulevard& platforms, const engine::Curve3D& path) {
  if (signs != nullptr) platforms.remove_child(signs);
  for (engine::Node* p : poles) platforms.remove_child(p);
  signs = nullptr;
  poles.clear();
  if (!(path.length() > 0.0f)) return;

  furnish kit;
  for (const float site : {PICKUP, EXIT}) {
    const vec3 origin = lane(path, site - SIGN_ALONG);
    const vec3 heading = road_incidents::horizontal(lane(path, site - SIGN_ALONG - 1.0f) - lane(path, site - SIGN_ALONG + 1.0f));
    if (!engine::finite(origin) || heading == vec3(0.0f)) continue;
    const vec3 right(-heading.z, 0.0f, heading.x);
    const vec3 pole = origin + right * SIGN_OUT;
    const vec3 up(0.0f, 1.0f, 0.0f);
    kit.stem(pole - up * POLE_BELOW, pole + up * POLE_ABOVE, POLE_DIAMETER, POLE_COLOUR);
    if (platforms.world.physics != nullptr) {
      auto body = std::make_unique<engine::StaticBody>(*platforms.world.physics, "bus_stop_pole", 1);
      body->transform.origin = pole + up * BODY_LIFT;
      body->add_cylinder(BODY_RADIUS, BODY_HEIGHT);
      poles.push_back(platforms.add_child(std::move(body)));
    }
    // The plate faces along the road; each face shows a panel with a bus on it.
    const engine::quat turn = engine::quat_from_euler(vec3(0.0f, std::atan2(heading.x, heading.z), 0.0f));
    const vec3 centre = pole + up * SIGN_LIFT;
    const vec3 axis = turn * vec3(0.0f, 0.0f, 1.0f);
    const vec3 across = turn * vec3(1.0f, 0.0f, 0.0f);
    kit.piece(kit.cube, centre, vec3(0.581f, 0.739f, 0.073f), PLATE_COLOUR, turn);
    for (const float s : {-1.0f, 1.0f}) {
      const vec3 face = centre + axis * (0.043f * s);
      kit.piece(kit.cube, face, vec3(0.47f, 0.543f, 0.012f), PANEL_COLOUR, turn);
      kit.piece(kit.cube, face + axis * (0.011f * s), vec3(0.315f, 0.309f, 0.015f), BUS_COLOUR, turn);
      kit.piece(kit.cube, face + axis * (0.02f * s) + up * 0.04f, vec3(0.269f, 0.132f, 0.011f), WINDOW_COLOUR, turn);
      for (const float w : {-1.0f, 1.0f}) {
        kit.piece(kit.cube, face + axis * (0.019f * s) - up * 0.149f + across * (0.095f * w),
                  vec3(0.059f, 0.122f, 0.016f), BUS_COLOUR, turn);
      }
    }
  }
  if (kit.positions.empty()) return;
  auto mesh = std::make_unique<engine::MeshInstance>("bus_stop_signs");
  mesh->mesh = kit.bake();
  mesh->visibility_range_end = SIGN_SIGHT;
  signs = platforms.add_child(std::move(mesh));
}

// ---- the rider --------------------------------------------------------------------------------

bool transit::ride(drive& city, walker& figure, street_people::Pedestrian& state, float dt) {
  surroundings world;
  world.survey_only = city.survey_only;
  world.path = &city.traffic_path;
  world.vehicle = city.vehicle;
  world.person = city.person.get();
  world.walking = city.person->walking;
  world.camera = city.camera->global_position();
  world.height_at = [&city](const vec3& p) { return city.height_at(p); };
  return ride(world, figure, state, dt);
}

bool transit::ride(const surroundings& world, walker& figure, street_people::Pedestrian& state, float dt) {
  // 1.-2. Where the rider sits in the bus, and whether this stop is where it gets off.
  if (coach == nullptr || world.path == nullptr) return false;
  const float step = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
  const vec3 inside = coach->global_transform() * INSIDE;
  const bool leaving = aboard && berth == EXIT;
  // 3. Riding with the doors shut: hidden inside.
  if (aboard && door < HIDDEN_BELOW) {
    figure.visible = false;
    figure.transform.origin = inside;
    return true;
  }
  // 4. Boarding needs the rider waiting at the stop, on its line, and the bus standing there.
  if (!aboard && !(state.at >= PICKUP && berth == PICKUP && !(state.duration > 0.0f) && state.offset == vec3(0.0f))) {
    return false;
  }
  // 5. The pavement point of this stop.
  const engine::Curve3D& path = *world.path;
  const float site = leaving ? EXIT : PICKUP;
  const float margin = std::isfinite(state.margin) ? state.margin : 0.0f;
  vec3 pavement = path.sample(site) + away_at(path, site) * margin;
  const float seen = glm::length(pavement - world.camera);
  const bool close = !world.survey_only && seen < DETAIL;
  if (close && world.height_at) {
    const float ground = world.height_at(pavement);
    if (ground > 0.25f) pavement.y = engine::lerp(ground, pavement.y, engine::smoothstep(GROUND_FULL, DETAIL, seen));
  }
  // 6. The decision: is the way between pavement and bus free of the player?
  if (elapsed >= DECIDE_FROM && elapsed < DECIDE_TO && !boarding) {
    bool free = true;
    if (world.walking) {
      if (world.person != nullptr) free = segment_distance(world.person->global_position(), pavement, inside) > ON_FOOT_ROOM;
      if (free && !world.survey_only && world.vehicle != nullptr && world.vehicle->visible) {
        free = segment_distance(world.vehicle->global_position(), pavement, inside) > VEHICLE_ROOM;
      }
    } else if (world.vehicle != nullptr) {
      free = segment_distance(world.vehicle->global_position(), pavement, inside) > VEHICLE_ROOM;
    }
    boarding = free;
  }
  // 7. The way was not free: the rider waits for the next bus.
  if (!aboard && !boarding) return false;
  // 8. Along the way from pavement to bus.
  const float progress = boarding ? std::clamp((elapsed - DECIDE_TO) / WALK_TIME, 0.0f, 1.0f) : 0.0f;
  const float along = leaving ? 1.0f - progress : (aboard ? 1.0f : progress);
  const float q = engine::smoothstep(0.0f, 1.0f, along);
  vec3 point = pavement + (inside - pavement) * q;
  point.y = engine::lerp(pavement.y, inside.y, engine::smoothstep(STEP_FROM, STEP_TO, q));
  // 9. The walk is over: aboard after boarding, on the pavement after alighting.
  if (progress >= 1.0f && (leaving || !aboard)) {
    aboard = !leaving;
    state.at = site;
    state.sign = 1.0f;
    state.next = NEXT_AFTER_RIDE;
    state.activity = 0;
    state.hold = 0.0f;
  }
  // 10. Placement, facing the way it goes.
  const float gait =
      progress > 0.0f ? std::min(GAIT_MOST, glm::length(point - figure.transform.origin) / std::max(0.001f, step)) : 0.0f;
  figure.transform.origin = point;
  figure.visible = true;
  const vec3 facing = road_incidents::horizontal(leaving ? pavement - inside : inside - pavement);
  if (facing != vec3(0.0f)) {
    const float now = yaw_of(figure);
    const float turn = std::clamp(engine::angle_difference(now, std::atan2(facing.x, facing.z)), -TURN_RATE * step, TURN_RATE * step);
    figure.transform.basis = engine::basis_from_euler(vec3(0.0f, now + turn, 0.0f));
  }
  // 11. The map's state, or the figure's pose.
  if (world.survey_only) {
    state.moving = gait > 0.08f;
    state.stride = std::fmod(state.stride + gait * step / STRIDE_LENGTH, 1.0f);
    if (!(state.stride >= 0.0f)) state.stride = 0.0f;
    state.lift = point.y - pavement.y;
    return true;
  }
  if (figure.rig != nullptr) figure.rig->visible = close;
  if (state.proxy != nullptr) state.proxy->visible = !close;
  if (close) {
    if (figure.built()) {
      figure.pose(step, gait, 0.0f, 0.0f, false, false, 0.0f, 0.0f, false, std::sin(engine::PI * q) * KERB_LIFT);
    }
  } else if (state.proxy != nullptr) {
    if (auto shader = std::dynamic_pointer_cast<engine::ShaderMaterial>(state.proxy->material_override)) {
      shader->set_param("stride", vec2(figure.phase, 0.0f));
    }
  }
  return true;
}

}  // namespace city
