// The aerial model's own traffic (`flight_paths`). `paths.bin` holds, for every aerial tile, a
// 402 x 402 raster of painted paths (the ink, drawn on the aerial ground) and a list of routes
// (cars of three classes and walkers); near the view centre the cars and walkers move along the
// selected routes by the traffic clock, drawn as two batches of fixed size with the `flight_paths`
// program. With a street detail above 0 (the street view coming in) they settle onto the lane
// surfaces and fade where a street car stands.
//
// The file is trusted for nothing: an index entry whose range does not lie inside the file, whose
// inflated size is below the ink's 161,604 bytes or above the largest block, or whose data does not
// inflate to that size gives the tile blank ink and no routes; a route record with n < 0 or running
// past the end of its packet ends the packet; routes shorter than 1 m are never selected (their
// offsets would divide by zero); a missing file means no route traffic at all.
//
// Layout of `paths.bin` (little-endian): 1200 index entries of three int32 (offset, stored size,
// inflated size) for aerial tile t; at offset, gzip data inflating to the ink then route records of
// kind s16, n s16, key u32 and n points of (s16 x, s16 z) in whole world metres.
#pragma once

#include "engine/core/math.h"
#include "engine/data/curve.h"
#include "engine/data/file.h"
#include "engine/data/image.h"
#include "engine/scene/mesh.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/texture.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace engine {
class Camera;
}

namespace city {

class drive;
class skyline;

class flight_paths {
 public:
  static constexpr float TRAFFIC_SPAN = 2900.0f;  // views wider than this show no route traffic
  static constexpr int SIDE = 402;                 // path ink side
  static constexpr size_t INK_BYTES = static_cast<size_t>(SIDE) * SIDE;  // 161,604
  static constexpr int ENTRIES = 1200;
  static constexpr size_t INDEX_BYTES = static_cast<size_t>(ENTRIES) * 12;
  static constexpr int CAR_SLOTS = 96, WALKER_SLOTS = 64;
  static constexpr int MOST_ROUTES = 32;  // a mode
  static constexpr float BAKE_INTERVAL = 9.0f;
  static constexpr float REACH_MIN = 342.0f, REACH_MAX = 1260.0f, WALKER_REACH = 840.0f;
  static constexpr float TILE_MARGIN = 567.0f;  // tiles whose middle is farther than reach + this are not read
  static constexpr float RESELECT_MOVE = 96.0f, RESELECT_REACH = 67.0f;
  static constexpr float SHORTEST_ROUTE = 1.0f;
  static constexpr float LANE_MOVE = 65.0f, LANE_TILES = 930.0f, LANE_REACH = 250.0f, LANE_CELL = 32.0f;
  static constexpr float ALIGN_RANGE = 165.0f;
  static constexpr float CULL_MARGIN = 410.0f;
  static constexpr float STEP_DT = 0.2f;  // the most time the map screen hands one tick

  struct Entry {
    int64_t offset = 0, stored = 0, inflated = 0;  // stored 0: no entry
  };
  struct Record {
    int kind = 0;  // 0 walkers; 1, 2, 3 car classes
    uint32_t key = 0;
    std::vector<engine::vec2> points;
  };
  struct Route {
    uint32_t key = 0;
    int kind = 0;
    engine::Curve2D curve{BAKE_INTERVAL};
    float length = 0.0f;
  };
  // A lane patch: origin, along (s / |s|^2), across (side / w^2), heights at o - side, o + side,
  // o - side + s and o + side + s.
  struct Patch {
    engine::vec2 o{0.0f}, a{0.0f}, c{0.0f};
    engine::vec4 h{0.0f};
  };
  // What the last tick drew, for the run harness's summary line.
  struct Tally {
    int cars = 0, walkers = 0;  // drawn by the last tick
    int street = 0;             // of those, the live street's actors (and its bus) on the aerial roads
    int ticks = 0;              // ticks that drew route traffic
    int moved = 0;              // ticks whose drawn instances differ from the tick before
    int selections = 0;
  };

  // ---- the file ----
  // Opens `path` and reads its index; false (no traffic) when it is missing or shorter than the index.
  bool open(const std::string& path);
  // The index of a file `file_size` bytes long, every entry whose range or sizes are unsound
  // turned into "no entry".
  static std::array<Entry, ENTRIES> read_index(std::span<const uint8_t> bytes, uint64_t file_size);
  // The whole route records of a tile's packet.
  static std::vector<Record> records(std::span<const uint8_t> packet);
  // A tile's inflated entry split into the ink (first) and its route records; false when it is not
  // a sound entry.
  static bool split(const Entry& entry, std::span<const uint8_t> stored, std::vector<uint8_t>& ink,
                    std::vector<uint8_t>& packet);

  // ---- set-up and tiles ----
  // The ink array on `ground`, the traffic material and the batches in the aerial model's layers.
  void setup(skyline& sky, engine::ShaderMaterial& ground);
  // Tile `id`'s ink into ink layer `slot` and its routes into `packets`.
  void load_cell(int id, int slot);
  void forget(int id) { packets.erase(id); }

  // ---- traffic ----
  static float reach_of(float span);
  // Vehicles on a route of `length` metres.
  static int vehicles_on(float length, bool car);
  void tick(skyline& sky, engine::vec2 centre, float span, double dt, float detail = 0.0f);
  void select(const skyline& sky, engine::vec2 centre, float reach);

  // ---- lane surfaces ----
  void index_lanes(const skyline& sky, engine::vec2 centre);
  float surface(const skyline& sky, engine::vec2 p) const;
  engine::vec2 sidewalk(engine::vec2 p, engine::vec2 along) const;
  engine::Transform3D aligned(const skyline& sky, const engine::vec3& at, const engine::mat3& pose, bool car,
                              float detail) const;

  // One car of the traffic's material 12 m in front of `camera`, freed once the next frame is drawn.
  void preview(engine::Camera& camera);

  // ---- models ----
  static engine::MeshRef walker_model();

  drive* game = nullptr;  // the main object, for the street heights and the live street actors
  engine::File source;
  std::array<Entry, ENTRIES> index{};
  engine::TextureArrayRef pages;
  engine::Image blank;
  std::map<int, std::vector<uint8_t>> packets;
  std::vector<Route> routes;  // insertion order: nearest tiles first, file order within a tile
  engine::vec2 anchor{engine::INF, engine::INF};
  float radius = -1.0f;
  int cells_loaded = -1;
  double clock = 0.0;
  std::map<int64_t, std::vector<Patch>> lanes;
  engine::vec2 lane_origin{engine::INF, engine::INF};
  int lane_count = -1;
  engine::MultiMeshInstance* cars = nullptr;
  engine::MultiMeshInstance* people = nullptr;
  engine::MultiMeshInstance* coach = nullptr;
  engine::ShaderMaterialRef material = std::make_shared<engine::ShaderMaterial>("flight_paths");
  bool live = false;  // the live-street option: lanes are indexed for alignment
  Tally tally;

 private:
  static int64_t cell_key(engine::vec2 p);
  // Calls `visit` with every lane patch indexed in the nine cells around `p`.
  template <class Visit>
  void each_patch_near(engine::vec2 p, Visit&& visit) const;
  std::vector<float> last_drawn_;
};

}  // namespace city
