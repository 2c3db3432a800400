// The terrain-feature models: the retaining wall, the plant and vent units and the stair flight
// with its railing, each built once by a fresh kit and shared by every quarter.
//
// Model frames: the wall runs along x with its stone facing toward +z; the units stand on a slab
// centred on the origin; the flight climbs toward +x, its treads spanning z from -1.26 to 1.26,
// nine steps with their treads from (0 - 3.5) / 9 to (8 - 3.5) / 9 m; a railing runs along x in
// the plane z = 0. Sizes at factor 1 (length x height x depth): wall 6.0 x 1.76 x 0.49 (coping
// 0.897 deep), units 5.45 x about 1.84 (plant) or 1.6 (vent) x 3.54, flight 4.0 run x 0.889 rise
// between its first and last tread x 2.52 wide.
#pragma once

#include "core/furnish.h"
#include "engine/scene/mesh.h"

#include <optional>
#include <string_view>

namespace city {

class terrace : public furnish {
 public:
  static constexpr std::string_view IRON = "39444c";
  static constexpr std::string_view GALV = "adbac1";
  static constexpr int WALL = 0, PLANT = 1, VENT = 2;
  static constexpr int STEPS = 9;
  static constexpr float RUN = 4.0f, HALF_WIDTH = 1.26f;
  static constexpr float STEP_DEPTH = 0.34f;  // a step's block reaches this far below its tread
  static constexpr float NOSING = 0.054f, NOSING_DIP = 0.019f;
  static constexpr float POST_HEIGHT = 1.14f, POST_CENTRE = 0.396f;
  static constexpr float POSTS[3] = {-1.89f, 0.0f, 1.89f};

  // The wall (kind 0), plant unit (1) or vent unit (2); any other kind builds the wall.
  static engine::MeshRef build(int kind);
  static engine::MeshRef steps();
  static engine::MeshRef railing();
  // The height of tread j (0..8) at factor 1.
  static float tread(int j) { return (static_cast<float>(j) - 3.5f) / 9.0f; }

  // One flat quad a, b, c, d (and with `e` a pentagon a, b, c, d, e) of one colour: the fan
  // (a, b, c), (a, c, d), (a, d, e), all with the normal (c - a) x (b - a) and wound to face it.
  void face(const engine::vec3& a, const engine::vec3& b, const engine::vec3& c, const engine::vec3& d,
            std::string_view colour, const std::optional<engine::vec3>& e = std::nullopt);

 private:
  void wall();
  void base_slab();
  void plant_unit();
  void vent_unit();
  void flight();
  void rail();
};

}  // namespace city
