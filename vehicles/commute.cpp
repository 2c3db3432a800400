#include "vehicles/commute.h"

#include "core/drive.h"
#include "core/furnish.h"
#include "core/town.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/primitives.h"
#include "vehicles/actor_keys.h"
#include "vehicles/headway.h"
#include "vehicles/road_incidents.h"

#include <algorithm>
#include <cmath>

namespace city {

using engine::vec3;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float FAR = std::numeric_limits<float>::infinity();

vec3 right_of(const vec3& d) { return {-d.z, 0.0f, d.x}; }

// The horizontal part of `v`, normalised; zero stays zero.
vec3 flat(const vec3& v) { return road_incidents::horizontal(v); }

float loop_mod(float x, float n) { return n > 0.0f ? static_cast<float>(engine::fmod_pos(x, n)) : 0.0f; }

std::pair<int, int> cell_of(const vec3& p) {
  return {engine::floor_to_int(static_cast<double>(p.x) / commute::CELL),
          engine::floor_to_int(static_cast<double>(p.z) / commute::CELL)};
}

// Forward along the horizontal `forward`, up staying up; nothing for a zero direction.
void face_along(engine::Node& actor, const vec3& forward) {
  if (!(glm::dot(forward, forward) > 1e-8f)) return;
  const vec3 x = glm::normalize(glm::cross(vec3(0.0f, 1.0f, 0.0f), forward));
  actor.transform.basis = engine::mat3(x, glm::cross(forward, x), forward);
}

// The bodies besides the side-street cars that every car respects: the subject and the player's
// vehicle (once when they are the same).
std::array<const engine::Node*, 2> bodies(const engine::Node* subject, const engine::Node* vehicle) {
  return {subject, vehicle != subject ? vehicle : nullptr};
}

}  // namespace

// ---- set-up and the route index ---------------------------------------------------------------

void commute::setup(const town& district) {
  const std::span<const vec3> drives = district.points("drives");
  setup(std::vector<vec3>(drives.begin(), drives.end()));
}

void commute::setup(std::vector<vec3> drives) {
  curves.clear();
  lines = std::move(drives);
  bins.clear();
  headers_.clear();
  // The lamp box and its material.
  if (!marker) {
    marker = std::make_shared<engine::Mesh>();
    engine::BoxShape box;
    box.size = MARKER_SIZE;
    marker->surfaces.push_back({engine::box_arrays(box), nullptr});
  }
  if (!indicator) {
    indicator = furnish::vehicle_finish();
    indicator->albedo = furnish::color("ff9c36");
    indicator->emission_enabled = true;
    indicator->emission = vec3(furnish::color("ff8100"));
    indicator->emission_energy = 3.4f;
  }
  // Each route is listed in every cell its points pass through, once per visit.
  for (const DriveRoute& r : drive_routes(lines)) {
    const int key = static_cast<int>(r.key);
    headers_[key] = {static_cast<int>(r.points.size()), r.route_class, r.bay};
    std::pair<int, int> last{0, 0};
    bool first = true;
    for (const vec3& p : r.points) {
      if (!engine::finite(p)) continue;
      const std::pair<int, int> c = cell_of(p);
      if (!first && c == last) continue;
      bins[c].push_back(key);
      last = c;
      first = false;
    }
  }
}

engine::Curve3D commute::route(int start) {
  for (auto it = curves.begin(); it != curves.end(); ++it) {
    if (it->first != start) continue;
    curves.splice(curves.end(), curves, it);
    return curves.back().second;
  }
  engine::Curve3D curve(SPACING);
  const auto h = headers_.find(start);
  if (h != headers_.end()) {
    for (int i = 1; i <= h->second.count; ++i) curve.add_point(lines[static_cast<size_t>(start + i)]);
  }
  if (static_cast<int>(curves.size()) >= CACHE_SIZE) curves.pop_front();
  curves.emplace_back(start, std::move(curve));
  return curves.back().second;
}

void commute::forget() { curves.clear(); }

int commute::near_point(int start, const vec3& focus) const {
  const auto h = headers_.find(start);
  if (h == headers_.end()) return -1;
  int best = -1;
  float least = FAR;
  for (int i = 1; i <= h->second.count; ++i) {
    const vec3 d = lines[static_cast<size_t>(start + i)] - focus;
    const float q = glm::dot(d, d);
    if (q < least) {
      least = q;
      best = start + i;
    }
  }
  return best;
}

// ---- turn lamps -------------------------------------------------------------------------------

void commute::signal_pair(engine::Node& car) {
  if (actor_keys::nodes(car, actor_keys::BLINKERS).size() >= 2) return;  // it has its pair
  vec3 place(0.812f, 0.718f, -2.332f);
  if (actor_keys::coach(car)) {
    place = vec3(0.86f, 1.083f, -4.077f);
  } else if (const int service = actor_keys::service(car); service == 4) {
    place = vec3(0.15f, 0.85f, -0.822f);
  } else if (service == 2 || service == 3) {
    place = vec3(0.812f, 0.718f, -2.62f);
  }
  std::vector<engine::Node*> lamps;
  for (const float side : {-1.0f, 1.0f}) {
    auto lamp = std::make_unique<engine::MeshInstance>(marker, side < 0.0f ? "blinker_right" : "blinker_left");
    lamp->material_override = indicator;
    lamp->visibility_range_end = MARKER_RANGE;
    lamp->cast_shadow = engine::ShadowCasting::off;
    lamp->visible = false;
    lamp->transform.origin = vec3(place.x * side, place.y, place.z);
    lamps.push_back(car.add_child(std::move(lamp)));
  }
  car.set_meta(actor_keys::BLINKERS, lamps);
}

// ---- the loop ---------------------------------------------------------------------------------

float commute::shoulder(const Run& run, float s, int id) {
  if (id != 0 || !(run.bay > 0.0f) || !(s < run.length)) return 0.0f;
  return 4.25f * (1.0f - engine::smoothstep(1.0f, 27.0f, std::abs(s - run.bay)));
}

vec3 commute::lane(const Run& run, float offset, int id) {
  const float l = run.length, w = run.width, turn = PI * w;
  float s = loop_mod(offset, run.span);
  float lateral = shoulder(run, s, id);
  const bool back = s > l + turn;
  if (back) s -= l + turn;
  const float distance = std::min(s, l);
  const float at = back ? l - distance : distance;
  const vec3 point = run.curve.sample(at);
  vec3 f = flat(run.curve.sample(std::min(at + 1.94f, l)) - run.curve.sample(std::max(at - 1.94f, 0.0f)));
  if (back) f = -f;
  const vec3 r = right_of(f);
  const float angle = w > 0.0f ? std::max(s - l, 0.0f) / w : 0.0f;
  // Two lanes each way on a wide road, blended back to the U-turn radius near the ends.
  if (w > 3.0f && !run.turn) {
    float outer = 0.0f;
    if (id == 1) {
      const float p = engine::step_toward(run.shift, run.passing ? 1.0f : 0.0f,
                                          std::max(0.0f, offset - run.offsets[1]) / 24.0f);
      outer = 4.0f * (1.0f - engine::smoothstep(0.0f, 1.0f, p));
    }
    lateral += (2.12f + outer - w) * engine::smoothstep(0.0f, 22.0f, std::min(distance, l - distance));
  }
  return point + w * (r * std::cos(angle) + f * std::sin(angle)) + r * lateral;
}

// ---- refresh ----------------------------------------------------------------------------------

engine::Node* commute::free_car(const std::vector<engine::Node*>& picked) {
  // A car is free when no run drives it (its "route" key may be stale).
  for (engine::Node* car : fleet) {
    if (car == nullptr || std::find(picked.begin(), picked.end(), car) != picked.end()) continue;
    bool busy = false;
    for (const auto& [key, run] : rides) busy = busy || run.cars[0] == car || run.cars[1] == car;
    if (!busy) return car;
  }
  if (!world.make_car || static_cast<int>(fleet.size()) >= LIMIT) return nullptr;
  engine::Node* car = world.make_car(5 + static_cast<int>(fleet.size()));
  if (car == nullptr) return nullptr;
  if (!world.survey_only) signal_pair(*car);
  fleet.push_back(car);
  return car;
}

void commute::refresh(const vec3& focus) {
  if (!engine::finite(focus)) return;
  // 1. Only after the focus has moved far enough.
  if (glm::distance(focus, anchor) < MOVE) return;
  anchor = focus;
  // 2. Far runs go: their cars put back as they were and hidden.
  for (auto it = taken.begin(); it != taken.end();) {
    const int np = near_point(*it, focus);
    const bool far = np < 0 || !(glm::distance(lines[static_cast<size_t>(np)], focus) <= DROP);
    if (!far) {
      ++it;
      continue;
    }
    for (engine::Node* car : rides[*it].cars) {
      if (car == nullptr) continue;
      road_incidents::release(*car);
      car->visible = false;
    }
    rides.erase(*it);
    it = taken.erase(it);
  }
  // 3. Three runs at most.
  if (2 * static_cast<int>(rides.size()) >= LIMIT) return;
  // 4. Candidates from the nine cells around the focus, nearest first.
  std::vector<std::pair<float, int>> candidates;
  const std::pair<int, int> centre = cell_of(focus);
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dx = -1; dx <= 1; ++dx) {
      const auto bin = bins.find({centre.first + dx, centre.second + dz});
      if (bin == bins.end()) continue;
      for (const int key : bin->second) {
        if (rides.count(key) != 0) continue;
        if (std::any_of(candidates.begin(), candidates.end(), [key](const auto& c) { return c.second == key; })) {
          continue;
        }
        const int np = near_point(key, focus);
        if (np < 0) continue;
        const vec3 d = lines[static_cast<size_t>(np)] - focus;
        const float q = glm::dot(d, d);
        if (q <= static_cast<float>(REACH * REACH)) candidates.emplace_back(q, key);
      }
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // 5. Take them while there is room.
  for (const auto& [q, key] : candidates) {
    if (2 * static_cast<int>(rides.size()) >= LIMIT) break;
    Run run;
    run.curve = route(key);
    const float l = run.curve.length();
    // The starting clamps need some room: a short route gets no cars.
    if (!(std::isfinite(l) && l >= SHORTEST)) continue;
    const float nearest = run.curve.closest_offset(focus);
    std::vector<engine::Node*> picked;
    while (picked.size() < 2) {
      engine::Node* car = free_car(picked);
      if (car == nullptr) break;
      picked.push_back(car);
    }
    if (picked.size() < 2) return;
    const Header& h = headers_[key];
    run.width = h.route_class > DriveRoute::WIDE_CLASS ? WIDE_LANE : NARROW_LANE;
    run.length = l;
    const float turn = PI * run.width;
    run.span = 2.0f * (l + turn);
    const float a = nearest < 0.5f * l ? engine::clamp_checked(nearest + 58.0f, 10.0f, l - 9.0f)
                                       : engine::clamp_checked(nearest - 66.0f, 9.0f, l - 9.0f);
    const float towards = engine::clamp_checked(nearest + 37.0f, 9.0f, l - 10.0f);
    const float b = std::abs(towards - nearest) < 18.0f ? 2.0f * l + turn - (nearest - 40.0f) : 2.0f * l + turn - towards;
    run.offsets = {loop_mod(a, run.span), loop_mod(b, run.span)};
    run.bay = std::max(0.0f, h.bay);
    run.departed = a > h.bay;
    run.turn = h.bay < 0.0f;
    for (size_t i = 0; i < 2; ++i) {
      run.cars[i] = picked[i];
      picked[i]->set_meta(actor_keys::ROUTE, static_cast<int64_t>(key));
      picked[i]->visible = false;
    }
    const Run& stored = rides[key] = std::move(run);
    taken.push_back(key);
    if (world.lend) world.lend(key, stored, nearest);
  }
}

// ---- overtaking and merging -------------------------------------------------------------------

void commute::choose_lane(Run& run, const vec3& here, const vec3& heading, const engine::Node* subject) {
  const float along = loop_mod(run.offsets[1], 0.5f * run.span);
  if (run.passing) {
    if (!(run.shift >= 1.0f && elapsed >= run.merge_after)) return;
  } else {
    if (run.shift > 0.0f || along < 23.0f || along > run.length - 103.0f) return;
    const vec3 ahead = flat(lane(run, run.offsets[1] + 41.0f, 1) - here);
    if (!(glm::dot(ahead, heading) >= 0.994f)) return;
  }
  const float target = run.passing ? 4.0f : -4.0f;
  const vec3 right = right_of(heading);
  bool clear = true, obstacle = false;
  auto look = [&](const engine::Node* body) {
    if (body == nullptr) return;
    const vec3 d = body->global_position() - here;
    if (!(std::abs(d.y) <= 2.35f)) return;
    const float l = glm::dot(d, heading), c = glm::dot(d, right);
    if (l > -25.0f && l < 40.0f && std::abs(c - target) < 2.57f) clear = false;
    if (l > 18.0f && l < 39.0f && std::abs(c) < 2.05f) obstacle = true;
  };
  for (const engine::Node* car : fleet) {
    if (car != nullptr && car != run.cars[1] && car->visible) look(car);
  }
  for (const engine::Node* body : bodies(subject, world.vehicle)) look(body);
  if (clear && (run.passing || obstacle)) {
    run.passing = !run.passing;
    run.merge_after = elapsed + MERGE_HOLD;
  }
}

bool commute::safe_merge(const engine::Node* car, const vec3& here, const vec3& heading,
                         const engine::Node* subject) const {
  const vec3 right = right_of(heading);
  auto inside = [&](const engine::Node* body) {
    if (body == nullptr) return false;
    const vec3 d = body->global_position() - here;
    const float l = glm::dot(d, heading), c = glm::dot(d, right);
    return std::abs(d.y) < 2.45f && l > -23.0f && l < 12.0f && c > -5.3f && c < 1.78f;
  };
  // Its own partner follows it and never passes it: waiting for a partner queued behind would hold
  // both for good.
  const engine::Node* partner = nullptr;
  for (const auto& [key, run] : rides) {
    if (run.cars[0] == car) partner = run.cars[1];
  }
  for (const engine::Node* other : fleet) {
    if (other != nullptr && other != car && other != partner && other->visible && inside(other)) return false;
  }
  for (const engine::Node* body : bodies(subject, world.vehicle)) {
    if (inside(body)) return false;
  }
  return true;
}

// ---- one step ---------------------------------------------------------------------------------

void commute::tick(drive& city, engine::Node* subject, double dt, float grip, const vec3* preview) {
  if (city.camera.get() != nullptr) world.camera = city.camera->global_position();
  step(subject, dt, grip, preview);
}

void commute::step(engine::Node* subject, double dt, float grip, const vec3* preview) {
  const float t = std::isfinite(dt) && dt > 0.0 ? static_cast<float>(dt) : 0.0f;
  elapsed += t;
  if (preview != nullptr) {
    refresh(*preview);
  } else if (subject != nullptr) {
    refresh(subject->global_position());
  }
  const float ride = std::isfinite(grip) ? std::clamp(grip, 0.0f, 1.0f) : 1.0f;
  for (const int key : taken) {
    Run& run = rides[key];
    for (int id = 0; id < 2; ++id) drive_car(run, key, id, subject, t, ride);
  }
}

void commute::drive_car(Run& run, int key, int id, const engine::Node* subject, float dt, float grip) {
  engine::Node* car = run.cars[static_cast<size_t>(id)];
  if (car == nullptr) return;
  float& speed = run.speeds[static_cast<size_t>(id)];
  // 1. A knocked car stands where it was hit.
  const vec3 near = subject != nullptr ? subject->global_position() : vec3(FAR);
  if (road_incidents::stopped(*car, near, dt)) {
    speed = 0.0f;
    return;
  }
  const float l = run.length, half = 0.5f * run.span;
  // 2. Where it is and where it heads.
  const float s = run.offsets[static_cast<size_t>(id)];
  vec3 here = lane(run, s, id);
  vec3 forward = flat(lane(run, s + 0.72f, id) - here);
  const bool two_lanes = run.width > 3.0f && !run.turn;
  if (id == 1 && two_lanes) {
    choose_lane(run, here, forward, subject);
    forward = flat(lane(run, s + 0.72f, id) - here);
  }
  // 3. The bend ahead, positive to the left.
  const vec3 future = flat(lane(run, s + 9.0f, id) - here);
  const float bend = glm::cross(forward, future).y;
  // 4. The curb stop.
  const bool curb = id == 0 && run.bay > 0.0f;
  const bool stopping = curb && !run.departed && s <= run.bay + 0.01f;
  // 5. The partner is always the car ahead.
  const float decel = 6.0f * std::max(grip, 0.55f);
  const int other = 1 - id;
  float gap = loop_mod(run.offsets[static_cast<size_t>(other)] - s, run.span) - 6.4f;
  float following = headway::speed(gap, run.speeds[static_cast<size_t>(other)], decel, grip);
  const vec3 right = right_of(forward);
  // 6. The subject and the player's vehicle in its lane ahead.
  for (const engine::Node* body : bodies(subject, world.vehicle)) {
    if (body == nullptr) continue;
    const vec3 d = body->global_position() - here;
    const float ahead = glm::dot(d, forward);
    if (ahead > 0.0f && ahead < 40.0f && std::abs(d.y) < 2.7f && std::abs(glm::dot(d, right)) < 2.1f) {
      gap = std::min(gap, ahead - 5.64f);
      following = std::min(following, headway::speed(ahead - 5.64f, headway::projected(body, forward), decel, grip));
    }
  }
  // 7. The cars of other runs.
  for (const int k : taken) {
    if (k == key) continue;
    for (const engine::Node* them : rides[k].cars) {
      if (them == nullptr || !them->visible) continue;
      const vec3 d = them->global_position() - here;
      const float ahead = glm::dot(d, forward);
      if (!(ahead > 0.0f && ahead < 22.0f && std::abs(d.y) < 2.4f && std::abs(glm::dot(d, right)) < 2.35f)) continue;
      const vec3 their = flat(them->transform.basis[2]);
      gap = std::min(gap, ahead - 5.39f);
      following = std::min(following, headway::speed(ahead - 5.39f, actor_keys::road_speed(*them) * glm::dot(their, forward),
                                                     decel, grip));
    }
  }
  // 8. Standing at the curb stop, then merging out.
  if (stopping) {
    const float left = std::max(0.0f, run.bay - s);
    gap = std::min(gap, left);
    if (left < 0.04f && speed < 0.1f) {
      run.parked += dt;
      if (run.parked >= PARK_TIME && safe_merge(car, here, forward, subject)) run.departed = true;
    }
  }
  // 9. Cruise, slower toward the leg ends, through bends and near the curb stop.
  float cruise = std::min(10.3f + static_cast<float>(engine::mod_pos(key + id, 4)),
                          std::sqrt(8.0f + 7.0f * std::max(0.0f, l - loop_mod(s, half))));
  if (std::abs(bend) > 0.047f) cruise = std::min(cruise, std::sqrt(16.2f / std::abs(bend)));
  if (curb && std::abs(run.bay - s) < 31.0f) cruise = std::min(cruise, 6.1f);
  // 10. Speed toward the target.
  const float target = std::min({cruise, following, std::sqrt(2.0f * decel * std::max(0.0f, gap))});
  bool braking = target < speed - 0.08f || target < 0.3f;
  speed = engine::step_toward(speed, target, dt * (braking ? decel : 2.4f));
  // 11. The move, held back by a pedestrian pressed against the car.
  float travel = std::min(speed * dt, std::max(0.0f, gap));
  if (car->visible && travel > 0.0f && world.pedestrians != nullptr &&
      road_incidents::blocked(car->transform, forward * (travel + 0.02f), road_incidents::size_of(*car),
                              *world.pedestrians)) {
    travel = 0.0f;
    braking = true;
  }
  if (dt > 0.0f) speed = std::min(speed, travel / dt);
  car->set_meta(actor_keys::ROAD_SPEED, static_cast<double>(speed));
  const float now = loop_mod(s + travel, run.span);
  run.offsets[static_cast<size_t>(id)] = now;
  // 12. Car 1 moves over.
  if (id == 1) run.shift = engine::step_toward(run.shift, run.passing ? 1.0f : 0.0f, travel / 24.0f);
  // 13. A new loop: the curb stop again.
  if (curb && now < s) {
    run.departed = false;
    run.parked = 0.0f;
  }
  // 14. Shown only near the camera.
  const vec3 seen = here - world.camera;
  car->visible = engine::finite(world.camera) && glm::dot(seen, seen) <= SIGHT * SIGHT;
  if (!car->visible) return;
  // 15. The ground, and heights eased over short moves.
  const float ground = world.survey_only || !world.height_at ? here.y : world.height_at(here);
  if (std::isfinite(ground) && ground > 0.25f && std::abs(ground - here.y) <= 2.1f) here.y = ground;
  here.y += 0.022f;
  const vec3 was = car->transform.origin;
  if (engine::finite(was) && glm::distance(here, was) < 3.0f) {
    here.y = engine::step_toward(was.y, here.y, dt * 2.0f + travel * 0.37f);
  }
  if (engine::finite(here)) car->transform.origin = here;
  face_along(*car, forward);
  // 16. Lamps.
  if (world.survey_only) return;
  int direction = std::abs(bend) > 0.12f ? (bend > 0.0f ? -1 : 1) : 0;  // +1 right, -1 left
  if (curb && std::abs(s - run.bay) < 32.0f) direction = run.departed ? -1 : 1;
  if (id == 1 && run.shift > 0.0f && run.shift < 1.0f) direction = run.passing ? -1 : 1;
  const bool pulse = engine::fmod_pos(elapsed, PULSE) < PULSE_LIT;
  const std::vector<engine::Node*> blinkers = actor_keys::nodes(*car, actor_keys::BLINKERS);
  if (blinkers.size() >= 2) {
    if (blinkers[0] != nullptr) blinkers[0]->visible = pulse && direction > 0;
    if (blinkers[1] != nullptr) blinkers[1]->visible = pulse && direction < 0;
  }
  if (engine::StandardMaterial* lamp = actor_keys::brake_lights(*car)) lamp->emission_energy = braking ? BRAKE_ON : BRAKE_OFF;
}

}  // namespace city
