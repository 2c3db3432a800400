// The room builder: the blocked rectangles by kind, decor mask and layout, the walkable floor of the
// loft (both doorways passable, every spot reachable from the entrance), what each kind contains and
// that the same inputs always give the same mesh.
#include "friends/decor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <string>
#include <vector>

namespace {

using city::decor;

// The two fields are set before arrange, which is handed just the kind and the tint. In these
// tests -1 stands for a room without a mask of its own (the shops and the public studio); a loft
// takes a mask of 0 to 7, where 1 is the rug, 2 the palm and 4 the stereo.
decor built(int kind, int furnishings, int corner, std::string_view tint = "23585c") {
  decor d;
  d.furnishings = furnishings;
  d.corner = corner;
  d.arrange(kind, tint);
  return d;
}

// Looks for the colour anywhere in the mesh's colour list, so it tells that a piece was built but
// not where. The small distance over all four components allows for rounding.
bool has_colour(const decor& d, std::string_view hex) {
  const engine::vec4 want = city::furnish::color(hex);
  for (const engine::vec4& c : d.colors) {
    if (glm::length(c - want) < 1e-4f) return true;
  }
  return false;
}

bool blocked_at(const decor& d, float x, float z) {
  for (const decor::Rect& r : d.blocked) {
    if (r.holds(x, z)) return true;
  }
  return false;
}

TEST(RoomBlocks, CountsByKindDecorAndLayout) {
  struct Case {
    const char* name;
    int kind, furnishings, corner;
    size_t count;
  };
  // The loft counts add up from the bare 20: a desk layout (corner 1 or 2) adds one rectangle and
  // the palm (mask bit 2) another, so mask 2 with corner 2 gives 22. Rug and stereo block nothing
  // extra, which is why mask 5 stays at 20. The studio's -1 must not be read as a mask with all
  // bits set, or the palm would be counted.
  const Case cases[] = {
      {"coffee shop: plants, counter, shelves, four tables", 0, -1, 0, 8},
      {"bookshop: four bookcases", 1, -1, 0, 8},
      {"flower shop: four stands", 2, -1, 0, 8},
      {"bare loft", 3, 0, 0, 20},
      {"public studio: no desk or palm whatever the layout", 3, -1, 2, 20},
      {"loft with the synthesizer desk", 3, 0, 1, 21},
      {"loft with the workshop desk and the palm", 3, 2, 2, 22},
      {"loft with rug and stereo only", 3, 5, 0, 20},
      {"loft with everything", 3, 7, 1, 22},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(built(c.kind, c.furnishings, c.corner).blocked.size(), c.count) << c.name;
  }
}

TEST(RoomBlocks, ARectangleIsThePieceGrownOnEverySide) {
  decor d;
  // The arguments are the centre x and z, then the full width and depth. With a margin of 0.26 on
  // both sides, the width 2 becomes 2 + 0.52 = 2.52 and the low x edge 1 - 1 - 0.26 = -0.26.
  d.solid(1.0f, -2.0f, 2.0f, 0.5f);
  ASSERT_EQ(d.blocked.size(), 1u);
  const decor::Rect r = d.blocked[0];
  EXPECT_FLOAT_EQ(r.x, 1.0f - 1.0f - 0.26f);
  EXPECT_FLOAT_EQ(r.z, -2.0f - 0.25f - 0.26f);
  EXPECT_FLOAT_EQ(r.w, 2.52f);
  EXPECT_FLOAT_EQ(r.d, 1.02f);
  // Low edges belong to the rectangle, high edges do not.
  EXPECT_TRUE(r.holds(r.x, r.z));
  EXPECT_FALSE(r.holds(r.x + r.w, r.z));
  EXPECT_FALSE(r.holds(r.x, r.z + r.d));
}

// A 2 cm grid over the walking bounds, filled from the entrance through free cells.
struct Floor {
  static constexpr float STEP = 0.02f, BX = 4.034f, BZ = 5.336f;
  // Both counts must be declared before reached, because members are initialised in that order and
  // the constructor sizes reached from them. Here 8.068 / 0.02 truncates to 403, so there are 404
  // columns, the last at x = 4.026, still inside the bounds.
  int nx = static_cast<int>(2.0f * BX / STEP) + 1, nz = static_cast<int>(2.0f * BZ / STEP) + 1;
  // Row by row, cell (i, j) at j * nx + i. The elements are char because the fill takes a char& to
  // a cell, which std::vector<bool> could not give.
  std::vector<char> reached;

  float x_of(int i) const { return -BX + STEP * static_cast<float>(i); }
  float z_of(int j) const { return -BZ + STEP * static_cast<float>(j); }
  // Rounds to the nearest cell: x = 0 gives 201.7, hence column 202, whose centre is x = 0.006.
  // Nothing is clamped here or in at(), so a caller must pass points whose nearest cell lies on
  // the grid.
  int i_of(float x) const { return static_cast<int>(std::lround((x + BX) / STEP)); }
  int j_of(float z) const { return static_cast<int>(std::lround((z + BZ) / STEP)); }

  // Breadth-first fill. The starting cell is marked without asking whether it is free, and a cell
  // is marked when it is queued, so none is queued twice.
  explicit Floor(const decor& d) : reached(static_cast<size_t>(nx * nz), 0) {
    const auto free = [&](int i, int j) { return !blocked_at(d, x_of(i), z_of(j)); };
    std::queue<std::pair<int, int>> open;
    open.push({i_of(0.0f), j_of(4.87f)});
    reached[static_cast<size_t>(open.front().second * nx + open.front().first)] = 1;
    while (!open.empty()) {
      // A copy, not a reference: the pop on the next line destroys the queue's element.
      const auto [i, j] = open.front();
      open.pop();
      // Four neighbours and no diagonals, so the fill cannot slip between two rectangles that
      // touch at a corner.
      const int di[] = {1, -1, 0, 0}, dj[] = {0, 0, 1, -1};
      for (int k = 0; k < 4; ++k) {
        const int a = i + di[k], b = j + dj[k];
        if (a < 0 || b < 0 || a >= nx || b >= nz) continue;
        char& cell = reached[static_cast<size_t>(b * nx + a)];
        if (cell != 0 || !free(a, b)) continue;
        cell = 1;
        open.push({a, b});
      }
    }
  }
  bool at(float x, float z) const { return reached[static_cast<size_t>(j_of(z) * nx + i_of(x))] != 0; }
  // The widest run of reached cells along x on the row at z.
  float gap(float z, float from, float to) const {
    int best = 0, run = 0;
    for (int i = i_of(from); i <= i_of(to); ++i) {
      run = at(x_of(i), z) ? run + 1 : 0;
      best = std::max(best, run);
    }
    return static_cast<float>(best) * STEP;
  }
};

TEST(RoomFloor, TheLoftIsWalkableThroughBothDoorwaysToEverySpot) {
  for (int furnishings : {0, 7}) {
    for (int corner : {0, 1, 2}) {
      const decor d = built(3, furnishings, corner);
      const Floor floor(d);
      const std::string what = "decor " + std::to_string(furnishings) + " layout " + std::to_string(corner);
      // The doorways in the partition at z = -2.13: about 0.81 m and 0.71 m of free floor.
      EXPECT_NEAR(floor.gap(-2.13f, -2.6f, -0.9f), 0.81f, 0.05f) << what << " bedroom doorway";
      EXPECT_NEAR(floor.gap(-2.13f, -0.6f, 1.0f), 0.71f, 0.05f) << what << " washroom doorway";
      // The spots: sofa, stereo, bedroom, shower; the keys with the synthesizer.
      EXPECT_TRUE(floor.at(-2.2f, 0.47f)) << what << " sofa";
      EXPECT_TRUE(floor.at(2.7f, 0.6f)) << what << " stereo";
      EXPECT_TRUE(floor.at(-1.4f, -3.2f)) << what << " bedroom";
      EXPECT_TRUE(floor.at(0.0f, -3.0f)) << what << " washroom";
      // The keys are tried in layout 1 alone, the one that has the synthesizer desk.
      if (corner == 1) {
        EXPECT_TRUE(floor.at(2.64f, 3.3f)) << what << " keys";
      }
    }
  }
}

TEST(RoomFloor, ShopsAreWalkableUpToTheCounter) {
  for (int kind : {0, 1, 2}) {
    const Floor floor(built(kind, -1, 0));
    // Steps of 0.5 are exact in binary floating point, so the loop does include x = 2.5.
    for (float x = -2.5f; x <= 2.5f; x += 0.5f) {
      EXPECT_TRUE(floor.at(x, -2.3f)) << "kind " << kind << ": in front of the counter at x " << x;
    }
    EXPECT_FALSE(floor.at(0.0f, -3.3f)) << "kind " << kind << ": the counter itself";
  }
}

TEST(RoomContents, EachKindHasItsOwnPieces) {
  struct Case {
    const char* what;
    int kind, furnishings, corner;
    std::string_view colour;
    bool present;
  };
  // The rows with false guard against pieces leaking into another kind or mask. Mask 3, for
  // instance, has the rug and palm bits but not the stereo's 4, so the turntable's colour must be
  // missing.
  const Case cases[] = {
      {"coffee shop tables' benches", 0, -1, 0, "26706b", true},
      {"bookshop has no benches", 1, -1, 0, "26706b", false},
      {"espresso machine", 0, -1, 0, "983932", true},
      {"the shops' counter top", 2, -1, 0, "e8c9a7", true},
      {"no bedroom in a shop", 0, -1, 0, "ffdfa2", false},
      {"no washroom tiles in a shop", 2, -1, 0, "37747a", false},
      {"the studio's runner border", 3, -1, 0, "d7ba82", true},
      {"no runner in a loft", 3, 7, 0, "d7ba82", false},
      {"the studio's turntable", 3, -1, 0, "141414", true},
      {"a bare loft's flower instead of the stereo", 3, 0, 0, "fd9d92", true},
      {"no turntable without the stereo", 3, 3, 0, "141414", false},
      {"the rug's diamonds", 3, 1, 0, "edaf55", true},
      {"no rug in the studio", 3, -1, 1, "edaf55", false},
      {"the synthesizer's screen", 3, 0, 1, "7dc9be", true},
      {"the workshop's sketch", 3, 0, 2, "315062", true},
      {"the harbour print's sun", 3, 0, 0, "ffdb84", true},
      {"the shower head's face", 3, -1, 0, "a4b9b8", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_colour(built(c.kind, c.furnishings, c.corner), c.colour), c.present) << c.what;
  }
}

TEST(RoomContents, SameInputsGiveTheSameMeshAndOneSurface) {
  for (int kind : {0, 1, 2, 3}) {
    decor a, b;
    a.furnishings = b.furnishings = kind == 3 ? 7 : -1;
    a.corner = b.corner = kind == 3 ? 2 : 0;
    // Two separate objects are built and compared with exact equality, without a tolerance, so a
    // builder that drew on random or leftover state would fail here.
    const engine::MeshRef first = a.arrange(kind, "824636");
    b.arrange(kind, "824636");
    EXPECT_EQ(a.positions, b.positions) << kind;
    EXPECT_EQ(a.colors, b.colors) << kind;
    EXPECT_EQ(a.indices, b.indices) << kind;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->surfaces.size(), 1u) << kind;
    for (const engine::vec3& p : a.positions) {
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << kind;
      // Everything stays inside the shell.
      ASSERT_LE(std::fabs(p.x), 5.21f) << kind;
      ASSERT_LE(std::fabs(p.z), 6.21f) << kind;
      ASSERT_GE(p.y, -0.12f) << kind;
      ASSERT_LE(p.y, 3.91f) << kind;
    }
  }
}

TEST(RoomContents, TheTintColoursTheRoom) {
  EXPECT_TRUE(has_colour(built(3, 0, 0, "4b4778"), "4b4778"));
  // The default tint of built() must be gone once another is passed; the check above alone would
  // not show that the old colour was replaced.
  EXPECT_FALSE(has_colour(built(3, 0, 0, "4b4778"), "23585c"));
  EXPECT_TRUE(has_colour(built(0, -1, 0, "25585a"), "25585a"));
}

}  // namespace
