// The parking assist over the reversing camera (the cockpit's `assist`): three distance zones across
// the rear bumper, measured by shape sweeps against solid obstacles and wheel stops and by the
// footprints of traffic, side-street cars and pedestrians (which are no physics bodies), two guide
// lines along the path the bumper's corners will take with the current steering, and a caption with
// the nearest distance or "СТОП".
//
// Car frame throughout: +z forward, +x to the car's left, y up, origin on the ground midway between
// the axles. Zone 0 is the left third of the bumper, 1 the middle, 2 the right. A depth is the
// distance behind the bumper, infinite when nothing lies within `REACH`.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/render/controls.h"

namespace engine {
class Camera;
}

namespace city {

class drive;

class parking_assist : public engine::Control {
 public:
  static constexpr float REACH = 3.0f;
  static constexpr float BUMPER = 2.26f;
  static constexpr float HALF = 0.985f;
  static constexpr std::array<float, 10> STEPS{1.12f, 1.42f, 1.72f, 2.1f, 2.5f,
                                               2.96f, 3.47f, 4.0f,  4.6f, 5.25f};
  static constexpr const char* STOP = "ff6658";
  static constexpr const char* CLOSE = "ffc464";
  static constexpr const char* OPEN = "76f7cf";
  static constexpr const char* SHADE = "071529ce";
  static constexpr const char* CLEAR = "85929d";
  static constexpr float PICTURE_WIDTH = 336.0f, PICTURE_HEIGHT = 96.0f;  // the reversing camera's
  static constexpr float GLASS_WIDTH = 231.0f;  // the glass at zoom 1: the drawing's unit
  static constexpr float NEARBY = 128.0f;       // squared metres: actors within 11.3 m count
  static constexpr float PEDESTRIAN = 0.31f;    // half-extents of a pedestrian's footprint
  // Each zone's u-range across the bumper (car-frame x) and its sweep's centre.
  static constexpr std::array<float, 3> ZONE_FROM{HALF / 3.0f, -HALF / 3.0f, -HALF};
  static constexpr std::array<float, 3> ZONE_TO{HALF, HALF / 3.0f, -HALF / 3.0f};
  static constexpr std::array<float, 3> ZONE_CENTRE{2.0f * HALF / 3.0f, 0.0f, -2.0f * HALF / 3.0f};

  parking_assist();

  std::array<float, 3> depths{engine::INF, engine::INF, engine::INF};
  float nearest = engine::INF;
  std::array<std::vector<engine::vec2>, 2> paths;  // 0..1 picture coordinates, mirrored like the glass
  engine::CollisionShape scan = engine::CollisionShape::box(engine::vec3(2.0f * HALF / 3.0f, 1.38f, 0.04f));

  // Measures the zones, projects the guide lines through the reversing camera and asks for a redraw.
  void refresh(drive& city, engine::Node* car, const engine::Camera& camera, float grade);

  // The zones against the physics world (mask `CAR_MASK`), the car placed at `car`, sweeping along
  // the grade. `exclude` lists bodies the sweep ignores (the player's own vehicle).
  void measure(engine::PhysicsWorld& physics, const engine::Transform3D& car, float grade,
               const std::vector<const engine::Node*>& exclude = {});
  float static_depth(engine::PhysicsWorld& physics, const engine::Transform3D& car, int zone, float grade,
                     const std::vector<const engine::Node*>& exclude = {}) const;
  // An actor's footprint folded into `depths`: its centre and forward axis in the car's frame and
  // its half-extents (half width, half length).
  void footprint(const engine::vec3& centre, const engine::vec3& forward, engine::vec2 half);
  // Every visible actor of `actors` within 11.3 m of the car, with the half-extents `half` or, when
  // `sized`, those of its own footprint.
  void footprints(const engine::Transform3D& car, const std::vector<engine::Node*>& actors, bool sized);
  // The guide lines for the centre wheel angle `lock`, projected through `camera`.
  void project(const engine::Transform3D& car, const engine::Camera& camera, float lock, float grade);

  static engine::Color tint(float d);
  // The caption's text: "СТОП" below 0.36 m, else the distance with a decimal comma.
  static std::string caption(float d);
  // The reversing speed cap while the overlay shows and the nearest obstacle is closer than 3 m.
  static float speed_cap(float nearest_depth);

  void draw(engine::Canvas& canvas) override;
};

}  // namespace city
