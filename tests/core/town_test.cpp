/*
 * Checks how a town reads the flat arrays of an engine resource as typed records, and how it
 * reports the ones it cannot use. The helpers at the top build 16-float window and box records,
 * which the tests join into arrays, wrap in a resource and hand to a town. The record tests then
 * damage those arrays with leftover floats, NaN, infinities or wrong counts and compare the survey
 * and the fault list with exact values. The last tests cover slot numbers and textures, where the
 * order of calls matters because a texture, once obtained, is kept by the town.
 */
#include "core/town.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/resource.h"

namespace city {
namespace {

using engine::vec3;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// A shop window facing +z with the given custom float 12, scaled so that xx zz - xz zx = cross.
std::vector<float> shop_record(float custom12, double cross = 8.4, vec3 origin = {10, 5, -20}) {
  // The root of the magnitude goes on both axes, so their product gives back cross: 8.4 yields
  // about 2.898 twice. A negative cross flips zz alone, which mirrors the window without changing
  // its size.
  const auto side = static_cast<float>(std::sqrt(cross > 0 ? cross : -cross));
  const float zz = cross < 0 ? -side : side;
  // Three rows of four floats, each ending in one coordinate of the origin, then the four custom
  // floats. Float 12 is therefore the first custom value, and index 10 is zz.
  return {side, 0, 0, origin.x, 0, 1, 0, origin.y, 0, 0, zz, origin.z, custom12, 0.1f, 0.2f, 0.3f};
}

std::vector<float> trim_record(float width, float height, float depth) {
  // Same 3 x 4 layout as a window, with the size on the diagonal and the origin fixed at (1, 2,
  // 3). The last four floats are the colour, so indices 12 to 15 are colour and 3, 7 and 11 are
  // position.
  return {width, 0, 0, 1, 0, height, 0, 2, 0, 0, depth, 3, 0.5f, 0.5f, 0.5f, 1};
}

void append(std::vector<float>& to, const std::vector<float>& record) {
  to.insert(to.end(), record.begin(), record.end());
}

// Both arrays are taken by value and moved into the resource, so a test can go on extending or
// damaging its own vectors after a town has been built from them.
std::shared_ptr<engine::Resource> quarter_resource(std::vector<float> shops, std::vector<float> trim) {
  auto r = std::make_shared<engine::Resource>();
  r->set("shops", std::move(shops));
  r->set("trim", std::move(trim));
  return r;
}

TEST(TownRecords, ArraysReadAsWholeRecordsOnly) {
  std::vector<float> shops;
  append(shops, shop_record(0.0f));
  append(shops, shop_record(0.5f));
  shops.push_back(0.25f);  // a trailing partial record
  auto r = quarter_resource(shops, {1, 2, 3});
  r->set("junctions", std::vector<vec3>{{1, 0, 2}, {0, 0, 1}, {5, 0, 5}});
  r->set("benches", std::vector<float>{1, 2, 3, 0.5f, 9});
  const town t(r);

  // Two records of 16 plus one float make 33 values: the count rounds down to 2, whole() reports
  // the leftover, and data() stops at 32.
  EXPECT_EQ(t.shops().size(), 2u);
  EXPECT_FALSE(t.shops().whole());
  EXPECT_EQ(t.shops().data().size(), 32u);  // what an instance batch is handed
  EXPECT_EQ(t.trim().size(), 0u);
  ASSERT_EQ(t.junctions().size(), 1u);
  // The expected vector is x and z of the first point followed by x and z of the second.
  EXPECT_EQ(t.junctions()[0].road_entry(), engine::vec4(1, 2, 0, 1));
  EXPECT_EQ(t.benches().size(), 1u);
  // Records that extend a four-float spot keep their own stride.
  r->set("entries", std::vector<float>{1, 2, 3, 0.5f, 2.6f, 6, 7, 8, 0.1f, NaN});
  r->set("terraces", std::vector<float>{1, 2, 3, 4, 5, 6, 2, 9});
  const town u(r);
  // Ten floats at a stride of five make two entries. The fifth float is the storey count: 2.6
  // rounds to 3, and NaN reads as 0 instead of reaching an integer conversion.
  ASSERT_EQ(u.entries().size(), 2u);
  EXPECT_EQ(u.entries()[1].position(), vec3(6, 7, 8));
  EXPECT_EQ(u.entries()[0].storeys(), 3);
  EXPECT_EQ(u.entries()[1].storeys(), 0);
  // Eight floats at a stride of seven make one terrace; its seventh float, 2, is the kind, and the
  // 9 is left over.
  ASSERT_EQ(u.terraces().size(), 1u);
  EXPECT_EQ(u.terraces()[0].kind(), Terrace::VENTS);
  // Absent fields and fields of another type read as empty.
  EXPECT_TRUE(t.pockets().empty());
  EXPECT_TRUE(t.forest().empty());
  // "shops" is present but holds floats, so asking for it as points gives an empty result, not a
  // reinterpretation of the data.
  EXPECT_TRUE(town(r).points("shops").empty());
}

TEST(TownRecords, ReadFromAStoredResource) {
  // Through the container format, as the game loads a packet.
  engine::Resource r;
  std::vector<float> shops;
  append(shops, shop_record(1.0f));
  r.set("shops", shops);
  r.set("trim", trim_record(4, 7, 2));
  r.set("meshes", engine::ResourceList{});
  const auto read = engine::read_resource(engine::write_resource(r));
  ASSERT_TRUE(read.ok()) << read.error;
  const town t(read.resource);
  ASSERT_EQ(t.shops().size(), 1u);
  EXPECT_EQ(t.shops()[0].theme(), 2);
  EXPECT_EQ(t.shops()[0].door(), vec3(10, 5 - 1.7f, -20));
  ASSERT_EQ(t.trim().size(), 1u);
  EXPECT_FLOAT_EQ(t.trim()[0].footprint(), 8.0f);
  EXPECT_FLOAT_EQ(t.trim()[0].height(), 7.0f);
  // The centre of the unit cube maps to half the size plus the origin: (2 + 1, 3.5 + 2, 1 + 3).
  EXPECT_EQ(t.trim()[0].transform() * vec3(0.5f, 0.5f, 0.5f), vec3(3, 5.5f, 4));
  EXPECT_TRUE(t.faults(town::Q).empty());
}

TEST(TownRecords, ShopThemeIsTwiceFloat12Rounded) {
  struct Case {
    float custom12;
    int theme;
  } cases[] = {{0.0f, 0}, {0.2f, 0},  {0.25f, 1},  {0.5f, 1}, {0.74f, 1},
               {1.0f, 2}, {1.5f, -1}, {-0.5f, -1}, {NaN, -1}, {INF, -1}};
  for (const Case& c : cases) {
    const auto record = shop_record(c.custom12);
    EXPECT_EQ(ShopWindow(record).theme(), c.theme) << "float 12 = " << c.custom12;
  }
}

TEST(TownRecords, ShopCrossProductWithinRelativeTolerance) {
  struct Case {
    double cross;
    bool square;
  } cases[] = {{8.4, true},
               {8.4 * (1 + 0.8e-5), true},
               {8.4 * (1 - 0.8e-5), true},
               {8.4 * (1 + 2e-5), false},
               {8.3, false},
               {-8.4, false},
               {0.0, false}};
  // The passing and failing cases bracket the limit between 0.8e-5 and 2e-5 of 8.4. Storing the
  // sides as float shifts the product by roughly 1e-7 relative, too little to move a case across
  // it. The -8.4 case shows that the sign counts, not just the magnitude.
  for (const Case& c : cases) {
    const auto record = shop_record(0.0f, c.cross);
    EXPECT_EQ(ShopWindow(record).square(), c.square) << "cross " << c.cross;
  }
  auto broken = shop_record(0.0f);
  // Every ordered comparison with NaN is false, so a test written as "reject if the error is too
  // large" would let this window through.
  broken[0] = NaN;
  EXPECT_FALSE(ShopWindow(broken).square());
}

TEST(TownRecords, SurveyAndFaultsOfACoreQuarter) {
  std::vector<float> shops;
  append(shops, shop_record(0.0f));
  append(shops, shop_record(0.5f));
  append(shops, shop_record(0.5f));
  std::vector<float> trim;
  append(trim, trim_record(1, 1, 1));
  append(trim, trim_record(2, 3, 4));

  const town good(quarter_resource(shops, trim));
  const town::QuarterSurvey s = good.survey();
  EXPECT_TRUE(s.whole);
  EXPECT_TRUE(s.shops_ok);
  EXPECT_EQ(s.trim_boxes, 2);
  // Counts are indexed by theme: one window with 0.0, two with 0.5, none of theme 2.
  EXPECT_EQ(s.themes, (std::array<int, 3>{1, 2, 0}));
  EXPECT_TRUE(good.faults(town::Q).empty());

  // A theme-3 window and a 17-value shops array: the two faults the streaming check stops on.
  auto bad_shops = shops;
  append(bad_shops, shop_record(1.5f));
  // Four whole windows and one extra float, 65 values in all. The window makes shops_ok false and
  // the extra float makes whole false, so each flag has its own cause.
  bad_shops.push_back(0.0f);
  auto r = quarter_resource(bad_shops, trim);
  r->set("entries", std::vector<float>{1, 2, 3, 4, 5, 6});
  // A single nil entry is enough to make the list count as not empty.
  r->set("meshes", engine::ResourceList{engine::ResourceValue{}});
  const town bad(r);
  EXPECT_FALSE(bad.survey().whole);
  EXPECT_FALSE(bad.survey().shops_ok);
  const auto faults = bad.faults(town::Q);
  const std::vector<std::string> expected{"shops: partial record", "entries: partial record",
                                          "shops: theme outside 0..2", "meshes: not empty in a core quarter"};
  // The vectors are compared element by element, so this also fixes the order: partial records
  // come first, then themes, then meshes. A new check in faults() has to keep to it or change this
  // list.
  EXPECT_EQ(faults, expected);
}

// A NaN or an infinity anywhere in a record makes that record count, in every kind of record array
// (floats and points, the drive stream point by point); a trailing partial record does not.
TEST(TownRecords, SurveyCountsRecordsWithValuesThatAreNotFinite) {
  std::vector<float> shops;
  append(shops, shop_record(0.0f));
  append(shops, shop_record(0.5f));
  std::vector<float> trim;
  for (int i = 0; i < 5; ++i) append(trim, trim_record(1, 1, 1));
  trim[16 * 1 + 13] = NaN;  // a colour
  trim[16 * 3 + 7] = -INF;  // a height
  trim[16 * 4 + 0] = NaN;   // two in one box count once
  trim[16 * 4 + 15] = INF;
  auto r = quarter_resource(shops, trim);
  r->set("forest", std::vector<vec3>{{1, 2, 3}, {4, NaN, 6}, {7, 8, 9}});
  r->set("entries", std::vector<float>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, NaN});  // the NaN is in no whole record
  // The first point is a header announcing two points, and two follow, so the counting is right
  // and the infinity is the sole defect in the stream.
  r->set("drives", std::vector<vec3>{{2, 1, 0}, {0, 0, 0}, {INF, 0, 0}});
  const town t(r);
  const town::QuarterSurvey s = t.survey();
  // The ragged entries array does not clear this flag, although faults() below does report it.
  EXPECT_TRUE(s.whole);
  EXPECT_TRUE(s.shops_ok);
  ASSERT_EQ(s.unsound.size(), 3u);
  const std::pair<std::string_view, size_t> expected[] = {{"trim", 3}, {"drives", 1}, {"forest", 1}};
  const size_t records[] = {5, 3, 3};
  // Fields come out as trim, drives, forest, although forest was set before drives, so the order
  // is the survey's own and not that of insertion.
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(s.unsound[k].field, expected[k].first);
    EXPECT_EQ(s.unsound[k].bad, expected[k].second) << expected[k].first;
    EXPECT_EQ(s.unsound[k].records, records[k]) << expected[k].first;
  }
  EXPECT_EQ(t.faults(town::Q), (std::vector<std::string>{"entries: partial record", "trim: records with a non-finite value",
                                                         "drives: records with a non-finite value",
                                                         "forest: records with a non-finite value"}));

  // The first window that fails is named: here the second, whose axes hold a NaN.
  auto bad = shops;
  // Index 26 is zz of the second window. bad_window counts from zero, hence 1 below.
  bad[16 + 10] = NaN;
  const town::QuarterSurvey w = town(quarter_resource(bad, trim)).survey();
  EXPECT_FALSE(w.shops_ok);
  EXPECT_EQ(w.bad_window, 1u);
  bad.push_back(0.0f);
  const town::QuarterSurvey ragged = town(quarter_resource(bad, trim)).survey();
  EXPECT_EQ(ragged.ragged, "shops");
  EXPECT_EQ(ragged.ragged_length, 33u);
}

TEST(TownRecords, CoreQuartersTogetherNeedTrimAndEveryTheme) {
  std::vector<float> shops;
  append(shops, shop_record(0.0f));
  append(shops, shop_record(0.5f));
  std::vector<float> trim;
  for (int i = 0; i < 199; ++i) append(trim, trim_record(1, 1, 1));
  // 25 quarters of 199 boxes hold 4975, just short of 5000. The total is taken over all the
  // quarters, so no single one has to reach it.
  std::vector<town> quarters(25, town(quarter_resource(shops, trim)));
  EXPECT_EQ(town::core_faults(quarters),
            (std::vector<std::string>{"trim: fewer than 5000 boxes in the core quarters",
                                      "shops: no window of theme 2"}));

  append(shops, shop_record(1.0f));
  append(trim, trim_record(1, 1, 1));
  quarters.assign(25, town(quarter_resource(shops, trim)));  // 25 x 200: exactly enough
  EXPECT_TRUE(town::core_faults(quarters).empty());
}

TEST(TownRecords, DriveRoutesStopAtABadHeader) {
  const std::vector<vec3> stream{
      {2, 3, 12.5f}, {0, 0, 0}, {10, 0, 0},  // key 0: wide class, kerbside stop
      {1, 1, -1},    {5, 0, 5},              // key 3: narrow, turning
      {0, 2, 0},                             // key 5: no points
      {4, 1, 0},     {1, 1, 1}, {2, 2, 2}};  // n exceeds the points left: ends the stream
  // A header holds the point count in x, the street class in y and the stop in z. The key is the
  // header's own index in the stream: 0, then 0 + 1 + 2 = 3, then 3 + 1 + 1 = 5. The header at
  // index 6 asks for four points where two remain.
  const auto routes = drive_routes(stream);
  ASSERT_EQ(routes.size(), 3u);
  EXPECT_EQ(routes[0].key, 0u);
  EXPECT_EQ(routes[0].points.size(), 2u);
  EXPECT_EQ(routes[0].points[1], vec3(10, 0, 0));
  EXPECT_FLOAT_EQ(routes[0].offset(), 3.52f);
  EXPECT_TRUE(routes[0].has_bay());
  EXPECT_EQ(routes[1].key, 3u);
  EXPECT_FLOAT_EQ(routes[1].offset(), 2.45f);
  EXPECT_TRUE(routes[1].turning());
  EXPECT_EQ(routes[2].key, 5u);
  EXPECT_TRUE(routes[2].points.empty());

  // Headers whose n is not a whole count end the stream where they stand.
  for (float n : {1.5f, -1.0f, NaN, INF, 1e30f}) {
    const std::vector<vec3> s{{1, 0, 0}, {0, 0, 0}, {n, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(drive_routes(s).size(), 1u) << "n = " << n;
  }

  auto r = std::make_shared<engine::Resource>();
  r->set("drives", stream);
  const auto faults = town(r).faults(town::D);
  // Searches for one message instead of comparing the whole list, because this resource holds
  // nothing but drives and other faults may be listed too.
  EXPECT_NE(std::find(faults.begin(), faults.end(), "drives: headers do not count their points"),
            faults.end());
}

TEST(TownRecords, KindsAndMarkersOfSmallRecords) {
  // Street kinds outside 1..3 offer no roadside place.
  for (auto [y, kind] : {std::pair{0.0f, -1}, {1.0f, 1}, {3.0f, 3}, {4.0f, -1}, {NaN, -1}}) {
    const std::vector<vec3> seg{{0, y, 0}, {1, 0, 1}};
    EXPECT_EQ(StreetSegment(seg).kind(), kind) << y;
  }
  const std::vector<vec3> wide{{0, 3, 0}, {1, 0, 1}};
  EXPECT_FLOAT_EQ(StreetSegment(wide).half_width(), 8.5f);

  // An infinite first float marks a seat as free.
  const std::vector<float> freed{INF, 0, 0, 0}, taken{1, 0, 2, 0};
  EXPECT_TRUE(BenchSeat(freed).free());
  EXPECT_FALSE(BenchSeat(taken).free());
  EXPECT_EQ(BenchSeat(taken).facing(), vec3(0, 0, 1));

  // The limit belongs to the smaller halo: 65.0 still gives 6, and anything above it gives 12.
  EXPECT_EQ(StreetLamp::halo({0, 65.0f, 0}), 6.0f);
  EXPECT_EQ(StreetLamp::halo({0, 65.1f, 0}), 12.0f);

  // Stair flights: bit 0 of kind - 3 drops the -z rail, bit 1 the +z rail.
  struct Flight {
    // Kind 4 is 3 + 1, so bit 0 is set and the -z rail goes; kind 6 sets both bits and has no
    // rail. Kind 2 is not a flight and has none either.
    float kind;
    bool minus, plus;
  } flights[] = {{3, true, true}, {4, false, true}, {5, true, false}, {6, false, false}, {2, false, false}};
  for (const Flight& f : flights) {
    const std::vector<float> rec{0, 0, 0, 0, 5, 2, f.kind};
    EXPECT_EQ(Terrace(rec).rail_minus_z(), f.minus) << f.kind;
    EXPECT_EQ(Terrace(rec).rail_plus_z(), f.plus) << f.kind;
  }
  const std::vector<float> unknown{0, 0, 0, 0, 5, 2, 7};
  EXPECT_EQ(Terrace(unknown).kind(), -1);

  // A strip row's kind must match its lane count.
  const std::vector<float> road{10, 20, 0, 3.8f, 0, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(StripRow(road).kind(), 1);
  EXPECT_EQ(StripRow(road).lane_vertex(6), vec3(10, 1, 20 + 3.8f * 1.626316f));
  // Differs from the row above in the sixth float alone, 0 instead of 1, with the same seven
  // values after it.
  const std::vector<float> mislabeled{10, 20, 0, 3.8f, 0, 0, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(StripRow(mislabeled).kind(), -1);

  const std::vector<float> lamp{0, 4, 0, 1, 0, 0.2f, 0.4f, 0.6f};
  EXPECT_FLOAT_EQ(SignalLamp(lamp).yaw(), std::atan2(1.0f, 0.0f));
  // The third component is half of the last float. Halving is exact in binary, so the exact
  // comparison with 0.3f holds.
  EXPECT_EQ(SignalLamp(lamp).custom(), engine::vec4(0.2f, 0.4f, 0.3f, 1));
}

TEST(TownSlots, BodyStylesReplaceTheirSlots) {
  struct Case {
    int style, slot, expected;
  } cases[] = {{0, 4, 4},   {1, 4, 25}, {1, 16, 31}, {1, 13, 13}, {2, 10, 33}, {2, 7, 7},
               {3, 13, 43}, {4, 4, 46}, {5, 16, 61}, {6, 4, 4},   {-1, 7, 7}};
  // A slot that a style does not replace comes back unchanged, as 13 does for style 1. The unknown
  // styles 6 and -1 replace nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(town::body_slot(c.style, c.slot), c.expected) << c.style << "/" << c.slot;
  }
  EXPECT_EQ(town::rim_slot(0), 18);
  EXPECT_EQ(town::rim_slot(2), 37);
  // An unknown style falls back to the same rim as style 0.
  EXPECT_EQ(town::rim_slot(9), 18);

  auto r = std::make_shared<engine::Resource>();
  auto shell = std::make_shared<engine::Mesh>();
  shell->surfaces.push_back(
      {engine::SurfaceArrays{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {}, {}}, nullptr});
  r->set("meshes", engine::ResourceList{engine::ResourceValue{}, std::make_shared<engine::Mesh>(), shell});
  town t(r);
  EXPECT_EQ(t.mesh(0), nullptr);  // nil entry
  EXPECT_EQ(t.mesh(1), nullptr);  // a mesh without triangles
  EXPECT_EQ(t.mesh(2), shell);
  EXPECT_EQ(t.mesh(3), nullptr);
  EXPECT_EQ(t.mesh(-1), nullptr);
  EXPECT_EQ(town::layer_file(7, 2), "quarter_07_2");
}

// Stands in for the texture source and counts how often it is asked. The answer starts as null,
// and a test sets it to say from when a texture is available.
struct FakeAtlas {
  engine::TextureRef answer;
  int horizon_asks = 0, approach_asks = 0;
  engine::TextureRef horizon() {
    ++horizon_asks;
    return answer;
  }
  engine::TextureRef approaches() {
    ++approach_asks;
    return answer;
  }
};

TEST(TownTextures, HorizonAndApproachCacheOnlyAnAnswer) {
  const town district(std::make_shared<engine::Resource>());
  FakeAtlas atlas;
  EXPECT_EQ(district.horizon_texture(atlas), nullptr);
  EXPECT_EQ(district.horizon_texture(atlas), nullptr);
  EXPECT_EQ(atlas.horizon_asks, 2);  // nothing was cached, so it asked again

  atlas.answer = std::make_shared<engine::Texture>();
  const engine::TextureRef first = district.horizon_texture(atlas);
  // A second, different texture is on offer now, so getting the first one back, with the count
  // still at 3, shows that the cache replied.
  atlas.answer = std::make_shared<engine::Texture>();
  EXPECT_EQ(first, district.horizon_texture(atlas));
  EXPECT_EQ(atlas.horizon_asks, 3);

  // The approach texture is a cache of its own; a copy of the town shares both.
  const engine::TextureRef approach = district.approach_texture(atlas);
  EXPECT_EQ(approach, atlas.answer);
  EXPECT_NE(approach, first);
  const town copy = district;
  // This source would return null, so the copy can only have taken the texture from the cache it
  // shares with district.
  EXPECT_EQ(copy.approach_texture([] { return engine::TextureRef(); }), approach);
  EXPECT_EQ(atlas.approach_asks, 1);
}

TEST(TownTextures, CloudTextureFromTheRawFile) {
  const std::string path = std::string(CITY_BINARY_DIR) + "/town_test_clouds.bin";
  auto write = [&](size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT leaves just this lambda; the test itself runs on.
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bytes(size);
    // 251 does not divide 512, so each row starts 10 further on than the one before, and a shifted
    // or skipped row would show in the pixel check.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  // One town serves all the attempts below: the three refusals must not be cached, or the good
  // file at the end would never be read.
  const town district(std::make_shared<engine::Resource>());
  // Missing, short or long: no clouds, no stop, and one line that says which.
  auto refused = [&](const std::string& why) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(district.cloud_texture(path), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Missing cloud map " + path + ": " + why + "\n");
  };
  // Clears a file left by an earlier run, so that the first case really finds none.
  std::remove(path.c_str());
  refused("No such file or directory");
  write(512 * 512 - 1);
  refused("262143 bytes, not 262144 (512 x 512)");
  write(512 * 512 + 1);
  refused("262145 bytes, not 262144 (512 x 512)");

  write(512 * 512);
  const engine::TextureRef clouds = district.cloud_texture(path);
  ASSERT_NE(clouds, nullptr);
  EXPECT_EQ(clouds->image.width, 512);
  EXPECT_EQ(clouds->image.height, 512);
  EXPECT_EQ(clouds->image.format, engine::ImageFormat::l8);
  EXPECT_EQ(clouds->image.pixels[513], 513 % 251);  // row 1, column 1: rows of 512 from the first
  // 256, 128, 64, 32, 16, 8, 4, 2 and 1: the full-size level is not counted among the nine.
  EXPECT_EQ(clouds->image.mipmaps.size(), 9u);      // 256 down to 1
  EXPECT_TRUE(clouds->mipmaps);
  std::remove(path.c_str());
  EXPECT_EQ(district.cloud_texture(path), clouds);  // cached: the file is not read again
}

TEST(TownTextures, StoredTexturesAreMadeOnceAndShared) {
  auto r = std::make_shared<engine::Resource>();
  auto atlas = std::make_shared<engine::Image>();
  atlas->width = atlas->height = 1024;
  atlas->format = engine::ImageFormat::l8;
  atlas->pixels.assign(1024 * 1024, 7);
  r->set("shop_atlas", engine::ImageRef(atlas));
  const town district(r);
  const engine::TextureRef t = district.shop_atlas();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t, district.shop_atlas());
  EXPECT_EQ(t->image, *atlas);
  EXPECT_TRUE(t->mipmaps) << "atlases seen from afar are filtered through their mipmaps";
  EXPECT_EQ(district.materials(), nullptr);
  // rfind with position 0 matches at the start only, making this a prefix test. Other fields are
  // absent here and may have faults of their own.
  for (const std::string& f : district.faults(town::D)) EXPECT_NE(f.rfind("shop_atlas", 0), 0u) << f;

  // The resource holds a reference to this same image, so the change reaches the new town without
  // another set().
  atlas->width = 512;
  const auto faults = town(r).faults(town::D);
  EXPECT_NE(std::find(faults.begin(), faults.end(), "shop_atlas: not 1024 x 1024"), faults.end());
}

}  // namespace
}  // namespace city
