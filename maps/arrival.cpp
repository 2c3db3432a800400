#include "maps/arrival.h"

#include "core/drive.h"
#include "engine/data/geometry.h"

#include <algorithm>
#include <cmath>

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

// The vehicle's forward and driver-side axes (horizontal) at heading h.
vec2 forward_of(float h) { return {std::sin(h), std::cos(h)}; }
vec2 side_of(float h) { return {std::cos(h), -std::sin(h)}; }

float heading_of(vec2 direction) { return std::atan2(direction.x, direction.y); }

// Whether p lies on the driver's side of a vehicle at s facing along d.
bool on_driver_side(vec2 p, vec2 s, vec2 d) { return glm::dot(p - s, vec2(d.y, -d.x)) >= 0.0f; }

vec3 at_height(vec2 p, float y) { return {p.x, y, p.y}; }

float segment_distance(vec2 p, vec2 a, vec2 b) { return glm::length(p - engine::closest_point_on_segment(p, a, b)); }

int floor_cell(float v) { return engine::floor_to_int(static_cast<double>(v) / arrival::CELL); }

}  // namespace

const arrival::Bridge& arrival::bridge_for(vec2 target) {
  return std::fabs(target.y) < FIRST_BRIDGE_Z ? BRIDGES[0] : BRIDGES[1];
}

vec2 arrival::bridge_point(const Bridge& bridge, vec2 point) {
  return bridge.centre + bridge.axis * glm::dot(point - bridge.centre, bridge.axis);
}

void arrival::consider(std::vector<Spot>& spots, std::vector<Road>* nearby, vec2 target, vec2 a, vec2 b, int kind,
                       bool walking) {
  if (kind < 1 || kind > 3) return;
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  const vec2 ab = b - a;
  if (glm::dot(ab, ab) < 0.04f) return;
  const vec2 nearest = engine::closest_point_on_segment(target, a, b);
  const float distance = glm::length(nearest - target);
  if (distance > ROAD_REACH) return;
  const float half = HALF_WIDTH[static_cast<size_t>(kind)];
  if (walking && nearby != nullptr) nearby->push_back({a, b, half});
  if (distance > SPOT_REACH) return;
  const vec2 direction = glm::normalize(ab);
  const float offset = half + VERGE;
  spots.push_back({distance * distance, nearest, direction, offset});
  if (!walking) return;
  // Two more points along the road, stopping at its ends.
  for (const vec2 end : {a, b}) {
    const vec2 to_end = end - nearest;
    const float room = glm::length(to_end);
    const vec2 moved = room > ALONG ? nearest + to_end * (ALONG / room) : end;
    if (glm::length(moved - nearest) < 1.0f) continue;
    const float d = glm::length(moved - target);
    if (d > SPOT_REACH) continue;
    spots.push_back({d * d, moved, direction, offset});
  }
}

bool arrival::clear_verge(vec2 point, const std::vector<Road>& nearby) {
  for (const Road& r : nearby) {
    if (segment_distance(point, r.a, r.b) < r.half_width + VERGE_CLEAR) return false;
  }
  return true;
}

std::vector<arrival::Spot> arrival::candidates(drive& game, vec2 target, std::vector<Road>* nearby,
                                               bool walking) const {
  std::vector<Spot> spots;
  if (!std::isfinite(target.x) || !std::isfinite(target.y)) return spots;
  // 1. The minimap's street index in the 3 x 3 cells around the target's cell.
  const int cx = floor_cell(target.x), cz = floor_cell(target.y);
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dx = -1; dx <= 1; ++dx) {
      const auto found = game.radar->streets.find({cx + dx, cz + dz});
      if (found == game.radar->streets.end()) continue;
      for (const radar::Segment& s : found->second) consider(spots, nearby, target, s.a, s.b, s.kind, walking);
    }
  }
  // ... then the streets of the resident sectors near it, the first point's height the road kind.
  if (game.atlas) {
    for (const auto& [id, centre] : game.centres) {
      if (glm::length(centre - target) > SECTOR_REACH) continue;
      const auto roads = game.atlas->active_roads.find(id);
      if (roads == game.atlas->active_roads.end()) continue;
      const std::vector<vec3>& points = roads->second;
      for (size_t i = 0; i + 1 < points.size(); i += 2) {
        const float kind = points[i].y;
        if (!std::isfinite(kind)) continue;
        consider(spots, nearby, target, {points[i].x, points[i].z}, {points[i + 1].x, points[i + 1].z},
                 static_cast<int>(std::lround(kind)), walking);
      }
    }
  }
  // 4. Nearest first.
  std::stable_sort(spots.begin(), spots.end(), [](const Spot& l, const Spot& r) { return l.distance2 < r.distance2; });
  return spots;
}

bool arrival::box_clear(drive& game, const vec3& spot, float heading, float margin) {
  engine::ShapeQuery query;
  query.shape = engine::CollisionShape::box(game.vehicle_box);
  query.transform.basis = engine::basis_from_euler(vec3(0.0f, heading, 0.0f));
  query.transform.origin = spot + vec3(0.0f, BOX_LIFT, 0.0f);
  query.mask = road_incidents::CAR_MASK;
  query.margin = margin;
  query.max_results = 1;
  return game.services().physics.intersect_shape(query).empty();
}

bool arrival::start(drive& game, vec2 target, bool walking) {
  // 1. A chosen shore place: on foot a shore visit, driving its parking spot.
  const int place = game.vista->place_id;
  if (place >= 0 && place < static_cast<int>(coast::PARKING.size())) {
    if (walking) {
      game.visit_shore(place);
      return true;
    }
    target = coast::PARKING[static_cast<size_t>(place)];
  }
  // 2. Inside the world, on a bridge deck or on dry ground.
  if (!std::isfinite(target.x) || !std::isfinite(target.y)) return false;
  if (target.x < LOW_X || target.x > HIGH_X || target.y < LOW_Z || target.y > HIGH_Z) return false;
  const float deck = game.deck_at(at_height(target, 0.0f));
  const bool bridge = deck > DRY;
  if (!bridge && game.height_at(at_height(target, 0.0f)) < WATER) return false;
  // 3.
  const bool beside = walking && !bridge;
  std::vector<Road> nearby;
  std::vector<Spot> spots = candidates(game, target, &nearby, beside);
  // 4. On a bridge its lanes stand in for the roads.
  if (bridge) {
    spots.clear();
    nearby.clear();
    const Bridge& b = bridge_for(target);
    const vec2 line = bridge_point(b, target);
    const vec2 across(b.axis.y, -b.axis.x);
    for (const float lane : LANES) {
      const vec2 p = line + across * lane;
      if (game.deck_at(at_height(p, deck)) > DRY) spots.push_back({0.0f, p, b.axis, LANE_SIDE});
    }
  }
  // The car's spot for a candidate and heading, and its ground (below DRY: none there). The road's
  // centre line, but beside a road on a walking entry the kerb on the driver's side, as the call of
  // the car parks it: the player then stands at the driver's door, not across the carriageway.
  const auto car_spot = [&](const Spot& c, float h, vec3& spot) {
    const vec2 p = beside ? c.point + side_of(h) * std::max(LEAST_OFFSET, c.offset - KERB_IN) : c.point;
    // 5.1 The spot's height.
    const float height = bridge ? game.deck_at(at_height(p, deck)) : game.height_at(at_height(p, 0.0f));
    if (!(height >= DRY)) return false;
    // 5.2 The road is level ahead and behind.
    for (const float reach : {LEVEL_REACH, -LEVEL_REACH}) {
      const float g = game.height_at(at_height(p + c.direction * reach, height));
      if (!(g >= WATER) || std::fabs(g - height) > LEVEL) return false;
    }
    spot = at_height(p, height);
    return true;
  };
  // 5. The nearest candidates in turn.
  const size_t tries = std::min(spots.size(), TRIES);
  for (size_t k = 0; k < tries; ++k) {
    const Spot& c = spots[k];
    // 5.3 The driver's door toward the target on a walking entry off a bridge.
    float heading = heading_of(c.direction);
    if (beside && !on_driver_side(target, c.point, c.direction)) heading += engine::PI;
    // 5.4 That heading, then turned round.
    for (const float h : {heading, heading + engine::PI}) {
      vec3 spot;
      if (!car_spot(c, h, spot)) continue;
      const float height = spot.y;
      if (!box_clear(game, spot, h, ENTRY_MARGIN)) continue;
      const vec2 side2 = vec2(spot.x, spot.z) + side_of(h) * (beside ? DOOR : walking ? c.offset : DOOR_SIDE);
      if (walking && !clear_verge(side2, nearby)) continue;
      const float ground = game.height_at(at_height(side2, height));
      if (!(ground >= KERB) || std::fabs(ground - height) > LEVEL) continue;
      const vec3 side = at_height(side2, ground);
      if (!game.person->fits(side)) continue;
      // 5.5 Placed.
      const float yaw = engine::wrap_angle(h);
      game.reset_drive(spot, yaw);
      if (walking) game.stand_on_foot(side, yaw);
      return true;
    }
  }
  return false;
}

bool arrival::summon(drive& game) {
  const driver& body = *game.person;
  // 1. Only a walker standing free, and nobody riding with him or racing or indoors.
  if (!body.walking || body.in_door_move() || body.resting || body.bend > 0.0f || body.air > 0.05f) return false;
  if (game.party.driver != 0 || !game.party.crew.empty() || game.party.race.active || game.room->active) return false;
  const vec3 at = body.global_position();
  if (!engine::finite(at)) return false;
  const vec2 here(at.x, at.z);
  // 2. The roads around him, or the bridge line under him.
  std::vector<Spot> spots;
  const float deck = game.deck_at(at);
  if (deck > DRY && std::fabs(deck - at.y) <= 1.0f) {
    const Bridge& b = bridge_for(here);
    spots.push_back({0.0f, bridge_point(b, here), b.axis, CALL_DECK_SIDE});
  } else {
    spots = candidates(game, here, nullptr, true);
  }
  // 3. What must keep clear of the spot: the ring's vehicles, the side-street cars, the pedestrians.
  std::vector<const engine::Node*> actors;
  for (const engine::Node* car : game.boulevard->cars) actors.push_back(car);
  for (const engine::Node* car : game.commute.fleet) actors.push_back(car);
  for (const walker* person : game.pedestrians) actors.push_back(person);
  std::vector<vec3> seen;
  for (const engine::Node* n : actors) {
    if (n == nullptr || !n->is_inside_tree() || !n->is_visible_in_tree()) continue;
    const vec3 p = n->global_position();
    if (engine::finite(p)) seen.push_back(p);
  }
  // 4. The candidates in turn, each at both headings and three shifts along the road.
  const size_t tries = std::min(spots.size(), TRIES);
  for (size_t k = 0; k < tries; ++k) {
    const Spot& c = spots[k];
    float heading = heading_of(c.direction);
    if (!on_driver_side(here, c.point, c.direction)) heading += engine::PI;
    const float offset = std::max(LEAST_OFFSET, c.offset - KERB_IN);
    for (const float h : {heading, heading + engine::PI}) {
      const vec2 f = forward_of(h), x = side_of(h);
      for (const float shift : {0.0f, SHIFT, -SHIFT}) {
        // 4.1
        const vec2 p = c.point + x * offset + f * shift;
        if (glm::length(p - here) > CALL_REACH) continue;
        // 4.2
        const float height = game.height_at(at_height(p, at.y));
        if (!(height >= KERB) || std::fabs(height - at.y) > CALL_CLIMB) continue;
        // 4.3 Not over the player.
        const vec2 rel = here - p;
        if (std::fabs(glm::dot(rel, x)) < FOOT_X && std::fabs(glm::dot(rel, f)) < FOOT_Z) continue;
        // 4.4
        bool level = true;
        for (const float reach : {CALL_LEVEL_REACH, -CALL_LEVEL_REACH}) {
          const float g = game.height_at(at_height(p + f * reach, height));
          level = level && std::fabs(g - height) <= LEVEL;
        }
        if (!level) continue;
        // 4.5
        const vec3 spot = at_height(p, height);
        if (!box_clear(game, spot, h, CALL_MARGIN)) continue;
        // 4.6 The driver's door.
        const vec2 door2 = p + x * DOOR;
        const float ground = game.height_at(at_height(door2, height));
        if (!(ground >= DOOR_GROUND) || std::fabs(ground - height) > DOOR_STEP) continue;
        if (!game.person->fits(at_height(door2, ground))) continue;
        // 4.7 No one where the vehicle would stand.
        bool free = true;
        for (const vec3& q : seen) {
          const vec2 r(q.x - p.x, q.z - p.y);
          const float lx = glm::dot(r, x), lz = glm::dot(r, f);
          if (std::fabs(q.y - height) < ACTOR_ROOM.y && std::fabs(lz) < ACTOR_ROOM.z &&
              std::fabs(lx - ACTOR_SHIFT) < ACTOR_ROOM.x) {
            free = false;
            break;
          }
        }
        if (!free) continue;
        // 4.8
        game.park_vehicle(spot, engine::wrap_angle(h));
        return true;
      }
    }
  }
  return false;
}

}  // namespace city
