/*
 * Walks the pedestrians along the pavement beside the traffic path, or beside a side-street ride
 * that borrows one. add puts a figure in city.pedestrians and its state in walkers under the same
 * index, and tick pairs the two by that index. Each step, tick turns a distance along a curve plus
 * a sideways margin into a pavement point, lets avoid and activity change the state, then moves,
 * turns and poses the figure. The state's offset holds the displacement from that point, so a
 * dodge leaves the place along the path untouched. Near the camera the full figure is shown and
 * tests the ground and obstacles; farther off a one-mesh proxy stands in.
 */
#include "characters/street_people.h"

#include "core/drive.h"
#include "core/furnish.h"
#include "engine/scene/shader_material.h"
#include "vehicles/actor_keys.h"
#include "vehicles/road_incidents.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace city {

using engine::vec2;
using engine::vec3;

namespace {

constexpr float TAU = 6.28318530718f;
constexpr float PI = 3.14159265359f;
constexpr float SEA = 0.25f;  // ground at or below this is no ground

// A mod b for positive b, never negative.
float mod_pos(float a, float b) { return static_cast<float>(engine::fmod_pos(a, b)); }

// A sound ground height: finite and above the sea.
bool solid_ground(float y) { return std::isfinite(y) && y > SEA; }

vec3 flat_axis(const engine::Transform3D& t, int column) { return street_people::horizontal(t.basis[column]); }

// Heading of the node's +z axis: 0 along +z, a quarter turn along +x. A uniform scale cancels in
// the ratio, so the scaled figures need no normalising.
float yaw_of(const engine::Node& node) {
  const vec3 z = node.transform.basis[2];
  return std::atan2(z.x, z.z);
}

}  // namespace

// tick compares several of these results with zero and keeps its earlier heading when there is no
// direction to take.
vec3 street_people::horizontal(const vec3& v) { return road_incidents::horizontal(v); }

// ---- making the pedestrians ---------------------------------------------------------------------

street_people::Proxy street_people::proxy_mesh(const walker& figure, int i) {
  // The look is clamped to 0..4 before it indexes the table, so a number outside that range takes
  // the nearest end.
  const walker::Fabric& fabric = walker::FABRICS[static_cast<size_t>(std::clamp(figure.look, 0, 4))];
  const std::string_view skin = SKINS[static_cast<size_t>((i + 1) % 3)];
  const std::string_view hair = HAIRS[static_cast<size_t>((i + 1) % 3)];
  furnish kit;
  const auto ball = [&kit](const vec3& at, const vec3& size, std::string_view colour) {
    kit.piece(kit.ball, at, size, colour);
  };
  ball({0.0f, 1.176f, 0.0f}, {0.44f, 0.699f, 0.319f}, fabric.jacket);
  ball({0.0f, 1.33f, 0.0f}, {0.553f, 0.252f, 0.296f}, fabric.jacket);
  ball({0.0f, 1.177f, -0.178f}, {0.31f, 0.398f, 0.196f}, fabric.trousers);
  ball({0.0f, 1.602f, 0.032f}, {0.251f, 0.339f, 0.275f}, skin);
  ball({0.0f, 1.702f, -0.007f}, {0.28f, 0.201f, 0.311f}, hair);
  if (figure.hairstyle != 0) ball({0.0f, 1.541f, -0.117f}, {0.25f, 0.342f, 0.143f}, hair);
  if (figure.cap != nullptr && figure.cap->visible) kit.box(0.0f, 1.71f, 0.155f, 0.261f, 0.046f, 0.183f, fabric.jacket);
  Proxy proxy;
  // The order of the pieces matters: vertices before parts.x are torso and head, those from x up
  // to y are legs and shoes, and those from y on are arms and hands. The material receives these
  // two limits, so a new piece has to go into its own group.
  proxy.parts.x = static_cast<int>(kit.positions.size());
  for (const float s : {-1.0f, 1.0f}) {
    kit.stem({0.103f * s, 0.974f, 0.0f}, {0.108f * s, 0.084f, 0.0f}, 0.15f, fabric.trousers);
    kit.box(0.108f * s, 0.069f, 0.061f, 0.142f, 0.112f, 0.279f, fabric.accent);
  }
  proxy.parts.y = static_cast<int>(kit.positions.size());
  for (const float s : {-1.0f, 1.0f}) {
    kit.stem({0.217f * s, 1.369f, 0.0f}, {0.277f * s, 0.841f, 0.026f}, 0.128f, fabric.jacket);
    ball({0.278f * s, 0.809f, 0.048f}, {0.09f, 0.169f, 0.109f}, skin);
  }
  proxy.mesh = kit.bake();
  return proxy;
}

void street_people::add(drive& city, int i) {
  // Pedestrians must be added in order without gaps: i has to equal the current count, or the
  // indices of walkers and city.pedestrians would drift apart.
  if (i < 0 || i >= COUNT || i != static_cast<int>(city.pedestrians.size())) return;
  auto node = std::make_unique<walker>("pedestrian_" + std::to_string(i));
  // The city takes ownership of the node; the plain pointer kept here and in city.pedestrians does
  // not own it.
  walker* figure = static_cast<walker*>(city.add_child(std::move(node)));
  engine::MeshInstance* proxy = nullptr;
  // In survey mode no body is built and proxy stays null; the walker is then just a node with a
  // position and a walking state.
  if (!city.survey_only) {
    figure->build(city.town, i % 6 + 1);
    figure->customize((3 * i) % 5, (i + 2) % 3);
    // Three sizes in turn: 0.93, 0.985 and 1.04. tick reads the size back from the basis each
    // step, because setting a new yaw rewrites the scale too.
    const float scale = 0.93f + 0.055f * static_cast<float>(i % 3);
    figure->set_rotation_scale(vec3(0.0f), vec3(scale));
    figure->phase = mod_pos(2.39f * static_cast<float>(i), TAU);
    figure->sway = 1.73 * i;
    // proxy_mesh reads the look, hairstyle and cap from the figure, so it comes after build and
    // customize.
    const Proxy made = proxy_mesh(*figure, i);
    auto mesh = std::make_unique<engine::MeshInstance>(made.mesh, "proxy");
    // One material per walker, since tick writes each one's own gait phase into it.
    auto material = std::make_shared<engine::ShaderMaterial>("stride");
    material->set_param("parts", made.parts);
    material->set_param("stride", vec2(figure->phase, 0.0f));
    mesh->material_override = material;
    mesh->cast_shadow = engine::ShadowCasting::off;
    mesh->extra_cull_margin = 0.42f;
    mesh->set_rotation_scale(vec3(0.0f), walker::PROPORTIONS[static_cast<size_t>(figure->build_id)]);
    proxy = static_cast<engine::MeshInstance*>(figure->add_child(std::move(mesh)));
  }
  city.pedestrians.push_back(figure);
  register_(city, i, *figure, proxy);
}

void street_people::register_(drive& city, int i, walker& figure, engine::MeshInstance* proxy) {
  Pedestrian state;
  const float length = city.traffic_path.length();
  // Starts are a sixth of the path apart, from 110 m on and wrapped at the end: with 600 m, i = 5
  // gives 610, hence 10 m. A path without length gives 0 and avoids a modulo by zero.
  state.at = length > 0.0f ? mod_pos(110.0f + static_cast<float>(i) * length / 6.0f, length) : 0.0f;
  state.proxy = proxy;
  state.stride = static_cast<float>(engine::frac(0.371 * i));
  state.next = 10.0f + mod_pos(5.31f * static_cast<float>(i), 14.0f);
  // Starting the cycle at i staggers the activities: the first one is taken at i + 1, so even
  // walkers begin with the phone and odd ones with a look around.
  state.cycle = i;
  // The sign chooses the side of the path and the size is the distance from it, so even and odd
  // walkers use opposite pavements.
  state.margin = i % 2 == 0 ? 7.45f : -11.47f;
  // The rider starts 9 m short of the pickup point, walks up to it and waits there.
  if (i == transit::RIDER) {
    state.at = transit::PICKUP - 9.0f;
    state.next = 15.0f;
  }
  walkers.push_back(state);
  // Hidden until tick has a place for it.
  figure.visible = false;
}

// ---- lending to side-street rides --------------------------------------------------------------

void street_people::assign(drive& city, int key, const commute::Run& run, float near) {
  const engine::Curve3D& curve = run.curve;
  const float length = curve.length();
  // The start clamp below needs room for 4 m at each end.
  if (!(length >= 8.0f) || !std::isfinite(near)) return;
  for (int i = CENTRE; i < COUNT && i < static_cast<int>(walkers.size()); ++i) {
    Pedestrian& state = walkers[static_cast<size_t>(i)];
    // A walker is taken while its key still names a running ride. One whose ride has ended is free
    // even before tick clears the key.
    if (state.key >= 0 && city.commute.rides.count(state.key) != 0) continue;
    const float distance = run.width > 3.0f ? 9.84f : 6.42f;
    // The start lies toward the longer part of the curve: on 100 m, near = 20 gives 52 and near =
    // 80 gives 48. The clamp keeps 4 m at both ends, which also leaves room for the samples 1 m
    // either side.
    const float start = std::clamp(near < length / 2.0f ? near + 32.0f : near - 32.0f, 4.0f, length - 4.0f);
    const vec3 tangent = horizontal(curve.sample(start + 1.0f) - curve.sample(start - 1.0f));
    const vec3 side(tangent.z, 0.0f, -tangent.x);
    const vec3 middle = curve.sample(start);
    for (const float s : {1.0f, -1.0f}) {
      vec3 spot = middle + side * distance * s;
      const float floor = city.survey_only && city.vista->sky != nullptr
                              ? city.vista->sky->height(vec2(spot.x, spot.z))
                              : city.height_at(spot);
      // The ground must lie within 2.3 m of the curve's height, which rules out a spot far above
      // or below the road.
      if (!solid_ground(floor) || std::fabs(floor - middle.y) > 2.3f) continue;
      spot.y = floor;
      if (city.survey_only) {
        if (city.vista->sky == nullptr || !city.vista->sky->open_footway(vec2(spot.x, spot.z))) continue;
      } else if (!clear(city, spot - 0.6f * tangent, spot, nullptr)) {
        continue;
      }
      state.key = key;
      state.margin = distance * s;
      state.at = start;
      // Walks away from near: with near at 20 and the start at 52 the sign is +1, toward the
      // curve's end.
      state.sign = near < start ? 1.0f : -1.0f;
      state.offset = vec3(0.0f);
      state.time = state.duration = state.hold = state.cooldown = state.pause = 0.0f;
      // Makes tick set height and heading outright instead of easing them from wherever the figure
      // last stood.
      state.first = true;
      state.activity = WALK;
      state.next = 9.0f + mod_pos(2.7f * static_cast<float>(i) + static_cast<float>(key), 11.0f);
      return;
    }
    return;  // the first free pedestrian is the only one tried
  }
}

// ---- the free step test and the reaction to a mover -------------------------------------------

bool street_people::clear(drive& city, const vec3& start, const vec3& end, const std::vector<engine::Node*>* traffic) {
  // Written as a negated comparison so that a NaN height fails as well.
  if (!solid_ground(end.y) || !(std::fabs(end.y - start.y) <= 0.62f)) return false;
  engine::PhysicsWorld& world = city.services().physics;
  engine::RayQuery ray;
  // The ray runs 0.8 m above the ground at both ends, so kerbs and other low edges do not stop the
  // step.
  ray.from = start + vec3(0.0f, 0.8f, 0.0f);
  ray.to = end + vec3(0.0f, 0.8f, 0.0f);
  ray.mask = 1;
  if (world.intersect_ray(ray)) return false;
  if (city.person.get() != nullptr) {
    // This is the person's own query, borrowed: its transform and mask are overwritten here.
    engine::ShapeQuery& sensor = city.person->sensor;
    sensor.transform = engine::Transform3D::translated(end + vec3(0.0f, 0.94f, 0.0f));
    sensor.mask = driver::MASK;
    if (!world.intersect_shape(sensor).empty()) return false;
  }
  if (traffic == nullptr) return true;
  for (const engine::Node* car : *traffic) {
    if (car == nullptr || !car->visible) continue;
    const engine::Transform3D t = car->global_transform();
    const vec3 d = end - t.origin;
    if (glm::dot(d, d) > 100.0f) continue;
    // The transpose serves as the inverse, which holds for a car basis without scale.
    const vec3 local = glm::transpose(t.basis) * d;
    const vec2 size = road_incidents::size_of(*car);
    // The blocked length grows with speed, ahead and behind alike: a half-length of 2.29 m at
    // speed 10 gives 2.29 + 0.6 + 4.4 = 7.29 m.
    const float reach = size.y + 0.6f + 0.44f * std::fabs(actor_keys::road_speed(*car));
    if (std::fabs(local.x) < size.x + 0.62f && std::fabs(local.z) < reach && std::fabs(local.y) < 1.9f) return false;
  }
  return true;
}

// Reacts to one mover and returns true if it concerned this walker. The outcome is a short wait, a
// sideways leap for tick to carry out, or, with nowhere to go, a wait that also halts the player's
// vehicle or person.
bool street_people::avoid(drive& city, Pedestrian& state, const vec3& pos, engine::Node& mover, vec3 velocity,
                          vec2 extent, const std::vector<engine::Node*>& cars, const vec3& away) {
  const engine::Transform3D t = mover.global_transform();
  const vec3 relative = pos - t.origin;
  if (!engine::finite(relative) || std::fabs(relative.y) > 1.85f || glm::dot(relative, relative) > 900.0f) return false;
  velocity.y = 0.0f;
  const float speed = engine::finite(velocity) ? glm::length(velocity) : 0.0f;
  const vec3 forward = flat_axis(t, 2), lateral = flat_axis(t, 0);
  // Almost at rest a velocity has no reliable direction, so the mover's own forward axis is used
  // below 0.1.
  const vec3 axis = speed > 0.1f ? velocity / speed : forward;
  const vec3 right(axis.z, 0.0f, -axis.x);
  const float side = glm::dot(right, relative);
  const float along = glm::dot(axis, relative);
  // Projects the mover's half-width and half-length onto its direction of travel and, below,
  // across it. Driving straight with extent (0.99, 2.29) gives reach 2.29 and width 0.99; sliding
  // sideways swaps them.
  const float reach = std::fabs(glm::dot(forward, axis)) * extent.y + std::fabs(glm::dot(lateral, axis)) * extent.x;
  const float width = std::fabs(glm::dot(forward, right)) * extent.y + std::fabs(glm::dot(lateral, right)) * extent.x;
  // The danger zone stretches with speed: for that extent at speed 10 it runs from 2.69 m behind
  // the centre to 10.23 m ahead, and 1.56 m to either side.
  if (std::fabs(side) > width + 0.57f || along < -reach - 0.4f || along > reach + 0.64f + 0.73f * speed) return false;
  // A slow mover, or one whose centre has gone past, needs no leap. Leaving here also keeps a
  // near-zero speed out of the division below.
  if (speed < 0.28f || along < -0.2f) {
    state.hold = 0.24f;
    return true;
  }
  // Leaps to the side the walker is already on; within 0.32 m of the middle line that says little,
  // so the side away from the path is preferred.
  const float preferred =
      std::fabs(side) > 0.32f ? (side > 0.0f ? 1.0f : -1.0f) : (glm::dot(away, right) >= 0.0f ? 1.0f : -1.0f);
  for (const float scale : {1.0f, 0.61f}) {
    for (const float s : {preferred, -preferred}) {
      // The target is measured from the mover's line, so the present side is subtracted. With
      // width 0.99 the long leap ends 2.25 m from the line; a walker already 1 m out covers 1.25
      // m.
      vec3 end = pos + right * (s * (width + 0.47f + 0.79f * scale) - side);
      end.y = city.height_at(end);
      if (!clear(city, pos, end, &cars)) continue;
      state.from = state.offset;
      state.to = state.offset + (end - pos);
      // Lasts about as long as the mover's front needs to arrive, within limits: 5.71 m at speed
      // 10 would take 0.62 s and is cut to 0.53. A negative time, when the front is already level,
      // becomes 0.24.
      state.duration = std::clamp((along - reach) / speed * 1.08f, 0.24f, 0.53f);
      state.time = 0.0f;
      // Takes effect after the leap, because tick works off duration before hold.
      state.hold = 0.62f;
      return true;
    }
  }
  state.hold = 0.2f;
  // No leap found a clear end, so the player's vehicle or person is stopped instead. Other cars
  // are left as they are.
  if (&mover == city.vehicle) {
    city.speed = 0.0f;
    city.drift = 0.0f;
    city.vehicle->velocity = vec3(0.0f);
  } else if (&mover == city.person.get()) {
    city.person->step_speed = 0.0f;
    city.person->velocity = vec3(0.0f);
  }
  return true;
}

// ---- activities and the head ------------------------------------------------------------------

void street_people::activity(drive& city, walker& figure, Pedestrian& state, const vec3& pos, float dt, bool close,
                             float room) {
  const bool interrupted = !close || state.duration > 0.0f || state.hold > 0.0f || state.offset != vec3(0.0f);
  if (interrupted) {
    // Resets only when something was under way, so an undisturbed walker keeps its countdown to
    // the next activity.
    if (state.activity != WALK || figure.reading > 0.0f || figure.gesture != 0) {
      figure.act(0);
      figure.reading = 0.0f;
      if (figure.phone != nullptr) figure.phone->visible = false;
      state.activity = WALK;
      state.next = 9.0f;
    }
    return;
  }
  state.cooldown = std::max(0.0f, state.cooldown - dt);
  const driver& player = *city.person;
  if (state.cooldown == 0.0f && player.walking && player.avatar != nullptr && player.avatar->gesture == 1) {
    const vec3 at = player.global_position();
    const vec3 d = at - pos;
    if (glm::dot(vec2(d.x, d.z), vec2(d.x, d.z)) < 64.0f && std::fabs(d.y) < 1.9f) {
      engine::RayQuery ray;
      ray.from = pos + vec3(0.0f, 1.41f, 0.0f);
      ray.to = at + vec3(0.0f, 1.41f, 0.0f);
      ray.mask = 1;
      // Set before the ray is cast, so a blocked view is tried again after 3 s and not every step.
      // A greeting raises it to 9.
      state.cooldown = 3.0f;
      if (!city.services().physics.intersect_ray(ray)) {
        state.activity = GREET;
        state.pause = 2.54f;
        state.cooldown = 9.0f;
        figure.act(1);
      }
    }
  }
  if (state.activity != WALK) {
    state.pause -= dt;
    if (state.pause <= 0.0f) {
      state.activity = WALK;
      state.next = 12.0f + mod_pos(7.31f * static_cast<float>(state.cycle), 13.0f);
    }
    return;
  }
  state.next -= dt;
  // Needs more than 4 m to the nearer path end. Until then the countdown stays below zero and the
  // activity starts once there is room.
  if (state.next <= 0.0f && room > 4.0f) {
    state.cycle += 1;
    state.activity = state.cycle % 2 != 0 ? PHONE : LOOK;
    state.pause = (state.activity == PHONE ? 3.4f : 1.65f) + mod_pos(0.59f * static_cast<float>(state.cycle), 1.3f);
  }
}

// Eases the head toward the player within 0.8 to 7 m and returns the yaw. dt is the time since the
// last pose, since tick calls this only when it poses the figure.
float street_people::attention(drive& city, walker& figure, Pedestrian& state, float dt, bool nearby) {
  const bool on_foot = city.person->walking;
  engine::Node* actor = on_foot ? static_cast<engine::Node*>(city.person.get()) : city.vehicle;
  const engine::Transform3D own = figure.global_transform();
  const vec3 delta = actor->global_position() - own.origin;
  const float d2 = glm::dot(delta, delta);
  const bool moving = on_foot || std::fabs(city.speed) > 1.3f;
  float target = 0.0f;
  if (nearby && actor->is_visible_in_tree() && std::fabs(delta.y) < 1.9f && d2 > 0.64f && d2 < 49.0f && moving) {
    // A full inverse, because the figure's basis carries a scale.
    const vec3 local = glm::inverse(own.basis) * delta;
    if (local.z > -0.08f) {
      // The view is tested every 0.36 s and the answer kept in between. Leaving the range clears
      // the wait, so the next approach is tested at once.
      state.gaze_wait -= dt;
      if (state.gaze_wait <= 0.0f) {
        engine::RayQuery ray;
        ray.from = own.origin + vec3(0.0f, 1.55f, 0.0f);
        ray.to = actor->global_position() + vec3(0.0f, on_foot ? 1.55f : 1.18f, 0.0f);
        ray.mask = 1;
        state.clear_view = !city.services().physics.intersect_ray(ray);
        state.gaze_wait = 0.36f;
      }
      if (state.clear_view)
        target = std::clamp(std::atan2(local.x, local.z), -0.62f, 0.62f) * (1.0f - engine::smoothstep(16.0f, 49.0f, d2));
    }
  } else {
    state.gaze_wait = 0.0f;
  }
  // Turns toward the player faster than it turns back.
  figure.glance_yaw = engine::ease(figure.glance_yaw, target, target != 0.0f ? 9.0f : 4.8f, dt);
  return figure.glance_yaw;
}

// ---- the step --------------------------------------------------------------------------------

void street_people::tick(drive& city, double step, const std::vector<engine::Node*>& cars) {
  const float dt = static_cast<float>(step);
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  const bool map = city.survey_only;
  const vec3 camera = city.camera->global_position();
  const size_t n = std::min(walkers.size(), city.pedestrians.size());
  for (size_t k = 0; k < n; ++k) {
    const int i = static_cast<int>(k);
    Pedestrian& state = walkers[k];
    walker* figure = city.pedestrians[k];
    if (figure == nullptr) continue;
    // 1. The bus has its rider this step.
    if (i == transit::RIDER && city.boulevard->transit.ride(city, *figure, state, static_cast<float>(step))) continue;
    // 2. The path: the traffic path, or the ride of a side-street pedestrian.
    const engine::Curve3D* path = &city.traffic_path;
    if (i >= CENTRE) {
      const auto ride = state.key >= 0 ? city.commute.rides.find(state.key) : city.commute.rides.end();
      // The ride has ended: the walker is hidden and its key cleared, which frees it for assign.
      if (ride == city.commute.rides.end()) {
        figure->visible = false;
        state.key = -1;
        continue;
      }
      path = &ride->second.curve;
    }
    const float length = path->length();
    if (!(length > 0.0f)) {
      figure->visible = false;
      continue;
    }
    // 3. The pavement point.
    const float at = std::clamp(std::isfinite(state.at) ? state.at : 0.0f, 0.0f, length);
    // At an end of the path one sample is clamped, so the direction comes from the remaining
    // metre.
    const vec3 tangent = horizontal(path->sample(std::min(at + 1.0f, length)) - path->sample(std::max(at - 1.0f, 0.0f)));
    const vec3 away = vec3(tangent.z, 0.0f, -tangent.x) * (state.margin < 0.0f ? -1.0f : 1.0f);
    vec3 base = path->sample(at) + away * std::fabs(state.margin);
    const vec3 to_camera = base - camera;
    const float d2 = glm::dot(to_camera, to_camera);
    const bool close = !map && d2 < DETAIL * DETAIL;
    // 4. Pace and direction.
    float pace = 1.396f + 0.182f * std::sin(1.76f * static_cast<float>(i + 1)) +
                 0.077f * std::sin(0.45f * at + static_cast<float>(i));
    float hop = 0.0f;
    vec3 dir = tangent * state.sign;
    // 5. Shown, and which of its two bodies.
    figure->visible = true;
    if (!map) {
      if (figure->rig != nullptr) figure->rig->visible = close;
      if (state.proxy != nullptr) state.proxy->visible = !close;
    }
    // 6. Ground and dodging, near the camera only.
    if (close) {
      const float ground = city.height_at(base);
      // Within 73 m the walker stands on the measured ground; from there to DETAIL the height
      // blends into the path's own, which the proxy uses, so the change of body brings no jump.
      if (solid_ground(ground)) base.y = engine::lerp(ground, base.y, engine::smoothstep(73.0f * 73.0f, DETAIL * DETAIL, d2));
      // A leap under way is finished before another mover is considered. The player's vehicle
      // comes first, then the person, then traffic, and the first reaction ends the search.
      if (state.duration <= 0.0f) {
        const vec3 pos = base + state.offset;
        const vec2 extent = city.riding() ? vec2(0.44f, 1.1f) : vec2(0.99f, 2.29f);
        bool reacted = avoid(city, state, pos, *city.vehicle, city.vehicle->velocity, extent, cars, away);
        if (!reacted && city.person->walking)
          reacted = avoid(city, state, pos, *city.person, city.person->velocity, vec2(0.32f, 0.33f), cars, away);
        for (size_t c = 0; !reacted && c < cars.size(); ++c) {
          engine::Node* car = cars[c];
          if (car == nullptr || !car->visible) continue;
          const engine::Transform3D t = car->global_transform();
          const vec3 d = t.origin - pos;
          if (glm::dot(d, d) > 480.0f) continue;
          const vec3 velocity = flat_axis(t, 2) * actor_keys::road_speed(*car);
          reacted = avoid(city, state, pos, *car, velocity, road_incidents::size_of(*car), cars, away);
        }
      }
    }
    // 7. Activities.
    if (close || state.activity != WALK)
      activity(city, *figure, state, base, dt, close, std::min(at, length - at));
    // 8. Movement.
    if (state.duration > 0.0f) {
      pace = 0.0f;
      state.time += dt;
      const float u = std::min(state.time / state.duration, 1.0f);
      // Rises from 0 to 1 at mid-leap and back to 0; it drives both the height and the leap pose.
      hop = std::sin(PI * u);
      state.offset = engine::lerp(state.from, state.to, engine::smoothstep(0.0f, 1.0f, u));
      const vec3 across = horizontal(state.to - state.from);
      if (across != vec3(0.0f)) dir = across;
      if (u >= 1.0f) state.duration = 0.0f;
    } else if (state.hold > 0.0f) {
      pace = 0.0f;
      state.hold -= dt;
    } else if (state.offset != vec3(0.0f)) {
      pace = 0.0f;
      const vec3 back = horizontal(-state.offset);
      if (back != vec3(0.0f)) dir = back;
      const float size = glm::length(state.offset);
      // Walks the offset back to zero at SIDE_STEP, waiting in place while the way is blocked near
      // the camera.
      const float left = std::max(0.0f, size - SIDE_STEP * dt);
      const vec3 candidate = size > 0.0f && std::isfinite(size) ? state.offset * (left / size) : vec3(0.0f);
      if (!close || clear(city, base + state.offset, base + candidate, &cars)) {
        state.offset = candidate;
        pace = -SIDE_STEP;
      }
    } else if (i == transit::RIDER && at >= transit::PICKUP) {
      // Comes before the activities, so the waiting rider faces the path even during one.
      pace = 0.0f;
      dir = -away;
    } else if (state.activity != WALK) {
      pace = 0.0f;
      if (state.activity == GREET) {
        const vec3 look = horizontal(city.person->global_position() - base);
        if (look != vec3(0.0f)) dir = look;
      } else if (state.activity == LOOK) {
        const vec3 look = horizontal(0.45f * dir - away);
        if (look != vec3(0.0f)) dir = look;
      }
    } else {
      // Slows over the last 0.625 m before an end: 0.3 m away gives a factor of 0.48. The floor of
      // 0.24 keeps the walker from stalling short of the end, where it turns round.
      pace *= std::clamp(1.6f * std::min(at, length - at), 0.24f, 1.0f);
      bool turned = false;
      if (i >= CENTRE && close) {
        vec3 ahead = base + 0.68f * dir;
        ahead.y = city.height_at(ahead);
        if (!clear(city, base, ahead, nullptr)) {
          state.sign = -state.sign;
          state.hold = 0.35f;
          pace = 0.0f;
          turned = true;
        }
      }
      if (!turned) {
        const float moved = std::clamp(at + pace * dt * state.sign, 0.0f, length);
        if (moved <= 0.0f) state.sign = 1.0f;
        if (moved >= length) state.sign = -1.0f;
        state.at = moved;
      }
    }
    // 9. Placement.
    const vec3 target = base + state.offset + vec3(0.0f, 0.364f * hop, 0.0f);
    vec3 placed = target;
    const vec3 current = figure->position();
    // Small height changes are smoothed at 2.35 m/s. A leap, a first placement or a sideways jump
    // of a metre or more takes the new height directly.
    if (hop <= 0.0f && !state.first && std::fabs(current.x - target.x) < 1.0f && std::fabs(current.z - target.z) < 1.0f &&
        std::isfinite(current.y))
      placed.y = engine::step_toward(current.y, target.y, 2.35f * dt);
    const float facing = std::atan2(dir.x, dir.z);
    float yaw = facing;
    if (!state.first) {
      const float now = yaw_of(*figure);
      const float turn = engine::angle_difference(now, facing);
      // Radians per step: at 5.2 per second a full about-turn takes roughly 0.6 s, and a leap
      // turns almost twice as fast.
      const float most = (hop > 0.0f ? 10.0f : 5.2f) * dt;
      yaw = engine::wrap_angle(now + std::clamp(turn, -most, most));
    }
    const float scale = glm::length(figure->transform.basis[0]);
    figure->set_rotation_scale(vec3(0.0f, yaw, 0.0f), vec3(std::isfinite(scale) && scale > 0.0f ? scale : 1.0f));
    figure->set_position(placed);
    state.first = false;
    const float speed = std::fabs(pace);
    // 10. The live map tab keeps only the walking state.
    if (map) {
      state.moving = pace > 0.08f;
      state.stride = mod_pos(state.stride + pace * dt / GAIT_LENGTH, 1.0f);
      state.lift = 0.0f;
      continue;
    }
    // 11. Far: the proxy's gait.
    if (!close) {
      state.pose_time = 0.0f;
      figure->glance_yaw = 0.0f;
      figure->phase = mod_pos(figure->phase + dt * speed * TAU / GAIT_LENGTH, TAU);
      if (state.proxy != nullptr) {
        if (auto* material = dynamic_cast<engine::ShaderMaterial*>(state.proxy->material_override.get()))
          material->set_param("stride", vec2(figure->phase, std::clamp(speed / 1.44f, 0.0f, 1.0f)));
      }
      continue;
    }
    // 12. Near: the full figure.
    state.pose_time += dt;
    const float d = std::sqrt(d2);
    bool due = true;
    // With power saving on, a plain walker is posed about 20 times a second beyond 18 m and 10
    // times beyond 42 m. pose_time gathers the skipped steps, so the gait keeps its speed; the
    // position still moves every step.
    if (city.power.enabled && hop <= 0.0f && state.activity == WALK) {
      if (d > 42.0f) due = state.pose_time >= 0.098f;
      else if (d > 18.0f) due = state.pose_time >= 0.049f;
    }
    if (!due || figure->rig == nullptr) continue;
    // Height gained over 1.2 m of path; the sign turns an uphill stretch into a downhill one for
    // those walking back.
    const float rise = path->sample(std::min(at + 0.6f, length)).y - path->sample(std::max(at - 0.6f, 0.0f)).y;
    figure->pose(state.pose_time, speed, hop, 0.0f, false, state.activity == PHONE, 0.0f, state.sign * rise / 1.2f);
    const float posed = state.pose_time;
    state.pose_time = 0.0f;
    if (hop <= 0.01f && figure->reading < 0.01f && figure->gesture == 0) {
      // The part of the turn the body still has to make, so the head leads it round.
      const float turn = std::clamp(engine::angle_difference(yaw, facing), -0.65f, 0.65f);
      const float sway = static_cast<float>(figure->sway);
      const float glance = 0.32f * std::sin(0.71f * sway) * engine::smoothstep(0.58f, 0.93f, std::sin(0.419f * sway));
      const float notice = attention(city, *figure, state, posed, d < 18.0f && state.activity == WALK);
      // The idle glance gives way as the player draws the head's attention.
      const float focus = std::clamp(0.63f * turn + notice + glance * (1.0f - std::fabs(notice)), -0.76f, 0.76f);
      figure->turn("head", -0.047f + 0.023f * std::sin(2.0f * figure->phase) + 0.096f * std::fabs(notice), focus,
            -0.038f * turn);
      if (figure->pack != nullptr) {
        const vec3 r = engine::euler_from_basis(figure->pack->transform.basis);
        const float pitch = 0.038f * std::sin(2.0f * figure->phase - 0.42f) * std::min(1.0f, speed);
        figure->pack->transform.basis = engine::basis_from_euler(vec3(pitch, r.y, r.z));
      }
    }
    if (state.activity == LOOK && hop <= 0.01f) {
      // pause counts down, so this reads backwards: the gesture rises between 1.66 and 1.32 s
      // left, holds, and fades over the last 0.42 s. A pause of 2.83 s therefore begins with over
      // a second of standing still.
      const float b = engine::smoothstep(0.0f, 0.42f, state.pause) * (1.0f - engine::smoothstep(1.32f, 1.66f, state.pause));
      // Looks fall on even cycles, so halving the number alternates the two gestures: cycle 2
      // takes this one, cycle 4 the other.
      if ((state.cycle / 2) % 2 != 0) {
        figure->turn("arm-1", 0.18f - 0.68f * b, -0.24f * b, -0.107f - 0.45f * b);
        figure->turn("elbow-1", -0.36f - 1.42f * b, 0.61f * b, 0.47f * b);
        figure->turn("palm-1", -0.28f * b, 0.82f * b, 0.0f);
        figure->turn("head", -0.047f + 0.47f * b, -0.32f * b, 0.088f * b);
      } else if (city.period != 3) {
        figure->turn("arm1", 0.18f - 1.01f * b, 0.08f * b, 0.107f + 0.69f * b);
        figure->turn("elbow1", -0.36f - 1.53f * b, -0.35f * b, 0.38f * b);
        figure->turn("palm1", 0.28f * b, 0.71f * b, 0.0f);
        figure->turn("head", -0.047f - 0.15f * b, 0.52f * b * std::sin(static_cast<float>(figure->sway)), 0.0f);
      }
    }
    if (hop > 0.01f) {
      const float h = hop;
      figure->turn("spine", 0.07f + 0.33f * h, 0.0f, -0.16f * h);
      figure->turn("head", -0.18f * h, 0.39f * h, 0.0f);
      for (const float s : {-1.0f, 1.0f}) {
        const std::string suffix = s < 0.0f ? "-1" : "1";
        figure->turn("arm" + suffix, 0.08f - 0.48f * s * h, 0.0f, s * (0.12f + 1.17f * h));
        figure->turn("elbow" + suffix, -0.34f - 0.78f * h, 0.0f, 0.0f);
        // The legs split unevenly: at full height one thigh lifts by 1.03 and the other by 0.31.
        // All these angles scale with h, apart from small resting values.
        figure->turn("thigh" + suffix, -(0.67f + 0.36f * s) * h, 0.0f, 0.0f);
        figure->turn("shin" + suffix, (0.93f + 0.18f * s) * h, 0.0f, 0.0f);
      }
    }
  }
}

}  // namespace city
