// The city archive reader: cells and quarter ids, checked blocks, detail pages and rasters, the
// street graph and its routes, core quarter loading, and the baked sample when data/ exists.
#include "core/vlad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/clock.h"
#include "engine/data/file.h"
#include "engine/data/resource.h"
#include "tests/fixtures/city_archive.h"
#include "tests/support/must_run.h"
#include "tests/support/ticking_clock.h"

namespace city {
namespace {

using engine::vec2;
using engine::vec3;
using fixture::ArchiveBuilder;
using fixture::Bytes;

// Stands in for a broken coordinate or height. It compares false with every number, so a range
// check that only rejects values above or below a limit would let it pass.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// What every case of the corruption table starts from: one sector of each sort, the rasters, a
// detail page, horizon and approaches, and a small street graph.
struct Sample {
  // Part 0 holds the heights behind mesh slot 3, while parts 1, 2 and 3 feed slots 0, 1 and 2. The
  // corruption table counts on this order to tell which slot a damaged part empties.
  std::vector<std::vector<float>> parts = std::vector<std::vector<float>>(14);
  // Each node is x, height, z. Lookups and routes work in x and z, so node 2 shows up in a route
  // as (100, 100).
  std::vector<std::array<float, 3>> nodes = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {200, 5, 100}};
  // Flat pairs of node indices: 0-1, 1-2 and 2-3. Node 3 hangs on node 2 alone.
  std::vector<int32_t> links = {0, 1, 1, 2, 2, 3};
  Bytes relief = Bytes(961 * 1281, 40);
  Bytes streets = Bytes(2400 * 3200, 7);
  std::vector<float> page = {1, 2, 3, 0.5f, 1, 1, 4, 5, 6, 0.5f, 2, 1};
  // Two bytes per pixel of a 961 by 1281 raster: 961 * 1281 * 2 = 2462082. The corruption table
  // takes off two bytes, and that is enough to have it refused.
  Bytes horizon = Bytes(2462082, 3);
  Bytes approaches = Bytes(3000000, 4);
  // The three hooks run in this order inside write(). Damage to the raw block happens before it is
  // stored, so the index sizes still agree with it and the sector parser gets to see the damage.
  // The later hooks test the index and the stored bytes instead.
  std::function<void(Bytes&)> damage_block;            // to the raw sector block
  std::function<void(ArchiveBuilder&)> before_finish;  // last touches to the index
  std::function<void(Bytes&)> after_finish;            // damage to the file itself

  Sample() {
    // With one height fewer, 288, the sector loses both its ground mesh and its ground hull.
    parts[0].assign(289, 2.0f);
    // A house takes 12 floats, led by its count, so the second house's count is element 12 and
    // both fill 96 bytes. Cases below index into this layout by hand.
    fixture::square_house(parts[1], -10000, -20000);
    fixture::square_house(parts[1], -10050, -20000);
    for (int r = 0; r < 2; ++r) fixture::strip_row(parts[2], 7, -10100, -19900.0f + 5 * r, 5.0f * r, 3);
    for (int r = 0; r < 2; ++r) fixture::strip_row(parts[3], 4, -10100, -19950.0f + 5 * r, 5.0f * r, 0);
    parts[6] = {1, 2, 3, 4, 5};
  }

  // Hands back the folder it was given, so a vlad can be built straight from the call.
  std::string write(const std::string& dir) const {
    ArchiveBuilder b;
    Bytes sector = fixture::sector_block(parts);
    if (damage_block) damage_block(sector);
    b.put(0, sector);  // cell (0, 0)
    b.put(4941, relief);
    b.put(4942, fixture::graph_block(nodes, links));
    b.put(4943, streets);
    b.put_detail(0, fixture::float_bytes(page));
    b.put_detail(4941, horizon);
    b.put_detail(4942, approaches);
    // Runs after the blocks are put, so a hook can replace one of them, as the street graph cases
    // do with block 4942.
    if (before_finish) before_finish(b);
    Bytes file = b.finish();
    if (after_finish) after_finish(file);
    fixture::write_file(dir + "/vlad.bin", file);
    return dir;
  }
};

// Writes v with its lowest byte first: 40 becomes 28 00 00 00 in hex. The four bytes from `at`
// must already exist, since nothing is appended.
void set_u32(Bytes& file, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) file[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// The reference points into the mesh, so it must not outlive the last MeshRef that holds it. A
// null mesh may not be passed; a mesh without surfaces throws from at().
const engine::SurfaceArrays& arrays(const engine::MeshRef& m) {
  return m->surfaces.at(0).arrays;
}

// The finished graph, or an empty one (a test expecting a graph checks `graph()` itself).
const engine::AStar2D& graph_of(const vlad& atlas) {
  // Static, so that the reference returned for a missing graph stays valid after the call.
  // EXPECT_NE marks the test as failed but lets it run on, which an ASSERT could not do in a
  // function that returns a value.
  static const engine::AStar2D none;
  const engine::AStar2D* g = atlas.graph();
  EXPECT_NE(g, nullptr);
  return g ? *g : none;
}

TEST(Vlad, QuarterIdsOfCells) {
  const std::string dir = fixture::test_folder();
  ArchiveBuilder b;
  // Sector blocks are numbered along the rows, cx + 61 * cy. The first and the last cell get a
  // block here: 60 + 61 * 80 = 4940.
  b.put(0, fixture::sector_block({{1.0f}}));
  b.put(60 + 61 * 80, fixture::sector_block({{1.0f}}));
  fixture::write_file(dir + "/vlad.bin", b.finish());
  const vlad atlas(dir);
  struct Case {
    int cx, cy, id;
  };
  // Cells (22, 46) to (26, 50) are the 25 core quarters, ids 0 to 24, and need no block. Elsewhere
  // the id is the block number plus 25, so the last cell gives 4940 + 25 = 4965. A cell outside
  // the 61 by 81 grid, or one inside it without a block such as (1, 0), gives -1.
  for (const Case& c : std::vector<Case>{{24, 48, 12},
                                         {22, 46, 0},
                                         {26, 50, 24},
                                         {-1, 0, -1},
                                         {61, 0, -1},
                                         {0, 81, -1},
                                         {0, 0, 25},
                                         {60, 80, 4965},
                                         {1, 0, -1},
                                         {30, 30, -1}}) {
    EXPECT_EQ(atlas.key(c.cx, c.cy), c.id) << c.cx << "," << c.cy;
  }
  // Cells are 400 m wide and the grid starts at (-10300, -20075). For x, (-490.25 + 10300) / 400 =
  // 24.5, which is column 24; for the other axis, (-686.75 + 20075) / 400 = 48.5, which is row 48.
  EXPECT_EQ(vlad::cell_of(-490.25f, -686.75f), glm::ivec2(24, 48));
  EXPECT_EQ(vlad::cell_of(-10300.0f, -20075.0f), glm::ivec2(0, 0));
  // Half a metre outside the grid must round down to -1. Cutting the fraction off would give 0 and
  // put the point in a real cell.
  EXPECT_EQ(vlad::cell_of(-10300.5f, -20075.0f), glm::ivec2(-1, 0));
  // Converting NaN or a huge float to int is undefined in C++, so cell_of has to deal with both
  // first. NaN must end up in a column that has no quarter, and a huge value is held at 1 << 20.
  EXPECT_EQ(atlas.key(vlad::cell_of(NaN, 0.0f).x, 0), -1);
  EXPECT_EQ(vlad::cell_of(3e38f, 0.0f).x, 1 << 20);
  EXPECT_EQ(vlad::corner({24, 48}), vec2(-700.0f, -875.0f));
}

TEST(Vlad, WithoutAnArchiveOnlyTheCoreStreams) {
  const std::string dir = fixture::test_folder();
  testing::internal::CaptureStderr();
  vlad atlas(dir);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Missing city archive"), std::string::npos);
  EXPECT_FALSE(atlas.is_open());
  // Core ids come from the cell alone, so they are answered without an archive, while a sector
  // cell has nothing behind it.
  EXPECT_EQ(atlas.key(24, 48), 12);
  EXPECT_EQ(atlas.key(0, 0), -1);
  EXPECT_FALSE(atlas.has_details(0));
  EXPECT_EQ(atlas.horizon(), nullptr);
  EXPECT_EQ(atlas.approaches(), nullptr);
  EXPECT_TRUE(atlas.block(4942).empty());
  EXPECT_TRUE(atlas.directions({0, 0}, {100, 0}).empty());
  EXPECT_EQ(atlas.map_image(), nullptr);
  // With nothing to build, the chart still takes its three calls and then reports that it is done.
  // A caller that polls until true therefore comes to an end.
  EXPECT_FALSE(atlas.prepare_chart());
  EXPECT_FALSE(atlas.prepare_chart());
  EXPECT_TRUE(atlas.prepare_chart());
  atlas.prepare_survey();
  EXPECT_EQ(atlas.photo, nullptr);

  // A file too short for its index is no archive either.
  fixture::write_file(dir + "/vlad.bin", Bytes(1000, 0));
  testing::internal::CaptureStderr();
  const vlad short_one(dir);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Missing city archive"), std::string::npos);
  EXPECT_EQ(short_one.key(0, 0), -1);
}

TEST(Vlad, ACutArchiveSaysWhatItLost) {
  const std::string dir = Sample().write(fixture::test_folder());
  std::optional<Bytes> file = engine::read_whole_file(dir + "/vlad.bin");
  ASSERT_TRUE(file);
  testing::internal::CaptureStderr();
  { const vlad intact(dir); }
  // The constructor checks the index, so building the object is enough to bring out any message.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "an intact archive says nothing";

  // Cut after the second block to end: the entries whose blocks end past the cut are lost, and
  // counted in one line.
  std::vector<size_t> ends;
  // An index entry is three 32-bit integers: offset, stored size and raw size. A stored size of
  // zero marks an entry without a block, which must not count among the named ones.
  for (int e = 0; e < vlad::ENTRIES; ++e) {
    int32_t entry[3];
    std::memcpy(entry, file->data() + 12 * static_cast<size_t>(e), 12);
    if (entry[1] != 0) ends.push_back(static_cast<size_t>(entry[0]) + static_cast<size_t>(entry[1]));
  }
  std::sort(ends.begin(), ends.end());
  // ends[1] must exist, and at least one more end must follow it for the cut to lose anything.
  ASSERT_GE(ends.size(), 3u);
  const size_t cut = ends[1];
  const auto named = static_cast<int>(ends.size());
  // A block that ends exactly at the cut is still whole, hence upper_bound and not lower_bound.
  // With ends at 100, 250, 400 and 900 and a cut at 250, two entries are lost.
  const auto lost = static_cast<int>(ends.end() - std::upper_bound(ends.begin(), ends.end(), cut));
  ASSERT_GT(lost, 0);
  file->resize(cut);
  fixture::write_file(dir + "/vlad.bin", *file);
  testing::internal::CaptureStderr();
  const vlad half(dir);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), dir + "/vlad.bin: " + std::to_string(lost) + " of " +
                                                        std::to_string(named) +
                                                        " index entries run past the end of the file\n");

  // A block that does not inflate: the fixed line, then what is wrong with it.
  Sample bad;
  // One byte too many in the raw size passes the checks on the index, so the mismatch comes to
  // light when the block is inflated.
  bad.before_finish = [](ArchiveBuilder& b) { b.entry(0)[2] += 1; };
  bad.write(dir);
  vlad atlas(dir);
  testing::internal::CaptureStderr();
  // A sector that cannot be read still yields a packet, with its meshes null, so the caller is not
  // left waiting for it.
  EXPECT_TRUE(atlas.read_sector(25, {0, 0}));
  const std::string err = testing::internal::GetCapturedStderr();
  // The first line, with its line break, is 19 characters long. It is compared whole because its
  // wording is fixed; the detail after it is searched for in pieces.
  EXPECT_EQ(err.substr(0, 19), "Missing quarter 25\n");
  EXPECT_NE(err.find("Looked in " + dir + ": block 0 of vlad.bin ("), std::string::npos) << err;
  EXPECT_NE(err.find("does not inflate to its"), std::string::npos) << err;

  // No archive at all, and a folder in its place: the folder and the reason.
  std::filesystem::remove(dir + "/vlad.bin");
  testing::internal::CaptureStderr();
  { const vlad none(dir); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Missing city archive\nLooked in " + dir + ": cannot read " + dir +
                                                        "/vlad.bin (No such file or directory)\n");
  // The path now exists but is a folder, so the reason given must differ from that for a missing
  // file.
  std::filesystem::create_directory(dir + "/vlad.bin");
  testing::internal::CaptureStderr();
  { const vlad folder(dir); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Missing city archive\nLooked in " + dir + ": cannot read " + dir +
                                                        "/vlad.bin (a folder, not a file)\n");
  std::filesystem::remove(dir + "/vlad.bin");
}

TEST(Vlad, AerialTilePartsStopAtALengthPastTheEnd) {
  // Six parts and a seventh that is never read; then a tile whose part 2 claims more than is left;
  // then one of three bytes.
  auto tile = [](const std::vector<Bytes>& parts, uint32_t broken_length = 0) {
    Bytes raw;
    for (size_t k = 0; k < parts.size(); ++k) {
      // Each part is its length in four bytes and then its bytes. Part 2 is really empty, so a
      // broken length of 1000 is followed by just the 33 bytes that make up parts 3 to 6. Zero
      // means no damage.
      fixture::put_u32(raw, k == 2 && broken_length ? broken_length : static_cast<uint32_t>(parts[k].size()));
      raw.insert(raw.end(), parts[k].begin(), parts[k].end());
    }
    return raw;
  };
  const std::vector<Bytes> parts = {Bytes(20, 1), Bytes(12, 2), Bytes(), Bytes{'[', ']'}, Bytes(8, 4), Bytes(4, 5),
                                    Bytes(3, 6)};
  ArchiveBuilder b;
  b.put(vlad::FIRST_TILE + 0, tile(parts));
  b.put(vlad::FIRST_TILE + 1, tile(parts, 1000));
  b.put(vlad::FIRST_TILE + 2, Bytes{1, 2, 3});
  const std::string dir = fixture::test_folder();
  fixture::write_file(dir + "/vlad.bin", b.finish());
  const vlad atlas(dir);
  const auto whole = atlas.tile_parts(0);
  for (size_t k = 0; k < vlad::TILE_PARTS; ++k) EXPECT_EQ(whole[k], parts[k]) << k;
  const auto cut = atlas.tile_parts(1);
  EXPECT_EQ(cut[0], parts[0]);
  EXPECT_EQ(cut[1], parts[1]);
  // Without a true length for part 2 there is no telling where part 3 starts, so the rest stay
  // empty too, while the parts already read are kept.
  for (size_t k = 2; k < vlad::TILE_PARTS; ++k) EXPECT_TRUE(cut[k].empty()) << k;
  // Tile 2 is shorter than one length field and tile 3 has no block. The last two lie outside the
  // tile range and must not reach the index entries next to it.
  for (int t : {2, 3, -1, vlad::TILES}) {
    for (const auto& part : atlas.tile_parts(t)) EXPECT_TRUE(part.empty()) << t;
  }
}

// The undamaged Sample must pass whole. Otherwise a null result in the corruption table could come
// from the sample and not from the damage.
TEST(Vlad, IntactSampleReadsWhole) {
  const std::string dir = Sample().write(fixture::test_folder());
  vlad atlas(dir);
  EXPECT_EQ(atlas.key(0, 0), 25);
  EXPECT_EQ(atlas.details(0).size(), 12u);
  const engine::TextureRef h = atlas.horizon(), a = atlas.approaches();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->image.format, engine::ImageFormat::rg8);
  EXPECT_EQ(h->image.width, 961);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->image.height, 1000);
  EXPECT_FALSE(a->mipmaps);
  ASSERT_NE(atlas.map_image(), nullptr);
  EXPECT_TRUE(atlas.map_image()->mipmaps);
  // The same pointer comes back, so asking again does not build a second texture.
  EXPECT_EQ(atlas.map_image(), atlas.overview);  // built once
  // The first call already leaves the street ink behind, though the chart as a whole is not
  // finished yet.
  EXPECT_FALSE(atlas.prepare_chart());
  ASSERT_NE(atlas.streets_ink, nullptr);
  EXPECT_FALSE(atlas.streets_ink->image.mipmaps.empty());
  const std::optional<town> packet = atlas.read_sector(25, {0, 0});
  ASSERT_TRUE(packet);
  for (int slot = 0; slot < 4; ++slot) EXPECT_NE(packet->meshes[static_cast<size_t>(slot)], nullptr) << slot;
  EXPECT_EQ(atlas.directions({0, 0}, {100, 100}).size(), 3u);
}

// One table: each case breaks one kind of block; the reader must turn it down and go on.
TEST(Vlad, CorruptBlocksAreRejected) {
  // damage edits the Sample or sets its hooks before the file is written; check then looks at a
  // vlad opened on the result.
  struct Case {
    const char* name;
    std::function<void(Sample&)> damage;
    std::function<void(vlad&)> check;
  };
  // A damaged block counts as a finished answer: a packet comes back and pending_id is -1. Were it
  // left pending, the caller would ask for the same quarter again and again.
  auto sector = [](vlad& atlas) {
    std::optional<town> p = atlas.read_sector(25, {0, 0});
    EXPECT_TRUE(p.has_value());
    EXPECT_EQ(atlas.pending_id, -1);
    return p.value_or(town());
  };
  // Tells which of the mesh slots are filled, in slot order. There are four hull lists even when
  // no mesh was built, so code that walks the slots needs no special case.
  auto surfaces = [&](vlad& atlas) {
    const town p = sector(atlas);
    std::vector<bool> present;
    for (const auto& m : p.meshes) present.push_back(m != nullptr);
    EXPECT_EQ(p.hulls.size(), 4u);
    return present;
  };
  using V = std::vector<bool>;
  const std::vector<Case> cases = {
      {"index entry: negative offset",
       [](Sample& s) { s.before_finish = [](ArchiveBuilder& b) { b.entry(0)[0] = -5; }; },
       [](vlad& a) {
         // A refused entry is treated as if the cell had no block at all, so the cell gives -1 and
         // not an id that could never load.
         EXPECT_EQ(a.key(0, 0), -1);
         EXPECT_TRUE(a.block(0).empty());
       }},
      {"index entry: stored size past the end of the file",
       [](Sample& s) { s.before_finish = [](ArchiveBuilder& b) { b.entry(4942)[1] = 1 << 30; }; },
       [](vlad& a) {
         EXPECT_FALSE(a.present(4942));
         // The graph is done even though its block is unusable. It is empty rather than absent,
         // and callers stop asking for it.
         EXPECT_TRUE(a.prepare_graph());
         EXPECT_EQ(graph_of(a).point_count(), 0u);
       }},
      {"index entry: raw size above 16 MiB",
       [](Sample& s) { s.before_finish = [](ArchiveBuilder& b) { b.entry(0)[2] = (16 << 20) + 1; }; },
       [](vlad& a) { EXPECT_EQ(a.key(0, 0), -1); }},
      {"index entry: raw size that the block does not inflate to",
       [](Sample& s) { s.before_finish = [](ArchiveBuilder& b) { b.entry(0)[2] += 1; }; },
       [&](vlad& a) {
         // The entry looks sound, so unlike the cases above the quarter keeps its id. The failure
         // shows on reading, with a message.
         EXPECT_TRUE(a.block(0).empty());
         testing::internal::CaptureStderr();
         EXPECT_EQ(surfaces(a), V({false, false, false, false}));
         EXPECT_NE(testing::internal::GetCapturedStderr().find("Missing quarter 25"), std::string::npos);
       }},
      {"index entry: garbage in the gzip stream",
       [](Sample& s) {
         s.after_finish = [](Bytes& f) {
           // The index takes 12 * 6145 = 73740 bytes, and 20 more lead past the fixed ten-byte
           // gzip header into the compressed data. XOR with a value other than zero is sure to
           // change each byte.
           const size_t at = 12 * 6145 + 20;  // inside the first block
           for (size_t k = 0; k < 8; ++k) f[at + k] ^= 0x5a;
         };
       },
       [&](vlad& a) {
         // Captured to keep the expected message out of the test output; its text is checked in
         // other cases.
         testing::internal::CaptureStderr();
         EXPECT_EQ(surfaces(a), V({false, false, false, false}));
         testing::internal::GetCapturedStderr();
       }},
      {"sector parts: a length past the end empties it and the rest",
       [](Sample& s) {
         // Part 2's length field follows the heights (4 + 1156 bytes) and two houses (4 + 96).
         s.damage_block = [](Bytes& b) { set_u32(b, 1260, 0x00ffffff); };
       },
       [&](vlad& a) {
         // Heights and houses lie before the bad length, so slots 3 and 0 survive. Both strip
         // parts lie behind it and are lost.
         EXPECT_EQ(surfaces(a), V({true, false, false, true}));
         EXPECT_TRUE(sector(a).entries().empty());
       }},
      {"sector parts: fewer than 14", [](Sample& s) { s.parts.resize(2); },
       [&](vlad& a) {
         // Heights and houses are the two parts that remain. The missing ones read as empty and do
         // not cost the sector what it has.
         const town p = sector(a);
         EXPECT_NE(p.meshes[0], nullptr);
         EXPECT_NE(p.meshes[3], nullptr);
         EXPECT_EQ(p.meshes[1], nullptr);
         EXPECT_TRUE(p.entries().empty());
       }},
      {"house rows: a fractional count ends the part",
       [](Sample& s) { s.parts[1][12] = 3.5f; },  // the second house's n
       [&](vlad& a) { EXPECT_EQ(arrays(sector(a).meshes[0]).positions.size(), 20u); }},
      {"house rows: a count past the end ends the part", [](Sample& s) { s.parts[1][0] = 1000.0f; },
       [&](vlad& a) {
         // The first house claims more than the part holds, so there is no finding the second one
         // either and slot 0 stays empty.
         EXPECT_EQ(surfaces(a), V({false, true, true, true}));
       }},
      {"strips: a broken height drops its piece", [](Sample& s) { s.parts[2][6] = NaN; },
       [&](vlad& a) {
         EXPECT_EQ(surfaces(a), V({true, false, true, true}));
       }},
      {"strips: a row cut short", [](Sample& s) { s.parts[3].pop_back(); },
       [&](vlad& a) {
         // One float short, the second row is no longer whole. A strip needs two rows, so this
         // slot has no mesh, and the other strip part is not touched.
         EXPECT_EQ(surfaces(a), V({true, true, false, true}));
       }},
      {"ground: 288 heights", [](Sample& s) { s.parts[0].pop_back(); },
       [&](vlad& a) {
         const town p = sector(a);
         EXPECT_EQ(p.meshes[3], nullptr);
         EXPECT_TRUE(p.hulls[3].empty());
       }},
      {"street graph: node bytes not a multiple of 12",
       [](Sample& s) {
         // The closure keeps its own copy of the block and is mutable because set_u32 changes it.
         // The copy is taken when the hook is set, before write() runs.
         s.before_finish = [g = fixture::graph_block(s.nodes, s.links)](ArchiveBuilder& b) mutable {
           // The four nodes take 48 bytes. 40 would end in the middle of the fourth, so the whole
           // graph is refused rather than read in part.
           set_u32(g, 0, 40);
           b.put(4942, g);
         };
       },
       [](vlad& a) {
         testing::internal::CaptureStderr();
         EXPECT_TRUE(a.prepare_graph());
         testing::internal::GetCapturedStderr();
         EXPECT_EQ(graph_of(a).point_count(), 0u);
         EXPECT_TRUE(a.directions({0, 0}, {100, 100}).empty());
       }},
      {"street graph: node bytes past the end of the block",
       [](Sample& s) {
         s.before_finish = [g = fixture::graph_block(s.nodes, s.links)](ArchiveBuilder& b) mutable {
           // 12000 is a multiple of 12 and passes that test, but the block holds 48 bytes of
           // nodes, so the size has to be checked as well.
           set_u32(g, 0, 12 * 1000);
           b.put(4942, g);
         };
       },
       [](vlad& a) {
         testing::internal::CaptureStderr();
         EXPECT_TRUE(a.prepare_graph());
         testing::internal::GetCapturedStderr();
         EXPECT_EQ(graph_of(a).point_count(), 0u);
       }},
      {"street graph: links out of range and a trailing odd integer",
       [](Sample& s) { s.links = {0, 1, 1, 2, 2, 3, -1, 0, 4, 1, 2, 99, 3}; },
       [](vlad& a) {
         // Valid indices are 0 to 3. The pairs (-1, 0), (4, 1) and (2, 99) are dropped one by one
         // and the lone 3 at the end has no partner. What remains is the chain 0-1-2-3, so the
         // inner nodes have two links and the outer ones have one.
         EXPECT_TRUE(a.prepare_graph());
         EXPECT_EQ(graph_of(a).link_count(0), 1u);
         EXPECT_EQ(graph_of(a).link_count(3), 1u);
         EXPECT_EQ(graph_of(a).link_count(2), 2u);
         EXPECT_EQ(a.directions({0, 0}, {100, 100}).size(), 3u);
       }},
      {"relief: inflates to the wrong size", [](Sample& s) { s.relief.pop_back(); },
       [](vlad& a) {
         a.load_relief();
         EXPECT_EQ(a.relief, nullptr);
         // The overview is drawn from the relief, so it has to stay null as well.
         EXPECT_EQ(a.map_image(), nullptr);
       }},
      {"street raster: wrong size; the chart still completes",
       [](Sample& s) { s.streets.resize(2400 * 3199); },
       [](vlad& a) {
         // The count keeps a chart that never completes from hanging the test run.
         int calls = 0;
         while (!a.prepare_chart()) ASSERT_LT(++calls, 10);
         EXPECT_EQ(a.streets_ink, nullptr);
         EXPECT_TRUE(a.prepare_chart());
       }},
      {"detail page: offset outside the file",
       [](Sample& s) { s.before_finish = [](ArchiveBuilder& b) { b.detail(0)[0] = 1 << 30; }; },
       [](vlad& a) {
         EXPECT_FALSE(a.has_details(0));
         EXPECT_TRUE(a.details(0).empty());
       }},
      {"detail page: a partial row", [](Sample& s) { s.page.push_back(9.0f); },
       [](vlad& a) { EXPECT_EQ(a.details(0).size(), 12u); }},
      {"detail page: index out of range", [](Sample&) {},
       [](vlad& a) {
         // Detail block 4941 exists but holds the horizon. It must not be taken for the detail
         // page of a sector, whose numbers end at 4940.
         EXPECT_FALSE(a.has_details(-1));
         EXPECT_FALSE(a.has_details(4941));
       }},
      {"approaches: a detail index of 4942 triples",
       [](Sample& s) { s.before_finish = [](ArchiveBuilder& b) { b.detail_triples(4942); }; },
       [](vlad& a) {
         // An index of 4942 triples ends at number 4941. That still covers the horizon but not the
         // approaches, which are number 4942.
         EXPECT_EQ(a.approaches(), nullptr);
         EXPECT_NE(a.horizon(), nullptr);
       }},
      {"approaches and horizon: raster of another size",
       [](Sample& s) {
         s.approaches.resize(2999996);
         s.horizon.resize(2462080);
       },
       [](vlad& a) {
         EXPECT_EQ(a.approaches(), nullptr);
         EXPECT_EQ(a.horizon(), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample s;
    c.damage(s);
    // Each case writes to a folder of its own choosing through a new Sample, so damage does not
    // carry over to the next one.
    vlad atlas(s.write(fixture::test_folder()));
    c.check(atlas);
  }
}

// ---- street graph ---------------------------------------------------------------------------------

// A ladder of ground nodes with a deck and a node without links.
std::string graph_archive(const std::string& dir, std::vector<std::array<float, 3>> nodes,
                          std::vector<int32_t> links) {
  ArchiveBuilder b;
  b.put(4942, fixture::graph_block(nodes, links));
  fixture::write_file(dir + "/vlad.bin", b.finish());
  return dir;
}

TEST(StreetGraph, NearestKeepsToItsLevelAndReach) {
  // 0 - 1 - 2 on the ground; 3 - 4 a deck; 5 alone.
  const std::string dir = graph_archive(
      fixture::test_folder(), {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {10, 8, 0}, {110, 8, 0}, {1, 0, 1}},
      {0, 1, 1, 2, 3, 4, 1, 0});
  // Node 5 is put closest to the origin but has no link, and the pair 1, 0 repeats 0, 1 the other
  // way round.
  vlad atlas(dir);
  ASSERT_TRUE(atlas.prepare_graph());
  EXPECT_EQ(graph_of(atlas).link_count(1), 2u);  // the repeated link is one link
  struct Case {
    vec2 p;
    bool deck;
    int node;
  };
  // The reach is 240 m with the limit itself left out. At (12, 0) deck node 3 is 2 m away and node
  // 0 is 12 m away, yet without the flag node 0 is the answer.
  for (const Case& c : std::vector<Case>{{{2, 2}, false, 0},      // node 5 is closer but has no link
                                         {{8, 0}, true, 3},       // deck flag: deck nodes only
                                         {{12, 0}, false, 0},     // and without it never a deck node
                                         {{-240, 0}, false, -1},  // exactly 240 m away
                                         {{-239.9f, 0}, false, 0},
                                         {{100, -200}, false, 1},
                                         {{-5000, 0}, false, -1},
                                         {{NaN, 0}, false, -1}}) {
    EXPECT_EQ(atlas.nearest(c.p, c.deck), c.node) << c.p.x << "," << c.p.y << " deck " << c.deck;
  }
  EXPECT_EQ(atlas.directions({1, 1}, {199, 0}), (std::vector<vec2>{{0, 0}, {100, 0}, {200, 0}}));
  // The flag applies to the start. Deck node 4 is 89 m from the goal and would give a route 3-4 if
  // the goal were sought on the deck too; it is sought on the ground, and no link leads there.
  EXPECT_EQ(atlas.directions({11, 0}, {199, 0}, true).size(), 0u);  // deck and ground not joined
  EXPECT_TRUE(atlas.directions({0, 0}, {900, 900}).empty());        // no ground node near the goal
}

TEST(StreetGraph, ShortestRouteOverTheLinks) {
  // A square with a long detour: 0 (0,0) - 1 (300,0) - 2 (300,300) and 0 - 3 (0,300) - 2, plus a
  // diagonal shortcut 0 - 4 (150,150) - 2.
  const std::string dir = graph_archive(fixture::test_folder(),
                                        {{0, 0, 0}, {300, 0, 0}, {300, 0, 300}, {0, 0, 300}, {150, 0, 150}},
                                        {0, 1, 1, 2, 0, 3, 3, 2, 0, 4, 4, 2});
  vlad atlas(dir);
  // Both ways round the square are 600 m long, while the diagonal is about 424 m. Nothing has
  // called prepare_graph here, so directions must see to the graph itself.
  EXPECT_EQ(atlas.directions({5, 5}, {295, 295}), (std::vector<vec2>{{0, 0}, {150, 150}, {300, 300}}));
}

TEST(StreetGraph, SlicedBuildEqualsWholeBuild) {
  std::vector<std::array<float, 3>> nodes;
  std::vector<int32_t> links;
  for (int i = 0; i < 3000; ++i) {
    // Rows of 60 nodes, 50 m apart. Node 61 is the second of the second row, at (-1450, -1150).
    // Every seventh node is raised so that the two builds have heights to agree on.
    nodes.push_back({static_cast<float>((i % 60) * 50 - 1500), i % 7 == 0 ? 3.0f : 0.0f,
                     static_cast<float>((i / 60) * 50 - 1200)});
    // The last node of a row gets no link to the right, as node 59 would otherwise be joined to
    // node 60 at the far end of the next row.
    if (i % 60 != 59) links.insert(links.end(), {i, i + 1});
    if (i + 60 < 3000) links.insert(links.end(), {i, i + 60});
  }
  const std::string dir = graph_archive(fixture::test_folder(), nodes, links);
  vlad whole(dir);
  ASSERT_TRUE(whole.prepare_graph());

  vlad sliced(dir);
  // Each look at the clock moves it on by 500 microseconds, so a budget of 1600 runs out after the
  // same number of looks on any machine. t is mutable because now_usec is const.
  struct Ticking final : engine::Clock {
    mutable int64_t t = 10;
    int64_t now_usec() const override { return t += 500; }
  } ticking;
  engine::set_clock(&ticking);
  int calls = 1;
  EXPECT_FALSE(sliced.prepare_graph(1600));  // decoding takes the whole first call
  while (!sliced.prepare_graph(1600)) ++calls;
  // The clock is global and ticking is a local, so the pointer must be taken back before the test
  // ends.
  engine::set_clock(nullptr);
  EXPECT_GE(calls, 5);  // 12 node chunks and 23 link chunks, four per call
  EXPECT_TRUE(sliced.prepare_graph());

  const engine::AStar2D& a = graph_of(whole);
  const engine::AStar2D& b = graph_of(sliced);
  ASSERT_EQ(a.point_count(), b.point_count());
  for (int64_t i = 0; i < 3000; ++i) {
    EXPECT_EQ(a.position(i), b.position(i));
    EXPECT_EQ(a.link_count(i), b.link_count(i));
  }
  EXPECT_EQ(whole.levels, sliced.levels);
  EXPECT_EQ(whole.street_nodes, sliced.street_nodes);
  EXPECT_EQ(whole.directions({-1500, -1200}, {1450, 1250}), sliced.directions({-1500, -1200}, {1450, 1250}));
  // Two empty routes would also be equal, so this makes sure that the comparison above had
  // something to compare.
  EXPECT_FALSE(whole.directions({-1500, -1200}, {1450, 1250}).empty());
}

// ---- core quarters --------------------------------------------------------------------------------

std::string core_folder(const std::string& dir, bool with_layer_2) {
  // Writes quarter 7 as its own file plus up to three layer files. The five floats make one entry.
  engine::Resource quarter;
  quarter.set("meshes", engine::ResourceList{});
  quarter.set("entries", std::vector<float>{1, 2, 3, 4, 5});
  EXPECT_TRUE(engine::save_resource(quarter, dir + "/quarter_07"));
  for (int k = 1; k <= 3; ++k) {
    if (k == 2 && !with_layer_2) continue;
    engine::Resource layer;
    engine::SurfaceArrays s;
    if (k != 3) {  // layer 3 has no surface
      // A thousand triangles that share no vertices, 3000 positions in all. That is enough for the
      // hull to be cut into two pieces, which the step counts below depend on.
      for (int t = 0; t < 1000; ++t) {
        const float x = static_cast<float>(t);
        s.positions.insert(s.positions.end(), {vec3(x, 0, 0), vec3(x + 1, 0, 0), vec3(x, 0, 1)});
      }
      for (uint32_t i = 0; i < s.positions.size(); ++i) s.indices.push_back(i);
    }
    layer.set("sector_surface", s);
    EXPECT_TRUE(engine::save_resource(layer, dir + "/quarter_07_" + std::to_string(k)));
  }
  return dir;
}

TEST(ReadCore, UrgentFinishesInOneCallAndStepsOtherwise) {
  const std::string dir = core_folder(fixture::test_folder(), true);
  vlad atlas(dir);  // no background request: every load is direct
  const std::optional<town> urgent = atlas.read_core(7, true);
  ASSERT_TRUE(urgent);
  EXPECT_EQ(atlas.pending_id, -1);
  ASSERT_EQ(urgent->meshes.size(), 3u);
  ASSERT_EQ(urgent->hulls.size(), 3u);
  // Layers 1 to 3 land in slots 0 to 2. The layer without a surface keeps its slot, with a null
  // mesh and no hull, so the numbering does not shift.
  EXPECT_EQ(urgent->hulls[0].size(), 2u);  // 1000 triangles
  EXPECT_EQ(urgent->meshes[2], nullptr);
  EXPECT_TRUE(urgent->hulls[2].empty());
  EXPECT_EQ(urgent->entries().size(), 1u);

  int calls = 1;
  std::optional<town> stepped;
  while (!(stepped = atlas.read_core(7, false))) {
    // While the decode is under way pending_id names the quarter, and the next call with the same
    // id goes on from there.
    ASSERT_EQ(atlas.pending_id, 7);
    ASSERT_LT(++calls, 100);
  }
  // One step for the quarter file and two for each of the three layers make at least seven. Hulls
  // may take longer on a slow machine, so there is no exact count.
  EXPECT_GE(calls, 7);  // the quarter file, then per layer its file and its hull
  ASSERT_EQ(stepped->hulls.size(), 3u);
  EXPECT_EQ(stepped->hulls[1][1]->triangles(), urgent->hulls[1][1]->triangles());
}

TEST(ReadCore, MissingLayerFails) {
  const std::string dir = core_folder(fixture::test_folder(), false);
  vlad atlas(dir);
  EXPECT_FALSE(atlas.read_core(7, true));
  EXPECT_EQ(atlas.pending_id, -1);
  // Step by step on hand-driven clocks, so a slow machine takes the same steps: the quarter file,
  // layer 1, its hull, then layer 2 is missing. On a clock that stands still the hull's two pieces
  // fit one slice; on one that passes the deadline at every look they take a call each.
  struct Case {
    int64_t step_usec;  // what the clock moves at each look
    int calls;          // calls that answer nothing with the decode still under way
  };
  // With a still clock three calls leave work pending and the fourth fails on layer 2. When the
  // deadline passes at each look, the hull's second piece adds a call.
  for (const Case c : {Case{0, 3}, Case{1000, 4}}) {
    SCOPED_TRACE(c.step_usec);
    city_test::ticking_clock clock(c.step_usec);
    // Declared after the clock, so it is destroyed before it.
    city_test::clock_scope scope(&clock);
    int calls = 0;
    do {
      EXPECT_FALSE(atlas.read_core(7, false));
    } while (atlas.pending_id != -1 && ++calls < 10);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(atlas.pending_id, -1);
    EXPECT_TRUE(atlas.loading.empty());
  }
  EXPECT_FALSE(atlas.read_core(3, true));  // no such quarter file
  // 25 is the first sector id; core quarters end at 24.
  EXPECT_FALSE(atlas.read_core(25, true));
  EXPECT_EQ(atlas.pending_id, -1);
}

TEST(ReadCore, BackgroundRequestIsCollected) {
  const std::string dir = core_folder(fixture::test_folder(), true);
  vlad atlas(dir, true);
  std::optional<town> got;
  bool saw_loading = false;
  // Poll as the frames would, up to 20 s: a loaded machine may take a while to run the loader.
  for (int k = 0; k < 20000 && !got; ++k) {
    got = atlas.read_core(7, false);
    // Looked at after each call, since loading is empty again once the result has been collected.
    saw_loading = saw_loading || !atlas.loading.empty();
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(got);
  EXPECT_TRUE(saw_loading);
  EXPECT_TRUE(atlas.loading.empty());
  EXPECT_EQ(got->hulls.size(), 3u);
  // Asked to collect with no request out, it must answer null and not wait for one.
  EXPECT_EQ(atlas.collect_core(true), nullptr);  // nothing running
}

// ---- the baked sample -----------------------------------------------------------------------------

TEST(BakedSample, StartCellRoutesAndSectors) {
  const std::string dir = fixture::baked_folder();
  // The baked data is optional, so the test is skipped and not failed without it.
  if (dir.empty()) CITY_SKIP_MISSING("no baked data/");
  vlad atlas(dir);
  ASSERT_TRUE(atlas.is_open());
  EXPECT_EQ(atlas.key(24, 48), 12);
  // A route from the street nearest the start point to a linked ground node about a kilometre off.
  ASSERT_TRUE(atlas.prepare_graph());
  const vec2 start(-490.25f, -686.75f);
  ASSERT_GE(atlas.nearest(start, false), 0);
  const engine::AStar2D& graph = graph_of(atlas);
  vec2 goal(0.0f);
  for (int64_t i = 0; i < static_cast<int64_t>(graph.point_count()); ++i) {
    const vec2 p = graph.position(i);
    // The goal must be a node that nearest() would itself choose: linked, and not listed in
    // levels. Otherwise the route would end at some other node and the check on route.back() would
    // fail.
    if (graph.link_count(i) > 0 && atlas.levels.count(static_cast<int32_t>(i)) == 0 &&
        std::abs(glm::distance(p, start) - 1000.0f) < 100.0f) {
      goal = p;
      break;
    }
  }
  // (0, 0) doubles as the mark for no goal found.
  ASSERT_NE(goal, vec2(0.0f));
  const std::vector<vec2> route = atlas.directions(start, goal);
  ASSERT_GE(route.size(), 2u);
  // The route begins at the nearest node and not at the start point, so the gap can be anything
  // below the 240 m reach.
  EXPECT_LT(glm::distance(route.front(), start), 240.0f);
  EXPECT_EQ(route.back(), goal);
  for (size_t k = 1; k < route.size(); ++k) EXPECT_LT(glm::distance(route[k - 1], route[k]), 2000.0f);
  // Every sector block decodes, and some have houses.
  int sectors = 0, built = 0;
  testing::internal::CaptureStderr();
  for (int cy = 0; cy < vlad::ROWS; ++cy) {
    for (int cx = 0; cx < vlad::COLUMNS; ++cx) {
      const int id = atlas.key(cx, cy);
      // Passes over empty cells, which give -1, and the core quarters, which read_sector does not
      // serve.
      if (id < vlad::FIRST_SECTOR) continue;
      const std::optional<town> p = atlas.read_sector(id, {cx, cy});
      ASSERT_TRUE(p);
      ++sectors;
      // Houses are optional in a sector, but the ground in slot 3 is required of each one.
      if (p->meshes[0]) ++built;
      EXPECT_NE(p->meshes[3], nullptr) << cx << "," << cy;
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Without these counts an archive with no sectors would pass the loop unnoticed.
  EXPECT_GT(sectors, 0);
  EXPECT_GT(built, 0);
  EXPECT_NE(atlas.horizon(), nullptr);
  EXPECT_NE(atlas.approaches(), nullptr);
  atlas.prepare_survey();
  EXPECT_NE(atlas.photo, nullptr);
  EXPECT_NE(atlas.coast_ink, nullptr);
  EXPECT_NE(atlas.district_ink, nullptr);
  const std::optional<town> core = atlas.read_core(12, true);
  ASSERT_TRUE(core);
  EXPECT_NE(core->meshes[0], nullptr);
}

}  // namespace
}  // namespace city
