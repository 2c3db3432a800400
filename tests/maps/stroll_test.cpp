// The walk job: shop doors from shop window rows (bad rows give none), the door zone, the free
// search (ties, visited themes, doors that leave with their quarter), the guided trail with its
// one-second hold, the arrows and the captions.
#include "maps/stroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace city {
namespace {

using engine::vec2;
using engine::vec3;

constexpr double UPDATE = 0.083;
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

// One shop window row: a window whose door stands at `door` facing (fx, fz), of theme number
// `theme` (the row holds half of it).
std::vector<float> row(vec3 door, float fx, float fz, float theme) {
  std::vector<float> r(stroll::ROW, 0.0f);
  r[2] = fx;
  r[3] = door.x;
  r[7] = door.y + stroll::DOOR_DROP;
  r[10] = fz;
  r[11] = door.z;
  r[12] = theme * 0.5f;
  return r;
}

std::vector<float> rows(std::initializer_list<std::vector<float>> list) {
  std::vector<float> out;
  for (const std::vector<float>& r : list) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// The door of theme `theme` at the end of its guided trail, facing +x.
std::vector<float> trail_door(int theme) {
  const vec2 end = stroll::trail_point(theme, stroll::TRAIL[static_cast<size_t>(theme)].count - 1);
  return row(vec3(end.x - stroll::LANDING, stroll::HEIGHTS[static_cast<size_t>(theme)], end.y), 1.0f, 0.0f,
             static_cast<float>(theme));
}

TEST(StrollDoors, RowsGiveDoorsInsideTheSquareWithAKnownTheme) {
  struct Case {
    const char* what;
    std::vector<float> shops;
    int doors;
  };
  const vec3 at(-480.0f, 40.0f, -690.0f);
  std::vector<float> broken = row(at, 1.0f, 0.0f, 1.0f);
  broken[7] = NAN_F;
  std::vector<float> short_row = row(at, 1.0f, 0.0f, 1.0f);
  short_row.pop_back();
  const Case cases[] = {
      {"a door", row(at, 1.0f, 0.0f, 1.0f), 1},
      {"landing at x = 459.4", row(vec3(457.8f, 0.0f, -690.0f), 1.0f, 0.0f, 0.0f), 1},
      {"landing at x = 461", row(vec3(459.4f, 0.0f, -690.0f), 1.0f, 0.0f, 0.0f), 0},
      {"landing at z = 284.9", row(vec3(-480.0f, 0.0f, 283.3f), 0.0f, 1.0f, 0.0f), 1},
      {"landing at z = 285.1", row(vec3(-480.0f, 0.0f, 283.5f), 0.0f, 1.0f, 0.0f), 0},
      {"theme rounding to 3", row(at, 1.0f, 0.0f, 2.6f), 0},
      {"theme rounding to -1", row(at, 1.0f, 0.0f, -0.8f), 0},
      {"theme 2.4 is 2", row(at, 1.0f, 0.0f, 2.4f), 1},
      {"a NaN height", broken, 0},
      {"an infinite theme", row(at, 1.0f, 0.0f, engine::INF), 0},
      {"a part row", short_row, 0},
  };
  for (const Case& c : cases) {
    stroll walk;
    walk.include_block(3, c.shops);
    const std::vector<stroll::Door>* doors = walk.blocks.find(3);
    EXPECT_EQ(doors != nullptr ? static_cast<int>(doors->size()) : 0, c.doors) << c.what;
  }
  stroll walk;
  walk.include_block(3, row(at, 0.6f, 0.8f, 1.2f));
  const stroll::Door& d = walk.blocks.find(3)->front();
  EXPECT_LT(glm::distance(d.position, at), 1e-4f);
  EXPECT_EQ(d.facing, vec3(0.6f, 0.0f, 0.8f));
  EXPECT_EQ(d.theme, 1);
  EXPECT_LT(glm::distance(d.landing(), at + vec3(0.96f, 0.0f, 1.28f)), 1e-4f);
  // A rebuilt quarter keeps its place; one added later comes after it; one streamed out goes.
  walk.include_block(9, row(at, 1.0f, 0.0f, 0.0f));
  walk.include_block(3, rows({row(at, 1.0f, 0.0f, 2.0f), row(at, 1.0f, 0.0f, 0.0f)}));
  ASSERT_EQ(walk.blocks.size(), 2u);
  EXPECT_EQ(walk.blocks.begin()->first, 3);
  EXPECT_EQ(walk.blocks.begin()->second.size(), 2u);
  walk.blocks.erase(3);
  EXPECT_EQ(walk.blocks.count(3), 0u);
  EXPECT_EQ(walk.blocks.count(9), 1u);
}

TEST(StrollDoors, TheZoneLiesInFrontOfTheDoor) {
  stroll::Door d;
  d.position = vec3(10.0f, 5.0f, 20.0f);
  d.facing = vec3(0.0f, 0.0f, 1.0f);
  struct Case {
    vec3 offset;
    bool inside;
  };
  const Case cases[] = {
      {{0, 0, 0}, true},         {{0, 0, 3.34f}, true},    {{0, 0, 3.36f}, false}, {{0, 0, -0.01f}, false},
      {{1.84f, 0, 1}, true},     {{-1.85f, 0, 1}, false},  {{0, 1.54f, 1}, true},  {{0, -1.55f, 1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(d.holds(d.position + c.offset), c.inside) << c.offset.x << "," << c.offset.y << "," << c.offset.z;
}

TEST(StrollFree, VisitsTheZonesOfNewThemesAndTargetsTheNearestDoor) {
  stroll walk;
  // Two coffee doors 10 m either side of the player, a book shop and a flower shop farther off.
  walk.include_block(1, rows({row(vec3(10, 0, 0), 0, 1, 0), row(vec3(-10, 0, 0), 0, 1, 0)}));
  walk.include_block(2, rows({row(vec3(0, 0, 40), 0, 1, 1), row(vec3(0, 0, -60), 0, 1, 2)}));
  walk.start(false);
  EXPECT_EQ(walk.caption(), "Прогулка  0/3  ·  Найдите улицу с витринами");
  walk.track(vec3(0, 0, 1.6f), true, UPDATE, false);
  // Equally near: the first found.
  EXPECT_EQ(walk.kind, 0);
  EXPECT_EQ(walk.goal, vec3(10, 0, 1.6f));
  EXPECT_FLOAT_EQ(walk.metres, 10.0f);
  EXPECT_EQ(walk.caption(), "0/3  ·  Кофейня  ·  10 м");
  // In the zone but in the car: "Подойдите пешком".
  walk.track(vec3(10, 0, 1.0f), false, UPDATE, false);
  EXPECT_TRUE(walk.at_door);
  EXPECT_EQ(walk.caption(), "0/3  ·  Кофейня  ·  Подойдите пешком");
  // On foot: visited, and the next target is picked at once.
  walk.track(vec3(10, 0, 1.0f), true, UPDATE, false);
  EXPECT_EQ(walk.count, 1);
  EXPECT_EQ(walk.caption(), "Кофейня  ·  1/3");
  EXPECT_EQ(walk.kind, 1);
  // The other coffee door does nothing now.
  walk.track(vec3(-10, 0, 1.0f), true, 1.4, false);
  EXPECT_EQ(walk.count, 1);
  EXPECT_EQ(walk.kind, 1);
  EXPECT_EQ(walk.caption(), "1/3  ·  Книжный  ·  42 м");
  // A quarter's doors leave with it: the flower shop is never the target after it went.
  walk.blocks.erase(2);
  walk.track(vec3(0, 0, -58.0f), true, UPDATE, false);
  EXPECT_EQ(walk.kind, -1);
  EXPECT_EQ(walk.metres, 0.0f);
  walk.include_block(2, rows({row(vec3(0, 0, 40), 0, 1, 1), row(vec3(0, 0, -60), 0, 1, 2)}));
  walk.track(vec3(0, 0, 41.0f), true, UPDATE, false);
  walk.track(vec3(0, 0, -59.0f), true, UPDATE, false);
  EXPECT_FALSE(walk.active);
  EXPECT_EQ(walk.count, 3);
  EXPECT_EQ(walk.flash, "Цветы  ·  3/3");
}

TEST(StrollGuided, HoldsOneSecondStillAtEachDoorInTrailOrder) {
  stroll walk;
  walk.include_block(5, rows({trail_door(0), trail_door(1), trail_door(2)}));
  walk.start(true);
  const vec2 end = stroll::trail_point(0, 2);
  const vec3 door(end.x, stroll::HEIGHTS[0], end.y);
  walk.track(door + vec3(-20, 0, 0), true, UPDATE, true);
  EXPECT_EQ(walk.kind, 0);
  EXPECT_EQ(walk.caption(), "1 из 3  ·  Кофейня");
  // Standing still in the zone: the 13th update visits; moving or leaving resets the hold.
  for (int i = 0; i < 12; ++i) walk.track(door, true, UPDATE, true);
  EXPECT_NEAR(walk.hold, 0.996, 1e-9);
  EXPECT_EQ(walk.count, 0);
  walk.track(door, true, UPDATE, false);  // a step
  EXPECT_EQ(walk.hold, 0.0);
  for (int i = 0; i < 12; ++i) walk.track(door, true, UPDATE, true);
  walk.track(door + vec3(5, 0, 0), true, UPDATE, true);  // out of the zone
  EXPECT_EQ(walk.hold, 0.0);
  for (int i = 0; i < 13; ++i) walk.track(door, true, UPDATE, true);
  EXPECT_EQ(walk.count, 1);
  EXPECT_EQ(walk.flash, "Кофейня  ·  1/3");
  EXPECT_EQ(walk.flash_time, stroll::GUIDED_FLASH);
  EXPECT_EQ(walk.kind, 1);
  EXPECT_EQ(walk.leg, 0);
  // The next trail: the leg moves on as points are passed or the next is nearer.
  walk.track(vec3(stroll::trail_point(1, 1).x, 40, stroll::trail_point(1, 1).y), true, UPDATE, true);
  EXPECT_EQ(walk.leg, 2);
  // A door without a baked door of its theme at the trail's end cannot be visited.
  stroll bare;
  bare.include_block(5, row(door - vec3(stroll::LANDING + 0.5f, 0, 0), 1, 0, 0));
  bare.start(true);
  for (int i = 0; i < 40; ++i) bare.track(door, true, UPDATE, true);
  EXPECT_EQ(bare.count, 0);
}

TEST(StrollGuided, ArrowsAndTextsOfTheDirections) {
  stroll walk;
  walk.start(true);
  const vec2 point = stroll::trail_point(0, 0);
  const vec3 far(point.x - 100.0f, 0, point.y);  // 100 m west of the first trail point
  walk.track(far, true, UPDATE, true);
  ASSERT_EQ(walk.leg, 0);
  struct Case {
    double degrees;  // the camera's forward, turned to the left of east (+x) by this much
    const char* arrow;
  };
  const Case cases[] = {{0, "↑"},    {22.4, "↑"},   {22.6, "↗"},  {30, "↗"},   {90, "→"},
                        {180, "↓"},  {-180, "↓"},   {-30, "↖"},   {-90, "←"},  {-135, "↙"}};
  for (const Case& c : cases) {
    // A forward turned left puts the point to its right.
    const double a = c.degrees * engine::PI / 180.0;
    walk.guide(vec2(static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a))), vec2(far.x, far.z));
    EXPECT_EQ(walk.directions, std::string(c.arrow) + "   100 м") << c.degrees;
  }
  walk.guide(vec2(1, 0), vec2(far.x, far.z + 0.5f));
  EXPECT_EQ(walk.directions, "↑   101 м");  // the ceiling
  // At the goal: "Остановись", in the zone the hold in percent.
  const vec2 end = stroll::trail_point(0, 2);
  walk.include_block(5, trail_door(0));
  const vec3 door(end.x, stroll::HEIGHTS[0], end.y);
  walk.track(door + vec3(0, 0, 2.5f), true, UPDATE, true);
  walk.guide(vec2(0, 1), end);
  EXPECT_EQ(walk.directions, "Остановись");
  for (int i = 0; i < 6; ++i) walk.track(door, true, UPDATE, true);
  walk.guide(vec2(0, 1), end);
  EXPECT_EQ(walk.directions, "Заказ  ·  50%");
}

}  // namespace
}  // namespace city
