// The city archive reader `vlad` (the main object's `atlas`).
//
// vlad.bin holds one block per 400 m cell of a 61 x 81 grid (the outer city), the relief, the street
// graph, the street raster, an index of detail pages with the horizon and approach rasters, and the
// aerial tiles; coast_distance.bin, district_relief.bin and overview.bin lie next to it. The reader
// opens the archive once, reads its index, and hands out blocks, rasters and routes on demand.
//
// It also decodes quarters for streaming, one at a time and in time slices: an outer cell's sector
// block becomes a sector packet (buildings, roads, paths and ground with their collision hulls,
// plus the cell's records); a core quarter is its packet file and three layer files, loaded through
// the one background resource request where there is one, with their hulls cut here.
//
// Everything read from the archive is checked before use: an index entry whose offset or sizes do
// not fit the file counts as absent, and a block that does not inflate to exactly its raw size is
// treated as empty. Nothing here throws, and a broken block never stops the game.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/house_mesher.h"
#include "core/town.h"
#include "core/vlad_sector.h"
#include "engine/core/math.h"
#include "engine/data/astar.h"
#include "engine/data/file.h"
#include "engine/data/image.h"
#include "engine/data/resource.h"
#include "engine/scene/mesh.h"
#include "engine/scene/texture.h"

namespace city {

class vlad {
 public:
  using HouseBatch = city::HouseBatch;
  using HullBatch = city::HullBatch;

  // The cell grid.
  static constexpr int COLUMNS = 61;
  static constexpr int ROWS = 81;
  static constexpr int COUNT = COLUMNS * ROWS;                 // 4941
  static constexpr engine::vec2 ORIGIN{-10300.0f, -20075.0f};  // north-west corner of cell (0, 0)
  static constexpr float CELL = 400.0f;
  // The 25 core cells (never read from the archive) and the first outer quarter id.
  static constexpr int CORE_X = 22, CORE_Y = 46, CORE_SIDE = 5;
  static constexpr int CORE_QUARTERS = CORE_SIDE * CORE_SIDE;  // ids 0..24
  static constexpr int FIRST_SECTOR = 25;

  // Index entries: 0..4940 sector blocks, then these, then the aerial tiles.
  static constexpr int ENTRIES = 6145;
  static constexpr size_t INDEX_BYTES = ENTRIES * 12;  // 73,740
  static constexpr int RELIEF_ENTRY = COUNT;           // 4941
  static constexpr int GRAPH_ENTRY = 4942;
  static constexpr int STREETS_ENTRY = 4943;
  static constexpr int DETAIL_ENTRY = 4944;
  static constexpr int FIRST_TILE = 4945;
  static constexpr int TILES = 1200;
  // Triples of the detail index beyond the pages.
  static constexpr int HORIZON_TRIPLE = 4941;
  static constexpr int APPROACH_TRIPLE = 4942;
  static constexpr size_t DETAIL_ROW = 6;  // x, y, z, yaw, kind, x-scale

  // Rasters.
  static constexpr int RELIEF_W = 961, RELIEF_H = 1281;
  static constexpr size_t HORIZON_BYTES = 961 * 1281 * 2;  // 2,462,082
  static constexpr int APPROACH_W = 750, APPROACH_H = 1000;
  static constexpr size_t APPROACH_BYTES = 750 * 1000 * 4;  // 3,000,000
  static constexpr int STREETS_W = 2400, STREETS_H = 3200;
  static constexpr int COAST_W = 1536, COAST_H = 2048;
  static constexpr int DISTRICT_W = 2400, DISTRICT_H = 3200;

  // Street graph.
  static constexpr float GRAPH_CELL = 240.0f;  // cell of the node lookup, and the reach of `nearest`
  static constexpr size_t NODE_CHUNK = 256;
  static constexpr size_t LINK_CHUNK = 512;  // integers: 256 pairs

  // Decoding.
  static constexpr int SLOTS = 4;   // sector surfaces: houses, roads, paths, ground
  static constexpr int LAYERS = 3;  // core layer packets: houses, roads, paths
  static constexpr int64_t SLICE_USEC = 950;

  static constexpr const char* ARCHIVE = "vlad.bin";
  static constexpr const char* COAST_FILE = "coast_distance.bin";
  static constexpr const char* DISTRICT_FILE = "district_relief.bin";
  static constexpr const char* PHOTO_FILE = "overview.bin";

  // Reads `data/`.
  vlad();
  // `folder` holds vlad.bin and the other city files. `background` allows the background request
  // for core packets (the desktop with a display; never on the web or headless).
  explicit vlad(std::string folder, bool background = false);
  ~vlad();
  vlad(vlad&&) noexcept;
  vlad& operator=(vlad&&) noexcept;
  vlad(const vlad&) = delete;
  vlad& operator=(const vlad&) = delete;

  const std::string& folder() const { return folder_; }
  bool is_open() const { return !index.empty(); }

  // ---- cells and blocks ----
  // Quarter id of a cell: 0..24 for the core, 25 + cx + 61 cy when its sector block is present,
  // else -1 (and -1 outside the grid).
  int key(int cx, int cy) const;
  // The cell of a world point (non-finite or far-off points give cells far outside the grid) and
  // the north-west corner of a cell.
  static glm::ivec2 cell_of(float x, float z);
  static engine::vec2 corner(glm::ivec2 cell) {
    return ORIGIN + CELL * engine::vec2(static_cast<float>(cell.x), static_cast<float>(cell.y));
  }
  // True when the entry's offset and sizes fit the file and the size caps.
  bool present(int entry) const;
  // The entry's inflated bytes; empty when it is absent or does not inflate to its raw size.
  std::vector<uint8_t> block(int entry) const;

  // ---- aerial tiles ----
  // The parts of tile t's block (entry FIRST_TILE + t), at most TILE_PARTS: 0 house rows (aerial
  // form), 1 tree points, 2 lane rows, 3 label text, 4 cover, 5 further tree points. A part whose
  // length runs past the end, and every part after it, is missing (empty); so is every part of a tile
  // whose block cannot be had.
  static constexpr size_t TILE_PARTS = 6;
  static constexpr size_t COVER_BYTES = 208 * 208 * 4;  // 173,056
  std::array<std::vector<uint8_t>, TILE_PARTS> tile_parts(int tile) const;

  // ---- detail pages and rasters ----
  bool has_details(int page) const;
  std::vector<float> details(int page) const;  // whole rows of 6 floats
  engine::TextureRef horizon();
  engine::TextureRef approaches();
  void load_relief();
  engine::TextureRef map_image();
  bool prepare_chart();
  void prepare_survey();

  // ---- street graph ----
  bool prepare_graph(int64_t budget_usec = 0);
  // The finished graph, or null.
  const engine::AStar2D* graph() const { return graph_ready_ ? &graph_ : nullptr; }
  int nearest(engine::vec2 p, bool deck) const;
  std::vector<engine::vec2> directions(engine::vec2 origin, engine::vec2 goal, bool deck = false);

  // ---- quarter decoding ----
  // A sector packet, or nothing while unfinished in this call's slice (budget 0 = none).
  std::optional<town> read_sector(int id, glm::ivec2 cell, int64_t budget_usec = 0);
  // A completed core packet, or nothing while loading or building; with `pending_id` back at -1 and
  // no running request, nothing means failure.
  std::optional<town> read_core(int id, bool urgent);
  void discard_pending();
  // The finished background load of a core file, if any (with `wait`, waits for it).
  engine::ResourceRef collect_core(bool wait = false);
  // Whether the background request is still reading its file.
  bool loading_in_background() const;

  static engine::MeshRef make_mesh(std::vector<engine::vec3> positions, std::vector<uint32_t> indices,
                                   const std::vector<engine::vec2>* uv = nullptr,
                                   const std::vector<engine::vec2>* uv2 = nullptr,
                                   const std::vector<engine::vec3>* normals = nullptr) {
    return SectorSurfaces::make_mesh(std::move(positions), std::move(indices), uv, uv2, normals);
  }
  engine::MeshRef ground(glm::ivec2 cell, std::span<const float> heights, HullBatch* hull = nullptr) const {
    return surfaces_.ground(corner(cell), heights, hull);
  }
  static engine::MeshRef house_mesh(const HouseBatch& batch, HullBatch* hull = nullptr) {
    return SectorSurfaces::house_mesh(batch, hull);
  }
  engine::MeshRef strips(std::span<const float> rows, int lanes, HullBatch* hull = nullptr) {
    return surfaces_.strips(rows, lanes, hull);
  }

  // ---- state read by the main object, streaming and the map screen ----
  std::vector<int32_t> index;         // 3 per entry: offset, stored size, raw size
  std::vector<int32_t> detail_index;  // 3 per triple; empty without one
  engine::ImageRef relief;            // 961 x 1281 luminance
  engine::TextureRef overview;        // the relief, mipmapped (`map_image`)
  engine::TextureRef streets_ink, coast_ink, district_ink, photo;
  std::unordered_set<int32_t> levels;                              // deck node indices
  std::unordered_map<int64_t, std::vector<int32_t>> street_nodes;  // 240 m cell -> nodes
  size_t graph_node = 0, graph_link = 0;                           // positions reached in the lists

  int pending_id = -1;  // quarter whose decode is under way, -1 none
  std::string loading;  // path of the running background request, empty when none
  std::string failure;  // why the last core file could not be read (the reader's own text)
  std::map<int, std::vector<engine::vec3>> active_roads;  // resident sector id -> street segments
  bool background = false;

  // Key of a 240 m cell in `street_nodes`.
  static int64_t street_cell(int64_t cx, int64_t cz) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32 |
                                static_cast<uint32_t>(cz));
  }

 private:
  std::vector<uint8_t> inflate(std::span<const int32_t> triple) const;
  bool fits(std::span<const int32_t> triple) const;
  std::vector<uint8_t> detail_block(int triple) const;
  engine::TextureRef raster_texture(std::vector<uint8_t> bytes, int w, int h, engine::ImageFormat f,
                                    bool mips) const;
  std::optional<std::vector<uint8_t>> inflate_file(const char* name, size_t raw) const;
  void start_graph();
  engine::ResourceRef core_layer(const std::string& path, bool urgent);
  engine::ResourceRef load_core_file(const std::string& path);
  void report_cut_entries() const;
  // Why an entry's block could not be had.
  std::string block_failure(int entry) const;
  std::optional<town> fail_core();
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
  mutable engine::File archive_;

  // Rasters that could not be built are not asked for again until dropped by their users.
  bool relief_failed_ = false, streets_failed_ = false, coast_failed_ = false, district_failed_ = false;

  engine::AStar2D graph_;
  bool graph_started_ = false, graph_ready_ = false;
  std::vector<engine::vec3> graph_nodes_;
  std::vector<int32_t> graph_links_;
  size_t graph_count_ = 0;  // nodes of the graph, kept once the node list is dropped

  SectorSurfaces surfaces_;
  SectorSurfaces::Parts pending_data;
  std::optional<town> pending;
  std::optional<HouseBatch> pending_houses;
  std::optional<HullBatch> pending_hull;
  // What a collision piece has cost per triangle in the slices so far: a slice starts a piece only
  // when it has time left for it.
  engine::StepCost hull_cost_;
  // And what putting a house surface together has cost per vertex and index.
  engine::StepCost surface_cost_;
  std::unique_ptr<engine::ResourceLoader> loader_;
};

}  // namespace city
