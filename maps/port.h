// The harbour seen from the air and, after landing, from the street: 16 quay cranes on their quay
// blocks, 8 moored ships (two liners, six cargo ships with deck containers) and three container
// yards, every piece a vertex-coloured box of the mesh kit, baked into one mesh with one material.
// The aerial model builds it once at its set-up and hangs it under the sea node, where it stays for
// the rest of the game. Nothing is random: the same relief gives the same mesh.
#pragma once

#include "core/furnish.h"
#include "engine/core/math.h"
#include "engine/scene/mesh.h"

#include <array>
#include <functional>
#include <string_view>

namespace city {

class skyline;

class port : public furnish {
 public:
  static constexpr std::string_view RUST = "f48933", STEEL = "384752", IVORY = "f7e8ce";
  static constexpr std::array<std::string_view, 5> CONTAINERS{"557e94", "e87f38", "a44933", "526067", "92a09c"};
  static constexpr std::string_view QUAY = "8c8981", BOTTOM_BAND = "b84a34", DECK_RIM = "9b8e79", FUNNEL = "c65236";
  static constexpr std::string_view LINER_HULL = "1c3240", CARGO_HULL = "354851";

  struct Mooring {
    float x, z, length, width, heading;
  };
  static constexpr std::array<engine::vec2, 16> PIERS{{{152, 265},
                                                       {218, 270},
                                                       {286, 286},
                                                       {457, 308},
                                                       {570, 357},
                                                       {672, 372},
                                                       {743, 373},
                                                       {942, 400},
                                                       {1020, 423},
                                                       {-490, 442},
                                                       {-537, 483},
                                                       {-581, 518},
                                                       {949, -347},
                                                       {1034, -302},
                                                       {1183, -256},
                                                       {1270, -235}}};
  static constexpr std::array<Mooring, 8> MOORINGS{{{-1079, 195, 162, 25, -1.23f},
                                                    {-870, -326, 101, 17, -1.36f},
                                                    {-558, 391, 122, 19, -0.66f},
                                                    {235, 213, 94, 15, 0.082f},
                                                    {648, 282, 133, 19, 0.14f},
                                                    {1017, 363, 113, 18, 0.17f},
                                                    {645, -390, 80, 14, 0.32f},
                                                    {1255, -169, 124, 18, 0.19f}}};
  static constexpr std::array<int, 2> LINERS{0, 6};
  static constexpr std::array<engine::vec2, 3> YARDS{{{335, 345}, {561, 402}, {942, 477}}};
  static constexpr int YARD_ROWS = 5, YARD_COLUMNS = 10;
  static constexpr float YARD_TURN = -0.17f;

  using Relief = std::function<float(engine::vec2)>;

  // The harbour mesh over the aerial model's relief (`height`).
  static engine::MeshRef build(const skyline& sky);
  // The same over any relief; cranes, ships and yards are added to the kit in that order.
  void add_all(const Relief& relief);

  // A box width x |b - a| x width centred halfway between a and b, its long axis turned from
  // straight up onto a -> b. Coinciding ends add nothing.
  void girder(const engine::vec3& a, const engine::vec3& b, float width, std::string_view tone);
  // One crane standing at `base`; its boom points south for side +1 and north for side -1, turned
  // east by `angle`.
  void crane(const engine::vec3& base, float side, float angle);
  void vessel(const Mooring& info, bool liner);
  // One yard of container stacks from `anchor`, resting on the relief.
  void yard(engine::vec2 anchor, const Relief& relief);
};

}  // namespace city
