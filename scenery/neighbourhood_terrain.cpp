// The residential dresser's terrain features: retaining walls, plant and vent units, and stair
// flights with their railings and walkable ramps (see neighbourhood.h).
#include "scenery/neighbourhood.h"

#include "core/town.h"
#include "scenery/terrace.h"

#include <cmath>
#include <map>
#include <utility>

namespace city {

using engine::Transform3D;
using engine::vec3;

// Fills the five slots in the order the indices rely on: a terrace kind of 0 to 2 picks its model
// directly, and STEP_MODEL and RAILING_MODEL point at the last two. `concrete` must be set before
// this runs, because the wall's surfaces take whatever it holds at that moment.
void neighbourhood::terrain_models() {
  features = {terrace::build(terrace::WALL), terrace::build(terrace::PLANT), terrace::build(terrace::VENT),
              terrace::steps(), terrace::railing()};
  for (engine::Surface& s : features[0]->surfaces) s.material = concrete;
}

// ---- the rules ------------------------------------------------------------------------------

Transform3D neighbourhood::terrace_pose(std::span<const float> row) {
  Transform3D t = pose(vec3(row[0], row[1], row[2]), row[3]);
  // Scaling the columns after the turn stretches the model along its own axes, so a turned wall
  // grows along its run and is not skewed.
  t.basis[0] *= row[4];
  t.basis[1] *= row[5];
  return t;
}

std::vector<Transform3D> neighbourhood::railing_poses(std::span<const float> row, int kind) {
  const engine::mat3 turn = engine::basis_from_euler(vec3(0.0f, row[3], 0.0f));
  // The x axis follows the flight's run and rise; y and z stay unscaled and upright.
  engine::mat3 basis;
  // At factors of 1 the rail climbs 0.25 per unit of x, which is 1.0 over the ramp's four units,
  // the same as the ramp's rise from -0.44 to 0.56. The length factor stretches only the
  // horizontal part, so rail and ramp stay parallel.
  basis[0] = turn[0] * row[4] + vec3(0.0f, RAILING_RISE * row[5], 0.0f);
  basis[1] = vec3(0.0f, 1.0f, 0.0f);
  basis[2] = turn[2];
  const vec3 at(row[0], row[1], row[2]);
  // Kind 3 gives bits 0 and both railings, 4 only the +z one, 5 only the -z one, and 6 none.
  const int bits = kind - FIRST_FLIGHT;
  std::vector<Transform3D> out;
  // The offset uses the unscaled z axis, so a railing stays 1.168 m from the axis, just inside the
  // ramp's half width of 1.23.
  if ((bits & 1) == 0) out.push_back({basis, at - turn[2] * RAILING_ASIDE});
  if ((bits & 2) == 0) out.push_back({basis, at + turn[2] * RAILING_ASIDE});
  return out;
}

neighbourhood::WallBox neighbourhood::wall_box(std::span<const float> row) {
  const Transform3D turn = pose(vec3(row[0], row[1], row[2]), row[3]);
  // Only the height factor moves the centre, as its x is 0. With a factor of 2 the centre rises
  // from 0.122 to 0.244 while the height doubles to 3.68.
  const vec3 centre = turn * (WALL_BOX.centre * vec3(1.0f, row[5], 1.0f));
  // A negative factor mirrors the model, but a box needs positive sizes.
  const vec3 size = WALL_BOX.size * vec3(std::fabs(row[4]), std::fabs(row[5]), 1.0f);
  return {{turn.basis, centre}, size};
}

// ---- one quarter ------------------------------------------------------------------------------

void neighbourhood::terrain_features(engine::PhysicsWorld& physics, engine::Node* area,
                                     std::span<const float> terraces) {
  if (area == nullptr) return;
  // Walls, plant units and vent units by kind, then the flights and their railings.
  std::array<std::vector<Transform3D>, 3> units;
  std::vector<Transform3D> flights, railings;
  std::vector<WallBox> walls;
  for (const Terrace record : Records<Terrace>(terraces)) {
    const std::span<const float> row(record.f, Terrace::STRIDE);
    const int kind = record.kind();
    // This must come before the kind is used as an index into `units`.
    if (kind < 0 || !engine::finite(row)) continue;
    const Transform3D at = terrace_pose(row);
    if (kind < FIRST_FLIGHT) {
      units[static_cast<size_t>(kind)].push_back(at);
      if (kind == Terrace::WALL) walls.push_back(wall_box(row));
    } else {
      flights.push_back(at);
      for (const Transform3D& r : railing_poses(row, kind)) railings.push_back(r);
    }
  }
  // 1.
  if (!flights.empty()) stairways(physics, area, flights, railings);
  // 2.
  batch(area, features[Terrace::WALL], units[0], WALL_RANGE, false);
  batch(area, features[Terrace::MACHINERY], units[1], UNIT_RANGE, false);
  batch(area, features[Terrace::VENTS], units[2], UNIT_RANGE, false);
  // 3. The units and railings can be walked and driven through.
  if (walls.empty()) return;
  auto* body = area->add<engine::StaticBody>(physics, "terrace_walls", SOLID_LAYER, 0u);
  for (const WallBox& w : walls) body->add_box(w.size, w.at);
}

void neighbourhood::stairways(engine::PhysicsWorld& physics, engine::Node* area, const std::vector<Transform3D>& flights,
                              const std::vector<Transform3D>& railings) {
  if (area == nullptr) return;
  // 1.
  stair_batches(area, features[STEP_MODEL], flights);
  stair_batches(area, features[RAILING_MODEL], railings);
  // 2. One walkable slope over each flight, 0.0044 m above the middle of each tread at factor 1.
  engine::TriangleShape ramps;
  ramps.backface_collision = true;
  for (const Transform3D& f : flights) {
    // a and b are the low end of the flight, c and d the high end; the two triangles share the
    // edge from b to c.
    const vec3 a = f * RAMP[0], b = f * RAMP[1], c = f * RAMP[2], d = f * RAMP[3];
    ramps.faces.insert(ramps.faces.end(), {a, b, c, c, b, d});
  }
  auto* body = area->add<engine::StaticBody>(physics, "terrace_ramps", GROUND_LAYER, 0u);
  body->add_triangles(ramps);
}

void neighbourhood::stair_batches(engine::Node* area, const engine::MeshRef& model,
                                  const std::vector<Transform3D>& poses) {
  std::map<std::pair<int, int>, std::vector<Transform3D>> cells;
  for (const Transform3D& p : poses) {
    // Rounding down keeps cells equal across zero: x = -10 falls in cell -1, where truncation
    // would put it in cell 0 together with x = 10.
    cells[{engine::floor_to_int(p.origin.x / FLIGHT_CELL), engine::floor_to_int(p.origin.z / FLIGHT_CELL)}].push_back(p);
  }
  for (const auto& [cell, group] : cells) batch(area, model, group, FLIGHT_RANGE, false);
}

}  // namespace city
