/*
 * Drives the boulevard's traffic round a closed ring made of the given path, a U-turn, a parallel
 * return lane and a second U-turn. Vehicles travel toward smaller offsets, so "ahead" means a
 * lower offset and a stop line lies at a higher offset than its junction. Laying out comes first,
 * since it sets the lengths that add_car spreads the vehicles over; update then moves them once
 * per step. Per-vehicle state sits in parallel lists indexed by the order of add_car, and update
 * expects its vehicles in that same order.
 */
#include "vehicles/boulevard.h"

#include "engine/physics/character_body.h"
#include "engine/physics/static_body.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/primitives.h"
#include "scenery/courtyard.h"
#include "vehicles/actor_keys.h"
#include "vehicles/headway.h"
#include "vehicles/road_incidents.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace city {

using engine::vec3;
using engine::vec4;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TURN_LENGTH = PI * boulevard::TURN_RADIUS;  // one U-turn along its arc
constexpr float FAR = std::numeric_limits<float>::infinity();

// The lens: a flattened sphere facing along its thin axis.
constexpr int LENS_SEGMENTS = 10, LENS_RINGS = 4;
// Applied to a ball 1 m across, so these are also the lens's final sizes in metres: 0.37 wide and
// high, 0.11 deep.
constexpr vec3 LENS_SCALE{0.37f, 0.37f, 0.11f};

// The chess square's solid parts, each 1.24 m tall with its centre 0.46 m above the site: centre
// x, centre z, size along x, size along z.
constexpr float SQUARE_BOX_HEIGHT = 1.24f, SQUARE_BOX_LIFT = 0.46f;
// With the height and lift above, each box reaches from 0.16 m below the site (0.46 - 0.62) to
// 1.08 m above it.
constexpr std::array<std::array<float, 4>, 7> SQUARE_BOXES{{{0.0f, 0.0f, 3.2f, 1.27f},
                                                             {-6.0f, 0.0f, 0.1f, 12.0f},
                                                             {6.0f, 0.0f, 0.1f, 12.0f},
                                                             {-4.68f, -4.5f, 2.7f, 2.57f},
                                                             {-4.68f, 4.5f, 2.7f, 2.57f},
                                                             {4.68f, -4.5f, 2.7f, 2.57f},
                                                             {4.68f, 4.5f, 2.7f, 2.57f}}};

// The slope is zero at both ends, so a swerve starts and ends without a kink. A quarter of the way
// gives 0.0625 * 2.5 = 0.156. Needs a and b to differ.
float smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

vec3 flat(const vec3& v) { return road_incidents::horizontal(v); }

// Right as seen with y up: for d = (0, 0, 1) it gives (-1, 0, 0).
vec3 right_of(const vec3& d) { return {-d.z, 0.0f, d.x}; }

// Forward along `tangent`, up staying up; the basis is left alone for a vertical tangent.
void face_along(engine::Node& actor, const vec3& tangent) {
  // The basis ends up with z forward and x to the left; update reads those two columns back to
  // judge what is ahead and how far to the side.
  const vec3 fwd = glm::normalize(tangent);
  const vec3 side = glm::cross(vec3(0.0f, 1.0f, 0.0f), fwd);
  const float l = glm::length(side);
  if (!(l > 1e-6f)) return;
  const vec3 x = side / l;
  actor.transform.basis = engine::mat3(x, glm::cross(fwd, x), fwd);
}

}  // namespace

// ---- geometry ---------------------------------------------------------------------------------

std::vector<vec3> boulevard::circuit(std::span<const vec3> path) {
  // The points run in the path's own direction, opposite to travel. A path of n points gives n +
  // TURN_POINTS + (n - 1) + TURN_POINTS of them; fewer than two give an empty ring, on which
  // update moves nothing.
  std::vector<vec3> ring;
  const size_t n = path.size();
  if (n < 2) return ring;
  ring.assign(path.begin(), path.end());
  // Far U-turn: a half circle bulging past the end, ending one lane to its right.
  {
    const vec3 t = flat(path[n - 1] - path[n - 2]);
    const vec3 r = right_of(t);
    for (int j = 1; j <= TURN_POINTS; ++j) {
      const float a = PI * static_cast<float>(j) / TURN_POINTS;
      // At a = 0 this is the path's end itself, which is why j starts at 1; at a = PI it is the
      // end plus twice TURN_RADIUS to the right.
      ring.push_back(path[n - 1] + TURN_RADIUS * (t * std::sin(a) + r * (1.0f - std::cos(a))));
    }
  }
  // The return lane, the path again backwards one lane to the right of its own direction.
  for (size_t i = n - 1; i-- > 0;) {
    // The direction comes from both neighbours, so the lane bends evenly at a corner; at i = 0
    // only the next point is used. The path's last point is left out because the U-turn has
    // already reached its far side.
    const vec3 d = flat(path[std::min(n - 1, i + 1)] - path[i > 0 ? i - 1 : 0]);
    ring.push_back(path[i] + LANE_SPLIT * right_of(d));
  }
  // Near U-turn, from the return lane back to the path's start.
  {
    const vec3 t = flat(path[0] - path[1]);
    const vec3 r = right_of(t);
    // Here t points backwards, so r is the left of the path, and subtracting it lands on the
    // return lane's last point.
    const vec3 o = path[0] - LANE_SPLIT * r;
    for (int j = 1; j <= TURN_POINTS; ++j) {
      const float a = PI * static_cast<float>(j) / TURN_POINTS;
      ring.push_back(o + TURN_RADIUS * (t * std::sin(a) + r * (1.0f - std::cos(a))));
    }
  }
  // The arc's end matches the start only up to rounding; the exact copy closes the ring without a
  // gap.
  ring.back() = ring.front();
  return ring;
}

// Brings an offset into 0 up to, but not including, the ring's length. A tiny negative value can
// round up to the full length when l is added, and the last line turns that into 0. Offsets that
// are not finite, or an empty ring, also give 0.
float boulevard::wrap(float offset) const {
  const float l = route.length();
  if (!(l > 0.0f) || !std::isfinite(offset)) return 0.0f;
  float m = std::fmod(offset, l);
  if (m < 0.0f) m += l;
  return m >= l ? 0.0f : m;
}

vec3 boulevard::at(float offset) const { return route.sample(wrap(offset)); }

// Moves the ring point to the right of travel by up to WIDTH; half of CHANGE gives half of WIDTH.
// Taking the absolute value makes +CHANGE and -CHANGE the same place, so change_lane can flip the
// sign without a jump.
vec3 boulevard::shifted(float offset, float progress) const {
  const vec3 c = at(offset);
  const vec3 h = flat(at(offset - 1.0f) - c);
  return c + right_of(h) * (WIDTH * smoothstep(0.0f, CHANGE, std::abs(progress)));
}

// Tells whether the strip `shift` metres right of the lane is free, from 23 m behind the offset to
// 42 m ahead. Null and hidden nodes do not count.
bool boulevard::lane_clear(float offset, float shift, const std::vector<const engine::Node*>& others) const {
  const vec3 c = at(offset);
  const vec3 h = flat(at(offset - 1.0f) - c);
  const vec3 r = right_of(h);
  for (const engine::Node* o : others) {
    if (o == nullptr || !o->is_visible_in_tree()) continue;
    const vec3 d = o->global_position() - c;
    const float z = glm::dot(d, h);
    if (z < -23.0f || z > 42.0f) continue;
    if (std::abs(glm::dot(d, r) - shift) > 2.58f) continue;
    // The height is compared with the road beside the other body, z metres further along travel
    // and therefore at offset - z, so a slope does not hide it and a road well above or below does
    // not count.
    if (std::abs(o->global_position().y - at(offset - z).y) > 2.36f) continue;
    return false;
  }
  return true;
}

// ---- lights -----------------------------------------------------------------------------------

float boulevard::phase(double clock, int i) {
  // Each junction runs JUNCTION_LEAD seconds ahead of the one before it, all on the same cycle.
  // fmod keeps the sign of its input, hence the correction for a negative clock.
  double p = std::fmod(clock + JUNCTION_LEAD * static_cast<double>(i), static_cast<double>(PERIOD));
  if (p < 0.0) p += PERIOD;
  if (!(p < PERIOD)) p = 0.0;  // NaN, or a rounding up to the period itself
  return static_cast<float>(p);
}

// 2 is green, 1 amber and 0 red, for the main road and the cross street alike.
boulevard::lights boulevard::shown(float p) {
  lights l;
  l.main = p < GREEN_END ? 2 : (p < AMBER_END ? 1 : 0);
  l.cross = p >= CROSS_GREEN && p < CROSS_AMBER ? 2 : (p >= CROSS_AMBER && p < CROSS_RED ? 1 : 0);
  return l;
}

// ---- set-up -----------------------------------------------------------------------------------

void boulevard::setup(const town& district, const engine::ShaderMaterialRef& road, const engine::Curve3D& path) {
  lay_out(path, district.junctions(), district.signals(), district.gardens(), road);
}

void boulevard::lay_out(const engine::Curve3D& path, Records<JunctionPair> junctions, Records<SignalLamp> signals,
                        std::span<const vec3> gardens, const engine::ShaderMaterialRef& road) {
  // 1. The ring.
  route.clear();
  for (const vec3& p : circuit(path.points())) route.add_point(p);
  // The ring begins with the path's own points, so offsets from 0 to inbound mean the same on both
  // curves. The stop lines of the first half and the choice between halves in update rest on this.
  inbound = path.length();
  const float l = route.length();

  // 2. Stop lines, 16.5 m before each spot along travel on both halves. On the return lane the line
  // is measured from the spot's own closest point there, so the lane's different length on a
  // winding road does not carry the lines away from their junctions.
  stops.clear();
  // A junction without a finite spot is dropped from stops, outbound and entries together, so one
  // index names the same junction in all three and in the light table.
  outbound.clear();
  std::vector<vec4> entries;
  const std::vector<vec3>& samples = route.baked();
  for (size_t k = 0; k < junctions.size(); ++k) {
    const JunctionPair j = junctions[k];
    const vec3 s = j.spot();
    if (!engine::finite(s)) continue;
    stops.push_back(path.closest_offset(s) + STOP_LINE);
    float best = FAR, back = l;
    // Only the straight return lane is searched, without the U-turn at either end. If no sample
    // falls inside, back stays at l and the line lies beyond every offset, so nobody stops at it.
    const float from = inbound + TURN_LENGTH, to = l - TURN_LENGTH;
    for (size_t i = 0; i < samples.size(); ++i) {
      const float o = static_cast<float>(i) * SPACING;
      if (o < from || o > to) continue;
      const vec3 d = samples[i] - s;
      // Height is left out, so a spot above or below the road surface still finds its nearest
      // sample.
      const float d2 = d.x * d.x + d.z * d.z;
      if (d2 < best) {
        best = d2;
        back = o;
      }
    }
    outbound.push_back(back + STOP_LINE);
    entries.push_back(j.road_entry());
  }
  if (road) road->set_param("junctions", entries);

  // 3. The lenses: one batch, one material, one instance per signal record.
  signal_material = std::make_shared<engine::ShaderMaterial>("signals");
  signal_material->set_param("state", std::vector<vec4>{});
  // A second lay-out replaces the old lenses; the pointer is only borrowed, as the child list owns
  // the batch.
  if (lenses != nullptr) {
    remove_child(lenses);
    lenses = nullptr;
  }
  if (!signals.empty()) {
    auto mesh = std::make_shared<engine::Mesh>();
    engine::SphereShape ball;
    ball.radius = 0.5f;
    ball.height = 1.0f;
    ball.radial_segments = LENS_SEGMENTS;
    ball.rings = LENS_RINGS;
    mesh->surfaces.push_back({engine::sphere_arrays(ball), nullptr});
    auto batch = std::make_unique<engine::MultiMeshInstance>("signal_lenses");
    batch->set_mesh(mesh);
    batch->setup(signals.size(), false, true);
    for (size_t i = 0; i < signals.size(); ++i) {
      const SignalLamp s = signals[i];
      const float yaw = s.yaw();
      engine::Transform3D t;
      // The scale acts first, in the lens's own axes, and the yaw then turns the flattened shape.
      t.basis = engine::basis_from_euler(vec3(0.0f, std::isfinite(yaw) ? yaw : 0.0f, 0.0f)) *
                engine::mat3(glm::scale(engine::mat4(1.0f), LENS_SCALE));
      // A record with a bad position is sunk far below ground instead of skipped, which keeps
      // instance i equal to record i.
      t.origin = engine::finite(s.position()) ? s.position() : vec3(0.0f, -1000.0f, 0.0f);
      batch->set_instance_transform(i, t);
      batch->set_instance_custom_data(i, s.custom());
    }
    batch->material_override = signal_material;
    batch->cast_shadow = engine::ShadowCasting::off;
    lenses = static_cast<engine::MultiMeshInstance*>(add_child(std::move(batch)));
  }

  // 4. The chess squares.
  plant_squares(gardens);

  // 5. The bus stops' signs and poles (the map's markers need none).
  if (!world.survey_only) transit.setup(*this, path);
}

// Both the models and the bodies go into `squares`, so a repeated call removes everything the last
// one planted. All models share one mesh; without a physics world they are built without bodies.
void boulevard::plant_squares(std::span<const vec3> gardens) {
  for (engine::Node* n : squares) remove_child(n);
  squares.clear();
  if (gardens.empty()) return;
  const engine::MeshRef model = courtyard::square();
  for (const vec3& g : gardens) {
    if (!engine::finite(g)) continue;
    auto shown_model = std::make_unique<engine::MeshInstance>("chess_square");
    shown_model->mesh = model;
    shown_model->transform.origin = g;
    shown_model->visibility_range_end = SQUARE_SIGHT;
    shown_model->cast_shadow = engine::ShadowCasting::off;
    squares.push_back(add_child(std::move(shown_model)));
    if (world.physics == nullptr) continue;
    auto body = std::make_unique<engine::StaticBody>(*world.physics, "chess_square_body", 1);
    body->transform.origin = g;
    for (const auto& b : SQUARE_BOXES) {
      body->add_box(vec3(b[2], SQUARE_BOX_HEIGHT, b[3]),
                    engine::Transform3D::translated(vec3(b[0], SQUARE_BOX_LIFT, b[1])));
    }
    squares.push_back(add_child(std::move(body)));
  }
}

// Must be called with i = 0, 1, 2 and so on, because i becomes the index into every per-vehicle
// list.
void boulevard::add_car(engine::Node* car, int i, int count) {
  // Out of order or beyond the ring: not a ring vehicle.
  if (car == nullptr || i != static_cast<int>(cars.size()) || i >= count || count <= 0) return;
  cars.push_back(car);
  // Vehicles start evenly spread over the first half only: with four of them, at FIRST_OFFSET plus
  // 0, 1/4, 1/2 and 3/4 of inbound, wrapped within it. The test avoids a division remainder by
  // zero.
  offsets.push_back(inbound > 0.0f ? std::fmod(FIRST_OFFSET + static_cast<float>(i) * inbound / count, inbound) : 0.0f);
  passing.push_back(0.0f);
  // What a vehicle measures beyond a sedan, never negative; update takes it off each gap so that
  // long vehicles stop sooner.
  extra.push_back(std::max(0.0f, road_incidents::size_of(*car).y - road_incidents::SEDAN.y));
  const bool bus = actor_keys::coach(*car);
  if (bus) transit.coach = car;
  const float cruise = bus ? BUS_CRUISE : CRUISE + CRUISE_STEP * static_cast<float>(i % 4);
  cruises.push_back(cruise);
  speeds.push_back(cruise);
  brakes.push_back(actor_keys::brake_lights(*car));
}

// ---- the parked player's car ------------------------------------------------------------------

void boulevard::observe(double dt) {
  const engine::CharacterBody* v = world.vehicle;
  if (v == nullptr) return;
  const vec3 p = v->global_position();
  const vec3 d = p - parked;
  // 0.16 is 0.4 m squared, measured from where the car came to rest, so slow creeping adds up and
  // resets the timer too. The negated comparison also resets on NaN.
  if (!v->is_visible_in_tree() || glm::length(v->velocity) > STILL_SPEED || !(glm::dot(d, d) <= 0.16f)) {
    parked = p;
    still = 0.0f;
    obstruction = 0.0f;
    return;
  }
  // The place is judged just once, in the step in which the timer reaches STANDING; the result
  // then holds until the car moves or is hidden.
  if (still >= STANDING) return;
  still += static_cast<float>(dt);
  if (still < STANDING) return;
  const float a = route.closest_offset(parked);
  if (a < SWERVE_FROM || a > SWERVE_TO) return;
  const vec3 c = at(a);
  if (glm::length(c - parked) > ON_LINE) return;
  const vec3 h = flat(at(a - 1.0f) - c);
  const vec3 forward = glm::normalize(v->global_transform().basis[2]);
  // The absolute value accepts a car facing either way along the lane but not one standing across
  // it.
  if (std::abs(glm::dot(h, forward)) > ALIGNED) obstruction = a;
}

// Returns 1 for the right lamp and -1 for the left. The bus signals right while it nears the stop
// or stands there, and left when about to leave or already past, where its offset is below the
// site's.
int boulevard::bus_turn(float offset) const {
  if (transit.departing || (transit.berth != 0.0f && transit.elapsed > BUS_SIGNAL_LEFT)) return -1;
  if (transit.berth != 0.0f) return 1;
  return offset - city::transit::site_of(offset) > 0.0f ? 1 : -1;
}

// Progress counts metres driven, so a vehicle that halts in mid-swerve stays where it is. It runs
// from 0 to CHANGE on the way out, waits there until the lane is free, then jumps to -CHANGE and
// climbs back to 0. The parked car itself keeps the lane occupied until it is over 23 m behind.
void boulevard::change_lane(size_t i, float from, float travel, const std::vector<const engine::Node*>& others) {
  float& p = passing[i];
  if (p == 0.0f) {
    const float short_of = from - obstruction;
    if (obstruction == 0.0f || short_of < SWERVE_START_NEAR || short_of > SWERVE_START_FAR) return;
    if (!lane_clear(from, WIDTH, others)) return;
  } else if (p == CHANGE) {
    if (!lane_clear(from, 0.0f, others)) return;
    p = -CHANGE;
  }
  p = std::min(p >= 0.0f ? CHANGE : 0.0f, p + travel);
}

// ---- one traffic step -------------------------------------------------------------------------

void boulevard::update(double clock, double dt, const std::vector<engine::Node*>& vehicles, engine::Node* subject,
                       const vec3& camera, float grip) {
  // A bad or negative time step becomes 0, which still places the vehicles and sets the lights but
  // moves nothing.
  const float step = std::isfinite(dt) && dt > 0.0 ? static_cast<float>(dt) : 0.0f;
  // The light table, one entry per junction.
  {
    std::vector<vec4> state;
    state.reserve(stops.size());
    for (size_t k = 0; k < stops.size(); ++k) {
      const lights l = shown(phase(clock, static_cast<int>(k)));
      state.emplace_back(static_cast<float>(l.main), static_cast<float>(l.cross), 0.0f, 0.0f);
    }
    if (signal_material) signal_material->set_param("state", std::move(state));
  }
  if (!world.survey_only) observe(step);

  // Who the ring respects: the subject, and the player's vehicle when someone else is the subject.
  std::array<const engine::Node*, 2> subjects{subject, nullptr};
  if (!world.survey_only && world.vehicle != nullptr && subject != world.vehicle && world.vehicle->visible) {
    subjects[1] = world.vehicle;
  }
  // The bodies a swerve makes room among.
  std::vector<const engine::Node*> others;
  if (world.fleet != nullptr) others.assign(world.fleet->begin(), world.fleet->end());
  others.push_back(subject);
  if (world.vehicle != nullptr && world.vehicle != subject) others.push_back(world.vehicle);

  const float l = route.length();
  if (!(l > 0.0f)) return;
  const float ride = std::clamp(std::isfinite(grip) ? grip : 1.0f, 0.0f, 1.0f);
  const bool pulse = std::fmod(std::abs(clock), static_cast<double>(PULSE)) < PULSE_ON;
  const vec3 near = subject != nullptr ? subject->global_position() : vec3(engine::INF);
  // Vehicles are handled in turn and write their new offsets at once, so later ones measure their
  // gaps to places already updated in this step.
  const size_t n = std::min(vehicles.size(), offsets.size());
  for (size_t i = 0; i < n; ++i) {
    engine::Node* car = vehicles[i];
    if (car == nullptr) continue;
    // 1. A knocked vehicle plays its knock and recovery where it stands.
    if (road_incidents::stopped(*car, near, step)) {
      // The offset is kept, so the vehicle rejoins the ring where it left, and those behind
      // meanwhile treat it as standing.
      speeds[i] = 0.0f;
      continue;
    }
    const bool bus = actor_keys::coach(*car);
    // 2. Where it stands and how hard it brakes.
    const float a = offsets[i];
    float v = speeds[i];
    float gap = FAR, following = FAR, stopped = FAR;
    // The floor under the grip keeps a slippery road from taking away all braking.
    const float decel = (bus ? BUS_DECEL : DECEL) * std::max(LEAST_GRIP, ride);
    const bool second = a > inbound;
    const std::vector<float>& lines = second ? outbound : stops;
    // 3. The bus's stops.
    if (bus) gap = transit.allowance(*this, vehicles, a, v, subject, step);
    // 4. Lights: stop for red, and for amber when there is room to.
    for (size_t k = 0; k < lines.size(); ++k) {
      const float x = a - lines[k] - extra[i];
      const float p = phase(clock, static_cast<int>(k));
      // The small tolerance holds a vehicle that stands on the line in spite of rounding. On amber
      // it stops only if its braking distance fits: at 10 m/s and a deceleration of 4, that is 100
      // / 8 = 12.5 m, so with 12 m left it drives on.
      if (x >= -0.001f && p >= GREEN_END && (p >= AMBER_END || x > v * v / (2.0f * decel))) gap = std::min(gap, x);
    }
    // 5. Ring vehicles ahead.
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      // wrap measures forward across the ring's seam: from offset 5 to a vehicle at l - 10 it
      // gives 15 m. One just behind comes out at nearly the whole ring and fails the look-ahead
      // test.
      const float room = wrap(a - offsets[j]) - FOLLOW_ROOM - extra[i] - extra[j];
      if (room > LOOK_AHEAD) continue;
      // The bus standing far enough into its bay does not hold up the lane.
      if (vehicles[j] != nullptr && vehicles[j] == transit.coach && city::transit::lateral(offsets[j]) > BAY_IGNORED) continue;
      if (speeds[j] < SLOW_SPEED) stopped = std::min(stopped, room);
      following = std::min(following, headway::speed(room, speeds[j], decel, ride));
      gap = std::min(gap, room);
    }
    // 6. Subjects ahead in the lane.
    const engine::Transform3D placed = car->transform;
    const vec3 forward = glm::normalize(placed.basis[2]);
    const vec3 left = glm::normalize(placed.basis[0]);
    for (const engine::Node* s : subjects) {
      if (s == nullptr) continue;
      const vec3 d = s->global_position() - placed.origin;
      const float ahead = glm::dot(d, forward), side = glm::dot(d, left);
      // Distances are taken from the vehicle's real placement, not from its offset, so one that
      // has swerved aside no longer sees the parked car as in its way.
      if (!(ahead > 0.0f && ahead < 36.0f && std::abs(d.y) < 2.0f && std::abs(side) < 1.84f)) continue;
      const float q = ahead - extra[i] - 5.3f;
      const float w = headway::projected(s, forward);
      gap = std::min(gap, q);
      if (w < SLOW_SPEED) stopped = std::min(stopped, q);
      following = std::min(following, headway::speed(q, w, decel, ride));
    }
    // 7. Keep the junction clear: no crossing a line while the queue beyond it is short.
    if (std::isfinite(stopped)) {
      for (const float line : lines) {
        const float x = a - line - extra[i];
        if (x >= -0.001f && stopped >= x && stopped - x < CLEAR_BEYOND) gap = std::min(gap, x);
      }
    }
    // 8. Target speed, with the U-turns taken slowly.
    float target = std::min({cruises[i], following, std::sqrt(2.0f * decel * std::max(0.0f, gap - 0.09f))});
    const float b = second ? a - inbound : a;
    // b is the distance left to the end of the current half. Within 6.4 m of it the cap is the
    // root of 8, about 2.8 m/s; at 20 m it is the root of 103.2, about 10.2 m/s.
    target = std::min(target, std::sqrt(8.0f + 7.0f * std::max(0.0f, b - 6.4f)));
    // 9. Speed toward the target.
    bool slow = target < v - 0.05f || target < 0.3f;
    const float rate = slow ? decel : (bus ? BUS_ACCEL : ACCEL);
    v = v < target ? std::min(target, v + step * rate) : std::max(target, v - step * rate);
    // 10. The move, held back by a pedestrian pressed against the vehicle.
    float travel = std::min(v * step, std::max(0.0f, gap));
    if (car->visible && travel > 0.0f && world.pedestrians != nullptr &&
        road_incidents::blocked(placed, forward * travel, road_incidents::size_of(*car), *world.pedestrians)) {
      travel = 0.0f;
      slow = true;
    }
    // The speed is cut to what was really driven, so a vehicle stopped by a gap or a pedestrian
    // starts again from rest, and followers read its true speed.
    if (step > 0.0f) v = std::min(v, travel / step);
    const float now = wrap(a - travel);
    offsets[i] = now;
    speeds[i] = v;
    // 11. The swerve round the parked player's car.
    if (obstruction != 0.0f || passing[i] != 0.0f) change_lane(i, a, travel, others);
    // 12. Placement.
    const bool swerving = passing[i] != 0.0f;
    const bool in_bay = bus && !swerving && city::transit::lateral(now) > 0.0f;
    vec3 spot = swerving ? shifted(now, passing[i]) : (bus ? city::transit::lane(route, now) : at(now));
    car->set_meta(actor_keys::ROAD_SPEED, static_cast<double>(v));
    // 13. Seen only near the camera.
    const vec3 cd = spot - camera;
    car->visible = engine::finite(camera) && glm::dot(cd, cd) <= SIGHT * SIGHT;
    if (car->visible) {
      // 14. Off the path itself the ground decides the height.
      if ((now > inbound || in_bay) && world.height_at) {
        const float h = world.height_at(spot);
        // Ground at 0.25 or lower, or 2.6 m or more from the path's height, is not taken for the
        // road, and the path's height stays.
        if (h > 0.25f && std::abs(h - spot.y) < 2.6f) spot.y = h + 0.02f;
      }
      // 15. Heights ease over short moves.
      const vec3 moved = spot - placed.origin;
      // Moves under 3 m (9 is its square) may change height by 2 m/s plus 0.37 m per metre driven:
      // 0.57 m for 1 m in 0.1 s. Longer jumps, such as the first placement, take the new height at
      // once.
      if (moved.x * moved.x + moved.z * moved.z < 9.0f && std::isfinite(placed.origin.y)) {
        const float most = step * 2.0f + travel * 0.37f;
        spot.y = std::clamp(spot.y, placed.origin.y - most, placed.origin.y + most);
      }
    }
    car->transform.origin = spot;
    // 16. Heading along the way ahead.
    const vec3 tangent =
        swerving ? shifted(now - 0.7f, std::min(passing[i] > 0.0f ? CHANGE : 0.0f, passing[i] + 0.7f)) - shifted(now, passing[i])
                 : (in_bay ? city::transit::lane(route, now - 2.48f) - city::transit::lane(route, now + 2.48f)
                           : at(now - 0.7f) - at(now + 0.7f));
    // A chord shorter than about 3 cm has no reliable direction, so the last heading stays.
    if (glm::dot(tangent, tangent) > 0.001f) face_along(*car, tangent);
    // 17. Lamps.
    if (car->visible && !world.survey_only) {
      if (brakes[i] != nullptr) brakes[i]->emission_energy = slow ? BRAKE_ON : BRAKE_OFF;
      // Right while pulling out, left while returning, and dark at exactly CHANGE, where the
      // vehicle just drives alongside.
      int turn = passing[i] < CHANGE ? (passing[i] > 0.0f ? 1 : (passing[i] < 0.0f ? -1 : 0)) : 0;
      if (in_bay) turn = bus_turn(now);
      const std::vector<engine::Node*> blinkers = actor_keys::nodes(*car, actor_keys::BLINKERS);
      if (blinkers.size() >= 2) {
        if (blinkers[0] != nullptr) blinkers[0]->visible = pulse && turn > 0;
        if (blinkers[1] != nullptr) blinkers[1]->visible = pulse && turn < 0;
      }
    }
  }
}

}  // namespace city
