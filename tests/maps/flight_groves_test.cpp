// The aerial trees: the two unit crowns and the scatter of extra trees from a tile's cover.
#include "maps/flight_groves.h"

#include "core/vlad.h"
#include "maps/skyline.h"
#include "tests/fixtures/aerial_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

using city::flight_groves;
using city::skyline;
using engine::vec3;
namespace fixture = city::fixture;

TEST(FlightGroves, TheUnitCrownsSpanAboutOneUnitAndNameTheirParts) {
  struct Case {
    bool distant;
    std::set<int> parts;  // texture x of lobes and trunk, rounded; the octagon apart
    float lowest, highest;
  };
  for (const Case& c : {Case{false, {0, 1, 2, 3, 4, -2}, -0.97f, 0.618f}, Case{true, {0}, -0.43f, 0.784f}}) {
    const engine::MeshRef mesh = flight_groves::crown(c.distant);
    ASSERT_TRUE(mesh && mesh->first_arrays());
    const engine::SurfaceArrays& s = *mesh->first_arrays();
    std::set<int> parts;
    size_t octagon = 0;
    float low = 1e9f, high = -1e9f;
    for (size_t i = 0; i < s.positions.size(); ++i) {
      low = std::min(low, s.positions[i].y);
      high = std::max(high, s.positions[i].y);
      if (s.uv[i].x > 5.5f) {
        // The octagon lies flat at y = 0, its texture (7 + cos a, sin a) on the unit circle.
        ++octagon;
        EXPECT_EQ(s.positions[i].y, 0.0f);
        EXPECT_NEAR(std::hypot(s.uv[i].x - 7.0f, s.uv[i].y), 1.0f, 1e-5f);
      } else {
        parts.insert(static_cast<int>(std::lround(s.uv[i].x)));
      }
    }
    EXPECT_EQ(parts, c.parts) << c.distant;
    EXPECT_EQ(octagon, 8u);
    EXPECT_NEAR(low, c.lowest, 1e-3f) << c.distant;
    EXPECT_NEAR(high, c.highest, 1e-3f) << c.distant;
    ASSERT_EQ(s.indices.size() % 3, 0u);
    for (const uint32_t i : s.indices) ASSERT_LT(i, s.positions.size());
  }
}

// A skyline over a relief of one height.
struct Ground {
  std::string dir;
  std::unique_ptr<city::vlad> atlas;
  skyline sky;
  explicit Ground(uint8_t relief_byte) {
    fixture::ArchiveBuilder b;
    b.put(city::vlad::RELIEF_ENTRY, fixture::relief(relief_byte));
    dir = fixture::test_folder(std::string(1, '_').append(std::to_string(relief_byte)));
    fixture::write_file(dir + "/vlad.bin", b.finish());
    atlas = std::make_unique<city::vlad>(dir);
    atlas->load_relief();
    sky.atlas = atlas.get();
  }
};

// The cover pixel and cell of a scattered point of tile `id`.
struct Cell {
  int x, z, cell;
};
Cell cell_of(int id, vec3 p) {
  const int c = id % skyline::COLUMNS, r = id / skyline::COLUMNS;
  const engine::vec2 corner = skyline::middle(id) - engine::vec2(400.0f);
  const double step = 4000.0 / 1024.0;
  const int x = static_cast<int>(std::lround((p.x - corner.x) / step + 0.5 + ((4 * c) % 5) * 0.2));
  const int z = static_cast<int>(std::lround((p.z - corner.y) / step + 0.5 + ((4 * r) % 5) * 0.2));
  // Each cell's pixel lies within two of 4 + 6 k.
  return {x, z, static_cast<int>(std::lround((x - 4) / 6.0)) + 33 * static_cast<int>(std::lround((z - 4) / 6.0))};
}

TEST(FlightGroves, TheScatterFollowsTheCover) {
  const Ground land(10), sea(1);  // 12 m, and sea level
  const int tile = 762;           // around (0, 0), west of the world's origin
  struct Case {
    const char* what;
    const Ground* ground;
    fixture::Bytes cover;
    size_t trees;
  };
  const Case cases[] = {
      {"all wooded, on land", &land, fixture::cover(0, 104, 0, 0), 256},
      {"roads and houses", &land, fixture::cover(170, 104, 0, 0), 0},
      {"water", &land, fixture::cover(0, 104, 200, 0), 0},
      {"solid", &land, fixture::cover(0, 104, 30, 255), 0},
      {"neither wood nor grass", &land, fixture::cover(0, 50, 30, 20), 0},
      {"wood at sea level", &sea, fixture::cover(0, 104, 0, 0), 0},
      {"a cover one byte short", &land, fixture::cover(0, 104, 0, 0, 208 * 208 * 4 - 1), 0},
      {"no cover", &land, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<vec3> plants{vec3(1.0f, 2.0f, 3.0f)};  // the tile's own trees stay first
    flight_groves::scatter(c.ground->sky, tile, plants, c.cover);
    ASSERT_EQ(plants.size(), 1 + c.trees) << c.what;
    EXPECT_EQ(plants[0], vec3(1.0f, 2.0f, 3.0f));
    for (size_t i = 1; i < plants.size(); ++i) {
      EXPECT_NEAR(plants[i].y, 12.0f + 4.4f, 1e-3f);
      const Cell k = cell_of(tile, plants[i]);
      EXPECT_TRUE(k.x >= 2 && k.x <= 198 && k.z >= 2 && k.z <= 198) << k.x << "," << k.z;
    }
  }
}

TEST(FlightGroves, GrassTakesEveryThirdCellAndTheSameTileAlwaysTheSameTrees) {
  const Ground land(10);
  const fixture::Bytes grass = fixture::cover(0, 0, 30, 20);
  std::vector<vec3> first, again, other;
  flight_groves::scatter(land.sky, 762, first, grass);
  flight_groves::scatter(land.sky, 762, again, grass);
  flight_groves::scatter(land.sky, 763, other, grass);
  // 363 cells qualify, so the cap holds; each one has a cell number divisible by 3.
  ASSERT_EQ(first.size(), 256u);
  std::set<int> cells;
  for (const vec3& p : first) {
    const Cell k = cell_of(762, p);
    EXPECT_EQ(k.cell % 3, 0) << k.cell;
    cells.insert(k.cell);
  }
  EXPECT_EQ(cells.size(), 256u) << "one tree a cell";
  // The capped trees are spread over the tile, not crowded into its northern rows.
  int south = 0;
  for (const int cell : cells) south += cell / 33 >= 16 ? 1 : 0;
  EXPECT_GT(south, 90);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
}

}  // namespace
