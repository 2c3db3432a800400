// The ferry model builder: a mesh kit that also lays flat panels. `build(large)` makes the large
// ferry (two funnels, an upper deck cabin, red trim) or the small one (teal trim), bow toward +z,
// its waterline at height 0.37 and its hull from z -7 to 10.4 at scale 1; the sea scales them.
#pragma once

#include "core/furnish.h"
#include "engine/scene/mesh.h"

#include <array>
#include <string_view>

namespace city {

class ferry : public furnish {
 public:
  // One cross-section of the hull: where it stands along z, its half beam and its deck height.
  struct Section {
    float z, w, h;
  };
  static constexpr std::array<Section, 7> HULL{{{-7.0f, 2.05f, 1.3f},
                                                {-5.0f, 2.48f, 1.3f},
                                                {3.0f, 2.52f, 1.33f},
                                                {5.0f, 2.34f, 1.42f},
                                                {7.0f, 1.89f, 1.56f},
                                                {9.0f, 1.07f, 1.71f},
                                                {10.4f, 0.08f, 1.92f}}};
  static constexpr std::string_view NAVY = "16374a", IVORY = "f9ede2", DECK = "c9c1ad";
  static constexpr std::string_view RED_TRIM = "d85531", TEAL_TRIM = "2ba394";
  static constexpr std::string_view PORT_LIGHT = "ef4040", STARBOARD_LIGHT = "34ceb5";
  static constexpr float RAIL_HEIGHT = 0.74f;

  static engine::MeshRef build(bool large);

  // One flat quad of two triangles, (a, b, c) and (a, c, d), with the normal (c - a) x (b - a) and
  // wound to face it.
  void panel(const engine::vec3& a, const engine::vec3& b, const engine::vec3& c, const engine::vec3& d,
             std::string_view colour);
  // The same quad laid so that its normal's y part has the sign of `up` (for thin sheets such as
  // wings and tails, whose corner order says nothing about which face is on top).
  void sheet(const engine::vec3& a, const engine::vec3& b, const engine::vec3& c, const engine::vec3& d,
             std::string_view colour, bool up);

 private:
  void hull(std::string_view trim);
  void superstructure(bool large, std::string_view trim);
  // The hull's half beam and deck height at z, between the sections.
  static Section at(float z);
};

}  // namespace city
