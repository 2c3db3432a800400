// The aerial traffic: paths.bin read without trusting it, route selection, the traffic of a tick
// and the lane surfaces.
#include "maps/flight_paths.h"

#include "core/drive.h"
#include "maps/skyline.h"
#include "maps/vista.h"
#include "tests/core/drive_fixture.h"
#include "tests/fixtures/city_archive.h"
#include "vehicles/actor_keys.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace {

using city::flight_paths;
using city::skyline;
using engine::vec2;
using engine::vec3;
namespace fixture = city::fixture;
using fixture::Bytes;

// The value goes through int16_t, so a negative one lands as two's complement, low byte first:
// -100 becomes 0xff9c and is written 9c ff. A count of 0x8000 wraps to -32768 on the way.
void put_i16(Bytes& b, int v) {
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  b.push_back(static_cast<uint8_t>(u & 0xff));
  b.push_back(static_cast<uint8_t>(u >> 8));
}
// Callers keep their numbers in 64 bits and only the low 32 reach the file, so a value must fit in
// an int32 to be read back unchanged.
void put_i32(Bytes& b, int64_t v) { fixture::put_u32(b, static_cast<uint32_t>(static_cast<int32_t>(v))); }

// Builds one route record: an 8-byte header (kind, n, key), then 4 bytes a point, with fractions
// of a coordinate cut off. `n` lets the header claim a count other than the points that follow.
// Any negative `n` means the true count, so a header with a negative count has to be asked for as
// 0x8000, not as -1.
Bytes record(int kind, uint32_t key, const std::vector<vec2>& points, int n = -1) {
  Bytes b;
  put_i16(b, kind);
  put_i16(b, n >= 0 ? n : static_cast<int>(points.size()));
  fixture::put_u32(b, key);
  for (const vec2 p : points) {
    put_i16(b, static_cast<int>(p.x));
    put_i16(b, static_cast<int>(p.y));
  }
  return b;
}

// Packets have no separators: records simply follow each other, so where one starts depends on the
// count in the header of the one before.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A straight route of `length` metres east from `from`, one point each 50 m.
std::vector<vec2> straight(vec2 from, float length) {
  std::vector<vec2> out;
  // The loop stops short of `length` and the end point is added after it, so the end is exact and
  // never doubled: 300 m gives 0, 50, ... 250 and then 300, seven points.
  for (float s = 0.0f; s < length; s += 50.0f) out.push_back(from + vec2(s, 0.0f));
  out.push_back(from + vec2(length, 0.0f));
  return out;
}

TEST(FlightPathsFile, RecordsEndAtTheFirstUnsoundOne) {
  // 16 bytes: the header and two points. Each unsound case starts with this record, so a result of
  // 1 means that the reader kept what came before the damage.
  const Bytes a = record(1, 7, {{0, 0}, {100, 0}});
  struct Case {
    const char* why;
    Bytes packet;
    size_t whole;
  };
  // The negative count is followed by another sound record, which must not be picked up again.
  // 32767 points would need 131068 bytes where 8 are left. The cut record lacks the last point's
  // y, and the seven zero bytes are one short of a header.
  const Case cases[] = {
      {"whole records", join({a, record(0, 8, {{5, 5}, {5, 90}, {40, 90}})}), 2},
      {"a negative n ends the packet", join({a, record(1, 9, {{1, 1}}, 0x8000), a}), 1},
      {"a huge n runs past the end", join({a, record(1, 9, {{1, 1}, {2, 2}}, 32767)}), 1},
      {"a cut record", join({a, Bytes(a.begin(), a.end() - 2)}), 1},
      {"a trailing header without points", join({a, Bytes(7, 0)}), 1},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<flight_paths::Record> r = flight_paths::records(c.packet);
    EXPECT_EQ(r.size(), c.whole) << c.why;
    // Whatever follows it, the first record must come out intact, down to its last point.
    if (!r.empty()) {
      EXPECT_EQ(r[0].key, 7u);
      EXPECT_EQ(r[0].points.back(), vec2(100, 0));
    }
  }
}

TEST(FlightPathsFile, UnsoundIndexEntriesMeanNoEntry) {
  constexpr int64_t INK = static_cast<int64_t>(flight_paths::INK_BYTES);
  struct Case {
    const char* why;
    int64_t offset, stored, inflated;
    bool kept;
  };
  // The file length the offsets are judged against. The sound entry ends at 14400 + 500 = 14900;
  // the one that runs past the end would need 19900 + 500 = 20400 bytes.
  const int64_t size = 20000;
  const Case cases[] = {
      {"sound", 14400, 500, INK + 16, true},
      {"no stored bytes", 14400, 0, INK, false},
      {"negative stored size", 14400, -5, INK, false},
      {"offset inside the index", 100, 500, INK, false},
      {"negative offset", -1, 500, INK, false},
      {"runs past the end", 19900, 500, INK, false},
      {"inflates short of the ink", 14400, 500, INK - 1, false},
      {"inflates beyond a block", 14400, 500, 0x7fffffff, false},
  };
  for (const Case& c : cases) {
    Bytes index;
    // An entry is three 32-bit numbers: offset, stored size, inflated size. All but entry 3 are
    // zero, so entry 4 shows that a doctored entry does not shift or spoil its neighbour.
    for (int t = 0; t < flight_paths::ENTRIES; ++t) {
      put_i32(index, t == 3 ? c.offset : 0);
      put_i32(index, t == 3 ? c.stored : 0);
      put_i32(index, t == 3 ? c.inflated : 0);
    }
    const auto entries = flight_paths::read_index(index, size);
    // A stored size of 0 is how the reader says "no entry", so a rejected entry looks the same as
    // one that was never filled.
    EXPECT_EQ(entries[3].stored > 0, c.kept) << c.why;
    EXPECT_EQ(entries[4].stored, 0) << c.why;
  }
  // A short index gives no entries at all.
  const auto none = flight_paths::read_index(Bytes(100, 1), size);
  // The 100 bytes would hold eight whole entries of positive numbers, yet none is taken: the index
  // counts only at its full length.
  for (const auto& e : none) ASSERT_EQ(e.stored, 0);
}

// A paths.bin with tile 3 sound, tile 4 inflating to another size than its index says, tile 5
// doctored past the end and tile 6 holding garbage.
struct PathsFile {
  std::string path;
  explicit PathsFile(const std::string& dir) : path(dir + "/paths.bin") {
    // An inflated block is the ink first, INK_BYTES long, and then the route records up to its
    // end. Two ink bytes are marked, the first one and one further in, so that a shifted copy
    // would show.
    Bytes raw(flight_paths::INK_BYTES, 0);
    raw[0] = 255;
    raw[402 * 2 + 7] = 128;
    const Bytes routes = join({record(1, 11, straight({0, 0}, 300)), record(0, 12, straight({0, 20}, 300))});
    raw.insert(raw.end(), routes.begin(), routes.end());
    const Bytes z = engine::gzip_deflate(raw);
    Bytes file(flight_paths::INDEX_BYTES, 0);
    // Overwrites the 12 bytes of tile t's entry in the zeroed index. Tiles 3, 4 and 5 all point at
    // the same compressed bytes and differ only in the sizes they claim.
    const auto set = [&](int t, int64_t offset, int64_t stored, int64_t inflated) {
      Bytes e;
      put_i32(e, offset);
      put_i32(e, stored);
      put_i32(e, inflated);
      std::memcpy(file.data() + 12 * t, e.data(), 12);
    };
    // Taken before the file grows, so it is the offset of the first byte after the index, where
    // the compressed block goes.
    const auto at = static_cast<int64_t>(file.size());
    file.resize(file.size() + z.size());
    std::copy(z.begin(), z.end(), file.begin() + at);
    set(3, at, static_cast<int64_t>(z.size()), static_cast<int64_t>(raw.size()));
    set(4, at, static_cast<int64_t>(z.size()), static_cast<int64_t>(raw.size()) + 40);
    set(5, at, static_cast<int64_t>(z.size()) + 100000, static_cast<int64_t>(raw.size()));
    // Tile 6's entry has sound numbers, with its 300 bytes inside the file and an inflated size
    // above the ink's. It can only fail when the bytes are inflated.
    const auto junk = static_cast<int64_t>(file.size());
    // A gzip stream starts with 1f 8b, so a run of 5a is refused at its header.
    file.insert(file.end(), 300, 0x5a);
    set(6, junk, 300, static_cast<int64_t>(flight_paths::INK_BYTES) + 8);
    // Written last, because the entries are patched in memory after the data they point to is in
    // place.
    fixture::write_file(path, file);
  }
};

// A flight_paths with its batches under a bare aerial model (flat relief 0, no tiles).
struct Traffic {
  skyline sky;
  flight_paths paths;
  engine::ShaderMaterial ground{"flight_ground"};
  Traffic() {
    // The members are all built before this body runs, but the layer node is not: it has to be
    // hung under the sky before setup is handed the sky.
    sky.map_layers = sky.add_child(std::make_unique<engine::Node>("map_layers"));
    paths.setup(sky, ground);
  }
};

TEST(FlightPathsFile, DoctoredEntriesGiveBlankInkAndNoRoutesAndAMissingFileNoTraffic) {
  const std::string dir = fixture::test_folder();
  const PathsFile file(dir);
  Traffic t;
  ASSERT_TRUE(t.paths.open(file.path));
  ASSERT_TRUE(t.paths.pages);
  EXPECT_TRUE(t.ground.param("has_paths") != nullptr);
  // Tiles 3 to 6 load into slots 0 to 3, which hold nines from here on. A zero found there later
  // was therefore written by load_cell and not left from the start. The temporary vector lives
  // until the call returns.
  for (int slot = 0; slot < 4; ++slot) t.paths.pages->set_layer(slot, std::vector<uint8_t>(flight_paths::INK_BYTES, 9).data(), flight_paths::INK_BYTES);
  struct Case {
    int tile;
    bool routes;
  };
  int slot = 0;
  // Tile 7 has an all-zero entry and 99999 lies outside the index. Both must behave like the
  // damaged ones: no routes and no crash.
  for (const Case c : {Case{3, true}, Case{4, false}, Case{5, false}, Case{6, false}, Case{7, false}, Case{99999, false}}) {
    t.paths.load_cell(c.tile, slot);
    // Asked with count, since packets[tile] would itself add an empty entry and spoil the check
    // for an empty map below.
    EXPECT_EQ(t.paths.packets.count(c.tile) == 1, c.routes) << c.tile;
    // A tile outside the index is tested for its routes only; it has no entry, and the slot does
    // not advance for it.
    if (c.tile < flight_paths::ENTRIES) {
      const std::vector<uint8_t>& ink = t.paths.pages->layer_pixels(slot);
      EXPECT_EQ(ink[0], c.routes ? 255 : 0) << c.tile;
      EXPECT_EQ(ink[402 * 2 + 7], c.routes ? 128 : 0) << c.tile;
      EXPECT_EQ(ink[1], 0) << "the earlier layer's ink is cleared: " << c.tile;
      ++slot;
    }
  }
  EXPECT_EQ(flight_paths::records(t.paths.packets[3]).size(), 2u);
  // Tile 3 was the only packet kept, so forgetting it must leave the map empty. This also shows
  // that the failed tiles left no empty packets behind.
  t.paths.forget(3);
  EXPECT_TRUE(t.paths.packets.empty());

  flight_paths none;
  EXPECT_FALSE(none.open(dir + "/missing.bin"));
  // Loading after a failed open has to be harmless: the call does nothing to the packets.
  none.load_cell(3, 0);
  EXPECT_TRUE(none.packets.empty());
}

TEST(FlightPaths, ReachAndVehicleCountsAtTheirBounds) {
  struct Reach {
    float span, reach;
  };
  // Reach is 0.78 of the span, held between 342 and 1260 m. A span of 1000 gives 780; 10 would
  // give 7.8 and is raised to 342; 2900 would give 2262 and is cut to 1260. The two quotients are
  // the spans at which the limits just take hold.
  for (const Reach c : {Reach{10.0f, 342.0f}, Reach{342.0f / 0.78f, 342.0f}, Reach{1000.0f, 780.0f},
                        Reach{1260.0f / 0.78f, 1260.0f}, Reach{2900.0f, 1260.0f}}) {
    EXPECT_NEAR(flight_paths::reach_of(c.span), c.reach, 1e-3f) << c.span;
  }
  struct Count {
    float length;
    bool car;
    int count;
  };
  // Cars stop at 8 a route, so 1000 m and 5000 m give the same count, and even a 10 m walkers'
  // path gets 2.
  for (const Count c : {Count{150, true, 2}, Count{1000, true, 8}, Count{5000, true, 8}, Count{300, false, 5},
                        Count{10, false, 2}}) {
    EXPECT_EQ(flight_paths::vehicles_on(c.length, c.car), c.count) << c.length << " " << c.car;
  }
}

TEST(FlightPaths, SelectionTakesEachKeyOnceDropsRoutesWithoutLengthAndWalkersFarOut) {
  Traffic t;
  const int near = skyline::tile_at({10, 10}), next = skyline::tile_at({900, 10});
  // The same record goes into two neighbouring tiles, as a route that crosses their border would.
  // It has to be selected once.
  const Bytes shared = record(2, 40, straight({100, 0}, 800));
  // Key 43 has three equal points and key 44 a single one. Neither has a length to drive along, so
  // neither may appear at any reach.
  t.paths.packets[near] = join({record(1, 41, straight({-200, 30}, 400)), shared, record(0, 42, straight({0, 50}, 300)),
                                record(1, 43, {{20, 20}, {20, 20}, {20, 20}}), record(1, 44, {{30, 30}})});
  t.paths.packets[next] = join({shared, record(3, 45, straight({800, 100}, 200))});
  struct Case {
    float reach;
    std::vector<uint32_t> keys;
  };
  // Key 45 starts 800 m east, outside a reach of 400 and inside one of 900. Key 42, of kind 0, is
  // a walkers' route and drops out at the wider reach. The order is part of the check: the near
  // tile's routes come first, in packet order.
  for (const Case& c : {Case{400.0f, {41, 40, 42}}, Case{900.0f, {41, 40, 45}}}) {
    t.paths.select(t.sky, vec2(0.0f), c.reach);
    std::vector<uint32_t> keys;
    for (const flight_paths::Route& r : t.paths.routes) keys.push_back(r.key);
    EXPECT_EQ(keys, c.keys) << c.reach;
    EXPECT_EQ(t.paths.cells_loaded, 2);
  }
  // A kept route keeps its curve.
  const float before = t.paths.routes[1].length;
  // Selects again from 5 m away with the same packets. routes[1] is the shared key 40 in both
  // selections, and its length must be equal to the last bit.
  t.paths.select(t.sky, vec2(5.0f), 900.0f);
  EXPECT_EQ(t.paths.routes[1].length, before);
  EXPECT_NEAR(before, 800.0f, 1e-3f);
}

TEST(FlightPaths, TrafficRunsByItsClockOnlyUpToTheTrafficSpan) {
  Traffic t;
  const int near = skyline::tile_at({10, 10});
  t.paths.packets[near] = join({record(1, 1, straight({-300, 0}, 600)), record(0, 2, straight({-150, 40}, 300))});
  t.paths.tick(t.sky, vec2(0.0f), 900.0f, 0.1);
  // The 600 m road carries 6 cars and the 300 m footpath 5 walkers.
  EXPECT_EQ(t.paths.tally.cars, 6);
  EXPECT_EQ(t.paths.tally.walkers, 5);
  EXPECT_EQ(t.paths.cars->drawn_instance_count(), 6u);
  const vec3 first = t.paths.cars->instance_transform(0).origin;
  t.paths.tick(t.sky, vec2(0.0f), 900.0f, 0.1);
  // Two ticks with the same centre must keep the car in the same slot, or this would measure the
  // gap between two cars. One tick of 0.1 s at 9.9 m/s is 0.99 m.
  EXPECT_NEAR(glm::length(t.paths.cars->instance_transform(0).origin - first), 0.1 * 9.9, 0.01) << "a class 1 car at 9.9 m/s";
  EXPECT_EQ(t.paths.tally.moved, 2);
  // Every drawn transform is finite, faces along the road and stands to its right.
  for (size_t i = 0; i < t.paths.cars->drawn_instance_count(); ++i) {
    const engine::Transform3D pose = t.paths.cars->instance_transform(i);
    ASSERT_TRUE(engine::finite(pose.origin));
    // The road runs along x and cars use it both ways, so the sign of the heading and of the side
    // offset differs from car to car. Only the sizes are compared.
    EXPECT_NEAR(std::fabs(pose.basis[2].x), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(pose.origin.z), 1.81f, 1e-3f);
  }
  // Wider than the traffic span: nothing drawn, the clock stands.
  t.paths.tick(t.sky, vec2(0.0f), 2901.0f, 0.1);
  EXPECT_EQ(t.paths.cars->drawn_instance_count(), 0u);
  EXPECT_EQ(t.paths.people->drawn_instance_count(), 0u);
  // Two ticks of 0.1 s have counted; the one at span 2901 has not. The next one, at exactly 2900,
  // counts again, so the limit itself still has traffic.
  EXPECT_NEAR(t.paths.clock, 0.2, 1e-9);
  t.paths.tick(t.sky, vec2(0.0f), 2900.0f, 0.1);
  EXPECT_NEAR(t.paths.clock, 0.3, 1e-9);
  EXPECT_GT(t.paths.cars->drawn_instance_count(), 0u);
}

TEST(FlightPaths, VehiclesFadeNearTheirRoutesEnds) {
  Traffic t;
  const int near = skyline::tile_at({10, 10});
  t.paths.packets[near] = record(1, 0, straight({0, 0}, 200));  // key 0: the first car starts at offset 0
  // A step of 0 s places the cars without moving them, which makes the fade at the very start of
  // the route readable.
  t.paths.tick(t.sky, vec2(0.0f), 900.0f, 0.0);
  ASSERT_EQ(t.paths.cars->drawn_instance_count(), 2u);
  // Car 0 at t = 0 (faded out), car 1 backward from the far end at 100 m (whole).
  EXPECT_NEAR(t.paths.cars->instance_custom_data(0).z, 0.0f, 1e-6f);
  EXPECT_NEAR(t.paths.cars->instance_custom_data(1).z, 1.0f, 1e-6f);
  // 3.5 / 9.9 s at 9.9 m/s brings car 0 3.5 m along, half of the 7 m fade, where smoothstep gives
  // 0.5.
  t.paths.tick(t.sky, vec2(0.0f), 900.0f, 3.5 / 9.9);
  EXPECT_NEAR(t.paths.cars->instance_custom_data(0).z, engine::smoothstep(0.0f, 7.0f, 3.5f), 1e-3f);
  // The second custom value tells the shapes apart: 1 for a car here, 0 for walkers and 2 for the
  // bus in the live test below.
  EXPECT_EQ(t.paths.cars->instance_custom_data(0).y, 1.0f);
}

TEST(FlightPaths, TrimSkipsVehiclesOutsideTheStreetWindowButCountsThem) {
  Traffic t;
  t.paths.live = true;
  // The window covers x from -20 to 20 and z from 100 to 140.
  t.sky.street_window = engine::Rect2(vec2(-20.0f, 100.0f), vec2(40.0f, 40.0f));
  const int near = skyline::tile_at({10, 10});
  Bytes far_routes;
  // These routes run at z = -100 down to -155, all outside the window, and have 8 cars each.
  for (uint32_t k = 0; k < 12; ++k) far_routes = join({far_routes, record(1, 100 + k, straight({-350, -100 - 5.0f * k}, 800))});
  // Twelve routes of 8 cars fill the 96 slots before the one route inside the window.
  t.paths.packets[near] = join({far_routes, record(1, 7, {{0, 120}, {1, 120}, {2, 120}, {3, 120}})});
  t.paths.tick(t.sky, vec2(0.0f), 640.0f, 0.0);
  EXPECT_EQ(t.paths.routes.size(), 13u);
  // The skipped cars still use up the 96 slots, so the last route gets none although it lies
  // inside the window. If skipped cars were not counted, its cars would be drawn here.
  EXPECT_EQ(t.paths.cars->drawn_instance_count(), 0u);
  t.paths.packets[near] = record(1, 7, {{-10, 120}, {10, 120}});
  // The centre moves as the packet is replaced, so the routes are chosen anew. At span 640 the
  // reach is about 499 m, and the short route is still well inside it.
  t.paths.tick(t.sky, vec2(200.0f), 640.0f, 0.0);
  EXPECT_EQ(t.paths.cars->drawn_instance_count(), 2u);
}

TEST(FlightPaths, LaneSurfacesRaiseAndPushWalkersToTheKerb) {
  Traffic t;
  // One class 2 lane row (half width 7.3 m) from (0, 0) to (110, 0).
  const int id = skyline::tile_at({10, 10});
  // A lane row is five floats: x and z of one end, x and z of the other, then the road class.
  t.sky.lane_data[id] = {0.0f, 0.0f, 110.0f, 0.0f, 2.0f};
  // surface, sidewalk and aligned look lanes up in this index, so it is built before any of them
  // is asked.
  t.paths.index_lanes(t.sky, vec2(0.0f));
  EXPECT_FALSE(t.paths.lanes.empty());
  struct Case {
    vec2 p;
    float height;
  };
  // 7 m to the side is within the half width of 7.3 m and 9 m is not. The surface also reaches a
  // little past the row's end: 1.5 m before it still counts, 4 m does not. Off the surface the
  // relief's height 0 is left.
  for (const Case c : {Case{{50, 0}, 0.92f}, Case{{50, 7.0f}, 0.92f}, Case{{50, 9.0f}, 0.0f}, Case{{-1.5f, 0}, 0.92f},
                       Case{{-4.0f, 0}, 0.0f}}) {
    EXPECT_NEAR(t.paths.surface(t.sky, c.p), c.height, 1e-4f) << c.p.x << "," << c.p.y;
  }
  // A walker along the road moves out to 0.89 of the half width on its own side; one across it stays.
  EXPECT_NEAR(t.paths.sidewalk({50, 2}, {1, 0}).y, 0.89f * 7.3f, 1e-3f);
  // 0.89 * 7.3 = 6.497 m. The sign follows the side the walker is already on, so nobody is sent
  // across the road.
  EXPECT_NEAR(t.paths.sidewalk({50, -2}, {1, 0}).y, -0.89f * 7.3f, 1e-3f);
  EXPECT_EQ(t.paths.sidewalk({50, 2}, {0, 1}), vec2(50, 2));
  // Aligned: a car rests on the lane surface, a walker at the street detail 1 on the kerb line.
  const glm::mat3 east(vec3(0, 0, 1), vec3(0, 1, 0), vec3(-1, 0, 0));
  // The basis columns are right, up and back, so forward, the negated third column, is +x. The
  // surface is flat, and aligning to it must leave the heading as it was.
  const engine::Transform3D car = t.paths.aligned(t.sky, vec3(50, 0, 1), east, true, 1.0f);
  EXPECT_NEAR(car.origin.y, 0.92f, 1e-4f);
  EXPECT_NEAR(glm::length(car.basis[2] - vec3(-1, 0, 0)), 0.0f, 1e-4f);
  const engine::Transform3D walker = t.paths.aligned(t.sky, vec3(50, 0, 3), east, false, 1.0f);
  EXPECT_NEAR(walker.origin.z, 0.89f * 7.3f, 1e-3f);
  // Off the lanes the floor is 0.54 m.
  EXPECT_NEAR(t.paths.aligned(t.sky, vec3(50, 0, 40), east, false, 1.0f).origin.y, 0.54f, 1e-5f);
}

// The live map tab: the street's actors come first in the batches, the bus only as the bus.
TEST(FlightPathsLive, StreetActorsTakeSlotsFirstAndTheBusIsNeverDrawnAsACar) {
  city_test::World world;
  city::drive& game = world.start({"--arrival", "--map-tab", "--live-city"});
  ASSERT_NE(game.vista->sky, nullptr);
  // Each call may add only a few actors, so it is repeated until there are nine of both kinds,
  // with a bound of 400 rounds so that the test cannot hang.
  for (int i = 0; i < 400 && (game.pedestrians.size() < 9 || game.traffic.size() < 9); ++i) game.populate_landing();
  skyline& sky = *game.vista->sky;
  flight_paths& p = sky.paths;
  ASSERT_TRUE(p.live);
  ASSERT_NE(p.coach, nullptr);
  const vec2 centre(city::drive::START.x, city::drive::START.z);
  // The street is not stepped here: its actors are placed and shown by hand, one of the vehicles
  // the bus, and the last one beyond reach.
  ASSERT_GE(game.traffic.size(), 3u);
  bool has_bus = false;
  for (const engine::Node* v : game.traffic) has_bus = has_bus || v->has_meta(city::actor_keys::COACH);
  // If chance gave no bus, the second vehicle becomes one. It is not the last vehicle, which is
  // placed out of reach below, so a bus is there to be mirrored.
  if (!has_bus) game.traffic[1]->set_meta(city::actor_keys::COACH, true);
  for (size_t i = 0; i < game.traffic.size(); ++i) {
    game.traffic[i]->visible = true;
    // 800 m is beyond the 702 m reach that the tick's span of 900 gives (0.78 * 900).
    const float far = i + 1 == game.traffic.size() ? 800.0f : 0.0f;
    game.traffic[i]->transform.origin = vec3(centre.x + 12.0f * static_cast<float>(i) + far, 0.0f, centre.y - 20.0f);
  }
  for (size_t i = 0; i < game.pedestrians.size(); ++i) {
    game.pedestrians[i]->visible = true;
    game.pedestrians[i]->transform.origin = vec3(centre.x - 9.0f * static_cast<float>(i), 0.0f, centre.y + 15.0f);
  }
  Bytes many;
  // 14 routes of 8 cars offer 112 cars for 96 slots, so the batch is full whether or not street
  // cars take some of it.
  for (uint32_t k = 0; k < 14; ++k) many = join({many, record(1, 500 + k, straight(centre + vec2(-400, 30 + 3.0f * k), 800))});
  p.packets[skyline::tile_at(centre)] = many;
  // Shown vehicles and walkers within reach, the bus apart.
  size_t street_cars = 0, street_walkers = 0;
  bool bus = false;
  // The expected counts follow the rules the mirror should keep: traffic and commute fleet alike,
  // shown, within reach, and the bus counted apart from the cars.
  for (const std::vector<engine::Node*>* list : {&game.traffic, &game.commute.fleet}) {
    for (const engine::Node* v : *list) {
      if (v == nullptr || !v->visible || glm::length(vec2(v->global_position().x, v->global_position().z) - centre) > 702.0f) continue;
      if (v->has_meta(city::actor_keys::COACH)) {
        bus = true;
      } else {
        ++street_cars;
      }
    }
  }
  for (const engine::Node* w : game.pedestrians) {
    if (w != nullptr && w->visible && glm::length(vec2(w->global_position().x, w->global_position().z) - centre) <= 702.0f) ++street_walkers;
  }
  ASSERT_GT(street_cars, 0u);
  ASSERT_GT(street_walkers, 0u);
  struct Case {
    float detail;
    size_t mirrored_cars, mirrored_walkers;
    size_t bus;
  };
  // At detail 0 no street actor is mirrored, not even the bus, and routes alone fill the car
  // batch.
  for (const Case c : {Case{0.5f, street_cars, street_walkers, bus ? 1u : 0u}, Case{0.0f, 0, 0, 0}}) {
    p.tick(sky, centre, 900.0f, 0.05, c.detail);
    EXPECT_EQ(p.cars->drawn_instance_count(), 96u) << "route cars fill the rest: " << c.detail;
    EXPECT_EQ(p.coach->drawn_instance_count(), c.bus) << c.detail;
    for (size_t i = 0; i < 96; ++i) {
      const engine::vec4 data = p.cars->instance_custom_data(i);
      ASSERT_EQ(data.y, 1.0f);
      ASSERT_TRUE(engine::finite(p.cars->instance_transform(i).origin));
      // A street actor carries the detail; a route car its fade and a key-hashed seed.
      if (i < c.mirrored_cars) {
        EXPECT_EQ(data.z, c.detail) << i;
      }
      const vec3 at = p.cars->instance_transform(i).origin;
      for (const engine::Node* v : game.traffic) {
        if (!v->has_meta(city::actor_keys::COACH)) continue;
        // The street's vehicles stand at z 20 m before the centre, while the routes laid above run
        // 30 m and more behind it. A car found on the bus's spot would thus be the bus drawn a
        // second time as a car.
        EXPECT_GT(glm::length(vec2(at.x, at.z) - vec2(v->transform.origin.x, v->transform.origin.z)), 0.5f) << i;
      }
    }
    for (size_t i = 0; i < c.mirrored_walkers; ++i) {
      EXPECT_EQ(p.people->instance_custom_data(i).z, c.detail) << i;
      EXPECT_EQ(p.people->instance_custom_data(i).y, 0.0f) << i;
    }
    if (c.bus == 1) {
      EXPECT_EQ(p.coach->instance_custom_data(0).y, 2.0f);
    }
  }
}

// As the street view comes in, a route car fades where a street car stands under it: fully at
// the street detail 1, by the detail's share between, not at all a car length ahead or a lane over.
// (The test district's street is at height 0, where a route car also fades by the detail.)
TEST(FlightPathsStreet, ARouteCarFadesUnderAStreetCarByTheDetail) {
  city_test::World world;
  city::drive& game = world.start({"--arrival", "--map-tab"});
  ASSERT_NE(game.vista->sky, nullptr);
  for (int i = 0; i < 400 && game.traffic.empty(); ++i) game.populate_landing();
  ASSERT_FALSE(game.traffic.empty());
  skyline& sky = *game.vista->sky;
  flight_paths& p = sky.paths;
  ASSERT_FALSE(p.live);
  // Every street vehicle is hidden first, so the fade measured without a street car is the route
  // car's own.
  for (std::vector<engine::Node*>* list : {&game.traffic, &game.commute.fleet}) {
    for (engine::Node* v : *list) {
      if (v != nullptr) v->visible = false;
    }
  }
  const vec2 centre(city::drive::START.x, city::drive::START.z);
  p.packets.clear();
  // Key 0: car 0 stands at the route's start (faded by its end), car 1 in the middle, westward.
  p.packets[skyline::tile_at(centre)] = record(1, 0, {centre + vec2(-100, 0), centre + vec2(100, 0)});
  const auto fade_of_middle_car = [&](float detail) {
    // An anchor at infinity is far from any centre, so the tick selects the routes afresh. The
    // step of 0 s keeps the car in the same place from one measurement to the next.
    p.anchor = vec2(engine::INF);
    p.tick(sky, centre, 900.0f, 0.0, detail);
    EXPECT_EQ(p.cars->drawn_instance_count(), 2u);
    return p.cars->instance_custom_data(1).z;
  };
  ASSERT_NE(p.cars, nullptr);
  // Run only to place the cars; the returned fade is not needed. The middle car's position is read
  // from the batch afterwards.
  fade_of_middle_car(0.5f);
  const vec3 car = p.cars->instance_transform(1).origin;
  engine::Node& street_car = *game.traffic[0];
  struct Case {
    const char* where;
    // The offset is added in world axes. The car drives west, so -9 in x is ahead of it and -3.2
    // in z is the lane to its right.
    vec2 offset;  // from the route car: x along its way (west), z to its right (north)
    float detail, factor;
  };
  const Case cases[] = {
      {"right under it, detail 1", {0, 0}, 1.0f, 0.0f},
      {"right under it, detail 0.5", {0, 0}, 0.5f, 0.5f},
      {"right under it, detail 0.75", {0, 0}, 0.75f, 0.25f},
      {"9 m ahead", {-9, 0}, 0.5f, 1.0f},
      {"a lane over", {0, -3.2f}, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    street_car.visible = false;
    // Measured at the same detail without the street car, because the detail alone already fades a
    // car at height 0. Under a street car the remaining share is 1 - detail: 0.25 at detail 0.75.
    const float alone = fade_of_middle_car(c.detail);
    // If the car were already invisible by itself, 0 would equal 0 and the case would prove
    // nothing. At detail 1 that is allowed, since 0 is the expected result anyway.
    if (c.factor > 0.0f) {
      EXPECT_GT(alone, 0.0f) << c.where;
    }
    street_car.visible = true;
    street_car.transform.origin = car + vec3(c.offset.x, 0.0f, c.offset.y);
    EXPECT_NEAR(fade_of_middle_car(c.detail), alone * c.factor, 1e-4f) << c.where;
  }
  street_car.visible = false;
}

TEST(FlightPathsLive, OnTheWebTheMapTabShowsOneCarForOneFrame) {
  city_test::World world;
  city::drive& game = world.start({"--arrival", "--map-tab"}, city_test::district_folder(), true);
  ASSERT_NE(game.vista->sky, nullptr);
  const auto previews = [&] {
    int n = 0;
    // Counted by name among the camera's direct children, so a second preview would be noticed as
    // well as a missing one.
    for (const auto& child : game.camera->children()) n += child->name() == "flight_preview" ? 1 : 0;
    return n;
  };
  EXPECT_EQ(previews(), 1);
  // The order matters: the callbacks that follow a frame run first, and only then are deletions
  // carried out, so a node they queue is gone by the next count.
  game.tree()->run_after_frame_callbacks();
  game.tree()->flush_deletions();
  EXPECT_EQ(previews(), 0);
}

}  // namespace
