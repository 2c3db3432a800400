/*
 * Reads the city archive and turns its compressed blocks into rasters, a street graph and quarter
 * packets. The constructor loads an index of triples (offset, stored size, inflated size); later
 * reads look up a triple, check it against the file size and inflate it, and a failure comes back
 * as an empty or null result. The graph and the packets can be built over many calls: cursors and
 * a pending packet kept in the object say where to go on, so the caller repeats the call until it
 * is done. Sector and core quarters share that pending state, so asking for another quarter drops
 * the unfinished one.
 */
#include "core/vlad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/core/clock.h"
#include "engine/data/gzip.h"
#include "engine/data/image_codec.h"

namespace city {

using engine::vec2;
using engine::vec3;

namespace {

// 64 MiB, the size limit handed to the reader of the photo file.
constexpr uint64_t MAX_PHOTO_FILE = uint64_t(64) << 20;

// Joins four bytes, lowest first, so the result does not depend on the machine's byte order or on
// alignment. The bytes are widened to unsigned before shifting, since a large top byte would
// overflow a signed int. FF FF FF FF gives -1.
int32_t i32_at(const uint8_t* b) {
  uint32_t u = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  int32_t v;
  std::memcpy(&v, &u, 4);
  return v;
}

float f32_at(const uint8_t* b) {
  const int32_t v = i32_at(b);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// One to three bytes left over at the end are dropped: 10 bytes give two integers.
std::vector<int32_t> ints_of(std::span<const uint8_t> bytes) {
  std::vector<int32_t> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) out[i] = i32_at(bytes.data() + 4 * i);
  return out;
}

// Cuts the list to whole records, so a reader stepping by `stride` never meets a partial one: 10
// floats with a stride of 4 keep 8. The stride must not be 0.
std::vector<float> whole(std::span<const float> f, size_t stride) {
  return std::vector<float>(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(f.size() / stride * stride));
}

// `per_record` is the number of points that belong together, and a partial group is dropped. With
// 2, a record is 6 floats, so 16 floats give 4 points, not 5.
std::vector<vec3> points(std::span<const float> f, size_t per_record = 1) {
  const size_t count = f.size() / (3 * per_record) * per_record;
  std::vector<vec3> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = vec3(f[3 * i], f[3 * i + 1], f[3 * i + 2]);
  return out;
}

// A deadline of 0 means no limit, matching what `deadline_after` returns for a budget of zero or
// less.
bool deadline_passed(int64_t deadline_usec) {
  return deadline_usec != 0 && engine::ticks_usec() >= deadline_usec;
}

int64_t deadline_after(int64_t budget_usec) {
  return budget_usec > 0 ? engine::ticks_usec() + budget_usec : 0;
}

}  // namespace

vlad::vlad() : vlad("data") {}

// A missing or short archive does not make construction fail. The index stays empty, `present`
// then answers false for any entry, and block reads return empty data.
vlad::vlad(std::string folder, bool background_loads)
    : background(background_loads),
      folder_(std::move(folder)),
      loader_(std::make_unique<engine::ResourceLoader>()) {
  std::optional<std::vector<uint8_t>> head;
  std::string refused;
  const bool opened = archive_.open(path(ARCHIVE), &refused);
  if (opened) head = archive_.read_at(0, INDEX_BYTES);
  if (!head) {
    // A file too short for its index is as good as none: only the core quarters stream.
    const std::string why = opened ? path(ARCHIVE) + " is shorter than its index (" +
                                         std::to_string(archive_.size()) + " of " + std::to_string(INDEX_BYTES) + " bytes)"
                                   : "cannot read " + path(ARCHIVE) + " (" + refused + ")";
    archive_.close();
    std::fprintf(stderr, "Missing city archive\n%s\n", engine::looked_in(folder_, why).c_str());
    return;
  }
  index = ints_of(*head);
  // `index` has to be filled first, because `present` and `block` look the detail entry up in it.
  if (present(DETAIL_ENTRY)) detail_index = ints_of(block(DETAIL_ENTRY));
  report_cut_entries();
}

void vlad::report_cut_entries() const {
  // A cut or damaged file loses the blocks past its end: say how many, once, instead of streaming
  // on with holes that nothing explains.
  auto count = [this](const std::vector<int32_t>& triples, size_t entries, int& named, int& cut) {
    // Stops at the given entry count or at the last complete triple, whichever comes first, so a
    // short list is not read past its end.
    for (size_t e = 0; e < entries && 3 * e + 2 < triples.size(); ++e) {
      const int64_t offset = triples[3 * e], stored = triples[3 * e + 1];
      if (stored == 0) continue;  // absent
      ++named;
      // The sign tests come before the casts, as a negative value would become a huge unsigned
      // one. Two non-negative 32-bit numbers cannot overflow the 64-bit sum.
      if (offset < 0 || stored < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(stored) > archive_.size())
        ++cut;
    }
  };
  int named = 0, cut = 0, pages = 0, cut_pages = 0;
  count(index, ENTRIES, named, cut);
  count(detail_index, detail_index.size() / 3, pages, cut_pages);
  if (cut == 0 && cut_pages == 0) return;
  std::string line = path(ARCHIVE) + ": " + std::to_string(cut) + " of " + std::to_string(named) + " index entries";
  if (cut_pages > 0) line += " and " + std::to_string(cut_pages) + " of " + std::to_string(pages) + " detail pages";
  std::fprintf(stderr, "%s run past the end of the file\n", line.c_str());
}

// Repeats the checks of a block read in the same order to name the one that failed. The index is
// read only after `present` has accepted the entry, so an out-of-range number such as -1 is
// reported without touching it.
std::string vlad::block_failure(int entry) const {
  const std::string name = "block " + std::to_string(entry) + " of " + ARCHIVE;
  if (!archive_.is_open()) return "no city archive for " + name;
  if (!present(entry)) return name + " does not fit the file";
  const size_t at = 3 * static_cast<size_t>(entry);
  return name + " (" + std::to_string(index[at + 1]) + " bytes at " + std::to_string(index[at]) +
         ") does not inflate to its " + std::to_string(index[at + 2]) + " bytes";
}

vlad::~vlad() = default;
vlad::vlad(vlad&&) noexcept = default;
vlad& vlad::operator=(vlad&&) noexcept = default;

// ---- cells and blocks -------------------------------------------------------------------------------

glm::ivec2 vlad::cell_of(float x, float z) {
  // Far-off or broken points land on cells well outside the grid, with room for neighbour offsets.
  static constexpr int64_t FAR = int64_t(1) << 20;
  // Floors rather than truncates, so a point just below the origin lands in cell -1 and not in
  // cell 0. A value that gives no integer goes to -FAR, which `key` rejects as outside the grid.
  auto cell = [](double v) {
    const std::optional<int64_t> c = engine::floor_to_int64(v / CELL);
    return static_cast<int>(c ? std::clamp(*c, -FAR, FAR) : -FAR);
  };
  // The subtraction is done in double so that little precision is lost before the floor. ORIGIN.y
  // is the origin along world z.
  return {cell(static_cast<double>(x) - ORIGIN.x), cell(static_cast<double>(z) - ORIGIN.y)};
}

// Returns one of three things: -1 for no quarter, a small number for a core quarter, or
// FIRST_SECTOR plus the grid cell for a sector. Core quarters are numbered row by row, so the cell
// one right of and two down from the core's corner is 1 + 2 * CORE_SIDE. The core test comes first
// and needs no archive entry.
int vlad::key(int cx, int cy) const {
  if (cx < 0 || cy < 0 || cx >= COLUMNS || cy >= ROWS) return -1;
  if (cx >= CORE_X && cx < CORE_X + CORE_SIDE && cy >= CORE_Y && cy < CORE_Y + CORE_SIDE)
    return (cx - CORE_X) + CORE_SIDE * (cy - CORE_Y);
  const int cell = cx + COLUMNS * cy;
  return present(cell) ? FIRST_SECTOR + cell : -1;
}

// A stored size of 0 marks an absent block and is refused, while an inflated size of 0 passes. The
// cap on the inflated size limits how much memory a damaged index can ask for.
bool vlad::fits(std::span<const int32_t> triple) const {
  const int64_t offset = triple[0], stored = triple[1], raw = triple[2];
  return offset >= 0 && stored > 0 && raw >= 0 && static_cast<uint64_t>(raw) <= engine::MAX_INFLATED_BLOCK &&
         static_cast<uint64_t>(offset) + static_cast<uint64_t>(stored) <= archive_.size();
}

// Every failure gives an empty vector, which looks the same as a block whose inflated size is 0.
// Callers that need to know compare the size they expect.
std::vector<uint8_t> vlad::inflate(std::span<const int32_t> triple) const {
  if (!archive_.is_open() || !fits(triple)) return {};
  const std::optional<std::vector<uint8_t>> stored =
      archive_.read_at(static_cast<uint64_t>(triple[0]), static_cast<size_t>(triple[1]));
  if (!stored) return {};
  std::optional<std::vector<uint8_t>> raw = engine::gzip_inflate(*stored, static_cast<size_t>(triple[2]));
  return raw ? std::move(*raw) : std::vector<uint8_t>{};
}

bool vlad::present(int entry) const {
  // The index has to hold all ENTRIES triples, which also keeps the subspan below inside it.
  if (entry < 0 || entry >= ENTRIES || index.size() < 3 * static_cast<size_t>(ENTRIES)) return false;
  return fits(std::span<const int32_t>(index).subspan(3 * static_cast<size_t>(entry), 3));
}

std::vector<uint8_t> vlad::block(int entry) const {
  if (!present(entry)) return {};
  return inflate(std::span<const int32_t>(index).subspan(3 * static_cast<size_t>(entry), 3));
}

std::vector<uint8_t> vlad::detail_block(int triple) const {
  // The negative test must come first, since the number is cast to an unsigned size right after
  // it.
  if (triple < 0 || detail_index.size() < 3 * (static_cast<size_t>(triple) + 1)) return {};
  return inflate(std::span<const int32_t>(detail_index).subspan(3 * static_cast<size_t>(triple), 3));
}

// ---- aerial tiles ------------------------------------------------------------------------------------

std::array<std::vector<uint8_t>, vlad::TILE_PARTS> vlad::tile_parts(int tile) const {
  std::array<std::vector<uint8_t>, TILE_PARTS> parts;
  if (tile < 0 || tile >= TILES) return parts;
  const std::vector<uint8_t> raw = block(FIRST_TILE + tile);
  const std::vector<std::span<const uint8_t>> found = SectorSurfaces::split_bytes(raw, TILE_PARTS);
  // The parts are copied because the spans do not own their bytes and `raw` ends with this call.
  // Parts that were not found stay empty.
  for (size_t k = 0; k < found.size(); ++k) parts[k].assign(found[k].begin(), found[k].end());
  return parts;
}

// ---- detail pages and rasters -----------------------------------------------------------------------

bool vlad::has_details(int page) const {
  // True means that the page's triple fits the file. The page is not inflated here, so `details`
  // can still return nothing for it.
  if (page < 0 || page >= COUNT || detail_index.size() < 3 * (static_cast<size_t>(page) + 1)) return false;
  return fits(std::span<const int32_t>(detail_index).subspan(3 * static_cast<size_t>(page), 3));
}

std::vector<float> vlad::details(int page) const {
  if (!has_details(page)) return {};
  const std::vector<uint8_t> bytes = detail_block(page);
  // Counts floats, not rows, and drops a partial last row: the bytes are divided by the size of a
  // row and multiplied back by its floats.
  const size_t count = bytes.size() / (4 * DETAIL_ROW) * DETAIL_ROW;
  std::vector<float> rows(count);
  for (size_t i = 0; i < count; ++i) rows[i] = f32_at(bytes.data() + 4 * i);
  return rows;
}

engine::TextureRef vlad::raster_texture(std::vector<uint8_t> bytes, int w, int h, engine::ImageFormat f,
                                        bool mips) const {
  // A null image gives a null texture, which the callers treat as a failed raster. The mipmaps are
  // made before the image is moved into the texture.
  engine::ImageRef image = engine::image_from_raw(w, h, f, bytes);
  if (!image) return nullptr;
  if (mips) engine::generate_mipmaps(*image);
  engine::TextureRef texture = engine::Texture::from_image(std::move(*image));
  texture->mipmaps = mips;
  return texture;
}

engine::TextureRef vlad::horizon() {
  // The inflated size in the index is compared first, so a wrong entry is turned away without
  // reading the file. The size is tested again below because a failed inflate returns an empty
  // vector.
  if (detail_index.size() < 3 * (static_cast<size_t>(HORIZON_TRIPLE) + 1) ||
      detail_index[3 * HORIZON_TRIPLE + 2] != static_cast<int32_t>(HORIZON_BYTES))
    return nullptr;
  std::vector<uint8_t> bytes = detail_block(HORIZON_TRIPLE);
  if (bytes.size() != HORIZON_BYTES) return nullptr;
  return raster_texture(std::move(bytes), RELIEF_W, RELIEF_H, engine::ImageFormat::rg8, false);
}

// The texture is not kept here, so each call reads and inflates the block again.
engine::TextureRef vlad::approaches() {
  // Triple 4942 needs 4943 triples.
  if (detail_index.size() < 3 * (static_cast<size_t>(APPROACH_TRIPLE) + 1) ||
      detail_index[3 * APPROACH_TRIPLE + 2] != static_cast<int32_t>(APPROACH_BYTES))
    return nullptr;
  std::vector<uint8_t> bytes = detail_block(APPROACH_TRIPLE);
  if (bytes.size() != APPROACH_BYTES) return nullptr;
  return raster_texture(std::move(bytes), APPROACH_W, APPROACH_H, engine::ImageFormat::rgba8, false);
}

// Tries once: success leaves `relief` set and failure sets the flag, so later calls return at once
// either way.
void vlad::load_relief() {
  if (relief || relief_failed_) return;
  const std::vector<uint8_t> bytes = block(RELIEF_ENTRY);
  if (bytes.size() == static_cast<size_t>(RELIEF_W) * RELIEF_H)
    relief = engine::image_from_raw(RELIEF_W, RELIEF_H, engine::ImageFormat::l8, bytes);
  relief_failed_ = relief == nullptr;
}

engine::TextureRef vlad::map_image() {
  if (!overview) {
    load_relief();
    if (relief) {
      // Works on a copy, so the mipmaps are added to the texture's image and `relief` keeps just
      // its base level.
      engine::Image image = *relief;
      engine::generate_mipmaps(image);
      overview = engine::Texture::from_image(std::move(image));
      overview->mipmaps = true;
    }
  }
  return overview;
}

// The limit on the read applies to the compressed file, while `raw` is the size expected after
// inflating.
std::optional<std::vector<uint8_t>> vlad::inflate_file(const char* name, size_t raw) const {
  const std::optional<std::vector<uint8_t>> file =
      engine::read_whole_file(path(name), engine::MAX_INFLATED_BLOCK);
  if (!file) return std::nullopt;
  return engine::gzip_inflate(*file, raw);
}

bool vlad::prepare_chart() {
  // One raster per call. One that cannot be built counts as done, so that a caller looping until
  // true always gets there.
  if (!streets_ink && !streets_failed_) {
    streets_ink = raster_texture(block(STREETS_ENTRY), STREETS_W, STREETS_H, engine::ImageFormat::l8, true);
    streets_failed_ = streets_ink == nullptr;
    return false;
  }
  if (!coast_ink && !coast_failed_) {
    std::optional<std::vector<uint8_t>> bytes =
        inflate_file(COAST_FILE, static_cast<size_t>(COAST_W) * COAST_H);
    if (bytes)
      coast_ink = raster_texture(std::move(*bytes), COAST_W, COAST_H, engine::ImageFormat::l8, false);
    coast_failed_ = coast_ink == nullptr;
    return false;
  }
  // The last raster does not return false. With nothing built yet, the first call makes the
  // streets, the second the coast, and the third this one and then answers true.
  if (!district_ink && !district_failed_) {
    std::optional<std::vector<uint8_t>> bytes =
        inflate_file(DISTRICT_FILE, static_cast<size_t>(DISTRICT_W) * DISTRICT_H);
    if (bytes)
      district_ink = raster_texture(std::move(*bytes), DISTRICT_W, DISTRICT_H, engine::ImageFormat::l8, true);
    district_failed_ = district_ink == nullptr;
  }
  return true;
}

// Does the whole job in one call, with no time budget. Unlike the chart rasters, a photo that
// failed to load is not remembered, so the next call tries its file again.
void vlad::prepare_survey() {
  map_image();
  while (!prepare_chart()) {
  }
  if (photo) return;
  const std::optional<std::vector<uint8_t>> file = engine::read_whole_file(path(PHOTO_FILE), MAX_PHOTO_FILE);
  if (!file) return;
  engine::ImageRef image = engine::decode_webp(*file);
  if (!image) return;
  engine::generate_mipmaps(*image);
  photo = engine::Texture::from_image(std::move(*image));
  photo->mipmaps = true;
}

// ---- street graph -----------------------------------------------------------------------------------

void vlad::start_graph() {
  // Set before the early returns, so an unreadable block is not unpacked again. The lists then
  // stay empty and `prepare_graph` finishes with an empty graph.
  graph_started_ = true;
  graph_.clear();
  const std::vector<uint8_t> bytes = block(GRAPH_ENTRY);
  if (bytes.size() < 4) return;
  // The block holds the node list's length in bytes, the nodes at 12 bytes each, a link count, and
  // the links as pairs of node numbers. Read as unsigned, a negative length becomes too large and
  // fails the test below.
  const auto node_bytes = static_cast<uint32_t>(i32_at(bytes.data()));
  if (node_bytes % 12 != 0 || node_bytes > bytes.size() - 4) {
    std::fprintf(stderr, "vlad: the street graph's node list does not fit its block; no routes\n");
    return;
  }
  graph_count_ = node_bytes / 12;
  graph_nodes_.resize(graph_count_);
  for (size_t i = 0; i < graph_count_; ++i) {
    const uint8_t* p = bytes.data() + 4 + 12 * i;
    graph_nodes_[i] = vec3(f32_at(p), f32_at(p + 4), f32_at(p + 8));
  }
  // With three nodes the list takes 36 bytes, so the links start at 4 + 36 + 4 = 44. The stored
  // count is skipped, and the number of links follows from the bytes that remain.
  const size_t links_at = 4 + static_cast<size_t>(node_bytes) + 4;  // past the link count
  if (links_at < bytes.size()) {
    // A trailing odd integer is no pair.
    graph_links_ = ints_of(std::span<const uint8_t>(bytes).subspan(links_at));
    graph_links_.resize(graph_links_.size() / 2 * 2);
  }
  graph_.reserve(graph_count_);
}

// Can be called again and again with a small budget, as `graph_node` and `graph_link` keep the
// place reached. A budget of zero or less runs to the end in one call.
bool vlad::prepare_graph(int64_t budget_usec) {
  if (graph_ready_) return true;
  const int64_t deadline = deadline_after(budget_usec);
  if (!graph_started_) {
    start_graph();
    // Unpacking the block is not divided, so with a budget it takes a call of its own.
    if (budget_usec > 0) return false;
  }
  while (graph_node < graph_nodes_.size()) {
    // The clock is read between chunks and not per node. A call therefore gets at least one chunk
    // done, and can overrun its budget by about one.
    const size_t end = std::min(graph_nodes_.size(), graph_node + NODE_CHUNK);
    for (; graph_node < end; ++graph_node) {
      const vec3 n = graph_nodes_[graph_node];
      if (!std::isfinite(n.x) || !std::isfinite(n.z)) continue;  // a broken node joins nothing
      const auto i = static_cast<int32_t>(graph_node);
      graph_.add_point(i, vec2(n.x, n.z));
      street_nodes[street_cell(engine::floor_to_int(n.x / GRAPH_CELL),
                               engine::floor_to_int(n.z / GRAPH_CELL))]
          .push_back(i);
      // A height above 0 marks a node as a deck, which `nearest` uses to keep decks and ground
      // streets apart.
      if (n.y > 0.0f) levels.insert(i);
    }
    if (deadline_passed(deadline)) return false;
  }
  // The cursor keeps its value while the list becomes empty, so later calls skip the node loop.
  // The links are checked against `graph_count_` because this list no longer tells how many nodes
  // there were.
  graph_nodes_ = {};
  while (graph_link < graph_links_.size()) {
    const size_t end = std::min(graph_links_.size(), graph_link + LINK_CHUNK);
    for (; graph_link < end; graph_link += 2) {
      const int32_t a = graph_links_[graph_link], b = graph_links_[graph_link + 1];
      if (a < 0 || b < 0 || static_cast<size_t>(a) >= graph_count_ || static_cast<size_t>(b) >= graph_count_)
        continue;
      if (!graph_.are_connected(a, b)) graph_.connect(a, b);
    }
    if (deadline_passed(deadline)) return false;
  }
  graph_links_ = {};
  graph_ready_ = true;
  return true;
}

// Looks through the 3 by 3 cells around the point. The best distance starts at one cell length,
// and a node nearer than that cannot lie outside those cells. Returns -1 when there is none, or
// when the point is not finite.
int vlad::nearest(vec2 p, bool deck) const {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return -1;
  const int64_t cx = engine::floor_to_int(p.x / GRAPH_CELL), cz = engine::floor_to_int(p.y / GRAPH_CELL);
  double best = static_cast<double>(GRAPH_CELL) * GRAPH_CELL;
  int found = -1;
  for (int64_t dx = -1; dx <= 1; ++dx) {
    for (int64_t dz = -1; dz <= 1; ++dz) {
      const auto cell = street_nodes.find(street_cell(cx + dx, cz + dz));
      if (cell == street_nodes.end()) continue;
      for (int32_t i : cell->second) {
        // Nodes without links are passed over, since no route could leave or reach them.
        if ((levels.count(i) > 0) != deck || graph_.link_count(i) == 0) continue;
        const vec2 q = graph_.position(i);
        const double ex = static_cast<double>(q.x) - p.x, ez = static_cast<double>(q.y) - p.y;
        const double d2 = ex * ex + ez * ez;
        if (d2 < best) {
          best = d2;
          found = i;
        }
      }
    }
  }
  return found;
}

std::vector<vec2> vlad::directions(vec2 origin, vec2 goal, bool deck) {
  prepare_graph();
  const int a = nearest(origin, deck), b = nearest(goal, false);  // the goal is always on the ground
  // Either end without a street node within one cell length gives an empty route.
  if (a < 0 || b < 0) return {};
  // The engine's defaults are the ones routes want: straight link lengths, straight distance to b.
  return graph_.find_point_path(a, b);
}

// ---- sector packets ---------------------------------------------------------------------------------

std::optional<town> vlad::read_sector(int id, glm::ivec2 cell, int64_t budget_usec) {
  const int64_t deadline = deadline_after(budget_usec);
  // Any other id, or nothing pending, starts over. After a nullopt the caller has to come back
  // with the same id, or the work done so far is lost.
  const bool fresh = pending_id != id || !pending;
  if (fresh) {
    discard_pending();
    pending_id = id;
    const int entry = id - FIRST_SECTOR;
    std::vector<uint8_t> bytes;
    if (entry >= 0 && entry < COUNT) bytes = block(entry);
    // The failure is printed once per start and decoding goes on with no data, so the caller gets
    // a packet in the end instead of asking forever.
    if (bytes.empty()) {  // decodes as an empty cell
      std::fprintf(stderr, "Missing quarter %d\n%s\n", id, engine::looked_in(folder_, block_failure(entry)).c_str());
    }
    pending_data = SectorSurfaces::split(bytes);
    using P = SectorSurfaces::Part;
    auto records = std::make_shared<engine::Resource>();
    records->set("forest", points(pending_data[P::FOREST]));
    records->set("entries", whole(pending_data[P::ENTRIES], Entry::STRIDE));
    records->set("yards", whole(pending_data[P::YARDS], Yard::STRIDE));
    records->set("posts", whole(pending_data[P::POSTS], Post::STRIDE));
    records->set("rim", whole(pending_data[P::RIM], Rim::STRIDE));
    records->set("stones", whole(pending_data[P::STONES], Stone::STRIDE));
    records->set("scrub", whole(pending_data[P::SCRUB], Scrub::STRIDE));
    records->set("terraces", whole(pending_data[P::TERRACES], Terrace::STRIDE));
    records->set("pockets", whole(pending_data[P::POCKETS], Pocket::STRIDE));
    pending.emplace(std::shared_ptr<const engine::Resource>(std::move(records)));
    // The sizes of these two lists are the record of progress for the loop below, so they have to
    // start at zero.
    pending->meshes.clear();
    pending->hulls.clear();
    if (deadline_passed(deadline)) return std::nullopt;
  }
  engine::TimeSlice slice(deadline);
  if (fresh) slice.progressed();
  town& packet = *pending;
  // Surfaces and hulls are made in turn. Equal counts mean that the next surface is due; one more
  // mesh than hulls means that the last surface still needs its hull. With 2 meshes and 1 hull,
  // the second hull is cut next.
  while (packet.hulls.size() < SLOTS) {
    if (packet.meshes.size() > packet.hulls.size()) {
      if (!pending_hull) pending_hull.emplace();
      if (!pending_hull->advance(slice, hull_cost_)) return std::nullopt;
      packet.hulls.push_back(std::move(pending_hull->pieces));
      pending_hull.reset();
    } else {
      // The surface builders fill this batch for the hull step that follows, so it has to exist
      // before the mesh. If the houses run out of time, the same batch is used again on the next
      // call.
      if (!pending_hull) pending_hull.emplace();
      HullBatch* hull = &*pending_hull;
      engine::MeshRef mesh;
      switch (packet.meshes.size()) {
        case town::HOUSES:
          // The house data is moved out of the pending parts, so this may happen just once per
          // quarter; the decoder then carries the state between calls.
          if (!pending_houses) pending_houses.emplace(std::move(pending_data[SectorSurfaces::HOUSES]));
          if (!pending_houses->finished()) {
            if (!pending_houses->advance(deadline)) return std::nullopt;
            slice.progressed();
          }
          {
            // The surface and the hull cutter's copy of it are a step of their own, started when
            // the time left holds what such steps have cost per vertex and index.
            const auto units = static_cast<int64_t>(pending_houses->positions.size() + pending_houses->indices.size());
            if (!slice.admits(surface_cost_.estimate(units))) return std::nullopt;
            const int64_t began = engine::ticks_usec();
            mesh = SectorSurfaces::house_mesh(std::move(*pending_houses), hull);
            // Costs are learned only from calls that have a deadline, and the estimate above uses
            // them to decide whether the step still fits.
            if (deadline != 0) surface_cost_.add(units, engine::ticks_usec() - began);
          }
          pending_houses.reset();
          break;
        case town::ROADS:
          mesh = strips(pending_data[SectorSurfaces::ROADS], SectorSurfaces::ROAD_LANES, hull);
          break;
        case town::PATHS:
          mesh = strips(pending_data[SectorSurfaces::PATHS], SectorSurfaces::PATH_LANES, hull);
          break;
        default:
          mesh = ground(cell, pending_data[SectorSurfaces::HEIGHTS], hull);
          break;
      }
      packet.meshes.push_back(std::move(mesh));
      slice.progressed();
    }
    // The time is not checked after the last hull, so a finished packet is handed over even when
    // the slice has run out.
    if (packet.hulls.size() < SLOTS && slice.passed()) return std::nullopt;
  }
  // Stored only when the packet is complete, two points per record, and before `discard_pending`
  // clears the data it comes from.
  active_roads[id] = points(pending_data[SectorSurfaces::STREETS], 2);
  std::optional<town> done = std::move(pending);
  // Moving from an optional leaves it holding an emptied value, so it must be reset. Otherwise the
  // next request for this id would take the quarter for one still in progress.
  discard_pending();
  return done;
}

// Clears the id, data, packet and both unfinished steps together, so that no part of one quarter
// leaks into the next. The learned costs are kept, as they hold across quarters.
void vlad::discard_pending() {
  pending_id = -1;
  pending_data = {};
  pending.reset();
  pending_houses.reset();
  pending_hull.reset();
}

// ---- core quarter packets ---------------------------------------------------------------------------

engine::ResourceRef vlad::collect_core(bool wait) {
  // Null can mean that nothing was requested, that the request is still running, or that it
  // failed. Callers tell these apart by `loading`, which stays set only while the request runs.
  if (loading.empty()) return nullptr;
  if (loader_->status() == engine::ResourceLoader::Status::loading && !wait) return nullptr;
  loading.clear();
  engine::ResourceResult got = loader_->collect();
  if (!got.ok()) failure = got.error;  // null when the request failed
  return got.resource;
}

bool vlad::loading_in_background() const {
  // The loader is tested for null because moving a `vlad` away leaves its pointer empty.
  return !loading.empty() && loader_ != nullptr && loader_->status() == engine::ResourceLoader::Status::loading;
}

engine::ResourceRef vlad::load_core_file(const std::string& file) {
  engine::ResourceResult got = engine::load_resource(file);
  if (!got.ok()) failure = got.error;
  return got.resource;
}

engine::ResourceRef vlad::core_layer(const std::string& file, bool urgent) {
  // The file asked for is the one requested earlier. An urgent caller waits for it here instead of
  // loading it a second time.
  if (!loading.empty() && loading == file) {
    engine::ResourceRef got = collect_core(urgent);
    if (got || !loading.empty()) return got;  // the result, or still running
    return load_core_file(file);              // a failed request is tried once more directly
  }
  // Another file holds the single background request. An urgent caller does not wait for it and
  // loads its own file directly below.
  if (!loading.empty()) {
    collect_core(false);                              // someone else's finished result is dropped
    if (!loading.empty() && !urgent) return nullptr;  // one background request at a time
  }
  // Without background loads, or when the loader refuses the request, control falls through to the
  // direct load.
  if (!urgent && background && loading.empty() && loader_->request(file)) {
    loading = file;
    return nullptr;
  }
  return load_core_file(file);
}

std::optional<town> vlad::fail_core() {
  // Only a missing file ends the decode; a request still running for someone else means wait.
  if (loading.empty()) discard_pending();
  return std::nullopt;
}

// When not urgent, a call does at most one load or one slice of hull cutting and then returns
// nullopt, so the caller repeats it. When urgent, it loads and cuts everything before returning. A
// missing file also gives nullopt, but drops the pending packet.
std::optional<town> vlad::read_core(int id, bool urgent) {
  if (id < 0 || id >= CORE_QUARTERS) {
    discard_pending();
    return std::nullopt;
  }
  if (pending_id != id) {
    discard_pending();
    pending_id = id;
  }
  if (!pending) {
    engine::ResourceRef loaded = core_layer(path(town::quarter_file(id)), urgent);
    if (!loaded) return fail_core();
    pending.emplace(std::shared_ptr<const engine::Resource>(std::move(loaded)));
    pending->meshes.clear();
    pending->hulls.clear();
    if (!urgent) return std::nullopt;
  }
  town& packet = *pending;
  while (packet.hulls.size() < LAYERS) {
    if (packet.meshes.size() == packet.hulls.size()) {
      // Layer files count from 1, so the first mesh, made when the list is empty, comes from layer
      // 1.
      const int layer = static_cast<int>(packet.meshes.size()) + 1;
      engine::ResourceRef loaded = core_layer(path(town::layer_file(id, layer)), urgent);
      if (!loaded) return fail_core();
      pending_hull.emplace();
      const town surface_packet(std::shared_ptr<const engine::Resource>(std::move(loaded)));
      const engine::SurfaceArrays& surface = surface_packet.sector_surface();
      // An empty layer still adds a null mesh, and later an entry to the hulls. The two counts
      // keep in step and the loop moves on.
      packet.meshes.push_back(surface.empty() ? nullptr
                                              : SectorSurfaces::surface_mesh(surface, &*pending_hull));
      if (!urgent) return std::nullopt;
    }
    if (!pending_hull) pending_hull.emplace();
    // Urgent work passes 0, which means no deadline, so the hull is cut in one go.
    engine::TimeSlice slice(urgent ? 0 : deadline_after(SLICE_USEC));
    if (!pending_hull->advance(slice, hull_cost_)) return std::nullopt;
    packet.hulls.push_back(std::move(pending_hull->pieces));
    pending_hull.reset();
    // After the last hull the packet is returned by this same call, without one more round.
    if (!urgent && packet.hulls.size() < LAYERS) return std::nullopt;
  }
  std::optional<town> done = std::move(pending);
  discard_pending();
  return done;
}

}  // namespace city
