/*
 * Feeds the aerial map with ink pictures and route records from one indexed, compressed file, and
 * moves cars and walkers along those routes. open reads the index, setup makes the texture array
 * and the batches, and load_cell then fills one ink layer and one packet for a tile. tick advances
 * a single clock, calls select when the view or the loaded tiles change, and rewrites the instance
 * batches. While the live street fades in, index_lanes cuts nearby lanes into patches, which
 * surface, sidewalk and aligned use to set figures on the road.
 */
#include "maps/flight_paths.h"

#include "core/drive.h"
#include "core/furnish.h"
#include "engine/data/gzip.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene_tree.h"
#include "maps/flight_cars.h"
#include "maps/skyline.h"
#include "vehicles/actor_keys.h"
#include "vehicles/fleet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace city {

namespace {

using engine::vec2;
using engine::vec3;
using engine::vec4;

// Reads a little-endian signed value whatever the machine's byte order; the copy keeps the bit
// pattern. There is no range check, so the caller must have made sure that four bytes remain.
int32_t i32_at(std::span<const uint8_t> b, size_t at) {
  const uint32_t u = static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                     static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  int32_t v = 0;
  std::memcpy(&v, &u, 4);
  return v;
}

int16_t i16_at(std::span<const uint8_t> b, size_t at) {
  const auto u = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
  int16_t v = 0;
  std::memcpy(&v, &u, 2);
  return v;
}

float length_of(vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float distance(vec2 a, vec2 b) { return length_of(a - b); }
// Floor rather than truncation keeps negative input in range: -0.25 gives 0.75.
float fract(double x) { return static_cast<float>(x - std::floor(x)); }
// In map coordinates (x, z), heading (0, -1) has its right at (1, 0).
vec2 right_of(vec2 d) { return vec2(-d.y, d.x); }

// The orientation whose -z points along `forward` (flat): x its right, y up.
glm::mat3 facing(vec2 forward) {
  return glm::mat3(vec3(-forward.y, 0.0f, forward.x), vec3(0.0f, 1.0f, 0.0f), vec3(-forward.x, 0.0f, -forward.y));
}

}  // namespace

// ---- the file -----------------------------------------------------------------------------------

std::array<flight_paths::Entry, flight_paths::ENTRIES> flight_paths::read_index(std::span<const uint8_t> bytes,
                                                                               uint64_t file_size) {
  // An entry that fails a test keeps its default value, so one bad entry does not spoil the
  // others.
  std::array<Entry, ENTRIES> out{};
  if (bytes.size() < INDEX_BYTES) return out;
  for (size_t t = 0; t < static_cast<size_t>(ENTRIES); ++t) {
    // The 32-bit fields are widened to 64 bits, so offset plus stored cannot overflow in the test
    // against the file's size. The lower bound on the offset is tested first, which keeps a
    // negative one out of the unsigned sum.
    const int64_t offset = i32_at(bytes, 12 * t), stored = i32_at(bytes, 12 * t + 4),
                  inflated = i32_at(bytes, 12 * t + 8);
    if (stored <= 0) continue;
    // The entry lies after the index and inside the file, and inflates to the ink and at most a
    // block's worth of records.
    if (offset < static_cast<int64_t>(INDEX_BYTES) || static_cast<uint64_t>(offset) + static_cast<uint64_t>(stored) > file_size) continue;
    if (inflated < static_cast<int64_t>(INK_BYTES) || static_cast<uint64_t>(inflated) > engine::MAX_INFLATED_BLOCK) continue;
    out[t] = Entry{offset, stored, inflated};
  }
  return out;
}

// A packet is a run of records: kind and point count as 16-bit values, a 32-bit key, then 4 bytes
// a point. A record with 3 points takes 8 + 12 = 20 bytes. At a negative count or one that runs
// past the end reading stops, and the records before it are kept.
std::vector<flight_paths::Record> flight_paths::records(std::span<const uint8_t> packet) {
  std::vector<Record> out;
  size_t at = 0;
  while (at + 8 <= packet.size()) {
    const int kind = i16_at(packet, at);
    const int n = i16_at(packet, at + 2);
    if (n < 0 || at + 8 + 4 * static_cast<size_t>(n) > packet.size()) break;
    Record r;
    r.kind = kind;
    r.key = static_cast<uint32_t>(i32_at(packet, at + 4));
    r.points.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const size_t p = at + 8 + 4 * static_cast<size_t>(k);
      r.points.emplace_back(static_cast<float>(i16_at(packet, p)), static_cast<float>(i16_at(packet, p + 2)));
    }
    out.push_back(std::move(r));
    at += 8 + 4 * static_cast<size_t>(n);
  }
  return out;
}

// The inflated block is the ink picture, exactly INK_BYTES long, followed by the route packet,
// which may be empty. Both outputs are left untouched on failure.
bool flight_paths::split(const Entry& entry, std::span<const uint8_t> stored, std::vector<uint8_t>& ink,
                         std::vector<uint8_t>& packet) {
  if (entry.stored <= 0 || entry.inflated < static_cast<int64_t>(INK_BYTES)) return false;
  std::optional<std::vector<uint8_t>> raw = engine::gzip_inflate(stored, static_cast<size_t>(entry.inflated));
  if (!raw || raw->size() < INK_BYTES) return false;
  ink.assign(raw->begin(), raw->begin() + static_cast<std::ptrdiff_t>(INK_BYTES));
  packet.assign(raw->begin() + static_cast<std::ptrdiff_t>(INK_BYTES), raw->end());
  return true;
}

bool flight_paths::open(const std::string& path) {
  // Cleared first, so a failed open leaves no entries of an earlier file behind.
  index = {};
  if (!source.open(path)) return false;
  const std::optional<std::vector<uint8_t>> head = source.read_at(0, INDEX_BYTES);
  if (!head) {
    // Closed again because load_cell takes an open source as the sign that tiles can be read.
    source.close();
    return false;
  }
  index = read_index(*head, source.size());
  return true;
}

// ---- set-up and tiles -----------------------------------------------------------------------------

void flight_paths::setup(skyline& sky, engine::ShaderMaterial& ground) {
  // 1. The ink array, every layer blank.
  blank.width = SIDE;
  blank.height = SIDE;
  blank.format = engine::ImageFormat::l8;
  blank.pixels.assign(INK_BYTES, 0);
  auto made = std::make_shared<engine::TextureArray>();
  // If the array cannot be made, pages stays as it was and the ground is not told of any paths;
  // load_cell then still stores packets, so traffic works without ink.
  if (made->create(SIDE, SIDE, skyline::CAPACITY, engine::ImageFormat::l8)) {
    pages = std::move(made);
    ground.set_param("path_ink", pages);
    ground.set_param("has_paths", true);
  }
  // 2. The traffic material.
  if (const engine::ShaderParam* terrain = ground.param("terrain")) material->set_param("terrain", *terrain);
  // The terrain parameter is copied from the ground material once, so it must be set there before
  // this call. The detail starts at 0 and is rewritten by tick.
  material->set_param("street_detail", 0.0f);
  // 3. The batches, none drawn.
  if (sky.map_layers == nullptr) return;
  // The layer node owns the batch and the class keeps only a plain pointer. The count fixes the
  // batch's capacity, which tick reads back as its room.
  const auto batch = [&](const char* name, const engine::MeshRef& model, size_t count) {
    auto b = std::make_unique<engine::MultiMeshInstance>(name);
    b->set_mesh(model);
    b->setup(count, true, true);
    b->set_visible_instance_count(0);
    b->material_override = material;
    b->cast_shadow = engine::ShadowCasting::off;
    b->layers = skyline::LAYER | 1u;
    b->extra_cull_margin = CULL_MARGIN;
    return static_cast<engine::MultiMeshInstance*>(sky.map_layers->add_child(std::move(b)));
  };
  // Only the live variant gets a coach batch, with a single slot; tick tests the pointer before
  // each use.
  live = game != nullptr && game->survey_only;
  if (live && game != nullptr) coach = batch("flight_coach", city::fleet().survey_coach(), 1);
  cars = batch("flight_route_cars", flight_cars::model(), CAR_SLOTS);
  people = batch("flight_walkers", walker_model(), WALKER_SLOTS);
  // 4. On the web the program is compiled at its first draw: in the map tab one car hangs in front
  // of the camera for one frame, so that the first traffic does not stall a frame.
  if (game != nullptr && game->services().web && game->map_tab) preview(*game->camera);
}

void flight_paths::preview(engine::Camera& camera) {
  auto one = std::make_unique<engine::MultiMeshInstance>("flight_preview");
  one->set_mesh(flight_cars::model());
  one->setup(1, true, true);
  one->set_instance_custom_data(0, vec4(0.0f, 1.0f, 0.0f, 0.0f));
  one->material_override = material;
  one->cast_shadow = engine::ShadowCasting::off;
  one->layers = skyline::LAYER | 1u;
  one->transform.origin = vec3(0.0f, 0.0f, -12.0f);
  engine::Node* node = camera.add_child(std::move(one));
  engine::SceneTree* tree = camera.tree();
  // Without a tree there is no next frame to wait for, so the preview is dropped at once.
  if (tree == nullptr) {
    node->queue_free();
    return;
  }
  // The camera may go first, taking the preview with it.
  auto alive = std::make_shared<bool>(true);
  // The flag is shared by both callbacks. Once the node has left the tree, the delayed one no
  // longer touches the pointer.
  node->connect_exit([alive](engine::Node&) { *alive = false; });
  tree->call_after_next_frame([node, alive] {
    if (*alive) node->queue_free();
  });
}

// Loads tile `id` into ink layer `slot`, which must be one of the array's layers. Any failure,
// from a missing entry to a bad block, counts as a tile without paths.
void flight_paths::load_cell(int id, int slot) {
  if (id < 0 || id >= ENTRIES) return;
  std::vector<uint8_t> ink, packet;
  bool loaded = false;
  const Entry& e = index[static_cast<size_t>(id)];
  if (e.stored > 0 && source.is_open()) {
    if (const auto stored = source.read_at(static_cast<uint64_t>(e.offset), static_cast<size_t>(e.stored))) {
      loaded = split(e, *stored, ink, packet);
    }
  }
  if (loaded) {
    packets[id] = std::move(packet);
  } else {
    // A packet from an earlier load must go, or select would keep offering its routes.
    packets.erase(id);
  }
  if (pages) {
    if (loaded) {
      pages->set_layer(slot, ink.data(), ink.size());
    } else {
      // The layer may still hold another tile's ink, so a tile without its own gets the blank
      // picture.
      pages->set_layer(slot, blank);
    }
  }
}

// ---- traffic --------------------------------------------------------------------------------------

float flight_paths::reach_of(float span) { return std::clamp(0.78f * span, REACH_MIN, REACH_MAX); }

// One car per 97 m or one walker per 54 m, kept between 2 and 8. A 500 m route gets 5 cars, or 8
// walkers since 9 is over the limit; with at least two, both directions are used.
int flight_paths::vehicles_on(float length, bool car) {
  const double each = car ? 97.0 : 54.0;
  return static_cast<int>(std::clamp(std::floor(static_cast<double>(length) / each), 2.0, 8.0));
}

// Rebuilds the list of routes for a view. Nearer tiles are served first, so when the limits are
// reached it is the far routes that are left out.
void flight_paths::select(const skyline& sky, vec2 centre, float reach) {
  ++tally.selections;
  // 1. The loaded tiles with an entry, nearest first.
  std::vector<std::pair<float, int>> near;
  for (const auto& [id, packet] : packets) near.emplace_back(distance(skyline::middle(id), centre), id);
  // Pairs sort by distance and then by id, so equal distances still give a fixed order.
  std::sort(near.begin(), near.end());
  (void)sky;
  // 2.-3.
  int walkers = 0, vehicles = 0;
  std::vector<Route> chosen;
  // A key can turn up in the packets of several tiles; the route is taken once.
  const auto selected = [&](uint32_t key) {
    return std::any_of(chosen.begin(), chosen.end(), [key](const Route& r) { return r.key == key; });
  };
  const bool no_walkers = reach > WALKER_REACH;
  for (const auto& [far, id] : near) {
    // The list is sorted, so the tiles after this one are farther still.
    if (far > reach + TILE_MARGIN) break;
    for (Record& r : records(packets[id])) {
      const bool car = r.kind != 0;
      if (selected(r.key) || (car ? vehicles : walkers) >= MOST_ROUTES) continue;
      if (!car && no_walkers) continue;
      // Only the route's points are tested, not the stretches between them.
      const bool within = std::any_of(r.points.begin(), r.points.end(),
                                      [&](vec2 p) { return distance(p, centre) <= reach; });
      if (!within) continue;
      // A route that was already active is moved over with its finished curve and length; only new
      // ones build a curve. What remains in the old list is dropped at the end.
      const auto kept = std::find_if(routes.begin(), routes.end(), [&](const Route& old) { return old.key == r.key; });
      Route route;
      if (kept != routes.end()) {
        route = std::move(*kept);
        routes.erase(kept);
      } else {
        route.key = r.key;
        route.kind = r.kind;
        for (const vec2 p : r.points) route.curve.add_point(p);
        route.length = route.curve.length();
      }
      // A route without length has no offsets to move along.
      if (!(route.length >= SHORTEST_ROUTE) || !std::isfinite(route.length)) continue;
      chosen.push_back(std::move(route));
      ++(car ? vehicles : walkers);
      if (vehicles >= MOST_ROUTES && (walkers >= MOST_ROUTES || no_walkers)) break;
    }
    if (vehicles >= MOST_ROUTES && (walkers >= MOST_ROUTES || no_walkers)) break;
  }
  // 4.
  routes = std::move(chosen);
  // tick compares the next view with these three values to decide whether to select again.
  anchor = centre;
  radius = reach;
  cells_loaded = static_cast<int>(packets.size());
}

void flight_paths::tick(skyline& sky, vec2 centre, float span, double dt, float detail) {
  // The clock is a running sum, so a single bad step would otherwise spoil every later position.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  if (!std::isfinite(detail)) detail = 0.0f;
  detail = std::clamp(detail, 0.0f, 1.0f);
  // 1.
  if (coach != nullptr) coach->set_visible_instance_count(0);
  // 2.
  if (!(span <= TRAFFIC_SPAN) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
    if (cars != nullptr) cars->set_visible_instance_count(0);
    if (people != nullptr) people->set_visible_instance_count(0);
    tally.cars = tally.walkers = tally.street = 0;
    return;
  }
  // 3.
  clock += dt;
  // The clock stands still while the span is too wide, since that case has already returned.
  // Traffic then resumes where it stopped.
  const float reach = reach_of(span);
  // 4.
  const bool moved = !(distance(centre, anchor) <= RESELECT_MOVE);
  const bool resized = std::fabs(reach - radius) > RESELECT_REACH;
  // While tiles are still queued a new count does not trigger a selection, which spares one per
  // arriving tile. With no routes at all the first arrival is used immediately.
  const bool arrived = static_cast<int>(packets.size()) != cells_loaded && (routes.empty() || sky.queue.empty());
  if (moved || resized || arrived) select(sky, centre, reach);
  // 5.
  if (live && detail > 0.0f) index_lanes(sky, centre);
  // 6.
  material->set_param("street_detail", detail);
  int drawn_cars = 0, drawn_walkers = 0;
  // 7.
  const bool trim = live && !sky.street_window.empty() && span < 680.0f;
  // The second limit is normally the smaller one; 1.35 * span counts only at small spans, where
  // reach is held up by REACH_MIN.
  const float align_range = std::min(1.35f * span, reach);
  // 8. The street cars under the route cars, as the street view comes in.
  std::vector<vec2> street_cars;
  if (detail > 0.0f && game != nullptr) {
    const auto gather = [&](const std::vector<engine::Node*>& actors) {
      for (const engine::Node* v : actors) {
        if (v == nullptr || !v->visible) continue;
        const vec3 p = v->global_position();
        const vec2 g(p.x, p.z);
        // The extra 9 m covers the 8 m within which a route car near the edge of align_range looks
        // for street cars.
        if (distance(g, centre) <= align_range + 9.0f) street_cars.push_back(g);
      }
    };
    gather(game->traffic);
    gather(game->commute.fleet);
  }
  // A missing batch has room for 0, and that is what keeps the loops below from using a null
  // pointer.
  const int car_room = cars != nullptr ? static_cast<int>(cars->instance_count()) : 0;
  const int walker_room = people != nullptr ? static_cast<int>(people->instance_count()) : 0;
  // 9. The live street's actors, walkers first, on the aerial roads.
  if (detail > 0.0f && live && game != nullptr) {
    const auto placed = [&](const engine::Node& actor, bool car) {
      engine::Transform3D pose = actor.global_transform();
      // Actors face +z and the batch models -z, hence the half turn. The height is reset to 0 and
      // set anew by aligned only within ALIGN_RANGE.
      pose.basis = pose.basis * glm::mat3(glm::angleAxis(engine::PI, vec3(0.0f, 1.0f, 0.0f)));
      pose.origin.y = 0.0f;
      if (distance(vec2(pose.origin.x, pose.origin.z), centre) <= ALIGN_RANGE) {
        pose = aligned(sky, pose.origin, pose.basis, car, detail);
      }
      return pose;
    };
    const city::transit* line = game->boulevard.get() != nullptr ? &game->boulevard->transit : nullptr;
    for (size_t i = 0; i < game->pedestrians.size() && drawn_walkers < walker_room; ++i) {
      const engine::Node* w = game->pedestrians[i];
      if (w == nullptr || !w->visible) continue;
      const vec3 at = w->global_position();
      if (distance(vec2(at.x, at.z), centre) > reach) continue;
      // Taken from the place in the list, not from the drawn count, so a walker keeps its seed
      // when others are hidden. The first gets 0.371, the third 0.113.
      const float seed = fract(0.371 * static_cast<double>(i + 1));
      engine::Transform3D pose = placed(*w, false);
      // A negative phase marks a walker that is not moving; otherwise the stride recorded for the
      // same list index is passed on.
      float phase = -1.0f;
      if (i < game->people.walkers.size()) {
        const auto& record = game->people.walkers[i];
        if (record.moving) phase = record.stride;
        // While boarding with the door open, the rider takes the actor's exact position plus its
        // lift, without the shift to the sidewalk that placed applies.
        if (line != nullptr && static_cast<int>(i) == city::transit::RIDER && line->boarding && line->door > 0.0f) {
          const vec2 g(at.x, at.z);
          pose.origin = vec3(at.x, std::max(0.54f, surface(sky, g)) + record.lift, at.z);
        }
      }
      people->set_instance_transform(static_cast<size_t>(drawn_walkers), pose);
      // The second value tells the program what it draws: 0 a walker, 1 a car, 2 the coach. The
      // third is the opacity share, the fourth the walking phase or, for the coach, the door.
      people->set_instance_custom_data(static_cast<size_t>(drawn_walkers), vec4(seed, 0.0f, detail, phase));
      ++drawn_walkers;
    }
    size_t counted = 0;
    for (const std::vector<engine::Node*>* list : {&game->traffic, &game->commute.fleet}) {
      for (const engine::Node* v : *list) {
        // Runs on through both lists and counts hidden and null entries too, so seeds stay with
        // their vehicles.
        const size_t i = counted++;
        if (v == nullptr || !v->visible) continue;
        const vec3 at = v->global_position();
        if (distance(vec2(at.x, at.z), centre) > reach) continue;
        const float seed = fract(0.371 * static_cast<double>(i + 1));
        if (coach != nullptr && v->has_meta(actor_keys::COACH)) {
          // The bus model faces +z as the actor does.
          engine::Transform3D pose = placed(*v, true);
          pose.basis = pose.basis * glm::mat3(glm::angleAxis(engine::PI, vec3(0.0f, 1.0f, 0.0f)));
          coach->set_instance_transform(0, pose);
          coach->set_instance_custom_data(0, vec4(seed, 2.0f, detail, line != nullptr ? line->door : 0.0f));
          coach->set_visible_instance_count(1);
          continue;
        }
        // Tested after the coach, which has its own batch and is drawn even when the cars' batch
        // is full.
        if (drawn_cars >= car_room) continue;
        cars->set_instance_transform(static_cast<size_t>(drawn_cars), placed(*v, true));
        cars->set_instance_custom_data(static_cast<size_t>(drawn_cars), vec4(seed, 1.0f, detail, 0.0f));
        ++drawn_cars;
      }
    }
  }
  tally.street = drawn_cars + drawn_walkers + (coach != nullptr && coach->drawn_instance_count() > 0 ? 1 : 0);
  // 10. Route vehicles, after the street's actors.
  int admitted_cars = drawn_cars, admitted_walkers = drawn_walkers;
  for (const Route& route : routes) {
    const bool car = route.kind > 0;
    const float length = route.length;
    // Metres a second: kind 1 drives at 9.9 and kind 2 at 11.5, while walkers go at 1.16 to 1.66
    // depending on the key.
    const double speed = car ? 8.3 + 1.6 * route.kind : 1.16 + 0.1 * static_cast<double>(route.key % 6);
    const int count = vehicles_on(length, car);
    int& admitted = car ? admitted_cars : admitted_walkers;
    const int room = car ? car_room : walker_room;
    const float side = !car ? 0.37f : route.kind == 1 ? 1.81f : route.kind == 2 ? 2.79f : 2.23f;
    for (int i = 0; i < count && admitted < room; ++i) {
      // The position follows from clock, key and index alone, so no vehicle has stored state. On
      // 400 m with 4 cars at 9.9 m/s, a key fraction of 0.25 and the clock at 10 s, car 1 gets 99
      // + 400 * 0.5 = 299 m.
      double t = std::fmod(clock * speed + length * (static_cast<double>(i) / count + fract(0.2771 * route.key)), length);
      if (t < 0.0) t += length;
      // Odd vehicles run the route backwards: 299 m of 400 becomes 101 m.
      if (i % 2 == 1) t = length - t;
      const auto tf = static_cast<float>(t);
      vec2 p = route.curve.sample(tf);
      if (distance(p, centre) > reach) continue;
      const float sign = i % 2 == 0 ? 1.0f : -1.0f;
      // The heading is the chord between 1.6 m before and behind, cut off at the route's ends. A
      // chord of length zero gives no direction and would divide by zero, so that vehicle is
      // skipped.
      const vec2 step = route.curve.sample(std::min(length, tf + 1.6f)) - route.curve.sample(std::max(0.0f, tf - 1.6f));
      const float step_length = length_of(step);
      if (!(step_length > 0.0f)) continue;
      const vec2 forward = sign * step / step_length;
      // Forward already includes the direction of travel, so opposing vehicles move to opposite
      // sides of the curve.
      p += right_of(forward) * side;
      // Counted before the window test, so a vehicle cut off there still uses up a place. Drawn
      // counts therefore never exceed admitted ones, nor the batch's size.
      ++admitted;
      if (trim && !sky.street_window.has_point(p)) continue;
      const float seed = fract(0.113 * route.key + 0.43 * i);
      // Vehicles fade over the last 7 m at either end, which hides the jump where the run wraps
      // round; 3.5 m from an end gives 0.5.
      float fade = engine::smoothstep(0.0f, 7.0f, std::min(tf, length - tf));
      engine::Transform3D pose;
      pose.basis = facing(forward);
      pose.origin = vec3(p.x, 0.0f, p.y);
      if (detail > 0.0f && distance(p, centre) <= align_range) {
        // Outside the live variant the game supplies the height, and a vehicle where that is not
        // above 0 vanishes as the detail grows.
        if (!live && game != nullptr) {
          pose.origin.y = game->height_at(pose.origin);
          if (pose.origin.y <= 0.0f) fade *= 1.0f - detail;
        }
        if (car) {
          const vec2 right = right_of(forward);
          for (const vec2 s : street_cars) {
            const vec2 gap = p - s;
            if (length_of(gap) > 8.0f) continue;
            // At full detail a route car is hidden when a street car is within about 1.8 m
            // sideways and 4.5 m lengthwise, and unaffected from about 3 m sideways or 7.5 m
            // lengthwise. The lerp weakens this at lower detail.
            const float spacing = std::max(0.48f * std::fabs(glm::dot(right, gap)), 0.19f * std::fabs(glm::dot(forward, gap)));
            fade *= engine::lerp(1.0f, engine::smoothstep(0.85f, 1.42f, spacing), detail);
          }
        }
      }
      if (live && detail > 0.0f && distance(p, centre) <= ALIGN_RANGE) pose = aligned(sky, pose.origin, pose.basis, car, detail);
      // One walking cycle covers 1.53 m of ground, so the legs keep pace with the speed; the seed
      // puts walkers out of step.
      const float phase = car ? 0.0f : fract(clock * speed / 1.53 + seed);
      engine::MultiMeshInstance* batch = car ? cars : people;
      int& drawn = car ? drawn_cars : drawn_walkers;
      batch->set_instance_transform(static_cast<size_t>(drawn), pose);
      batch->set_instance_custom_data(static_cast<size_t>(drawn), vec4(seed, car ? 1.0f : 0.0f, fade, phase));
      ++drawn;
    }
  }
  // 11.
  if (cars != nullptr) cars->set_visible_instance_count(drawn_cars);
  if (people != nullptr) people->set_visible_instance_count(drawn_walkers);
  tally.cars = drawn_cars;
  tally.walkers = drawn_walkers;
  if (drawn_cars + drawn_walkers > 0) {
    ++tally.ticks;
    // Only the drawn front part of each buffer is compared, as the slots behind it can hold values
    // from earlier ticks. moved thus counts the ticks in which the picture's instances really
    // changed.
    std::vector<float> now;
    if (cars != nullptr) now.assign(cars->buffer().begin(), cars->buffer().begin() + static_cast<std::ptrdiff_t>(cars->stride() * static_cast<size_t>(drawn_cars)));
    if (people != nullptr) now.insert(now.end(), people->buffer().begin(), people->buffer().begin() + static_cast<std::ptrdiff_t>(people->stride() * static_cast<size_t>(drawn_walkers)));
    if (now != last_drawn_) ++tally.moved;
    last_drawn_ = std::move(now);
  }
}

// ---- lane surfaces ----------------------------------------------------------------------------------

int64_t flight_paths::cell_key(vec2 p) {
  // Rounding down keeps cells of equal size on both sides of zero.
  const int64_t x = engine::floor_to_int(static_cast<double>(p.x) / LANE_CELL);
  const int64_t z = engine::floor_to_int(static_cast<double>(p.y) / LANE_CELL);
  // Cell (2, -3) becomes 2000003. Keys stay distinct as long as z is small against the factor.
  return x * 1000003 + z;
}

void flight_paths::index_lanes(const skyline& sky, vec2 centre) {
  const int count = static_cast<int>(sky.lane_data.size());
  // Sampling heights is the costly part, so the patches are kept until the centre has moved by
  // LANE_MOVE or the number of lane tiles differs.
  if (distance(centre, lane_origin) < LANE_MOVE && count == lane_count) return;
  lane_origin = centre;
  lane_count = count;
  lanes.clear();
  for (const auto& [id, rows] : sky.lane_data) {
    if (distance(skyline::middle(id), centre) > LANE_TILES) continue;
    // A row is five numbers: both ends' x and z, then the kind. An incomplete row at the end is
    // ignored.
    for (size_t r = 0; r + 5 <= rows.size(); r += 5) {
      const vec2 a(rows[r], rows[r + 1]), b(rows[r + 2], rows[r + 3]);
      const float kind = rows[r + 4];
      // The kind becomes an array index below, so anything outside 0 to 3 must be refused here,
      // including a value that is not a number.
      if (!engine::finite(a.x) || !engine::finite(a.y) || !engine::finite(b.x) || !engine::finite(b.y) ||
          !(kind >= 0.0f && kind <= 3.0f)) {
        continue;
      }
      const float w = skyline::LANE_HALF_WIDTH[static_cast<size_t>(std::lround(kind))];
      // The segment's closest point to the centre.
      const vec2 ab = b - a;
      const float ll = glm::dot(ab, ab);
      const float u = ll > 0.0f ? std::clamp(glm::dot(centre - a, ab) / ll, 0.0f, 1.0f) : 0.0f;
      if (distance(a + u * ab, centre) > LANE_REACH) continue;
      const float len = std::sqrt(ll);
      if (!(len > 0.0f) || w < 1.0f) continue;
      const vec2 dir = ab / len;
      const vec2 side = vec2(dir.y, -dir.x) * w;
      // Each lane is lengthened by 0.31 of its half width at both ends, so that joining lanes
      // overlap.
      const vec2 extra = dir * 0.31f * w;
      // Pieces are about 11 m long, to follow the relief. With a half width of 4 m, a 40 m lane is
      // cut into 4 pieces of 42.48 / 4 = 10.62 m.
      const int n = std::max(1, static_cast<int>(std::ceil(len / 11.0f)));
      const vec2 s = (ab + 2.0f * extra) / static_cast<float>(n);
      const float ss = glm::dot(s, s);
      if (!(ss > 1e-6f)) continue;
      for (int j = 0; j < n; ++j) {
        const vec2 o = a - extra + static_cast<float>(j) * s;
        Patch patch;
        patch.o = o;
        // Scaled so that a dot product gives the place in the patch directly: 0 to 1 along it with
        // a, -1 to 1 across it with c.
        patch.a = s / ss;
        patch.c = side / (w * w);
        // Corner order is start minus side, start plus side, end minus side, end plus side;
        // surface depends on it.
        patch.h = vec4(sky.height(o - side), sky.height(o + side), sky.height(o - side + s), sky.height(o + side + s));
        lanes[cell_key(o + s / 2.0f)].push_back(patch);
      }
    }
  }
}

// Visits the patches filed in the cell of p and the eight around it. As a patch is filed only
// under its middle, it is found for its whole area only while it reaches no farther than LANE_CELL
// from there.
template <class Visit>
void flight_paths::each_patch_near(vec2 p, Visit&& visit) const {
  const vec2 cell(std::floor(p.x / LANE_CELL), std::floor(p.y / LANE_CELL));
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dz = -1; dz <= 1; ++dz) {
      // The key is taken from the cell's middle, so rounding cannot tip it into a neighbouring
      // cell.
      const vec2 middle = cell + vec2(static_cast<float>(dx) + 0.5f, static_cast<float>(dz) + 0.5f);
      const auto found = lanes.find(cell_key(middle * LANE_CELL));
      if (found == lanes.end()) continue;
      for (const Patch& q : found->second) visit(q);
    }
  }
}

// Gives the higher of the relief and the lanes over p, each lane lying 0.92 above its patch.
// Without patches the relief alone counts.
float flight_paths::surface(const skyline& sky, vec2 p) const {
  float ground = sky.height(p);
  each_patch_near(p, [&](const Patch& q) {
    const float u = glm::dot(p - q.o, q.a);
    if (u < 0.0f || u > 1.0f) return;
    const float v = glm::dot(p - q.o, q.c) / 2.0f + 0.5f;
    if (v < 0.0f || v > 1.0f) return;
    // The patch is two flat triangles that meet on the diagonal u + v = 1. With corners 10, 10,
    // 12, 12 and u = v = 0.25 the height is 10 + 2 * 0.25 = 10.5, and the lane lies at 11.42.
    const float h = u + v <= 1.0f ? q.h[0] + (q.h[2] - q.h[0]) * u + (q.h[1] - q.h[0]) * v
                                  : q.h[3] + (q.h[1] - q.h[3]) * (1.0f - u) + (q.h[2] - q.h[3]) * (1.0f - v);
    ground = std::max(ground, h + 0.92f);
  });
  return ground;
}

// Moves p outwards to 0.89 of a lane's half width. Of several lanes the one asking for the longest
// move wins; if none applies, p comes back unchanged. `along` must have unit length.
vec2 flight_paths::sidewalk(vec2 p, vec2 along) const {
  vec2 best(0.0f);
  float best_length = 0.0f;
  each_patch_near(p, [&](const Patch& q) {
    const float u = glm::dot(p - q.o, q.a);
    if (u < 0.0f || u > 1.0f) return;
    const float v = glm::dot(p - q.o, q.c);
    if (std::fabs(v) >= 0.89f) return;
    const float al = length_of(q.a);
    if (!(al > 0.0f)) return;
    const float parallel = std::fabs(glm::dot(along, q.a / al));
    // Lanes more than about 32 degrees off the walker's line are ignored, so one who crosses a
    // road is not pulled along it.
    if (parallel < 0.85f) return;
    // Near the centre line the side follows from the direction, since the sign of v would flicker
    // there; elsewhere the walker stays on its own side.
    const float sign = std::fabs(v) <= 0.01f ? (glm::dot(along, q.a) >= 0.0f ? 1.0f : -1.0f) : (v > 0.0f ? 1.0f : -1.0f);
    // c = side / w^2, so moving by (dv) across is dv * c / |c|^2.
    const float cc = glm::dot(q.c, q.c);
    if (!(cc > 0.0f)) return;
    // c / cc equals the side vector, so at a half width of 5 m and v = 0.5 the move is 0.39 * 5 =
    // 1.95 m. The smoothstep brings it in gradually as the directions agree.
    const vec2 offset = (sign * 0.89f - v) * q.c / cc * engine::smoothstep(0.85f, 0.96f, parallel);
    const float ol = length_of(offset);
    if (ol > best_length) {
      best_length = ol;
      best = offset;
    }
  });
  return p + best;
}

// Sets a figure on the road surface, never below 0.54. Walkers keep their orientation and shift
// toward the sidewalk in step with the detail; cars keep their place and are tilted to the slope.
engine::Transform3D flight_paths::aligned(const skyline& sky, const vec3& at, const glm::mat3& pose, bool car,
                                          float detail) const {
  vec2 p(at.x, at.z);
  vec2 along(pose[2].x, pose[2].z);
  const float al = length_of(along);
  along = al > 0.0f ? along / al : vec2(0.0f, 1.0f);
  if (!car) p += (sidewalk(p, along) - p) * detail;
  float y = std::max(0.54f, surface(sky, p));
  engine::Transform3D out;
  out.basis = pose;
  if (car) {
    // `along` is the pose's +z, the rear, so the front lies at minus 1.6 m.
    const float front = surface(sky, p - 1.6f * along), rear = surface(sky, p + 1.6f * along);
    // In a dip the mean of both ends is higher than the middle and keeps the body from sinking in.
    y = std::max(y, (front + rear) / 2.0f);
    // Rise over the 3.2 m between the samples, so 0.4 m gives 0.125. The limit of 0.26, about 15
    // degrees, stops a height step from standing the car on end.
    const vec3 ahead = glm::normalize(vec3(-along.x, std::clamp((front - rear) / 3.2f, -0.26f, 0.26f), -along.y));
    const vec3 z = -ahead;
    vec3 x = glm::cross(vec3(0.0f, 1.0f, 0.0f), z);
    const float xl = glm::length(x);
    x = xl > 0.0f ? x / xl : vec3(1.0f, 0.0f, 0.0f);
    out.basis = glm::mat3(x, glm::cross(z, x), z);
  }
  out.origin = vec3(p.x, y, p.y);
  return out;
}

// ---- models ---------------------------------------------------------------------------------------

engine::MeshRef flight_paths::walker_model() {
  // Builds one walker facing -z from simple kit pieces, baked into a single mesh so that one batch
  // can draw the whole crowd.
  furnish kit;
  // The ground disc: a ten-sided fan whose colours mark it for the shader (blue 1, green the rim).
  {
    // The disc is written straight into the kit's arrays, so positions, normals and colours must
    // grow together, and its indices count from the current end.
    const auto base = static_cast<uint32_t>(kit.positions.size());
    kit.positions.push_back(vec3(0.0f, 0.028f, 0.0f));
    kit.normals.push_back(vec3(0.0f, 1.0f, 0.0f));
    kit.colors.push_back(vec4(0.0f, 0.0f, 1.0f, 1.0f));
    for (int k = 0; k < 10; ++k) {
      const float a = static_cast<float>(k) * engine::TAU / 10.0f;
      kit.positions.push_back(vec3(std::cos(a), 0.028f, std::sin(a)));
      kit.normals.push_back(vec3(0.0f, 1.0f, 0.0f));
      kit.colors.push_back(vec4(0.0f, 0.31f, 1.0f, 1.0f));
    }
    for (uint32_t k = 0; k < 10; ++k) kit.indices.insert(kit.indices.end(), {base, base + 1 + (k + 1) % 10, base + 1 + k});
  }
  const auto blob = [&](vec3 c, vec3 size, const char* colour) { kit.piece(kit.ball, c, size, colour); };
  blob(vec3(0.0f, 1.203f, 0.0f), vec3(0.51f, 0.81f, 0.39f), "ffffff");
  blob(vec3(0.0f, 1.25f, 0.16f), vec3(0.42f, 0.55f, 0.18f), "405064");
  blob(vec3(0.0f, 1.383f, 0.0f), vec3(0.62f, 0.22f, 0.34f), "ffffff");
  blob(vec3(0.0f, 1.682f, 0.0f), vec3(0.22f, 0.27f, 0.24f), "b17f61");
  blob(vec3(0.0f, 1.78f, 0.02f), vec3(0.23f, 0.13f, 0.24f), "402f25");
  // Both sides are mirrored copies of leg, shoe, arm and hand; the shoe sits slightly toward -z,
  // the walking direction.
  for (const float s : {-1.0f, 1.0f}) {
    kit.stem(vec3(0.11f * s, 0.94f, 0.0f), vec3(0.11f * s, 0.105f, 0.0f), 0.15f, "283347");
    kit.box(0.11f * s, 0.05f, -0.05f, 0.11f, 0.1f, 0.27f, "262528");
    kit.stem(vec3(0.3f * s, 1.412f, 0.0f), vec3(0.33f * s, 0.937f, 0.0f), 0.1f, "ffffff");
    blob(vec3(0.33f * s, 0.9f, 0.0f), vec3(0.09f, 0.1f, 0.09f), "b17f61");
  }
  return kit.bake();
}

}  // namespace city
