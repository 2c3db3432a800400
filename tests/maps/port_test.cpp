// The harbour: cranes standing on their quays, the yards' empty places and a mesh that depends on
// the relief alone.
#include "maps/port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using city::port;
using engine::vec2;
using engine::vec3;

// The kit's pieces are all boxes of one vertex count: per piece its centre and colour.
struct Piece {
  vec3 centre;
  engine::vec4 colour;
};
std::vector<Piece> pieces_of(port& kit) {
  const size_t n = kit.profile(kit.cube).positions.size();
  std::vector<Piece> out;
  for (size_t i = 0; i + n <= kit.positions.size(); i += n) {
    vec3 sum(0.0f);
    for (size_t k = 0; k < n; ++k) sum += kit.positions[i + k];
    out.push_back({sum / static_cast<float>(n), kit.colors[i]});
  }
  return out;
}

float lowest_near(const port& kit, vec2 at, float within, const engine::vec4& quay) {
  float low = 1e9f;
  for (size_t i = 0; i < kit.positions.size(); ++i) {
    const vec3 p = kit.positions[i];
    if (kit.colors[i] == quay || glm::length(vec2(p.x, p.z) - at) > within) continue;
    low = std::min(low, p.y);
  }
  return low;
}

TEST(Port, ACraneStandsAtLeastOneMetreUpOnAQuayJustAboveTheGround) {
  // Relief 0.3 m at pier 0, 6 m at pier 1, flat elsewhere.
  const auto relief = [](vec2 p) {
    if (glm::length(p - port::PIERS[0]) < 40.0f) return 0.3f;
    if (glm::length(p - port::PIERS[1]) < 40.0f) return 6.0f;
    return 0.0f;
  };
  port all;
  all.add_all(relief);
  const engine::vec4 quay = port::color(port::QUAY);
  struct Case {
    int pier;
    float bottom;
  };
  for (const Case c : {Case{0, 1.0f}, Case{1, 6.0f}}) {
    const vec2 at = port::PIERS[static_cast<size_t>(c.pier)];
    port one;
    const float side = at.y < 0.0f ? 1.0f : -1.0f;
    one.crane(vec3(at.x, c.bottom, at.y), side, 0.17f + 0.28f * std::sin(2.1f * static_cast<float>(c.pier)));
    EXPECT_NEAR(lowest_near(all, at, 12.0f, quay), lowest_near(one, at, 12.0f, quay), 1e-4f) << c.pier;
    // The quay block's top is 6 cm above the crane's foot level.
    float top = -1e9f;
    for (size_t i = 0; i < all.positions.size(); ++i) {
      if (all.colors[i] == quay && glm::length(vec2(all.positions[i].x, all.positions[i].z) - at) < 25.0f) {
        top = std::max(top, all.positions[i].y);
      }
    }
    EXPECT_NEAR(top, c.bottom + 0.06f, 1e-4f) << c.pier;
  }
}

TEST(Port, BoomsPointOverTheWaterFromBothShores) {
  // The crane's highest point is its boom tip: south of the pier for piers north of z = 0.
  for (const int pier : {0, 12}) {
    port one;
    const vec2 at = port::PIERS[static_cast<size_t>(pier)];
    const float side = at.y < 0.0f ? 1.0f : -1.0f;
    one.crane(vec3(at.x, 1.0f, at.y), side, 0.2f);
    const auto top = std::max_element(one.positions.begin(), one.positions.end(),
                                      [](const vec3& a, const vec3& b) { return a.y < b.y; });
    EXPECT_GT((top->z - at.y) * side, 30.0f) << pier;
  }
}

TEST(Port, EachYardLeavesItsSixSevenfoldPlacesEmpty) {
  port kit;
  for (const vec2 anchor : port::YARDS) kit.yard(anchor, [](vec2) { return 2.0f; });
  const std::vector<Piece> boxes = pieces_of(kit);
  ASSERT_EQ(boxes.size(), 3u * 44u);
  // Row 0: columns 0 and 7 are empty (seed 0 and 91), column 1 is not.
  const auto stacked = [&](vec2 ground) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const Piece& p) { return glm::length(vec2(p.centre.x, p.centre.z) - ground) < 0.5f; });
  };
  for (const vec2 anchor : port::YARDS) {
    EXPECT_FALSE(stacked(anchor));
    EXPECT_FALSE(stacked(anchor + vec2(8.46f * 7.0f, 1.45f * 7.0f)));
    EXPECT_TRUE(stacked(anchor + vec2(8.46f, 1.45f)));
  }
  // Every stack rests on the relief: its centre half its height above 2 m, one to three containers.
  for (const Piece& p : boxes) {
    const float h = 2.0f * (p.centre.y - 2.0f);
    EXPECT_NEAR(std::fmod(h + 0.01f, 2.7f), 0.01f, 0.02f);
  }
}

TEST(Port, TheSameReliefGivesTheSameMeshAndCargoShipsCarryContainers) {
  const auto relief = [](vec2 p) { return 0.01f * std::fabs(p.x) + 0.003f * std::fabs(p.y); };
  port a, b;
  a.add_all(relief);
  b.add_all(relief);
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.colors, b.colors);
  EXPECT_EQ(a.indices, b.indices);
  ASSERT_FALSE(a.positions.empty());
  // Liners carry four decks and no containers; cargo ships two decks and twelve stacks.
  struct Case {
    bool liner;
    size_t pieces;
  };
  for (const Case c : {Case{true, 18u + 8u + 1u}, Case{false, 18u + 4u + 1u + 12u}}) {
    port ship;
    ship.vessel(port::MOORINGS[c.liner ? 0 : 1], c.liner);
    EXPECT_EQ(pieces_of(ship).size(), c.pieces) << c.liner;
  }
  const engine::MeshRef mesh = a.bake();
  ASSERT_TRUE(mesh && mesh->first_arrays());
  EXPECT_EQ(mesh->surfaces.size(), 1u);
}

}  // namespace
