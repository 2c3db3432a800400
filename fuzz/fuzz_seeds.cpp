// First inputs of the fuzz targets, taken from the baked sample: `fuzz_seeds DATA OUT` writes
// OUT/<target>/<n> for each target of fuzz/ (the name of its program without "_fuzz"). Small pieces
// of the real files, so that the fuzzers start from what the decoders meet in play.
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/vlad.h"
#include "engine/data/file.h"
#include "engine/data/image_codec.h"
#include "engine/data/resource.h"
#include "engine/data/settings.h"
#include "fuzz/fuzz_support.h"
#include "maps/flight_paths.h"
#include "maps/skyline.h"

namespace {

namespace fs = std::filesystem;
using city::fuzzing::Bytes;

constexpr size_t SMALL = 48 * 1024;  // a seed stays small, so that a fuzzer's runs stay quick

// Writes each seed into its target's folder under a number counted from 0 for that target, so the
// file names depend on the order of the put calls.
class Seeds {
 public:
  explicit Seeds(fs::path out) : out_(std::move(out)) {}
  void put(const std::string& target, const Bytes& bytes) {
    const fs::path dir = out_ / target;
    fs::create_directories(dir);
    const int n = count_[target]++;
    city::fuzzing::write_file((dir / std::to_string(n)).string(), bytes);
  }
  void put_text(const std::string& target, const std::string& text) { put(target, Bytes(text.begin(), text.end())); }
  int total() const {
    int n = 0;
    for (const auto& [target, c] : count_) n += c;
    return n;
  }

 private:
  fs::path out_;
  std::map<std::string, int> count_;
};

// The smallest non-empty blocks among the entries [from, to) of the archive, inflated.
std::vector<std::pair<int, Bytes>> smallest_blocks(const city::vlad& atlas, int from, int to, size_t count,
                                                   size_t most = SMALL) {
  // Size first, entry second: sorting then puts the smallest first and breaks ties by entry
  // number, which keeps the choice the same from run to run.
  std::vector<std::pair<int32_t, int>> sizes;
  for (int e = from; e < to; ++e) {
    if (!atlas.present(e)) continue;
    // The index holds three numbers an entry: offset, stored size, inflated size. For entry 5 this
    // reads index[17].
    const int32_t raw = atlas.index[3 * static_cast<size_t>(e) + 2];
    if (raw > 0 && static_cast<size_t>(raw) <= most) sizes.push_back({raw, e});
  }
  std::sort(sizes.begin(), sizes.end());
  std::vector<std::pair<int, Bytes>> out;
  for (size_t k = 0; k < sizes.size() && out.size() < count; ++k) {
    // A block that comes back empty does not count, so the next larger one takes its place.
    Bytes b = atlas.block(sizes[k].second);
    if (!b.empty()) out.push_back({sizes[k].second, std::move(b)});
  }
  return out;
}

// The street graph block cut to its first `nodes` nodes and the links among them.
Bytes small_graph(const Bytes& graph, uint32_t nodes) {
  // The block is a length word, nodes of 12 bytes, a link count and links of 8 bytes. The size
  // test below subtracts 8, which would wrap round on a block shorter than the two words.
  if (graph.size() < 8) return {};
  uint32_t node_bytes = 0;
  std::memcpy(&node_bytes, graph.data(), 4);
  if (node_bytes % 12 != 0 || node_bytes > graph.size() - 8) return {};
  // A block with 24000 node bytes has 2000 nodes; asked for 300, it keeps the first 3600 bytes of
  // them, while its links still start at byte 24008.
  nodes = std::min(nodes, node_bytes / 12);
  Bytes out;
  city::fixture::put_u32(out, nodes * 12);
  out.insert(out.end(), graph.begin() + 4, graph.begin() + 4 + 12 * nodes);
  // Collected apart because the count of the kept links goes before them and is known only after
  // the loop.
  Bytes links;
  uint32_t pairs = 0;
  for (size_t at = 8 + node_bytes; at + 8 <= graph.size(); at += 8) {
    int32_t a = 0, b = 0;
    std::memcpy(&a, graph.data() + at, 4);
    std::memcpy(&b, graph.data() + at + 4, 4);
    // Both ends must be among the kept nodes. These keep their numbers, so a link is copied
    // without renumbering.
    if (a < 0 || b < 0 || static_cast<uint32_t>(a) >= nodes || static_cast<uint32_t>(b) >= nodes) continue;
    city::fixture::put_u32(links, static_cast<uint32_t>(a));
    city::fixture::put_u32(links, static_cast<uint32_t>(b));
    ++pairs;
  }
  city::fixture::put_u32(out, pairs);
  out.insert(out.end(), links.begin(), links.end());
  return out;
}

void resources(Seeds& seeds, const fs::path& data) {
  // The smallest quarter and layer files as they are.
  std::vector<std::pair<uintmax_t, fs::path>> files;
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("quarter_", 0) == 0 && entry.file_size() <= SMALL) files.push_back({entry.file_size(), entry.path()});
  }
  std::sort(files.begin(), files.end());
  std::map<size_t, bool> seen;  // one file of each size
  for (const auto& [size, path] : files) {
    // seen[size] enters the size before seen.size() is read, so the seventh distinct size makes it
    // 7 and is turned away: at most six files are taken.
    if (seen[size] || seen.size() > 6) continue;
    seen[size] = true;
    if (auto bytes = engine::read_whole_file(path.string())) seeds.put("resource", *bytes);
  }
  // The district without its large fields: the records, the walker patterns, a few small meshes.
  engine::ResourceResult district = engine::load_resource((data / "district").string());
  if (!district.ok()) return;
  engine::Resource small;
  for (const auto& [name, value] : district.resource->fields()) {
    // Each field is written alone to learn its size in the file format, and one above 12288 bytes
    // is left out. The limit is per field, so the whole seed may be larger.
    engine::Resource one;
    one.set(name, value);
    if (engine::write_resource(one).size() <= SMALL / 4) small.set(name, value);
  }
  seeds.put("resource", engine::write_resource(small));
}

void archive_parts(Seeds& seeds, const fs::path& data) {
  const city::vlad atlas(data.string());
  if (!atlas.is_open()) return;
  // Four at most, used three times below: as sector seeds, in stored form for gzip, and the first
  // two in the small archive.
  const auto sectors = smallest_blocks(atlas, 0, city::vlad::COUNT, 4);
  // The tiles with the most house rows. They carry a cover of 173,056 bytes: the seeds keep their
  // other parts (cut short) and an empty cover.
  std::vector<std::pair<size_t, int>> busy;
  for (int t = 0; t < city::vlad::TILES; ++t) busy.push_back({atlas.tile_parts(t)[0].size(), t});
  std::sort(busy.rbegin(), busy.rend());
  std::vector<std::pair<int, Bytes>> tiles;
  for (size_t k = 0; k < busy.size() && k < 3 && busy[k].first > 0; ++k) {
    const int entry = city::vlad::FIRST_TILE + busy[k].second;
    const Bytes raw = atlas.block(entry);
    Bytes small;
    const auto parts = city::SectorSurfaces::split_bytes(raw, city::vlad::TILE_PARTS);
    for (size_t p = 0; p < parts.size(); ++p) {
      // Part 4 is the cover. Its length becomes 0 but is still written, so the number of parts
      // stays the same. The others end at 12288 bytes at most, a multiple of 4, so the cut splits
      // no float.
      const size_t keep = p == 4 ? 0 : std::min(parts[p].size(), SMALL / 4);
      city::fixture::put_u32(small, static_cast<uint32_t>(keep));
      small.insert(small.end(), parts[p].begin(), parts[p].begin() + static_cast<std::ptrdiff_t>(keep));
    }
    tiles.push_back({entry, std::move(small)});
  }
  const Bytes graph = small_graph(atlas.block(city::vlad::GRAPH_ENTRY), 300);
  for (const auto& [entry, raw] : sectors) seeds.put("sector", raw);
  // The sectors with the most houses, each part cut to its first rows.
  std::vector<std::pair<size_t, int>> built;
  for (int cell = 0; cell < city::vlad::COUNT; ++cell) {
    // Cell numbers run row by row: COLUMNS + 2 is column 2 of row 1. A cell whose key lies below
    // FIRST_SECTOR is passed over.
    if (atlas.key(cell % city::vlad::COLUMNS, cell / city::vlad::COLUMNS) < city::vlad::FIRST_SECTOR) continue;
    const int32_t raw = atlas.index[3 * static_cast<size_t>(cell) + 2];
    // Ranked by the inflated size in the index, so no block has to be inflated just to be
    // compared.
    built.push_back({static_cast<size_t>(raw), cell});
  }
  std::sort(built.rbegin(), built.rend());
  for (size_t k = 0; k < built.size() && k < 3; ++k) {
    city::SectorSurfaces::Parts parts = city::SectorSurfaces::split(atlas.block(built[k].second));
    std::vector<float>& rows = parts[city::SectorSurfaces::HOUSES];
    // A row is four floats and two more for each unit of its first value, so a 5 there means 14
    // floats. The loop stops at the first row end at or past 2000: from 1996 such a row ends at
    // 2010.
    size_t end = 0;
    while (end + 4 <= rows.size() && end < 2000) end += 4 + 2 * static_cast<size_t>(rows[end]);  // whole rows
    // The last row may claim more floats than there are, so end is held to the size.
    rows.resize(std::min(end, rows.size()));
    for (int p = city::SectorSurfaces::ROADS; p < city::SectorSurfaces::PARTS; ++p) {
      parts[static_cast<size_t>(p)].resize(std::min<size_t>(parts[static_cast<size_t>(p)].size(), 8 * 13 * 4));
    }
    std::vector<std::vector<float>> list(parts.begin(), parts.end());
    seeds.put("sector", city::fixture::sector_block(list));
    // The first byte tells the rows apart: 0 for rows of a sector, 1 for part 0 of an aerial tile
    // further down.
    Bytes houses = {0};
    const Bytes bytes = city::fixture::float_bytes(rows);
    houses.insert(houses.end(), bytes.begin(), bytes.end());
    seeds.put("house_mesher", houses);
  }
  for (const auto& [entry, raw] : tiles) {
    seeds.put("aerial_tiles", raw);
    const auto parts = city::SectorSurfaces::split_bytes(raw, city::vlad::TILE_PARTS);
    if (!parts.empty()) {
      Bytes houses = {1};
      houses.insert(houses.end(), parts[0].begin(), parts[0].end());
      seeds.put("house_mesher", houses);
    }
  }
  if (!graph.empty()) seeds.put("street_graph", graph);
  int pages = 0;
  for (int page = 0; page < city::vlad::COUNT && pages < 3; ++page) {
    if (!atlas.has_details(page)) continue;
    const Bytes raw = city::fixture::float_bytes(atlas.details(page));
    if (raw.empty() || raw.size() > SMALL) continue;
    seeds.put("detail_pages", raw);
    // Counts only the pages written; those skipped do not use up the three.
    ++pages;
  }
  // Stored blocks as the gzip target reads them: the size they inflate to, then the block.
  engine::File file;
  if (file.open((data / city::vlad::ARCHIVE).string())) {
    for (const auto& [entry, raw] : sectors) {
      const size_t at = 3 * static_cast<size_t>(entry);
      // Read from the file itself, by offset and stored size, because atlas.block returns the
      // block already inflated.
      const auto stored = file.read_at(static_cast<uint64_t>(atlas.index[at]), static_cast<size_t>(atlas.index[at + 1]));
      if (!stored) continue;
      Bytes seed;
      city::fixture::put_u32(seed, static_cast<uint32_t>(raw.size()));
      seed.insert(seed.end(), stored->begin(), stored->end());
      seeds.put("gzip", seed);
    }
  }
  // A small whole archive: two sectors, the cut graph, a tile and a detail page.
  city::fixture::ArchiveBuilder small;
  for (size_t k = 0; k < sectors.size() && k < 2; ++k) small.put(sectors[k].first, sectors[k].second);
  if (!graph.empty()) small.put(city::vlad::GRAPH_ENTRY, graph);
  if (!tiles.empty()) small.put(tiles[0].first, tiles[0].second);
  // One whole row of six floats; the fifth, 3, is the one the detail target reads as the kind.
  small.put_detail(0, city::fixture::float_bytes({-9990, 2, -19990, 0.5f, 3, 1}));
  seeds.put("archive", small.finish());
}

// paths.bin cut down to the index and the entry of the tile at the start of an arrival (0, 0).
void traffic_table(Seeds& seeds, const fs::path& data) {
  const auto file = engine::read_whole_file((data / city::skyline::PATHS_FILE).string());
  if (!file || file->size() < city::flight_paths::INDEX_BYTES) return;
  const auto entries = city::flight_paths::read_index(*file, file->size());
  const int tile = city::skyline::tile_at(engine::vec2(0.0f));
  const city::flight_paths::Entry& e = entries[static_cast<size_t>(tile)];
  if (e.stored <= 0) return;
  // All zero at first: the other tiles then have a stored size of 0, and the target passes over
  // such entries.
  Bytes out(city::flight_paths::INDEX_BYTES, 0);
  Bytes head;
  // The entry will follow the index directly, so its offset is the size of out now, before the
  // bytes are appended.
  city::fixture::put_u32(head, static_cast<uint32_t>(out.size()));
  city::fixture::put_u32(head, static_cast<uint32_t>(e.stored));
  city::fixture::put_u32(head, static_cast<uint32_t>(e.inflated));
  // An entry is three words of 4 bytes: tile 10 starts at byte 120.
  std::copy(head.begin(), head.end(), out.begin() + 12 * tile);
  out.insert(out.end(), file->begin() + e.offset, file->begin() + e.offset + e.stored);
  seeds.put("flight_paths", out);
}

void pictures(Seeds& seeds, const fs::path& data) {
  const auto photo = engine::read_whole_file((data / city::vlad::PHOTO_FILE).string());
  if (!photo) return;
  engine::ImageRef image = engine::decode_webp(*photo);
  if (!image) return;
  // A corner of the aerial photo as PNG and as lossless and lossy WebP.
  constexpr int SIDE = 32;
  Bytes rgba(SIDE * SIDE * 4);
  for (int y = 0; y < SIDE; ++y) {
    // Copied row by row because the photo and the corner have different row lengths, the corner's
    // being 128 bytes. The photo must be at least 32 pixels each way and hold four bytes a pixel.
    std::memcpy(&rgba[static_cast<size_t>(y) * SIDE * 4], &image->pixels[static_cast<size_t>(y) * image->width * 4], SIDE * 4);
  }
  engine::ImageRef corner = engine::image_from_raw(SIDE, SIDE, engine::ImageFormat::rgba8, rgba);
  seeds.put("images", engine::encode_png(*corner));
  seeds.put("images", engine::encode_png(engine::to_rgb8(*corner)));
  for (bool lossless : {true, false}) {
    // The encoder allocates the buffer and returns 0 on failure. Starting from null keeps the test
    // and WebPFree valid then, and the bytes are copied into the seed before they are freed.
    uint8_t* out = nullptr;
    const size_t n = lossless ? WebPEncodeLosslessRGBA(rgba.data(), SIDE, SIDE, SIDE * 4, &out)
                              : WebPEncodeRGBA(rgba.data(), SIDE, SIDE, SIDE * 4, 75.0f, &out);
    if (out && n > 0) seeds.put("images", Bytes(out, out + n));
    WebPFree(out);
  }
}

void texts(Seeds& seeds) {
  // Lines the host sends: state frames with marks and start descriptions, routed lines.
  const std::vector<std::string> lines = {
      R"([0,[[-490.25,-686.75,2],[-300,-500,1]],[-490.25,-686.75]])",
      R"([1,[],[-490.25,-686.75,"walk",-1,[3,120,0.5]]])",
      R"([-1,[[100,200,0],"Порт"]])",
      R"({"op":"cityPressure","level":2})",
      R"({"op":"pocket","balance":120,"owned":[true,false],"note":"Каскад","revision":18446744073709551615})",
      R"({"clear":true,"op":"pocket"})",
      R"({"op":"state","people":[{"id":3,"name":"Вера","east":1.5,"south":-2,"angle":0.3,"speed":4,"tint":2,"kit":1,"details":0,"car":true,"riding":false,"music":true}]})",
      R"({"op":"countdown","id":7,"lane":2,"kind":"race","delay":1200})",
  };
  std::string pipe;
  for (const std::string& l : lines) {
    seeds.put_text("json", l);
    // Object lines get an "@" in front in the stream; array frames go as they are.
    pipe += (l[0] == '{' ? "@" : "") + l + "\n";
  }
  seeds.put_text("host_frames", pipe);
  // Damaged input: a 0xff byte where a frame should close, and a last frame cut off without a
  // newline.
  seeds.put_text("host_frames", "[0,[]]\n@{\"op\":\"cityPressure\",\"level\":1}\n[1,[[1,2,0]]\xff\n[0,[");
  seeds.put_text("host_frames", "[0,[[-394,-660,0],[-330,-560,1,1],[13900,-600,3],[1,2],[0,0,1.5],[0,0,2,1]]]\n");
  seeds.put_text("json", "--feed=4000-0123456789abcdef0123456789ABCDEF0123456789abcdef");
  // What games send the host: the key, room lines, career records, toggles.
  const std::string room = std::string(48, 'a') +
                           R"({"op":"join","pose":{"east":3,"south":4,"angle":1,"speed":2,"car":false,"tint":3},"kit":17715,"details":962})"
                           "\nT\n"
                           R"({"op":"phrase","peer":2,"code":3})"
                           "\n"
                           R"({"data":[10,2,[5,4],-480,-690,true,[1,0,0,0,9]],"op":"career"})"
                           "\n"
                           R"({"op":"sync","n":4})"
                           "\n"
                           R"({"op":"leave"})"
                           "\n";
  seeds.put_text("room_lines", room);
  // What a host sends a game's friends room: snapshots, phrases, notices, the end of the room.
  seeds.put_text("friends_room",
                 R"({"crew":[],"driver":0,"op":"state","people":[{"angle":0.5,"car":true,"details":964,"east":3,)"
                 R"("id":2,"kit":373683,"music":true,"name":"Оля","riding":false,"south":-2,"speed":4,"tint":1}],)"
                 R"("request":0,"venue":{"metres":12,"status":"active"}})"
                 "\n"
                 R"({"code":0,"mine":true,"op":"phrase","peer":2})"
                 "\n"
                 R"({"op":"notice","text":"Привет"})"
                 "\n"
                 R"({"op":"listenStopped"})"
                 "\n"
                 R"({"op":"offline"})"
                 "\n");

  // A settings file as the phone writes it.
  engine::Settings settings;
  for (const char* profile : {"hud", "foot_hud"}) {
    settings.set_int(profile, "zoom", 110);
    settings.set_int(profile, "opacity", 80);
    settings.set_int(profile, "lift", 12);
    settings.set_bool(profile, "swap", false);
    settings.set_bool(profile, "analog", true);
  }
  for (const char* button : {"left", "gas", "phone"}) settings.set_int("opacity", button, 60);
  settings.set_vec2("wide", "gas", 0.25, 0.75);
  settings.set_vec2("foot_tall", "board", 1.0, 0.0);
  settings.set_bool("graphics", "saver", true);
  settings.set_int("wardrobe", "0", 4499);
  settings.set_int("wardrobe", "1", -1);
  settings.set_int("avatar", "look", 3);
  settings.set_int("car", "film", 2);
  // Made by the settings writer, so the seed has its real syntax.
  seeds.put_text("settings", settings.text());
  // Written by hand: a comment line, a coordinate of 1.2, and a single number for a button where
  // gas has a pair.
  seeds.put_text("settings", "[hud]\nzoom=200\n; a comment\n[wide]\ngas=(1.2, 0.5)\nbrake=0.5\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds DATA OUT\n");
    return 2;
  }
  const fs::path data = argv[1], out = argv[2];
  // Tested before anything is removed, so a wrong DATA folder leaves the old seeds in place.
  if (!fs::exists(data / "district")) {
    std::fprintf(stderr, "fuzz_seeds: no baked sample in %s (run scripts/bake)\n", data.string().c_str());
    return 1;
  }
  std::error_code ec;
  // The whole OUT folder goes, whatever else it holds. Numbering restarts at 0, so seeds of an
  // earlier, longer run would otherwise remain among the new ones. With the error code the call
  // reports failure without throwing, and a missing folder is no error.
  fs::remove_all(out, ec);
  Seeds seeds(out);
  // A step that cannot open its source returns early, so the total may be lower while the program
  // still ends with 0. Only texts needs no data.
  resources(seeds, data);
  archive_parts(seeds, data);
  traffic_table(seeds, data);
  pictures(seeds, data);
  texts(seeds);
  std::printf("fuzz_seeds: %d seeds in %s\n", seeds.total(), out.string().c_str());
  return 0;
}
