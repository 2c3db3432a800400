// The parking assist: zone depths from sweeps and footprints, the guide lines and the overlay.
#include "vehicles/parking_assist.h"

#include <algorithm>
#include <cmath>

#include "core/drive.h"
#include "engine/data/number_text.h"
#include "engine/scene/camera.h"
#include "vehicles/handling.h"
#include "vehicles/road_incidents.h"

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

// A point of the plane behind the bumper: u across (the car's x), w behind the bumper line.
struct Flat {
  float u, w;
};

}  // namespace

parking_assist::parking_assist() {
  set_name("assist");
  mouse_filter = engine::MouseFilter::ignore;
  // Guide points can project outside the picture's 0..1 range; clipping keeps their lines inside
  // the glass.
  clip_contents = true;
  visible = false;
}

// Each limit belongs to the farther band: 0.65 m is CLOSE, 1.6 m is OPEN. An infinite distance
// also gives OPEN, so draw picks CLEAR itself for an empty zone.
engine::Color parking_assist::tint(float d) {
  if (d < 0.65f) return engine::Color::hex(STOP);
  if (d < 1.6f) return engine::Color::hex(CLOSE);
  return engine::Color::hex(OPEN);
}

std::string parking_assist::caption(float d) {
  if (d < 0.36f) return "СТОП";
  std::string text = engine::format_fixed(d, 1);
  std::replace(text.begin(), text.end(), '.', ',');
  return text + " м";
}

// The cap rises smoothly from 0.42 at 0.22 m or nearer to 1.72 at 2.25 m or farther; halfway, at
// 1.235 m, it is 1.07. It does not reach zero, so the car can still creep up to an obstacle.
float parking_assist::speed_cap(float nearest_depth) {
  return engine::lerp(0.42f, 1.72f, engine::smoothstep(0.22f, 2.25f, nearest_depth));
}

// ---- measuring -------------------------------------------------------------------------------

float parking_assist::static_depth(engine::PhysicsWorld& physics, const engine::Transform3D& car, int zone,
                                   float grade, const std::vector<const engine::Node*>& exclude) const {
  if (zone < 0 || zone > 2) return engine::INF;
  // 1. The scan box oriented with the car, just in front of the bumper line.
  engine::ShapeQuery query;
  query.shape = scan;
  query.transform.basis = car.basis;
  // The box is 0.04 m deep and centred 0.02 m ahead of the bumper line, so its rear face lies on
  // that line and the swept distance is the depth itself.
  query.transform.origin = car * vec3(ZONE_CENTRE[static_cast<size_t>(zone)], 0.79f, -(BUMPER - 0.02f));
  query.mask = road_incidents::CAR_MASK;
  query.max_results = 1;
  query.exclude = exclude;
  // 2. Already touching.
  if (!physics.intersect_shape(query).empty()) return 0.0f;
  // 3. The sweep backward along the ground's grade.
  const vec3 motion = car.basis * vec3(0.0f, -grade, -1.0f) * REACH;
  if (!engine::finite(motion)) return engine::INF;
  const engine::CastResult cast = physics.cast_motion(query, motion);
  // The cast gives the free part of the motion as a fraction, so 0.4 means 1.2 m. On a grade the
  // motion is longer than REACH, but the result stays the distance along the car's z axis.
  return cast.hit() ? REACH * cast.safe : engine::INF;
}

// Overwrites all three depths, so it has to run before the footprints, which can only lower what
// is stored here.
void parking_assist::measure(engine::PhysicsWorld& physics, const engine::Transform3D& car, float grade,
                             const std::vector<const engine::Node*>& exclude) {
  for (int j = 0; j < 3; ++j) depths[static_cast<size_t>(j)] = static_depth(physics, car, j, grade, exclude);
}

void parking_assist::footprint(const vec3& centre, const vec3& forward, vec2 half) {
  // 1. Only actors around the rear of the car.
  if (!engine::finite(centre) || !engine::finite(forward)) return;
  if (std::fabs(centre.y) > 1.85f || centre.z > 2.0f || centre.z < -10.0f || std::fabs(centre.x) > 6.0f)
    return;
  // 2. The plane behind the bumper.
  const Flat c{centre.x, -centre.z - BUMPER};
  // w runs against the car's z, hence the flipped sign. Height is dropped and the rest normalised
  // below; an axis with no horizontal part is given up.
  vec2 along(forward.x, -forward.z);
  const float length = glm::length(along);
  if (!(length > 1e-6f)) return;
  along /= length;
  const vec2 side(-along.y, along.x);
  // 3. The footprint's reach in w.
  const float reach = std::fabs(along.y) * half.y + std::fabs(side.y) * half.x;
  // Skips a footprint wholly ahead of the bumper line or wholly beyond REACH. With half-length
  // 2.64 m, a vehicle in line with the car and centred at z = -6 has c.w = 3.74 and spans 1.10 to
  // 6.38 m, so it stays.
  if (c.w + reach < 0.0f || c.w - reach > REACH) return;
  // 4. Corners in order around the footprint.
  const vec2 mid(c.u, c.w);
  const std::array<vec2, 4> corners{
      mid - along * half.y - side * half.x, mid + along * half.y - side * half.x,
      mid + along * half.y + side * half.x, mid - along * half.y + side * half.x};
  // 5, 6. The nearest w of every edge within each zone.
  for (size_t e = 0; e < corners.size(); ++e) {
    vec2 p = corners[e], q = corners[(e + 1) % corners.size()];
    if (p.x > q.x) std::swap(p, q);
    for (size_t j = 0; j < 3; ++j) {
      const float from = ZONE_FROM[j], to = ZONE_TO[j];
      if (q.x < from || p.x > to) continue;
      float w;
      // An edge running straight back has almost no u-span to divide by, so its nearer end is
      // taken.
      if (q.x - p.x <= 0.0001f) {
        w = std::min(p.y, q.y);
      } else {
        // Depth changes linearly along an edge, so its least value in the zone is at the zone's
        // end on the shallow side, held within the edge. For an edge from (-0.5, 1.0) to (0.7,
        // 2.2) in the middle zone, `at` is -0.328 and w is 1.17.
        const float at = std::clamp(q.y >= p.y ? from : to, p.x, q.x);
        w = p.y + (q.y - p.y) * (at - p.x) / (q.x - p.x);
      }
      // An edge point ahead of the bumper line counts as touching, depth 0.
      if (w <= REACH) depths[j] = std::min(depths[j], std::max(0.0f, w));
    }
  }
}

void parking_assist::footprints(const engine::Transform3D& car, const std::vector<engine::Node*>& actors,
                                bool sized) {
  const engine::Transform3D into = car.inverse();
  const vec3 at = car.origin;
  for (const engine::Node* actor : actors) {
    if (actor == nullptr || !actor->is_visible_in_tree()) continue;
    const engine::Transform3D placed = actor->global_transform();
    const vec3 offset = placed.origin - at;
    // Negated so that a NaN distance is skipped as well.
    if (!(glm::dot(offset, offset) <= NEARBY)) continue;
    const vec3 forward = into.basis * (placed.basis * vec3(0.0f, 0.0f, 1.0f));
    const vec2 half = sized ? road_incidents::size_of(*actor) : vec2(PEDESTRIAN);
    footprint(into * placed.origin, forward, half);
  }
}

void parking_assist::project(const engine::Transform3D& car, const engine::Camera& camera, float lock,
                             float grade) {
  const vec2 picture(PICTURE_WIDTH, PICTURE_HEIGHT);
  for (size_t line = 0; line < 2; ++line) {
    const float offset = line == 0 ? HALF : -HALF;
    std::vector<vec2>& path = paths[line];
    path.clear();
    for (float distance : STEPS) {
      vec3 p = handling::backing_path(distance, lock, offset);
      // The same grade relation as in the sweep: points behind the car have negative z, so a
      // positive grade puts them lower. The extra 0.045 m lifts the line off the ground.
      p.y = grade * p.z + 0.045f;
      const vec2 pixel = camera.unproject_position(car * p, picture) / picture;
      path.push_back(vec2(1.0f - pixel.x, pixel.y));
    }
  }
}

void parking_assist::refresh(drive& city, engine::Node* car, const engine::Camera& camera, float grade) {
  if (car == nullptr) return;
  if (!std::isfinite(grade)) grade = 0.0f;
  const engine::Transform3D placed = car->global_transform();
  // 1. The sweeps, past the player's own vehicle and body.
  measure(city.services().physics, placed, grade, {car, city.person.get()});
  // 2. Traffic, side-street cars and pedestrians.
  footprints(placed, city.traffic, true);
  footprints(placed, city.commute.fleet, true);
  const std::vector<engine::Node*> people(city.pedestrians.begin(), city.pedestrians.end());
  footprints(placed, people, false);
  // 3.
  nearest = std::min({depths[0], depths[1], depths[2]});
  // 4, 5.
  project(placed, camera, city.handling.angle, grade);
  queue_redraw();
}

// ---- drawing ---------------------------------------------------------------------------------

void parking_assist::draw(engine::Canvas& canvas) {
  // 1.
  if (paths[0].size() != STEPS.size() || paths[1].size() != STEPS.size() || !(size.x > 0.0f)) return;
  const float k = size.x / GLASS_WIDTH;
  const float thickness = 2.0f * k;
  const engine::Color shade = engine::Color::hex(SHADE);
  // 2. The guide lines: a shadow pass, then the colours, each segment tinted by its distance.
  for (int pass = 0; pass < 2; ++pass) {
    const float width = pass == 0 ? 2.0f * thickness : thickness;
    for (size_t line = 0; line < 2; ++line) {
      const std::vector<vec2>& path = paths[line];
      const std::vector<vec2>& other = paths[1 - line];
      for (size_t i = 1; i < path.size(); ++i) {
        // Distances count from the first step, not from the car's origin: segments 1 and 2 (0.30
        // and 0.60 m) are STOP, 3 and 4 (0.98 and 1.38 m) CLOSE, the rest OPEN.
        const engine::Color c = pass == 0 ? shade : tint(STEPS[i] - STEPS[0]);
        canvas.line(path[i - 1] * size, path[i] * size, c, width);
      }
      // Short rungs at 0.30, 1.38 and 3.48 m, reaching 19 % of the way to the other line. Indexing
      // the other path relies on the length check at the top.
      for (size_t i : {size_t(1), size_t(4), size_t(8)}) {
        const vec2 from = path[i] * size;
        const vec2 to = from + (other[i] * size - from) * 0.19f;
        canvas.line(from, to, pass == 0 ? shade : tint(STEPS[i] - STEPS[0]), width);
      }
    }
  }
  // 3.
  if (!std::isfinite(nearest)) return;
  // 4. The zone bars along the bottom.
  for (size_t j = 0; j < 3; ++j) {
    // Zone 0, the car's left, is drawn leftmost, to agree with the mirrored picture.
    const float x = size.x * (0.2f + 0.2f * static_cast<float>(j));
    const vec2 a(x, size.y - 4.0f * k), b(x + 0.183f * size.x, size.y - 4.0f * k);
    canvas.line(a, b, shade, 3.1f * thickness);
    canvas.line(a, b, std::isfinite(depths[j]) ? tint(depths[j]) : engine::Color::hex(CLEAR),
                1.65f * thickness);
  }
  // 5. The caption.
  const engine::Rect2 box(vec2(4.0f * k), vec2(58.0f * k, 22.0f * k));
  canvas.rect(box, shade);
  const float font = std::max(1.0f, std::round(15.0f * k));
  canvas.text(vec2(box.position.x, box.position.y + 16.0f * k), caption(nearest), font, tint(nearest),
              engine::TextAlign::center, box.size.x);
}

}  // namespace city
