// The baked sample district read back from its bytes: formats, invariants and the conditions the
// game's check modes and fixed places rely on.
#include "engine/data/gzip.h"
#include "engine/data/image_codec.h"
#include "engine/data/resource.h"
#include "maps/stroll.h"
#include "tools/bake/meshing.h"
#include "tools/bake/writers.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <queue>
#include <set>

namespace {

using bake::P2;

// A file that cannot be opened reads as an empty vector and raises no error, so a missing file
// shows up in whatever size, count or content check the caller makes next.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Reads four bytes lowest first, so the result is the same on a host of either byte order: bytes
// 10, 1, 0, 0 give 10 + 256 = 266. The subscripts are unchecked, so at + 3 must lie inside b;
// callers test the size or bound their loop before calling.
int32_t i32_at(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(k)]) << (8 * k);
  return static_cast<int32_t>(v);
}
float f32_at(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t u = static_cast<uint32_t>(i32_at(b, at));
  float f;
  // The bits are copied rather than read through a cast pointer, which would break the language's
  // aliasing rules.
  std::memcpy(&f, &u, 4);
  return f;
}

// Bakes the district once into a temporary folder for the whole program.
class Baked : public ::testing::Environment {
 public:
  // Static, so the free helpers below and the tests can reach the baked folder without holding the
  // environment object. Both members are empty until SetUp has run.
  static std::string dir;
  static std::vector<uint8_t> archive;
  // Runs before the first test. The seed is 1 here and in each CityPlan the tests build, which is
  // what lets them compare a freshly computed plan with the files on disk; change one and the
  // others must follow.
  void SetUp() override {
    // The process id in the name keeps test processes that run side by side from writing into, or
    // deleting, each other's folder.
    dir = (std::filesystem::temp_directory_path() / ("city_bake_test_a." + std::to_string(::getpid()))).string();
    // An earlier process with the same id may have left a folder behind, and its files must not
    // mix with this bake.
    std::filesystem::remove_all(dir);
    bake::BakeReport report;
    // A failed bake leaves SetUp here, before the archive is read. GoogleTest runs no tests after
    // a fatal failure in a global set-up, so the tests need not ask whether the bake succeeded.
    ASSERT_TRUE(bake::bake_city(dir, 1, &report, [](const std::string&) {})) << report.error;
    std::printf("baked %zu files, %.1f MB in %.2f s\n", report.files.size(), report.total_bytes / 1e6, report.seconds);
    // Held in memory for the whole run, because main_index and inflate go back to it for each
    // index read and each block.
    archive = read_all(dir + "/vlad.bin");
  }
  // Each test runs in a process of its own under ctest, so every one bakes anew: the folder goes
  // with the process, or /tmp fills by 26 MB a test.
  void TearDown() override {
    // The overload that takes an error code does not throw when the folder cannot be removed, so a
    // clean-up problem cannot fail the run.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};
std::string Baked::dir;
std::vector<uint8_t> Baked::archive;
// Registered while statics are initialised, since an environment has to be known before the test
// run starts. GoogleTest takes ownership of the object and deletes it, so nothing here may.
const auto* const baked_env = ::testing::AddGlobalTestEnvironment(new Baked);

// One index triple: where a gzip block starts, counted from the start of the archive, its stored
// length, and its length once inflated. A stored length of zero means that the block is absent.
struct Entry {
  int32_t offset = 0, stored = 0, raw = 0;
};
// Entry e takes integers 3e to 3e + 2, so entry 4942 is read from 14826, 14827 and 14828. The main
// index and the detail index share this layout, and e is not checked against the size.
Entry entry(const std::vector<int32_t>& index, int e) {
  return {index[static_cast<size_t>(e) * 3], index[static_cast<size_t>(e) * 3 + 1], index[static_cast<size_t>(e) * 3 + 2]};
}
// The archive opens with 6145 triples of 12 bytes, 73740 in all. Entries 0 to 4940 are sector
// cells, 4941 the relief, 4942 the street graph, 4943 the street raster, 4944 the detail index,
// and 4945 to 6144 the 1200 aerial tiles.
std::vector<int32_t> main_index() {
  std::vector<int32_t> out;
  for (size_t k = 0; k < 6145 * 3; ++k) out.push_back(i32_at(Baked::archive, 4 * k));
  return out;
}
std::optional<std::vector<uint8_t>> inflate(const Entry& e) {
  const auto& a = Baked::archive;
  // The signs are tested first, because a negative value cast to size_t would turn into a huge
  // one. The sum is made in size_t, where two large 32-bit values cannot overflow. An absent block
  // and one that runs past the archive both come back as nullopt.
  if (e.stored <= 0 || e.offset < 0 || static_cast<size_t>(e.offset) + static_cast<size_t>(e.stored) > a.size()) return std::nullopt;
  return engine::gzip_inflate(std::span<const uint8_t>(a.data() + e.offset, static_cast<size_t>(e.stored)), static_cast<size_t>(e.raw));
}
std::vector<float> floats_of(const std::vector<uint8_t>& b, size_t at, size_t bytes) {
  // The division rounds down, so one to three trailing bytes would be dropped; tests that care
  // check the byte count themselves.
  std::vector<float> out(bytes / 4);
  for (size_t k = 0; k < out.size(); ++k) out[k] = f32_at(b, at + 4 * k);
  return out;
}
// The length-prefixed parts of a sector block or aerial tile.
std::vector<std::vector<uint8_t>> split_parts(const std::vector<uint8_t>& raw) {
  std::vector<std::vector<uint8_t>> parts;
  size_t at = 0;
  while (at + 4 <= raw.size()) {
    const uint32_t len = static_cast<uint32_t>(i32_at(raw, at));
    at += 4;
    // Compared with what remains rather than by adding to the position, so a huge length cannot
    // wrap. A part that runs past the end stops the split, and truncated data therefore shows as
    // too few parts. A zero length still adds an empty part, which keeps the later parts at their
    // fixed positions.
    if (len > raw.size() - at) break;
    parts.emplace_back(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + len));
    at += len;
  }
  return parts;
}

engine::ResourceRef load(const std::string& name) {
  engine::ResourceResult r = engine::load_resource(Baked::dir + "/" + name);
  // A fatal assertion needs a function that returns void, so this one records the failure and
  // returns what it has; callers must test the reference before using it.
  EXPECT_TRUE(r.ok()) << name << ": " << r.error;
  return r.resource;
}

// Ground height from the baked data, triangulated as the game's ground grids: the district's core
// terrain (161 x 161 samples, 12.5 m) in the core, the sector blocks' 17 x 17 heights outside.
double baked_ground(double x, double z) {
  const int cell = bake::cell_of(x, z);
  // Zero stands for no ground here, as it does below for a missing block. It fails the tests' land
  // checks, which ask for more than 0.25, and passes their water checks, which ask for less than
  // 0.12.
  if (cell < 0) return 0.0;
  if (bake::is_core_cell(cell)) {
    // Loaded on the first core query and kept, since some tests sample the ground many thousands
    // of times.
    static const engine::ResourceRef district = load("district");
    const auto meshes = district->meshes("meshes");
    const auto& pos = meshes.at(0)->surfaces.at(0).arrays.positions;
    if (pos.size() != 161u * 161u) return 0.0;
    // The core starts at (-1500, -1675) and spans 160 steps of 12.5 m, or 2000 m. At x = -1490, fx
    // is 0.8: column 0, eight tenths of the way to column 1.
    const double fx = (x + 1500.0) / 12.5, fz = (z + 1675.0) / 12.5;
    // On the far edge fx is 160, and the limit of 159 keeps i + 1 inside the 161 samples; u then
    // becomes 1 and still gives the edge sample.
    const int i = std::min(159, static_cast<int>(fx)), j = std::min(159, static_cast<int>(fz));
    const double u = fx - i, v = fz - j;
    auto at = [&](int a, int b) { return static_cast<double>(pos[static_cast<size_t>(a + 161 * b)].y); };
    // Each square is split along the diagonal u + v = 1, and each half is a plane through its own
    // three corners. A bilinear blend would differ from the drawn triangles inside a square,
    // enough to upset the centimetre checks that use this function.
    if (u + v <= 1) return at(i, j) + u * (at(i + 1, j) - at(i, j)) + v * (at(i, j + 1) - at(i, j));
    // The far half, measured back from the opposite corner. With corner heights 0 at (i, j), 1 at
    // (i + 1, j), 2 at (i, j + 1) and 5 opposite, u = v = 0.75 gives 5 - 0.75 - 1 = 3.25, where a
    // bilinear blend would give 3.375.
    return at(i + 1, j + 1) + (1 - u) * (at(i, j + 1) - at(i + 1, j + 1)) + (1 - v) * (at(i + 1, j) - at(i + 1, j + 1));
  }
  // Each sector block's 289 heights, read once.
  static std::map<int, std::vector<float>> heights;
  // The first query for a cell inserts an empty vector, and a block that is absent or malformed
  // leaves it empty. Such a cell is not inflated again and goes on reading as 0.
  auto [found, fresh] = heights.try_emplace(cell);
  if (fresh) {
    const auto raw = inflate(entry(main_index(), cell));
    const auto parts = raw ? split_parts(*raw) : std::vector<std::vector<uint8_t>>{};
    if (!parts.empty() && parts[0].size() == 289 * 4) found->second = floats_of(parts[0], 0, parts[0].size());
  }
  const std::vector<float>& h = found->second;
  if (h.size() != 289) return 0.0;
  const P2 c = bake::cell_corner(cell);
  // Sixteen steps of 25 m make a 400 m cell, hence 17 samples a side and 289 in all. As in the
  // core, the index is limited to one below the last sample so that the far edge stays in range.
  const double fx = (x - c.x) / 25.0, fz = (z - c.z) / 25.0;
  const int i = std::min(15, static_cast<int>(fx)), j = std::min(15, static_cast<int>(fz));
  const double u = fx - i, v = fz - j;
  auto at = [&](int a, int b) { return static_cast<double>(h[static_cast<size_t>(a + 17 * b)]); };
  if (u + v <= 1) return at(i, j) + u * (at(i + 1, j) - at(i, j)) + v * (at(i, j + 1) - at(i, j));
  return at(i + 1, j + 1) + (1 - u) * (at(i, j + 1) - at(i + 1, j + 1)) + (1 - v) * (at(i + 1, j) - at(i + 1, j + 1));
}

TEST(BakeOutput, SameSeedGivesSameBytesAndStamp) {
  // The second bake needs a folder of its own, or it would overwrite the files it is to be
  // compared with.
  const std::string other = (std::filesystem::temp_directory_path() / ("city_bake_test_b." + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(other);
  bake::BakeReport report;
  ASSERT_TRUE(bake::bake_city(other, 1, &report, [](const std::string&) {}));
  // Without this floor an empty report would pass the comparison loop below without comparing
  // anything.
  ASSERT_GE(report.files.size(), 100u);
  for (const auto& f : report.files) EXPECT_EQ(read_all(other + "/" + f.first), read_all(Baked::dir + "/" + f.first)) << f.first;
  const std::vector<uint8_t> stamp = read_all(Baked::dir + "/stamp");
  // The file holds the stamp line and a newline; stamp_line returns the text without it.
  EXPECT_EQ(std::string(stamp.begin(), stamp.end()), bake::stamp_line(1) + "\n");
  // The literal pins the text itself, so a change to the stamp's number has to be repeated here.
  EXPECT_EQ(bake::stamp_line(1), "bake 10 seed 1");
  std::filesystem::remove_all(other);
}

TEST(BakeOutput, EveryFileReadsBack) {
  const std::string& d = Baked::dir;
  std::vector<std::string> resources = {"district", "coast_0.res", "coast_1.res", "coast_2.res", "dashboard"};
  for (int q = 0; q < 25; ++q) {
    char n[32];
    // The quarter number is padded to two digits, as in quarter_03, while the layer suffix is a
    // plain 1, 2 or 3. With the five fixed names the list comes to 5 + 25 * 4 = 105 resources.
    std::snprintf(n, sizeof n, "quarter_%02d", q);
    resources.push_back(n);
    for (int k = 1; k <= 3; ++k) resources.push_back(std::string(n) + "_" + std::to_string(k));
  }
  for (const std::string& name : resources) ASSERT_TRUE(load(name)) << name;
  // Whole-file gzip rasters of exact size, the clouds raw, the photo a WebP image.
  for (auto [name, size] : {std::pair<const char*, size_t>{"coast_distance.bin", 1536u * 2048u}, {"district_relief.bin", 2400u * 3200u}}) {
    const std::vector<uint8_t> z = read_all(d + "/" + name);
    EXPECT_TRUE(engine::gzip_inflate(z, size).has_value()) << name;
  }
  EXPECT_EQ(read_all(d + "/sky_clouds.bin").size(), 262144u);
  const engine::ImageRef photo = engine::decode_webp(read_all(d + "/overview.bin"));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->width, bake::PHOTO_W);
  // Coast models: meshes with the boats at entry 3 and a walkable ground collider 0.
  for (int p = 0; p < 3; ++p) {
    auto r = load("coast_" + std::to_string(p) + ".res");
    ASSERT_EQ(r->meshes("meshes").size(), 4u);
    ASSERT_FALSE(r->shapes("colliders").empty());
    EXPECT_FALSE(r->shapes("colliders")[0]->faces.empty());
  }
  // paths.bin: every present entry inflates to the ink and whole route records.
  const std::vector<uint8_t> paths = read_all(d + "/paths.bin");
  // The index of 1200 triples takes 14400 bytes. This must hold before the loop, whose reads are
  // unchecked.
  ASSERT_GE(paths.size(), 14400u);
  int present = 0;
  for (int t = 0; t < 1200; ++t) {
    const int32_t off = i32_at(paths, 12u * t), stored = i32_at(paths, 12u * t + 4), raw = i32_at(paths, 12u * t + 8);
    // An absent tile is passed over before its offset is used, because only a present one has to
    // point at real data.
    if (stored <= 0) continue;
    ++present;
    // The span below is built straight from these numbers, so the range has to be proved first;
    // the inflate helper is of no use here, as it reads from the main archive.
    ASSERT_LE(static_cast<size_t>(off) + static_cast<size_t>(stored), paths.size());
    auto in = engine::gzip_inflate(std::span<const uint8_t>(paths.data() + off, static_cast<size_t>(stored)), static_cast<size_t>(raw));
    ASSERT_TRUE(in.has_value());
    ASSERT_GE(in->size(), 161604u);
    size_t at = 161604;
    while (at < in->size()) {
      ASSERT_LE(at + 8, in->size());
      // A route record is an eight-byte header, with its count n in bytes 2 and 3, low byte first,
      // and then n items of four bytes. For n = 5 the next record starts 8 + 20 = 28 bytes on.
      const int16_t n = static_cast<int16_t>((*in)[at + 2] | ((*in)[at + 3] << 8));
      // Stops a zero or negative count before the cast to size_t, where a negative one would throw
      // the position far out of range.
      ASSERT_GE(n, 2);
      at += 8 + 4 * static_cast<size_t>(n);
    }
    // Landing exactly on the end shows that the last record is whole; a count that is too large
    // would carry the position past it.
    EXPECT_EQ(at, in->size());
  }
  EXPECT_GT(present, 50);
}

TEST(CityArchive, IndexRastersAndDetailIndex) {
  const auto& a = Baked::archive;
  ASSERT_GT(a.size(), 73740u);
  const auto index = main_index();
  for (int e = 0; e < 6145; ++e) {
    const Entry x = entry(index, e);
    if (x.stored == 0) continue;
    // No block may start inside the index itself, which takes the first 73740 bytes.
    ASSERT_GE(x.offset, 73740) << e;
    ASSERT_LE(static_cast<size_t>(x.offset) + static_cast<size_t>(x.stored), a.size()) << e;
    ASSERT_LE(x.raw, static_cast<int32_t>(engine::MAX_INFLATED_BLOCK)) << e;
  }
  auto relief = inflate(entry(index, 4941));
  ASSERT_TRUE(relief);
  EXPECT_EQ(relief->size(), 961u * 1281u);
  auto streets = inflate(entry(index, 4943));
  ASSERT_TRUE(streets);
  EXPECT_EQ(streets->size(), 2400u * 3200u);
  // The relief's water share: bytes 0 and 1 are sea level.
  size_t sea = 0;
  // Each comparison adds 0 or 1, so this counts the low bytes. The bounds that follow are wide and
  // catch a relief that came out nearly all land or all water.
  for (uint8_t b : *relief) sea += b <= 1;
  const double share = static_cast<double>(sea) / relief->size();
  EXPECT_GT(share, 0.25);
  EXPECT_LT(share, 0.75);
  // Detail index: at least 4943 triples, horizon and approach rasters of their exact sizes.
  auto di = inflate(entry(index, 4944));
  ASSERT_TRUE(di);
  // The detail index is itself a compressed block of triples, and its offsets also count from the
  // start of the archive, so the same helpers read it. Triples 0 to 4940 are pages of the cells,
  // 4941 is the horizon and 4942 the approach raster.
  ASSERT_GE(di->size() / 12, 4943u);
  std::vector<int32_t> triples;
  for (size_t k = 0; k + 4 <= di->size(); k += 4) triples.push_back(i32_at(*di, k));
  const Entry horizon = entry(triples, 4941), approach = entry(triples, 4942);
  EXPECT_EQ(horizon.raw, 2462082);
  EXPECT_EQ(approach.raw, 3000000);
  ASSERT_TRUE(inflate(horizon));
  ASSERT_TRUE(inflate(approach));
  int pages = 0;
  for (int c = 0; c < 4941; ++c) {
    const Entry p = entry(triples, c);
    if (p.stored == 0) continue;
    auto rows = inflate(p);
    ASSERT_TRUE(rows) << c;
    ASSERT_EQ(rows->size() % 24, 0u);
    for (size_t r = 0; r < rows->size(); r += 24) {
      // A row is six floats, 24 bytes, and byte 16 is where the fifth begins.
      const float kind = f32_at(*rows, r + 16);
      // Whole numbers from 0 to 9 pass, apart from 6. A NaN fails too, since every ordered
      // comparison with it is false.
      EXPECT_TRUE(kind >= 0 && kind <= 9 && kind != 6 && kind == std::round(kind));
    }
    ++pages;
  }
  EXPECT_GT(pages, 25);
}

TEST(CityArchive, SectorBlocksDecode) {
  const auto index = main_index();
  int blocks = 0;
  for (int c = 0; c < 4941; ++c) {
    const Entry e = entry(index, c);
    if (e.stored == 0) continue;
    // Core cells must have no block, because their terrain comes from the district resource;
    // baked_ground chooses its source by the same test.
    EXPECT_FALSE(bake::is_core_cell(c));
    auto raw = inflate(e);
    ASSERT_TRUE(raw) << c;
    const auto parts = split_parts(*raw);
    // Parts are known by position alone, so an empty one still has to be present. Part 0 holds the
    // heights, part 1 the houses, and parts 2 and 3 the strips that baked_strips turns back into
    // triangles.
    ASSERT_EQ(parts.size(), 14u) << c;
    ASSERT_EQ(parts[0].size(), 289u * 4) << c;
    // Strides in bytes. The loop starts at part 2 because part 0 has an exact size checked above,
    // and the rows of part 1 vary in length and are walked one by one below.
    const size_t strides[14] = {4, 4, 13 * 4, 10 * 4, 12, 24, 20, 16, 16, 16, 24, 24, 28, 20};
    for (size_t p = 2; p < 14; ++p) EXPECT_EQ(parts[p].size() % strides[p], 0u) << "cell " << c << " part " << p;
    // House rows: whole rows with an integer n >= 3.
    const std::vector<float> rows = floats_of(parts[1], 0, parts[1].size());
    size_t at = 0;
    while (at < rows.size()) {
      const float n = rows[at];
      ASSERT_TRUE(n >= 3 && n == std::round(n));
      // A house row is four floats, the first of them n, followed by n pairs. A row with n = 4
      // takes 12 floats.
      at += 4 + 2 * static_cast<size_t>(n);
    }
    EXPECT_EQ(at, rows.size());
    // Strip pieces come in row pairs.
    EXPECT_EQ(parts[2].size() % (2 * 13 * 4), 0u);
    ++blocks;
  }
  EXPECT_GT(blocks, 50);
}

TEST(CityArchive, StreetGraphConnectsEverythingAcrossBothBridges) {
  auto raw = inflate(entry(main_index(), 4942));
  ASSERT_TRUE(raw);
  // The block holds a byte length b, then b / 12 nodes of three floats, x, y and z, then four
  // bytes that this test steps over, then pairs of node numbers up to the end.
  const uint32_t b = static_cast<uint32_t>(i32_at(*raw, 0));
  ASSERT_EQ(b % 12, 0u);
  const size_t n = b / 12;
  ASSERT_LE(4 + b + 4, raw->size());
  std::vector<P2> pos(n);
  std::vector<float> ys(n);
  for (size_t i = 0; i < n; ++i) {
    pos[i] = {f32_at(*raw, 4 + 12 * i), f32_at(*raw, 12 + 12 * i)};
    ys[i] = f32_at(*raw, 8 + 12 * i);
  }
  const size_t links_at = 4 + b + 4;
  ASSERT_EQ((raw->size() - links_at) % 8, 0u);
  std::vector<std::vector<int>> adj(n);
  for (size_t at = links_at; at + 8 <= raw->size(); at += 8) {
    const int32_t a = i32_at(*raw, at), c = i32_at(*raw, at + 4);
    // Both ends are checked before they serve as subscripts into the neighbour lists.
    ASSERT_TRUE(a >= 0 && c >= 0 && static_cast<size_t>(a) < n && static_cast<size_t>(c) < n);
    // A link is entered at both ends, so the search treats streets as passable in either
    // direction.
    adj[static_cast<size_t>(a)].push_back(c);
    adj[static_cast<size_t>(c)].push_back(a);
  }
  std::vector<char> seen(n, 0);
  std::queue<int> q;
  // The search spreads from node 0, so that node must itself be linked; otherwise each linked node
  // would be reported as cut off.
  q.push(0);
  seen[0] = 1;
  while (!q.empty()) {
    const int i = q.front();
    q.pop();
    for (int j : adj[static_cast<size_t>(i)])
      if (!seen[static_cast<size_t>(j)]) {
        seen[static_cast<size_t>(j)] = 1;
        q.push(j);
      }
  }
  int deck[2] = {0, 0};
  for (size_t i = 0; i < n; ++i) {
    // Nodes without links are allowed, and are left out of the connection check and of the bridge
    // counts.
    if (adj[i].empty()) continue;
    EXPECT_TRUE(seen[i]) << "node " << i << " at " << pos[i].x << ", " << pos[i].z << " is cut off";
    // A height above zero marks a node on a bridge deck, and zero or less one on the ground. The
    // two boxes select the decks: one around the origin, the other around (960, 5036).
    if (ys[i] > 0) {
      if (std::fabs(pos[i].x) < 55 && std::fabs(pos[i].z) < 811) ++deck[0];
      if (std::fabs(pos[i].x - 960) < 902 && std::fabs(pos[i].z - 5036) < 839) ++deck[1];
    }
  }
  // Since each linked node was required to be reached, more than five deck nodes on each bridge
  // mean that the connected network really runs over both.
  EXPECT_GT(deck[0], 5);
  EXPECT_GT(deck[1], 5);
  // Every goal has a linked ground node within 240 m.
  std::vector<P2> goals = {{bake::START_X, bake::START_Z}, {-165, -603}, {286, -859}};
  for (const auto& p : bake::SHORE_PLACES) goals.push_back(p.parking);
  for (const P2& g : goals) {
    double best = 1e9;
    for (size_t i = 0; i < n; ++i)
      if (!adj[i].empty() && ys[i] <= 0) best = std::min(best, bake::length(pos[i] - g));
    EXPECT_LT(best, 240.0) << g.x << ", " << g.z;
  }
}

TEST(CityArchive, AerialTilesHaveTheirParts) {
  const auto index = main_index();
  int tiles = 0, labelled = 0;
  for (int t = 0; t < 1200; ++t) {
    const Entry e = entry(index, 4945 + t);
    if (e.stored == 0) continue;
    auto raw = inflate(e);
    ASSERT_TRUE(raw);
    const auto parts = split_parts(*raw);
    ASSERT_GE(parts.size(), 5u);
    EXPECT_EQ(parts[1].size() % 12, 0u);
    EXPECT_EQ(parts[2].size() % 20, 0u);
    EXPECT_EQ(parts[4].size(), 173056u);
    const std::string text(parts[3].begin(), parts[3].end());
    // With exceptions turned off, malformed text yields a discarded value that is not an array, so
    // the next line fails with the text shown instead of the parser throwing.
    const nlohmann::json labels = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(labels.is_array()) << text.substr(0, 200);
    for (const auto& l : labels) {
      ASSERT_TRUE(l.is_array() && l.size() == 5 && l[3].is_string() && l[4].is_string());
    }
    // Adds 1 for a tile with at least one label. An empty list is valid, and the test asks for
    // labels on more than ten tiles in all.
    labelled += !labels.empty();
    ++tiles;
  }
  EXPECT_GT(tiles, 40);
  EXPECT_GT(labelled, 10);
}

// ---- the resources ------------------------------------------------------------------------------

TEST(Resources, RecordInvariantsAndTheSectorCheck) {
  auto district = load("district");
  ASSERT_TRUE(district);
  const engine::ImageRef atlas = district->image("shop_atlas");
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->width, 1024);
  EXPECT_EQ(atlas->height, 1024);
  int themes[3] = {0, 0, 0};
  size_t trim_total = 0;
  // Floats in a record of each quarter field. A total that is not a multiple of the stride would
  // mean a torn record and shift each one after it.
  const std::map<std::string, size_t> strides = {{"entries", 5}, {"yards", 4}, {"pockets", 5}, {"porches", 4}, {"rim", 4},
                                                 {"stones", 6},  {"scrub", 6}, {"terraces", 7}};
  for (int q = 0; q < 25; ++q) {
    char n[32];
    std::snprintf(n, sizeof n, "quarter_%02d", q);
    auto r = load(n);
    ASSERT_TRUE(r);
    const auto& shops = r->floats("shops");
    const auto& trim = r->floats("trim");
    ASSERT_EQ(shops.size() % 16, 0u);  // exit 5
    ASSERT_EQ(trim.size() % 16, 0u);
    trim_total += trim.size() / 16;
    for (size_t k = 0; k < shops.size(); k += 16) {
      // The theme is stored as half its number: 0, 0.5 and 1 become 0, 1 and 2. Rounding absorbs
      // the float error.
      const int theme = static_cast<int>(std::lround(2.0 * shops[k + 12]));
      ASSERT_TRUE(theme >= 0 && theme <= 2);  // exit 8
      // The first twelve floats read as a 3 by 4 matrix by rows, with the pane's centre at 3, 7
      // and 11, its width axis at 0 and 8, and its facing at 2 and 10. With a unit facing, the
      // cross product is the width across it: axis (8.4, 0) and facing (0, 1) give 8.4. A mirrored
      // pane gives a negative value and fails.
      const double cross = shops[k + 0] * shops[k + 10] - shops[k + 8] * shops[k + 2];
      ASSERT_NEAR(cross, 8.4, 8.4e-5);
      ASSERT_NEAR(std::hypot(shops[k + 2], shops[k + 10]), 1.0, 1e-5);
      // The landing lies inside the walk job's window.
      const double lx = shops[k + 3] + 1.6 * shops[k + 2], lz = shops[k + 11] + 1.6 * shops[k + 10];
      // The landing is 1.6 m in front of the pane along its facing. The window is centred on the
      // core, at (-500, -675), and its 960 m reach ends 40 m short of the core's edge on each
      // side.
      EXPECT_LT(std::fabs(lx + 500), 960);
      EXPECT_LT(std::fabs(lz + 675), 960);
      ++themes[theme];
    }
    for (const auto& [field, stride] : strides) EXPECT_EQ(r->floats(field).size() % stride, 0u) << n << " " << field;
    // A quarter's own resource holds records; its surfaces are in the three layer resources loaded
    // next.
    EXPECT_TRUE(r->list("meshes").empty());
    for (int k = 1; k <= 3; ++k) {
      auto layer = load(std::string(n) + "_" + std::to_string(k));
      const auto* s = layer->find("sector_surface")->get<engine::SurfaceArrays>();
      ASSERT_TRUE(s);
      // An index past the last position would make each reader of the surface, surface_height and
      // baked_strips among them, read outside the array.
      for (uint32_t i : s->indices) ASSERT_LT(i, s->positions.size());
    }
  }
  EXPECT_GE(trim_total, 5000u);  // exit 6
  for (int t = 0; t < 3; ++t) EXPECT_GT(themes[t], 0) << t;
  // District records: whole strides, drive headers that count their points.
  EXPECT_EQ(district->floats("signals").size() % 8, 0u);
  EXPECT_EQ(district->floats("benches").size() % 4, 0u);
  EXPECT_EQ(district->points("junctions").size() % 2, 0u);
  EXPECT_EQ(district->points("rails").size() % 2, 0u);
  EXPECT_EQ(district->points("streets").size() % 2, 0u);
  // The drives are one flat list of points. A route begins with a header point whose x is the
  // count n, and n points follow it, so after a header of 3 the next header lies four points on.
  const auto& drives = district->points("drives");
  size_t at = 0;
  int routes = 0;
  while (at < drives.size()) {
    const float n = drives[at].x;
    ASSERT_TRUE(n >= 2 && n == std::round(n));
    at += 1 + static_cast<size_t>(n);
    ++routes;
  }
  EXPECT_EQ(at, drives.size());
  EXPECT_GE(routes, 2);
  const auto meshes = district->meshes("meshes");
  ASSERT_GE(meshes.size(), 62u);
  // Meshes are addressed by slot number, not by name: baked_ground takes the terrain from slot 0,
  // and the markings test reads slot 6. Inserting a mesh in front of these would break such
  // readers.
  for (int slot : {0, 5, 6, 34, 35}) ASSERT_TRUE(meshes[static_cast<size_t>(slot)] && !meshes[static_cast<size_t>(slot)]->empty()) << slot;
  ASSERT_EQ(district->shapes("colliders").size(), 3u);
  EXPECT_FALSE(district->points("rails").empty());
}

// The highest point of a baked surface at (x, z), or minus infinity off it.
double surface_height(const engine::SurfaceArrays& s, double x, double z) {
  // Minus infinity lies below any real height, so a point off the surface fails a nearness check
  // instead of passing as level zero.
  double best = -INFINITY;
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    const engine::vec3 a = s.positions[s.indices[t]], b = s.positions[s.indices[t + 1]], c = s.positions[s.indices[t + 2]];
    // This is twice the signed area of the triangle seen from above. An upright triangle has next
    // to none, so it is skipped; it covers no ground, and the division below would blow up.
    const double d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
    if (std::fabs(d) < 1e-9) continue;
    const double u = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
    const double v = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
    // u, v and 1 - u - v are the weights of the three corners, and all lie between 0 and 1 inside
    // the triangle. The small allowance keeps a point on a shared edge from falling between two
    // triangles. Weights 0.5, 0.25 and 0.25 on heights 4, 8 and 0 give 4.
    if (u < -1e-6 || v < -1e-6 || u + v > 1.0 + 1e-6) continue;
    best = std::max(best, u * a.y + v * b.y + (1.0 - u - v) * c.y);
  }
  return best;
}

TEST(Resources, TerracesStepWithTheGroundAndTheirFlightsMatchTheirRise) {
  // Every railing kind among the core quarters' flights; each flight lands on the ground at its
  // foot and meets its platform at its top; each wall's coping lies level with the platform and
  // its foot under the ground before it.
  std::set<int> kinds;
  int flights = 0, walls = 0;
  for (int q = 0; q < 25; ++q) {
    char n[32];
    std::snprintf(n, sizeof n, "quarter_%02d", q);
    auto packet = load(n);
    auto paths = load(std::string(n) + "_3");
    ASSERT_TRUE(packet && paths);
    const auto* surface = paths->find("sector_surface")->get<engine::SurfaceArrays>();
    ASSERT_TRUE(surface);
    const std::vector<float>& rows = packet->floats("terraces");
    // A terrace row is x, y, z, yaw, length, height and kind. Kinds 3 and up are treated as
    // flights and kind 0 as a wall; rows of other kinds are passed over.
    for (size_t k = 0; k + 7 <= rows.size(); k += 7) {
      const int kind = static_cast<int>(std::lround(rows[k + 6]));
      const float yaw = rows[k + 3], length = rows[k + 4], height = rows[k + 5];
      const engine::vec3 origin(rows[k], rows[k + 1], rows[k + 2]);
      // The piece's own axes, turned about the vertical. At yaw 0 they are the world's x and z; at
      // a quarter turn its x points along world -z and its z along world +x.
      const engine::vec3 x(std::cos(yaw), 0.0f, -std::sin(yaw)), z(std::sin(yaw), 0.0f, std::cos(yaw));
      if (kind >= 3) {
        kinds.insert(kind);
        ++flights;
        // A flight runs four lengths along its x axis and climbs one height, 0.44 of it below the
        // origin and 0.56 above. With length 1.5 and height 2, the foot is 3 m back and 0.88 m
        // down, the top 3 m ahead and 1.12 m up.
        const engine::vec3 foot = origin + x * (-2.0f * length) + engine::vec3(0.0f, -0.44f * height, 0.0f);
        const engine::vec3 top = origin + x * (2.0f * length) + engine::vec3(0.0f, 0.56f * height, 0.0f);
        EXPECT_NEAR(foot.y, baked_ground(foot.x, foot.z), 0.06) << n << " flight at " << origin.x << " " << origin.z;
        // The platform is sampled 1 m past the top step, away from the edge where flight and
        // platform meet.
        const engine::vec3 beyond = top + x * 1.0f;
        EXPECT_NEAR(top.y, surface_height(*surface, beyond.x, beyond.z), 0.01) << n << " flight at " << origin.x;
        EXPECT_GT(height, 0.5f);
        // The limit is rise over run: a flight of length 1.5 runs 6 m, so it may climb less than
        // 2.16 m.
        EXPECT_LT(height / (4.0f * length), 0.36f) << "a steep flight";
      } else if (kind == 0) {
        ++walls;
        const double coping = origin.y + 1.0515 * height;
        // A wall's z axis points away from its platform, so the paving is sampled 1 m behind the
        // wall and the open ground, further down, 0.6 m in front.
        const engine::vec3 behind = origin + z * -1.0f;
        EXPECT_NEAR(coping, surface_height(*surface, behind.x, behind.z), 0.02) << n << " wall at " << origin.x;
        for (const float along : {-2.9f, 0.0f, 2.9f}) {
          const engine::vec3 before = origin + x * (along * length) + z * 0.6f;
          // The wall's lower end, 0.8 of its height below the origin, must be more than 10 cm
          // under the ground. It is tested at the middle and near both ends, since the ground may
          // slope along the wall.
          EXPECT_LT(origin.y - 0.8 * height, baked_ground(before.x, before.z) - 0.1) << n << " wall at " << origin.x;
        }
      }
    }
  }
  // Set equality works both ways: each of the four kinds has to occur, and no kind above 6 may.
  EXPECT_EQ(kinds, (std::set<int>{3, 4, 5, 6}));
  EXPECT_GE(flights, 8);
  EXPECT_EQ(walls, 4 * flights);
}

TEST(Resources, GuidedShopDoorsExist) {
  for (const auto& g : bake::GUIDED_SHOPS) {
    const int cell = bake::cell_of(g.landing.x, g.landing.z);
    const int q = bake::quarter_of_cell(cell);
    // The assertion also fixes the quarter that is loaded below, so moving a guided shop to
    // another quarter means changing this number.
    ASSERT_EQ(q, 12);
    char n[32];
    std::snprintf(n, sizeof n, "quarter_%02d", q);
    const engine::ResourceRef quarter = load(n);
    const auto& shops = quarter->floats("shops");
    bool found = false;
    for (size_t k = 0; k + 16 <= shops.size(); k += 16) {
      const int theme = static_cast<int>(std::lround(2.0 * shops[k + 12]));
      // The landing is rebuilt from the pane's record: 1.6 m ahead of its centre, as in the record
      // test, and 1.7 m below it.
      const double lx = shops[k + 3] + 1.6 * shops[k + 2], ly = shops[k + 7] - 1.7, lz = shops[k + 11] + 1.6 * shops[k + 10];
      // Theme and place must agree in the same record, so a shop of the wrong theme at the right
      // spot does not count. The distance is taken in all three dimensions.
      found = found || (theme == g.theme && std::hypot(lx - g.landing.x, ly - g.y, lz - g.landing.z) < 0.4);
    }
    EXPECT_TRUE(found) << g.landing.x << ", " << g.landing.z;
  }
}

// The game's walk job follows these points from shop to shop: each shop's house stands clear of
// the legs that come to its door and leave it, so a walker following the arrows walks up to the
// door from the front and away past the house, never into its walls.
TEST(Resources, GuidedTrailsMatchTheGameAndPassTheShops) {
  for (size_t t = 0; t < bake::GUIDED_TRAILS.size(); ++t) {
    const auto& game = city::stroll::TRAIL[t];
    const auto& ours = bake::GUIDED_TRAILS[t];
    const size_t skip = t == 0 ? 0 : 1;  // later trails start from the previous shop's landing
    // Only count tells how many points of a trail are in use, so lengths are compared before the
    // loop reads points by number.
    ASSERT_EQ(static_cast<size_t>(ours.count), game.count + skip);
    for (size_t i = 0; i < game.count; ++i) {
      // The game's points are offsets from its ORIGIN, and their second coordinate, called y
      // there, is z on the ground here.
      EXPECT_NEAR(ours.points[i + skip].x, city::stroll::ORIGIN.x + game.points[i].x, 1e-3);
      EXPECT_NEAR(ours.points[i + skip].z, city::stroll::ORIGIN.y + game.points[i].y, 1e-3);
    }
  }
  const bake::CityPlan plan(1);
  const auto inside = [](P2 p, const std::vector<P2>& r) {
    bool in = false;
    // Counts the edges crossed by a ray from p towards +x; an odd number means inside. j trails i
    // and starts at the last corner, which closes the outline. An edge level in z fails the first
    // test, so the division cannot be by zero.
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
      if ((r[i].z > p.z) != (r[j].z > p.z) && p.x < (r[j].x - r[i].x) * (p.z - r[i].z) / (r[j].z - r[i].z) + r[i].x) {
        in = !in;
      }
    }
    return in;
  };
  // Metres from a leg to a house outline, zero when the leg enters it.
  const auto gap = [&](P2 a, P2 b, const std::vector<P2>& r) {
    double d = 1e9;
    // The leg is sampled at 65 points, ends included, which is one every metre on a leg of 64 m.
    for (int s = 0; s <= 64; ++s) {
      const P2 p = a + (b - a) * (s / 64.0);
      // Tested before the distances, because a point deep inside a large house can be far from its
      // outline and would otherwise look clear of it.
      if (inside(p, r)) return 0.0;
      for (size_t e = 0; e < r.size(); ++e) d = std::min(d, bake::distance_to_segment(p, r[e], r[(e + 1) % r.size()]));
    }
    return d;
  };
  // The guided houses come first in the plan, in the order of their themes.
  for (size_t h = 0; h < bake::GUIDED_SHOPS.size(); ++h) {
    const auto& r = plan.houses[h].outline;
    for (const auto& trail : bake::GUIDED_TRAILS) {
      for (int k = 0; k + 1 < trail.count; ++k) {
        const P2 a = trail.points[static_cast<size_t>(k)], b = trail.points[static_cast<size_t>(k) + 1];
        EXPECT_GE(gap(a, b, r), 1.0) << "leg " << a.x << "," << a.z << " -> " << b.x << "," << b.z << " shop " << h;
      }
    }
  }
}

// ---- places -------------------------------------------------------------------------------------

TEST(Places, StartLiesOnAStreetWithTheDrivewayClear) {
  const bake::CityPlan plan(1);
  auto district = load("district");
  const P2 start{bake::START_X, bake::START_Z};
  // These two unit directions, ahead and to the right of the car, turn the corridor into a plain
  // box of distances along and across for the rest of the test.
  const P2 f = bake::facing(bake::HEADING), side = bake::right_of(f);
  // On a road carriageway, at the start height, level within the corridor.
  EXPECT_LT(plan.street_clearance(start), -2.38 - 1.0);
  EXPECT_NEAR(plan.road_y(start.x, start.z), bake::START_Y, 0.5);
  for (double t = -12; t <= 10; t += 2) {
    for (double u = -3; u <= 3; u += 1.5) {
      const P2 p = start + f * t + side * u;
      const P2 q = p + f * 2.0;
      // The slope is taken over 2 m along the heading, so the road may rise or fall by less than
      // 0.3 m in that step.
      EXPECT_LT(std::fabs(plan.road_y(q.x, q.z) - plan.road_y(p.x, p.z)) / 2.0, 0.15);
      // The clearance is negative on the carriageway and grows more negative away from its edge,
      // so each sampled point must lie more than 2.38 m inside.
      EXPECT_LT(plan.street_clearance(p), -2.38);
    }
  }
  // The sample drive: 140 m of road ahead, above water.
  for (double t = 0; t <= 140; t += 5) {
    const P2 p = start + f * t;
    EXPECT_LT(plan.street_clearance(p), 0.0) << t;
    EXPECT_GT(plan.ground(p.x, p.z), 0.25);
  }
  // Nothing of the baked records stands in the corridor, 12 m behind to 10 m ahead, +-3 m.
  auto in_corridor = [&](float x, float z, double margin) {
    // Splits the offset from the start into metres ahead and metres to the right. The margin
    // widens the box on all four sides, to allow for the size of the thing that stands at the
    // point.
    const P2 d = P2{x, z} - start;
    const double t = bake::dot(d, f), u = bake::dot(d, side);
    return t > -12 - margin && t < 10 + margin && std::fabs(u) < 3 + margin;
  };
  for (const char* field : {"lights", "avenue", "gardens", "path"})
    for (const auto& p : district->points(field)) EXPECT_FALSE(in_corridor(p.x, p.z, 1.0)) << field;
  for (const auto& p : district->points("drives")) EXPECT_FALSE(in_corridor(p.x, p.z, 3.0));
  const auto& benches = district->floats("benches");
  for (size_t k = 0; k + 4 <= benches.size(); k += 4) EXPECT_FALSE(in_corridor(benches[k], benches[k + 2], 1.0));
  // A bench a short walk from the start, off the carriageway, facing the street it stands by.
  bool bench_near = false;
  for (size_t k = 0; k + 4 <= benches.size(); k += 4) {
    const P2 seat{benches[k], benches[k + 2]};
    if (bake::length(seat - start) > 30.0) continue;
    bench_near = true;
    // Here the clearance has to be positive: the bench stands more than 1 m beyond the edge of the
    // carriageway.
    EXPECT_GT(plan.street_clearance(seat), 1.0);
    EXPECT_NEAR(benches[k + 1], plan.ground(seat.x, seat.z), 0.01);
    // It looks toward the start street.
    EXPECT_GT(bake::dot(bake::facing(benches[k + 3]), start - seat), 0.0);
  }
  EXPECT_TRUE(bench_near);
  auto q12 = load("quarter_12");
  for (const auto& p : q12->points("forest")) EXPECT_FALSE(in_corridor(p.x, p.z, 1.0));
  for (const bake::House& h : plan.houses)
    for (const P2& c : h.outline) EXPECT_FALSE(in_corridor(static_cast<float>(c.x), static_cast<float>(c.z), 1.0));
  // Routes within 234 m of the start: a wide and a narrow one.
  bool wide = false, narrow = false;
  for (const bake::Drive& d : plan.drives) {
    bool near = false;
    for (const bake::P3& p : d.pts) near = near || bake::length(P2{p.x, p.z} - start) < 234.0;
    // The conditional picks which flag to set: a class above 2 counts as wide and the others as
    // narrow. One near point is enough for a route.
    if (near) (d.klass > 2 ? wide : narrow) = true;
  }
  EXPECT_TRUE(wide);
  EXPECT_TRUE(narrow);
}

TEST(Places, StartLiesInTheRightHandLaneOfItsStreet) {
  // Traffic keeps right, so the car starts right of the start street's centre line, clear of
  // both the centre and the kerb.
  const bake::CityPlan plan(1);
  const P2 start{bake::START_X, bake::START_Z};
  const P2 f = bake::facing(bake::HEADING);
  double best = 1e30, off = 0.0, along = 0.0;
  int kind = 0;
  for (const bake::Street& st : plan.streets) {
    // Streets of kind 0 are skipped, so the car's lane is judged against the nearest street of
    // another kind.
    if (st.kind == 0) continue;
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const double d = bake::distance_to_segment(start, st.pts[k], st.pts[k + 1]);
      if (d >= best) continue;
      P2 dir = bake::normalized(st.pts[k + 1] - st.pts[k]);
      // The points may be stored in either order. Turning the segment to run with the heading
      // makes its right the driver's right; otherwise the sign of the offset would depend on how
      // the street was drawn.
      if (bake::dot(dir, f) < 0.0) dir = dir * -1.0;
      best = d;
      along = bake::dot(dir, f);
      // The signed distance to the right of the centre line. Any point on the segment gives the
      // same value, because the part along the street drops out of the product.
      off = bake::dot(start - st.pts[k], bake::right_of(dir));
      kind = st.kind;
    }
  }
  EXPECT_GT(along, 0.99);  // the street runs along the heading
  EXPECT_GT(off, 1.0);
  // With a half width of 5 m, for example, the start has to lie between 1 and 4 m right of the
  // centre.
  EXPECT_LT(off, bake::half_width(kind) - 1.0);
}

TEST(Places, WaterfrontSpotsLookOverWaterAndParkingIsDry) {
  for (size_t id = 0; id < bake::SHORE_PLACES.size(); ++id) {
    const auto& p = bake::SHORE_PLACES[id];
    EXPECT_GT(baked_ground(p.spot.x, p.spot.z), 0.25) << id;
    EXPECT_GT(baked_ground(p.parking.x, p.parking.z), 0.25) << id;
    if (!p.waterfront) continue;
    double lowest = 1e9;
    // Searches 72 bearings, 5 degrees apart, at six distances from 5 to 30 m, 432 samples in all,
    // and keeps the lowest ground.
    for (int a = 0; a < 72; ++a) {
      for (double r = 5; r <= 30; r += 5) {
        const double ang = a * 3.14159265358979 / 36.0;
        lowest = std::min(lowest, baked_ground(p.spot.x + r * std::cos(ang), p.spot.z + r * std::sin(ang)));
      }
    }
    EXPECT_LT(lowest, 0.12) << "no water within 30 m of spot " << id;
    EXPECT_LT(baked_ground(p.aim.x, p.aim.z), 0.12) << "aim of place " << id << " is not over water";
  }
}

TEST(Places, BridgesRiseOverWaterAndMeetTheGround) {
  const bake::CityPlan plan(1);
  for (const bake::Bridge& b : plan.bridges) {
    EXPECT_TRUE(plan.water(b.centre.x, b.centre.z));
    EXPECT_GE(b.mid, 46.0);
    // The deck is checked at both ends, half a span either side of the centre, where a step of
    // more than 5 cm to the road would show.
    for (double t : {-b.half, b.half}) {
      const P2 e = b.at(t);
      EXPECT_NEAR(b.deck_y(t), plan.road_y(e.x, e.z), 0.05);
    }
  }
}

}  // namespace

namespace {

TEST(Places, RingFitsEveryOffsetTheTrafficUses) {
  auto district = load("district");
  const auto& path = district->points("path");
  ASSERT_GE(path.size(), 2u);
  // The distance travelled along the path at each of its points, so steps of 30 and 40 m give 0,
  // 30 and 70. Positions on the ring are compared as such distances.
  std::vector<double> offsets{0.0};
  for (size_t k = 1; k < path.size(); ++k)
    offsets.push_back(offsets.back() + std::hypot(path[k].x - path[k - 1].x, path[k].z - path[k - 1].z));
  const double inbound = offsets.back();
  EXPECT_GE(inbound, 1850.0);
  const auto& junctions = district->points("junctions");
  std::vector<double> at;
  // Junctions come as pairs of points, and the first of each pair is the one placed on the path.
  for (size_t k = 0; k + 1 < junctions.size(); k += 2) {
    double best = 1e9, o = 0;
    for (size_t i = 0; i < path.size(); ++i) {
      const double d = std::hypot(path[i].x - junctions[k].x, path[i].z - junctions[k].z);
      // The junction takes the offset of the nearest path point, with no interpolation between
      // points; the next check keeps that point within 3 m.
      if (d < best) best = d, o = offsets[i];
    }
    EXPECT_LT(best, 3.0);
    EXPECT_GT(o, 16.5);
    EXPECT_LT(o, inbound - 16.5);
    // Each junction keeps 45 m from both bays. One at 300 m is 101 and 108 m away and passes; one
    // at 240 m is 41 m from the first and fails. The stretch from 1500 to 1810 m is barred as
    // well, and junctions stay 60 m apart.
    for (double bay : {199.0, 408.0}) EXPECT_GT(std::fabs(o - bay), 45.0);
    EXPECT_TRUE(o < 1500.0 || o > 1810.0);
    for (double prev : at) EXPECT_GE(std::fabs(o - prev), 60.0);
    at.push_back(o);
  }
  EXPECT_GE(at.size(), 3u);
  // Each junction has twelve signal records of eight floats, so three junctions give 288.
  EXPECT_EQ(district->floats("signals").size(), at.size() * 12 * 8);
}

TEST(Places, CoreTerrainMeetsTheOuterGround) {
  // Along the west and north edges of the core, the core terrain and the neighbouring sector
  // blocks give the same height (where there is land; sea cells may have no block).
  int compared = 0;
  // The step does not divide the 12.5 m or 25 m grid spacing, so most of the compared points fall
  // between samples, where two differently spaced grids could disagree.
  for (double t = 0; t < 2000; t += 7.3) {
    // Each pair lies 1 mm apart across the edge, so one point reads the core terrain and the other
    // the neighbouring block.
    const P2 pairs[2][2] = {{{-1500.0, -1675.0 + t}, {-1500.001, -1675.0 + t}}, {{-1500.0 + t, -1675.0}, {-1500.0 + t, -1675.001}}};
    for (const auto& pr : pairs) {
      const double inside = baked_ground(pr[0].x, pr[0].z), outside = baked_ground(pr[1].x, pr[1].z);
      if (inside < 0.25) continue;
      EXPECT_NEAR(inside, outside, 0.02) << pr[0].x << ", " << pr[0].z;
      ++compared;
    }
  }
  EXPECT_GT(compared, 200);
}

// ---- surfaces that meet --------------------------------------------------------------------------

// The road and path surfaces the game draws, as baked: the core quarters' layers 2 and 3 and the
// strip parts of every sector block, each triangle with the piece it belongs to.
struct StripTriangle {
  engine::vec3 a, b, c;
  size_t piece = 0;
};
const std::vector<StripTriangle>& baked_strips() {
  // Built on the first call and kept, because collecting the strips means loading the layers and
  // inflating the sector blocks.
  static const std::vector<StripTriangle> all = [] {
    std::vector<StripTriangle> out;
    size_t pieces = 0;
    // The core's path layers also hold the terraces' platforms and flight bases, which stand on
    // the ground by design: those are left out.
    const bake::CityPlan plan(1);
    // A triangle is left out by its centre, so one that reaches slightly over the edge of a
    // terrace site is still kept or dropped as a whole.
    auto terrace = [&](const engine::vec3& p) {
      for (const bake::TerraceSite& t : plan.terrace_sites) {
        if (t.covers({p.x, p.z}, 0.01)) return true;
      }
      return false;
    };
    auto add = [&](const engine::SurfaceArrays& s, int lanes) {
      // A row of lanes points gives lanes - 1 quads of six indices: 36 for the seven-point roads
      // and 18 for the four-point paths. Dividing a triangle's first index by this gives its
      // piece, which holds as long as the surface lists its pieces one after another.
      const size_t per_piece = static_cast<size_t>(lanes - 1) * 6;
      for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
        const engine::vec3 a = s.positions[s.indices[t]], b = s.positions[s.indices[t + 1]], c = s.positions[s.indices[t + 2]];
        if (terrace((a + b + c) / 3.0f)) continue;
        out.push_back({a, b, c, pieces + t / per_piece});
      }
      // Moves the numbering past this surface, so that pieces of different surfaces cannot share a
      // number. The extra 1 covers a last piece that is not whole.
      pieces += s.indices.size() / per_piece + 1;
    };
    for (int q = 0; q < 25; ++q) {
      for (int layer : {2, 3}) {
        char name[32];
        std::snprintf(name, sizeof name, "quarter_%02d_%d", q, layer);
        const auto r = load(name);
        const auto* s = r ? r->find("sector_surface")->get<engine::SurfaceArrays>() : nullptr;
        if (s != nullptr) add(*s, layer == 2 ? 7 : 4);
      }
    }
    const std::vector<int32_t> index = main_index();
    for (int c = 0; c < 4941; ++c) {
      const Entry e = entry(index, c);
      if (e.stored == 0) continue;
      const auto raw = inflate(e);
      const auto parts = raw ? split_parts(*raw) : std::vector<std::vector<uint8_t>>{};
      if (parts.size() < 4) continue;
      // Sector blocks store strip rows rather than triangles, so the baker's own strip_surface
      // builds them; the core layers above are already triangles.
      add(bake::strip_surface(floats_of(parts[2], 0, parts[2].size()), 7), 7);
      add(bake::strip_surface(floats_of(parts[3], 0, parts[3].size()), 4), 4);
    }
    return out;
  }();
  return all;
}

TEST(Surfaces, NoGroundRisesThroughARoadOrPath) {
  // Sampled over every triangle: the ground grid stays below the asphalt and the paving by most of
  // the strips' clearance (the baker lifts a strip over the ground's folds between its rows).
  double lowest = 1e9;
  engine::vec3 where{0.0f};
  for (const StripTriangle& t : baked_strips()) {
    constexpr int STEPS = 6;
    for (int i = 0; i <= STEPS; ++i) {
      // Keeping i + k within STEPS keeps the point inside the triangle. That makes 28 samples
      // each, corners and edges included.
      for (int k = 0; i + k <= STEPS; ++k) {
        const float u = static_cast<float>(i) / STEPS, v = static_cast<float>(k) / STEPS;
        const engine::vec3 p = t.a + (t.b - t.a) * u + (t.c - t.a) * v;
        const double clear = p.y - baked_ground(p.x, p.z);
        if (clear < lowest) lowest = clear, where = p;
      }
    }
  }
  EXPECT_GT(lowest, 0.6 * bake::STRIP_CLEARANCE) << "the ground shows through at " << where.x << ", " << where.z;
}

// Whether two triangles overlap on the ground plane by more than `margin` across every separating
// direction (so triangles that only share an edge or touch do not count).
bool overlap_xz(const StripTriangle& s, const StripTriangle& t, double margin) {
  const engine::vec3* a[3] = {&s.a, &s.b, &s.c};
  const engine::vec3* b[3] = {&t.a, &t.b, &t.c};
  for (const auto* tri : {a, b}) {
    for (int e = 0; e < 3; ++e) {
      // A direction at right angles to the edge. Two convex shapes are apart exactly when their
      // shadows on one such direction are, so the six edges of both triangles are enough to try.
      const double nx = -(tri[(e + 1) % 3]->z - tri[e]->z), nz = tri[(e + 1) % 3]->x - tri[e]->x;
      const double len = std::hypot(nx, nz);
      // An edge with no length on the ground belongs to a triangle that covers none, so it cannot
      // overlap anything.
      if (len < 1e-9) return false;
      double lo_a = 1e30, hi_a = -1e30, lo_b = 1e30, hi_b = -1e30;
      for (int k = 0; k < 3; ++k) {
        // Dividing by the length of the normal puts the shadows in metres, which lets the margin
        // be a distance.
        const double pa = (a[k]->x * nx + a[k]->z * nz) / len, pb = (b[k]->x * nx + b[k]->z * nz) / len;
        lo_a = std::min(lo_a, pa), hi_a = std::max(hi_a, pa), lo_b = std::min(lo_b, pb), hi_b = std::max(hi_b, pb);
      }
      // Shadows from 0 to 2 and from 1.97 to 4 share 0.03 m, less than a margin of 0.05, so the
      // triangles count as merely touching.
      if (std::min(hi_a, hi_b) - std::max(lo_a, lo_b) < margin) return false;
    }
  }
  return true;
}

TEST(Surfaces, NoTwoStripPiecesOverlap) {
  // Where streets meet, the lesser one ends at the other's band instead of running on through it,
  // and bends share a mitred row: no two pieces lie on the same ground (they would flicker).
  const std::vector<StripTriangle>& all = baked_strips();
  ASSERT_GT(all.size(), 10000u);
  std::map<std::pair<int, int>, std::vector<size_t>> cells;  // 10 m cells a triangle's box touches
  for (size_t i = 0; i < all.size(); ++i) {
    const StripTriangle& t = all[i];
    // Rounds down instead of casting, which would cut towards zero and put -3 m and 3 m into the
    // same cell.
    const int x0 = static_cast<int>(std::floor(std::min({t.a.x, t.b.x, t.c.x}) / 10.0f));
    const int x1 = static_cast<int>(std::floor(std::max({t.a.x, t.b.x, t.c.x}) / 10.0f));
    const int z0 = static_cast<int>(std::floor(std::min({t.a.z, t.b.z, t.c.z}) / 10.0f));
    const int z1 = static_cast<int>(std::floor(std::max({t.a.z, t.b.z, t.c.z}) / 10.0f));
    for (int x = x0; x <= x1; ++x)
      for (int z = z0; z <= z1; ++z) cells[{x, z}].push_back(i);
  }
  int overlaps = 0;
  std::set<std::pair<size_t, size_t>> seen;
  for (const auto& [cell, list] : cells) {
    for (size_t p = 0; p < list.size(); ++p) {
      for (size_t q = p + 1; q < list.size(); ++q) {
        const StripTriangle& s = all[list[p]];
        const StripTriangle& t = all[list[q]];
        // Triangles that share several cells meet more than once, and the set lets each pair count
        // once. Cells are filled in rising order, so a pair has the same form everywhere. The
        // insertion comes last, so only pairs that overlap are stored.
        if (s.piece == t.piece || !overlap_xz(s, t, 0.05) || !seen.insert({list[p], list[q]}).second) continue;
        // All overlaps are counted for the check at the end, but only the first five are printed,
        // to keep a bad bake readable.
        if (++overlaps <= 5)
          ADD_FAILURE() << "pieces overlap near " << s.a.x << ", " << s.a.z << " | " << s.b.x << "," << s.b.z << " " << s.c.x << "," << s.c.z << " vs " << t.a.x << "," << t.a.z << " " << t.b.x << "," << t.b.z << " " << t.c.x << "," << t.c.z;
      }
    }
  }
  EXPECT_EQ(overlaps, 0);
}

TEST(Surfaces, StreetsStayCoveredWhereTheyMeet) {
  // Cutting a street at the band it runs into leaves no gap: every point of every street's line
  // lies on some strip.
  const bake::CityPlan plan(1);
  // Each street's strips' box on the ground, to ask only the streets that might cover a point.
  std::vector<std::array<double, 4>> boxes(plan.strips.size(), {1e30, 1e30, -1e30, -1e30});
  // A box starts inside out, with its low corner above its high one, so a street without strips
  // contains no point and is passed over.
  for (size_t o = 0; o < plan.strips.size(); ++o) {
    for (const bake::StripPiece& piece : plan.strips[o]) {
      for (const bake::StripRow* r : {&piece.a, &piece.b}) {
        for (double u : {-1.7, 1.7}) {
          const P2 v = r->centre + r->side * u;
          boxes[o] = {std::min(boxes[o][0], v.x), std::min(boxes[o][1], v.z), std::max(boxes[o][2], v.x), std::max(boxes[o][3], v.z)};
        }
      }
    }
  }
  for (size_t s = 0; s < plan.streets.size(); ++s) {
    const bake::Street& st = plan.streets[s];
    // Streets that belong to a bridge are left out of the coverage check.
    if (st.bridge >= 0) continue;
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const double len = bake::length(st.pts[k + 1] - st.pts[k]);
      for (double t = 0.3; t < len - 0.3; t += 1.7) {
        const P2 p = st.pts[k] + bake::normalized(st.pts[k + 1] - st.pts[k]) * t;
        bool covered = false;
        for (size_t o = 0; o < plan.streets.size() && !covered; ++o) {
          const auto& b = boxes[o];
          // The cheap box test comes first and spares most of the calls to strip_height, which
          // answers with NaN when the point is off that street's strips.
          covered = p.x >= b[0] && p.z >= b[1] && p.x <= b[2] && p.z <= b[3] && !std::isnan(bake::strip_height(plan, o, p));
        }
        EXPECT_TRUE(covered) << "street " << s << " has a gap at " << p.x << ", " << p.z;
        // One gap usually brings many more along the same street, so the test ends at the first.
        if (!covered) return;
      }
    }
  }
}

TEST(Surfaces, MarkingsLieJustOverTheRoadAndShopPanesStandOffTheirWalls) {
  const bake::CityPlan plan(1);
  // The lane markings: over the road surface under them, close enough to read as paint.
  const auto district = load("district");
  const auto& marks = district->meshes("meshes").at(6)->surfaces.at(0).arrays.positions;
  ASSERT_FALSE(marks.empty());
  for (const engine::vec3& m : marks) {
    double road = std::nan("");
    // The markings are looked up on streets 0 and 4 of the plan only, so one painted on another
    // street would find no road and fail below.
    for (size_t s : {size_t{0}, size_t{4}}) {
      const double y = bake::strip_height(plan, s, {m.x, m.z});
      if (!std::isnan(y)) road = y;
    }
    ASSERT_FALSE(std::isnan(road)) << m.x << ", " << m.z;
    EXPECT_GT(m.y - road, 0.02);
    EXPECT_LT(m.y - road, 0.05);
  }
  // Each shop pane stands in front of a wall of its quarter's buildings, not in its plane.
  int shops = 0;
  for (int q = 0; q < 25; ++q) {
    char name[32];
    std::snprintf(name, sizeof name, "quarter_%02d", q);
    const auto records = load(name)->floats("shops");
    std::snprintf(name, sizeof name, "quarter_%02d_1", q);
    const auto layer = load(name);
    const auto* walls = layer->find("sector_surface")->get<engine::SurfaceArrays>();
    ASSERT_TRUE(walls);
    for (size_t k = 0; k + 16 <= records.size(); k += 16) {
      const engine::vec3 o(records[k + 3], records[k + 7], records[k + 11]);
      // Only the horizontal part of the facing is used, brought to length 1 so that the dot
      // products below are distances in metres.
      const engine::vec3 f = glm::normalize(engine::vec3(records[k + 2], 0.0f, records[k + 10]));
      double behind = 1e9;  // distance to the nearest wall facing the same way behind the pane
      for (size_t t = 0; t + 2 < walls->indices.size(); t += 3) {
        const engine::vec3 a = walls->positions[walls->indices[t]], b = walls->positions[walls->indices[t + 1]],
                           c = walls->positions[walls->indices[t + 2]];
        const engine::vec3 n = glm::cross(b - a, c - a);
        // Slivers go first, since normalising a normal of no length would give NaN. The absolute
        // value accepts either winding, and 0.99 allows the wall to be about 8 degrees off the
        // pane's facing.
        if (glm::length(n) < 1e-6f || std::fabs(glm::dot(glm::normalize(n), f)) < 0.99f) continue;
        const double d = glm::dot(o - a, f);
        // The pane's centre, put onto the wall's plane, inside the triangle.
        const engine::vec3 p = o - f * static_cast<float>(d);
        const engine::vec3 e0 = b - a, e1 = c - a, w = p - a;
        const float d00 = glm::dot(e0, e0), d01 = glm::dot(e0, e1), d11 = glm::dot(e1, e1);
        // Weights of the projected centre along the wall's two edges, found from dot products so
        // that they work in any upright plane. The divisor cannot vanish for an exact triangle
        // with area, which the sliver test has made sure of.
        const float d20 = glm::dot(w, e0), d21 = glm::dot(w, e1), den = d00 * d11 - d01 * d01;
        const float v = (d11 * d20 - d01 * d21) / den, u = (d00 * d21 - d01 * d20) / den;
        if (v < 0 || u < 0 || u + v > 1 || std::fabs(d) > 0.5) continue;
        behind = std::min(behind, std::fabs(d));
      }
      ASSERT_LT(behind, 0.5) << "no wall behind the shop pane at " << o.x << ", " << o.z;
      // The pane must stand more than 4 cm off the wall; two surfaces in one plane would flicker
      // against each other.
      EXPECT_GT(behind, 0.04) << "the pane at " << o.x << ", " << o.z << " lies in its wall";
      ++shops;
    }
  }
  EXPECT_GT(shops, 50);
}

}  // namespace
