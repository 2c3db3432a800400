#include "engine/data/astar.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

//         1
//       /   `
//   0 -'     '- 2        5 (no links)
//   |           |
//   3 --------- 4        6 -- 7 (a separate island)
AStar2D small_graph() {
  AStar2D g;
  const vec2 pos[] = {{0, 0}, {1, -1}, {2, 0}, {0, 1}, {2, 1}, {9, 9}, {20, 0}, {21, 0}};
  for (int i = 0; i < 8; ++i) g.add_point(i, pos[i]);
  g.connect(0, 1);
  g.connect(1, 2);
  g.connect(0, 3);
  g.connect(3, 4);
  g.connect(4, 2);
  g.connect(6, 7);
  return g;
}

TEST(AStar, FindsShortestPathsAndNoneToUnreachableNodes) {
  const AStar2D g = small_graph();
  struct Case {
    int64_t from, to;
    std::vector<int64_t> path;
  };
  const Case cases[] = {
      {0, 2, {0, 1, 2}},
      {3, 2, {3, 4, 2}},
      {2, 2, {2}},
      {0, 5, {}},   // a node without links
      {0, 7, {}},   // another island
      {0, 42, {}},  // no such node
      {-1, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(g.find_path(c.from, c.to), c.path) << c.from << "->" << c.to;
  EXPECT_EQ(g.find_point_path(3, 2), (std::vector<vec2>{{0, 1}, {2, 1}, {2, 0}}));
}

TEST(AStar, UsesTheCallersCostAndEstimate) {
  const AStar2D g = small_graph();
  // Make the top road expensive: the route goes round the bottom.
  auto cost = [](int64_t a, int64_t b) { return (a == 1 || b == 1) ? 100.0 : 1.0; };
  EXPECT_EQ(g.find_path(0, 2, cost), (std::vector<int64_t>{0, 3, 4, 2}));
  // A link with a negative or NaN cost is never taken.
  auto closed = [](int64_t a, int64_t b) { return (a == 1 && b == 2) ? NAN : (a == 3 ? -1.0 : 1.0); };
  EXPECT_TRUE(g.find_path(0, 2, closed).empty());
  // A zero estimate is plain Dijkstra and finds the same path.
  EXPECT_EQ(g.find_path(0, 2, nullptr, [](int64_t, int64_t) { return 0.0; }), (std::vector<int64_t>{0, 1, 2}));
}

TEST(AStar, LinksAreCheckedAndNotDoubled) {
  AStar2D g = small_graph();
  EXPECT_FALSE(g.connect(0, 0));
  EXPECT_FALSE(g.connect(0, 99));
  EXPECT_TRUE(g.connect(0, 1));  // already linked: no second copy
  EXPECT_EQ(g.link_count(0), 2u);
  EXPECT_TRUE(g.connect(5, 6, false));
  EXPECT_TRUE(g.are_connected(5, 6));
  EXPECT_FALSE(g.are_connected(6, 5));
  EXPECT_EQ(g.find_path(5, 7), (std::vector<int64_t>{5, 6, 7}));
  EXPECT_TRUE(g.find_path(7, 5).empty());
  EXPECT_FALSE(g.add_point(-3, {0, 0}));
  EXPECT_EQ(g.point_count(), 8u);
}

}  // namespace
}  // namespace engine
