// The aerial model of the whole city (`skyline`), which the map screen shows while a game opens on
// the map and while the host page's map tab is served. It is a node under the main object, made
// when an arrival begins and freed at landing.
//
// The city is cut into 30 x 40 aerial tiles of 800 m from ORIGIN (id = column + 30 x row); tile t
// is entry 4945 + t of the city archive. Around a moving view centre the model queues the tiles
// whose middle lies within DISTANCE, nearest last, and builds them one by one under the caller's
// deadline (`tick`): the house rows of part 0 are meshed a footprint at a time through the archive
// reader's house batch (the roofs by `flight_roofs`), the clock looked at after each footprint;
// once they are done the rest of the tile (cover, trees, road strips, labels) is built whole. A tile
// that has started is not abandoned for a deadline, so a call overruns by at most one tile's
// finishing work. Tiles farther than DISTANCE + 540 m are evicted when the queue is re-planned.
//
// Every tile's cover (208 x 208 RGBA) lives in one texture array of CAPACITY layers (`pages`),
// found through a 30 x 40 lookup texture (`table`: 0 none, k the layer k - 1), both updated in
// place. The ground is one square grid of 25 m quads under the view centre that the ground shader
// raises onto the relief; road strips are built at y = 0 and raised by the same shader.
//
// Everything read from a tile is checked first: a missing or cut part is empty, house rows are
// whole rows of a whole number of points, a cover of any size but 173,056 bytes is reported
// ("Unexpected aerial tile dimensions") and not used, labels that do not parse to an array give the
// tile no labels, and lane rows, tree points and counts stay within what the part holds.
//
// Set-up builds the harbour (`port`) under the sea node, where it outlives the model, and opens the
// aerial traffic's file; the survey binds the traffic's path ink on the ground and attaches the
// bridge cars, both in `map_layers`.
#pragma once

#include "core/house_mesher.h"
#include "engine/core/math.h"
#include "engine/data/json.h"
#include "engine/render/canvas.h"
#include "engine/scene/camera.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/texture.h"
#include "maps/flight_paths.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace city {

class block_detail;
class drive;
class vlad;

class skyline : public engine::Node {
 public:
  static constexpr uint32_t LAYER = 8;  // render layer of everything aerial
  static constexpr engine::vec2 ORIGIN{-10000.0f, -20000.0f};
  static constexpr float DISTANCE = 3000.0f;  // tiles whose middle is nearer are queued
  static constexpr int CAPACITY = 72;         // layers of the cover array
  static constexpr int SIDE = 208;            // pixels a side of a tile's cover
  static constexpr size_t COVER_BYTES = static_cast<size_t>(SIDE) * SIDE * 4;  // 173,056
  static constexpr int COLUMNS = 30, ROWS = 40, TILES = COLUMNS * ROWS;
  static constexpr float TILE = 800.0f;
  static constexpr int FIRST_ENTRY = 4945;     // archive entry of tile 0
  static constexpr float KEEP = DISTANCE + 540.0f;  // loaded tiles farther than this are evicted
  static constexpr float REPLAN = 130.0f;      // the queue is re-planned after a move this long
  static constexpr float NEAR_READY = 930.0f;
  static constexpr float FOOTWAY_REACH = 880.0f;
  // Tree levels of detail: revised after a move or a change of reach this large, with this much
  // hysteresis either way.
  static constexpr float LOD_MOVE = 115.0f, LOD_REACH = 68.0f, LOD_HYSTERESIS = 115.0f;
  static constexpr float WIDE = 6200.0f;       // spans beyond this see no ground footprint
  static constexpr float WINDOW_MARGIN = 34.0f;
  static constexpr float GRID_STEP = 25.0f;
  static constexpr std::array<int, 4> GRID_EXTENTS{900, 2400, 4800, 7200};
  static constexpr float ROAD_BOX_HEIGHT = 343.0f;  // road strips are raised by the shader up to this
  static constexpr std::array<float, 4> LANE_HALF_WIDTH{0.0f, 4.7f, 7.3f, 10.6f};
  // A tile's road strips stop at this many vertices (a real tile holds a few thousand).
  static constexpr size_t MOST_STRIP_VERTICES = size_t(1) << 20;
  static constexpr float PORT_RANGE = 5600.0f;  // the harbour is drawn out to this distance
  static constexpr const char* PATHS_FILE = "paths.bin";
  static constexpr const char* BAD_COVER = "Unexpected aerial tile dimensions";
  static constexpr const char* LOW_COVER = "Using low resolution city cover";

  // What the model has done since it was made, for the run harness's summary line.
  struct Tally {
    int built = 0;          // tiles finished
    int queued = 0;         // distinct tiles ever queued
    int covers = 0;         // covers written into the array
    int houses = 0, hipped = 0;
    int trees = 0;          // tree points of parts 1 and 5
    int scattered = 0;      // trees the scatter added
    int strips = 0;         // lane rows made into road strips
    int labels = 0;         // labels read
    int64_t late_usec = 0;  // the longest a tick ran past its deadline
  };

  skyline();
  ~skyline() override;

  // ---- set-up ----
  // Keeps the archive reader and the services the model needs of the main object, loads the relief,
  // puts `map_layers` under the sea node.
  void setup(drive& game);
  // Survey rasters, the cover array, the detail paints, the aerial meshes of the district's paving
  // and bridge lanes, the ground and the materials of roads, walls and trees.
  void load_survey(drive& game);

  // ---- view ----
  // The view moved: places the camera, the ground and the tree levels of detail, has the block
  // details re-plan their aerial pages, and re-plans the tile queue after a move of REPLAN or more.
  // width: metres across the longer screen side; aspect: width / height; zoom_out: the ratio of
  // width to the map tab's default span (0 outside the map tab).
  void locate(engine::Camera& eye, engine::vec2 centre, float width, float aspect, float zoom_out = 0.0f);
  // Spends time up to `until` (engine clock, microseconds; 0 = no limit) on the nearest queued tile;
  // true when a tile was finished in this call (at most one is).
  bool tick(int64_t until);
  bool near_ready(engine::vec2 centre) const;

  // ---- queries ----
  float height(engine::vec2 point) const;  // relief height, edge values outside the raster
  // The ground point under a pixel of a viewport of `viewport` pixels.
  engine::vec2 pick(const engine::Camera& eye, engine::vec2 pixel, engine::vec2 viewport) const;
  // The pixel of a ground point (at height y, or on the relief when y < 0) divided by scale_factor;
  // (-10000, -10000) behind the camera.
  engine::vec2 project(const engine::Camera& eye, engine::vec2 point, float scale_factor, engine::vec2 viewport,
                       float y = -1.0f) const;
  // The same through a projection made once for many points.
  engine::vec2 project(const engine::CameraProjector& eye, engine::vec2 point, float scale_factor,
                       float y = -1.0f) const;
  bool open_footway(engine::vec2 point) const;
  static engine::vec2 middle(int id);
  static int tile_at(engine::vec2 point);  // -1 outside the grid
  // The ground rectangle (x, z) seen by a perspective camera above the ground; empty when a corner
  // ray points at or above the horizon.
  static engine::Rect2 footprint(const engine::Camera& eye, float aspect);
  static int grid_width(const engine::Rect2& bounds, engine::vec2 origin);
  void drop_page();

  // ---- cover array ----
  void prepare_pages();
  void bind_pages(engine::ShaderMaterial& paint) const;
  void put_cover(int id, std::span<const uint8_t> data);
  void evict(int id);

  // ---- state read from outside ----
  vlad* atlas = nullptr;
  std::vector<int> queue;  // farthest first, the nearest last
  std::map<int, engine::Node*> tiles;
  std::map<int, std::vector<float>> lane_data;                       // with the live streets only
  std::map<int, std::vector<std::vector<engine::vec2>>> buildings;  // in the live map tab only
  std::map<int, engine::Json> names;  // labels read as UTF-8 repaired before parsing
  std::vector<int> built;             // the loaded tiles in the order they were built
  std::map<int, std::vector<engine::MultiMeshInstance*>> groves;
  std::map<int, engine::MultiMeshInstance*> understory;
  engine::vec3 target{0.0f};
  float bearing = 0.91f;
  float orbit = 0.0f;
  engine::Rect2 street_window;
  engine::vec2 detailed{engine::INF, engine::INF};
  float tree_radius = 0.0f;
  engine::vec2 last{engine::INF, engine::INF};  // centre of the last re-plan

  // Cover array and lookup.
  engine::TextureArrayRef pages;
  std::vector<int> available;  // free layers, the next on top
  std::map<int, int> slots;    // tile -> layer
  engine::TextureRef table;    // the lookup texture (its image is the lookup)

  // Page in progress.
  int page_id = -1;
  std::array<std::vector<uint8_t>, 6> page_parts;
  std::optional<HouseBatch> roofs;

  // Scene content.
  engine::MeshInstance* ground = nullptr;
  int ground_extent = 0;
  std::map<int, engine::MeshRef> grids;
  engine::Node* map_layers = nullptr;
  engine::MeshRef crown, distant;
  flight_paths paths;
  engine::MeshInstance* port = nullptr;  // the harbour under the sea node; outlives the model
  engine::ShaderMaterialRef ground_paint, roads, walls, trees, motors;
  std::array<engine::ShaderMaterialRef, 4> detail_paints;

  // Options taken from the main object at set-up.
  bool collect_outlines = false;  // the live map tab keeps footprints for the pedestrians
  bool keep_lanes = false;        // the live streets keep lane rows for the traffic
  bool map_tab = false;

  Tally tally;
  std::function<void(const std::string&)> report_error;

  // The mesh instance of `data` under `parent` with `paint`, on LAYER (see the Part's `mesh`).
  engine::MeshInstance* mesh(engine::Node* parent, const engine::MeshRef& data, const engine::ShaderMaterialRef& paint);
  // One tree batch of `plants` for tile `id`.
  engine::MultiMeshInstance* grow(engine::Node* parent, int id, const std::vector<engine::vec3>& plants,
                                  bool persistent = false);
  // The road strip mesh of a tile's lane rows (5 floats a row), or null.
  static engine::MeshRef strips(std::span<const float> rows, int* made = nullptr);
  engine::MeshRef grid(int extent);
  // Sets a parameter on the ground, roads, walls, trees, cars, the traffic and the detail paints.
  void set_everywhere(const std::string& name, const engine::ShaderParam& value);

 private:
  void start_page(int id);
  void finish_page(int id);
  void review_trees(engine::vec2 centre, float width);
  void replan(engine::vec2 centre);

  drive* game_ = nullptr;
  block_detail* details_ = nullptr;
  std::map<int, bool> ever_queued_;
  int page_houses_ = 0, page_hipped_ = 0;  // of the page in progress
  std::vector<engine::MeshInstance*> survey_meshes_;
};

}  // namespace city
