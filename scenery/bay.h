// The sea (the main object's `bay`, a node of the 3D scene): one water disc that follows the camera,
// a backdrop of distant hills on a 50 m grid that follows it in 100 m steps, and two ferries on
// elliptic courses in the bay with swell, each followed by a small flock of gulls.
//
// Everything is built when the node enters the scene; the main object first sets `map_tab` (the
// map tab's water program `flight_water`, no gulls) and the district's textures. Its frame update
// adds the frame time to `clock` (seconds since creation, a double so that hours of play keep the
// motion smooth) on every frame, and moves disc, hills, ferries and gulls only while `paused`
// answers false (the game suspended, inside an interior, a frame the web budget leaves undrawn):
// the ferries jump ahead when it resumes. Each ferry's place and heading reach the water program
// as "ship0" and "ship1" (x, z, sine and cosine of the heading). Each frame it also gives the
// current camera its sky floor from the disc, so that the sky is shaded only where it can show, and
// the water program the reach of the streamed ground round the camera ("ground_reach").
#pragma once

#include "engine/core/math.h"
#include "engine/scene/camera.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/texture.h"
#include "scenery/gulls.h"

#include <array>
#include <functional>

namespace city {

class bay : public engine::Node {
 public:
  // The hills: a flat square of 148 x 148 squares of 50 m, its heights from the heightmap.
  static constexpr float HILLS_SIZE = 7400.0f, HILLS_CELL = 50.0f, HILLS_MARGIN = 510.0f, HILLS_SNAP = 100.0f;
  // The heights the `hills` program gives the square: from under the sea near the camera to the peaks.
  static constexpr float HILLS_LOW = -30.0f, HILLS_HIGH = 270.0f;
  // Within this distance of the camera the program keeps the square flat under the sea; the squares
  // that lie there wherever the snapped square stands are left out of the mesh.
  static constexpr float HILLS_RISE = 1900.0f;
  // The sea disc: rings of 112 vertices whose radii grow by r <- r + 0.74 + 0.053 r to past 5500 m.
  static constexpr int RING_VERTICES = 112;
  static constexpr float RING_STEP = 0.74f, RING_GROWTH = 0.053f, SEA_RADIUS = 5500.0f;
  static constexpr float SEA_HEIGHT = 0.12f, SEA_MARGIN = 0.64f;
  static constexpr engine::vec3 SEA_START{-300.0f, 0.12f, 210.0f};
  // The ferries: 0 the large, 1 the small.
  static constexpr float FERRY_RANGE = 2100.0f;
  static constexpr std::array<float, 2> FERRY_SCALE{1.7f, 0.8f};
  static constexpr std::array<int, 2> FLOCK_SIZE{6, 4};
  static constexpr std::array<double, 2> OMEGA{0.024, -0.039};  // rad/s round the course
  static constexpr std::array<float, 2> SWELL_RESPONSE{0.54f, 0.92f};
  static constexpr double COURSE_X = -173.0, COURSE_Z = -85.0, COURSE_A = 494.0, COURSE_B = 123.0;
  static constexpr double COURSE_SHIFT = 49.0;  // ferry 1's ellipse lies this much further south
  static constexpr double COURSE_PHASE = 0.98;
  static constexpr double FLOCK_LAG = 2.3;  // seconds between the flocks' clocks

  bay() : engine::Node("bay") {}

  bool map_tab = false;  // set before the node enters the scene
  // The district's material atlas ("detail"), the archive's horizon raster ("skyline", may be
  // null) and the hills' heightmap (made to repeat); set before the node enters the scene.
  engine::TextureRef detail, skyline, heightmap;
  // True while the sea stands still (see above); none: it never does.
  std::function<bool()> paused;
  // How far round a ground point (x, z) the streamed ground is whole, in metres; none: 0. Within it,
  // where the relief stands well above the sea, the water program shades the covered water plain.
  std::function<float(engine::vec2)> ground_reach;

  engine::MeshInstance* water = nullptr;
  engine::MeshInstance* hills = nullptr;
  engine::ShaderMaterialRef shader;          // the water: `water`, or `flight_water` in the map tab
  engine::ShaderMaterialRef hills_material;  // `hills` with "heightmap"; "night" from the time of day
  std::array<engine::MeshInstance*, 2> vessels{};
  std::array<gulls*, 2> flocks{};  // none in the map tab
  double clock = 0.0;

  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double dt) override { update(dt); }
  // The frame update with `dt` seconds elapsed.
  void update(double dt);
  // Adds the large or the small ferry (and, outside the map tab, its flock).
  void launch(bool large);
  // The sea disc's mesh: a centre vertex and 116 rings, all at height 0, facing up.
  static engine::MeshRef sea();
  // The sky floor (engine::Camera::sky_floor) of a camera at `eye` with far plane `far` over the
  // disc centred at `centre`: every direction that meets the disc within the far plane is covered
  // (by the water or the land above it), so the sky can show only above the elevation at which the
  // camera sees the nearest point of the disc's rim or of its far plane. NO_SKY_FLOOR for a camera not
  // above the disc or whose far plane reaches no water.
  static float sky_floor(const engine::vec3& eye, const engine::vec3& centre, float far);

  // ---- the rules ----
  // Where ferry i (0 large, 1 small) is at `time`: x, z and the heading (its bow along
  // (sin heading, cos heading)); then its swell: the lift, pitch and roll.
  struct Course {
    double x = 0.0, z = 0.0, heading = 0.0;
  };
  static Course course(int i, double time);
  struct Attitude {
    float y = 0.0f, pitch = 0.0f, roll = 0.0f;
  };
  static Attitude swell(int i, const Course& at, double time);
  // The ferry's transform: yaw by the heading, then pitch, then roll, its scale, at its lifted place.
  static engine::Transform3D ferry_pose(int i, double time);

 private:
  void build();
  // Steps 3 and 4 of the update: disc and hills to the camera, the ferries and their flocks posed.
  void place();
  // Step 5: the current camera's sky floor from where the disc is (none while the camera does not
  // see it: hidden, or on a layer the camera leaves out).
  void floor_sky();
  // Step 6: the water program's "ground_reach" round the current camera.
  void reach_ground();
};

}  // namespace city
