// The quarter resource: the one shape of the district resource, the core quarter packets, their
// layer packets and the sector packets, with readers for the packed records that live in it.
//
// A `town` wraps a loaded (or decoded) engine resource, which it never changes, and adds what exists
// only at run time: its own `meshes` list, the collision `hulls` and the district's texture caches.
// Copies share the resource and its record arrays; a streamed packet is such a copy with its own
// meshes and hulls.
//
// Every record array is read as floor(length / stride) whole records; a trailing partial record is
// ignored. Float-coded kinds and counts are rounded and range-checked before use.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"
#include "engine/data/resource.h"
#include "engine/physics/collision_mesh.h"
#include "engine/scene/mesh.h"
#include "engine/scene/texture.h"

namespace city {

// A read-only view of the whole records of one packed array (floats or points).
template <class Record>
class Records {
 public:
  using Element = typename Record::Element;

  Records() = default;
  explicit Records(std::span<const Element> data, size_t stride = Record::STRIDE)
      : data_(data), stride_(stride > 0 ? stride : 1) {}

  size_t size() const { return data_.size() / stride_; }
  bool empty() const { return size() == 0; }
  Record operator[](size_t i) const { return Record(data_.subspan(i * stride_, stride_)); }
  // The whole records as they are stored, for handing to an instance batch unpacked.
  std::span<const Element> data() const { return data_.first(size() * stride_); }
  // True when the array ends on a record boundary.
  bool whole() const { return data_.size() % stride_ == 0; }

  class iterator {
   public:
    iterator(const Records* r, size_t i) : records_(r), i_(i) {}
    Record operator*() const { return (*records_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const Records* records_;
    size_t i_;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

 private:
  std::span<const Element> data_;
  size_t stride_ = Record::STRIDE;
};

// Float-coded kind: rounded to the nearest whole number; -1 when non-finite or outside lo..hi.
int record_kind(float value, int lo, int hi);

// The first 12 floats of a shop window or trim box: a 3 x 4 transform stored row by row.
struct TransformRow {
  const float* f;
  float xx() const { return f[0]; }
  float yx() const { return f[1]; }
  float zx() const { return f[2]; }
  float ox() const { return f[3]; }
  float xy() const { return f[4]; }
  float yy() const { return f[5]; }
  float zy() const { return f[6]; }
  float oy() const { return f[7]; }
  float xz() const { return f[8]; }
  float yz() const { return f[9]; }
  float zz() const { return f[10]; }
  float oz() const { return f[11]; }
  engine::vec3 origin() const { return {ox(), oy(), oz()}; }
  engine::vec3 x_axis() const { return {xx(), xy(), xz()}; }
  engine::vec3 y_axis() const { return {yx(), yy(), yz()}; }
  engine::vec3 z_axis() const { return {zx(), zy(), zz()}; }
  engine::Transform3D transform() const { return engine::read_transform_record(f); }
  // xx zz - xz zx: the signed area that the x and z axes span on the ground.
  double ground_cross() const { return static_cast<double>(xx()) * zz() - static_cast<double>(xz()) * zx(); }
};

// Shop window: a 1 x 1 m quad facing its local +z, then custom data (theme / 2, three shader floats).
struct ShopWindow : TransformRow {
  using Element = float;
  static constexpr size_t STRIDE = 16;
  static constexpr int THEMES = 3;  // 0 coffee shop, 1 bookshop, 2 flower shop
  static constexpr double CROSS = 8.4;
  static constexpr double CROSS_TOLERANCE = 1e-5;  // relative
  static constexpr float DOOR_DROP = 1.7f;

  explicit ShopWindow(std::span<const float> r) : TransformRow{r.data()} {}
  // The nearest whole number to twice float 12; -1 outside 0..2 or when not finite.
  int theme() const { return record_kind(2.0f * f[12], 0, THEMES - 1); }
  engine::vec4 custom() const { return {f[12], f[13], f[14], f[15]}; }
  engine::vec3 door() const { return {ox(), oy() - DOOR_DROP, oz()}; }
  engine::vec3 facade_normal() const { return {zx(), 0.0f, zz()}; }
  // The baked windows are all the same size: xx zz - xz zx is 8.4 within the relative tolerance.
  bool square() const;
};

// Trim box: a 1 x 1 x 1 m box centred on its origin, then its RGBA colour.
struct TrimBox : TransformRow {
  using Element = float;
  static constexpr size_t STRIDE = 16;
  explicit TrimBox(std::span<const float> r) : TransformRow{r.data()} {}
  engine::vec4 color() const { return {f[12], f[13], f[14], f[15]}; }
  float footprint() const { return static_cast<float>(std::fabs(ground_cross())); }
  float height() const { return yy(); }
};

// Signal lamp: lens centre, horizontal facing (a, b), three shader floats.
struct SignalLamp {
  using Element = float;
  static constexpr size_t STRIDE = 8;
  static constexpr std::array<float, 3> LENS_SCALE{0.37f, 0.37f, 0.11f};
  const float* f;
  explicit SignalLamp(std::span<const float> r) : f(r.data()) {}
  engine::vec3 position() const { return {f[0], f[1], f[2]}; }
  engine::vec3 facing() const { return {f[3], 0.0f, f[4]}; }
  float yaw() const { return std::atan2(f[3], f[4]); }
  engine::vec4 custom() const { return {f[5], f[6], f[7] * 0.5f, 1.0f}; }
};

// A record of x, y, z and yaw: yards, porches, lamp posts.
struct Spot {
  using Element = float;
  static constexpr size_t STRIDE = 4;
  const float* f;
  explicit Spot(std::span<const float> r) : f(r.data()) {}
  engine::vec3 position() const { return {f[0], f[1], f[2]}; }
  float yaw() const { return f[3]; }
};
using Yard = Spot;
using Porch = Spot;
using Post = Spot;

// Bench seat: the seat point and the yaw the sitter faces. A non-finite x marks a free seat.
struct BenchSeat : Spot {
  explicit BenchSeat(std::span<const float> r) : Spot(r) {}
  engine::vec3 facing() const { return {std::sin(f[3]), 0.0f, std::cos(f[3])}; }
  bool free() const { return !std::isfinite(f[0]); }
};

// Building entrance with the number of balcony storeys above it.
struct Entry : Spot {
  static constexpr size_t STRIDE = 5;
  static constexpr int MAX_STOREYS = 64;
  explicit Entry(std::span<const float> r) : Spot(r) {}
  // Rounded and clamped to 0..MAX_STOREYS; 0 when not finite.
  int storeys() const;
};

// Pocket garden: kind 0 slide, 1 table tennis, 2 arbour.
struct Pocket : Spot {
  static constexpr size_t STRIDE = 5;
  static constexpr int KINDS = 3;
  explicit Pocket(std::span<const float> r) : Spot(r) {}
  int kind() const { return record_kind(f[4], 0, KINDS - 1); }
};

// Terrace: 0 retaining wall, 1 machinery unit, 2 row of ventilation units, 3..6 stair flight.
struct Terrace : Spot {
  static constexpr size_t STRIDE = 7;
  static constexpr int WALL = 0, MACHINERY = 1, VENTS = 2, FLIGHT = 3, LAST_FLIGHT = 6;
  explicit Terrace(std::span<const float> r) : Spot(r) {}
  float length() const { return f[4]; }
  float height() const { return f[5]; }
  int kind() const { return record_kind(f[6], WALL, LAST_FLIGHT); }
  bool flight() const { return kind() >= FLIGHT; }
  // Flights carry a rail on each side unless bit 0 (-z side) or bit 1 (+z side) of kind - 3 is set.
  bool rail_minus_z() const { return flight() && ((kind() - FLIGHT) & 1) == 0; }
  bool rail_plus_z() const { return flight() && ((kind() - FLIGHT) & 2) == 0; }
};

// Surf strip along the shore.
struct Rim {
  using Element = float;
  static constexpr size_t STRIDE = 4;
  const float* f;
  explicit Rim(std::span<const float> r) : f(r.data()) {}
  float x() const { return f[0]; }
  float z() const { return f[1]; }
  float length() const { return f[2]; }
  float yaw() const { return f[3]; }
};

// Shore rock.
struct Stone : Spot {
  static constexpr size_t STRIDE = 6;
  explicit Stone(std::span<const float> r) : Spot(r) {}
  float width() const { return f[4]; }
  float height() const { return f[5]; }
};

// Shore plant: species 0 driftwood, 1 dune grass, 2 small pine.
struct Scrub : Spot {
  static constexpr size_t STRIDE = 6;
  static constexpr int SPECIES = 3;
  explicit Scrub(std::span<const float> r) : Spot(r) {}
  float scale() const { return f[4]; }
  int species() const { return record_kind(f[5], 0, SPECIES - 1); }
};

// Junction pair: the spot, then the axis.
struct JunctionPair {
  using Element = engine::vec3;
  static constexpr size_t STRIDE = 2;
  static constexpr float STOP_LINE = 16.5f;  // the ring's stop line lies this far past the spot
  const engine::vec3* p;
  explicit JunctionPair(std::span<const engine::vec3> r) : p(r.data()) {}
  engine::vec3 spot() const { return p[0]; }
  engine::vec3 axis() const { return p[1]; }
  // What the road material receives per junction.
  engine::vec4 road_entry() const { return {p[0].x, p[0].z, p[1].x, p[1].z}; }
};

// Street segment: a.y holds the road kind 1..3; neither y is a height.
struct StreetSegment {
  using Element = engine::vec3;
  static constexpr size_t STRIDE = 2;
  static constexpr std::array<float, 3> HALF_WIDTHS{3.8f, 5.9f, 8.5f};
  static constexpr float LINE_WIDTH = 1.17f;  // minimap line width per kind
  const engine::vec3* p;
  explicit StreetSegment(std::span<const engine::vec3> r) : p(r.data()) {}
  engine::vec2 a() const { return {p[0].x, p[0].z}; }
  engine::vec2 b() const { return {p[1].x, p[1].z}; }
  // 1..3, or -1 for any other value: such a segment offers no roadside place and draws nothing.
  int kind() const { return record_kind(p[0].y, 1, 3); }
  float half_width() const { return kind() > 0 ? HALF_WIDTHS[static_cast<size_t>(kind() - 1)] : 0.0f; }
  float line_width() const { return kind() > 0 ? LINE_WIDTH * static_cast<float>(kind()) : 0.0f; }
};

// Bridge railing segment; the railing face reaches from 0.49 m below to 0.68 m above its ends.
struct RailSegment {
  using Element = engine::vec3;
  static constexpr size_t STRIDE = 2;
  static constexpr float BELOW = 0.49f, ABOVE = 0.68f;
  const engine::vec3* p;
  explicit RailSegment(std::span<const engine::vec3> r) : p(r.data()) {}
  engine::vec3 a() const { return p[0]; }
  engine::vec3 b() const { return p[1]; }
};

// Strip row of a sector block: centre, half-width vector, distance along, kind, then N heights.
struct StripRow {
  using Element = float;
  static constexpr size_t STRIDE = 13;  // roads; paths are 10 (see stride_for)
  static constexpr int ROAD_LANES = 7, PATH_LANES = 4;
  static constexpr std::array<float, 4> PATH_OFFSETS{-1.272727f, -1.0f, 1.0f, 1.272727f};
  static constexpr std::array<std::array<float, 7>, 3> ROAD_OFFSETS{{
      {-1.626316f, -1.436842f, -1.0f, 0.0f, 1.0f, 1.436842f, 1.626316f},
      {-1.40339f, -1.281356f, -1.0f, 0.0f, 1.0f, 1.281356f, 1.40339f},
      {-1.28f, -1.195294f, -1.0f, 0.0f, 1.0f, 1.195294f, 1.28f},
  }};
  static constexpr size_t stride_for(int lanes) { return static_cast<size_t>(lanes) + 6; }

  const float* f;
  int lanes;  // N
  explicit StripRow(std::span<const float> r) : f(r.data()), lanes(static_cast<int>(r.size()) - 6) {}
  float x() const { return f[0]; }
  float z() const { return f[1]; }
  float vx() const { return f[2]; }
  float vz() const { return f[3]; }
  float along() const { return f[4]; }
  // 0 path, 1..3 road kinds; -1 when the kind is unknown or does not match the row's lane count.
  int kind() const;
  // Height of lane vertex j (0 for a j outside the row).
  float height(int j) const { return j >= 0 && j < lanes ? f[6 + j] : 0.0f; }
  // Lane offset u_j of this row's kind (0 for an unknown kind).
  float offset(int j) const;
  engine::vec3 lane_vertex(int j) const {
    const float u = offset(j);
    return {x() + vx() * u, height(j), z() + vz() * u};
  }
};

// One side-street route of the `drives` stream.
struct DriveRoute {
  static constexpr float WIDE_CLASS = 2.5f;  // classes above it keep their cars further right
  static constexpr float WIDE_OFFSET = 3.52f, NARROW_OFFSET = 2.45f;
  size_t key = 0;  // index of the header point in the stream
  float route_class = 0.0f;
  float bay = 0.0f;  // > 0: kerbside stop at this distance; < 0: a turning route
  std::span<const engine::vec3> points;
  float offset() const { return route_class > WIDE_CLASS ? WIDE_OFFSET : NARROW_OFFSET; }
  bool has_bay() const { return bay > 0.0f; }
  bool turning() const { return bay < 0.0f; }
};

// Reads the stream of (n, class, bay) headers each followed by n points. A header whose n is not a
// whole number at least 0, or exceeds the points left, ends the stream.
std::vector<DriveRoute> drive_routes(std::span<const engine::vec3> stream);

// The street lamp halo size by the lamp head's height.
struct StreetLamp {
  static constexpr float HIGH = 65.0f;
  static constexpr float SMALL_HALO = 6.0f, LARGE_HALO = 12.0f;
  static float halo(const engine::vec3& head) { return head.y > HIGH ? LARGE_HALO : SMALL_HALO; }
};

class town {
 public:
  // Which kinds of object carry a field: district, core quarter packet, layer packet, sector packet.
  enum Holder : uint8_t { D = 1, Q = 2, L = 4, S = 8 };
  enum class Type : uint8_t { texture, floats, points, meshes, shapes, surface, hull_lists, dicts };
  struct Field {
    std::string_view name;
    Type type;
    uint8_t in;
    uint8_t stride;  // record size in floats or points; 0 = not a record array (or a stream)
    bool stored;     // false: exists only at run time
  };

  static constexpr std::array<Field, 34> FIELDS{{
      {"materials", Type::texture, D, 0, true},      {"leaves", Type::texture, D, 0, true},
      {"shop_atlas", Type::texture, D, 0, true},     {"shops", Type::floats, Q, 16, true},
      {"meshes", Type::meshes, D | S | Q, 0, true},  {"colliders", Type::shapes, D, 0, true},
      {"sector_surface", Type::surface, L, 0, true}, {"hulls", Type::hull_lists, S | Q, 0, false},
      {"hills", Type::texture, D, 0, true},          {"rails", Type::points, D, 2, true},
      {"junctions", Type::points, D, 2, true},       {"signals", Type::floats, D, 8, true},
      {"gardens", Type::points, D, 1, true},         {"trim", Type::floats, Q, 16, true},
      {"entries", Type::floats, Q | S, 5, true},     {"yards", Type::floats, Q | S, 4, true},
      {"pockets", Type::floats, Q | S, 5, true},     {"porches", Type::floats, Q, 4, true},
      {"rim", Type::floats, Q | S, 4, true},         {"stones", Type::floats, Q | S, 6, true},
      {"scrub", Type::floats, Q | S, 6, true},       {"terraces", Type::floats, Q | S, 7, true},
      {"posts", Type::floats, S, 4, true},           {"drives", Type::points, D, 0, true},
      {"streetscape", Type::meshes, D, 0, true},     {"walkers", Type::dicts, D, 0, true},
      {"street_models", Type::meshes, D, 0, true},   {"shore_models", Type::meshes, D, 0, true},
      {"forest", Type::points, Q | S, 1, true},      {"avenue", Type::points, D, 1, true},
      {"lights", Type::points, D, 1, true},          {"streets", Type::points, D | S, 2, true},
      {"benches", Type::floats, D, 4, true},         {"path", Type::points, D, 1, true},
  }};

  // Slot table of the district's `meshes` (slots 1, 2, 3 and 9 are not read).
  static constexpr int TERRAIN = 0;
  static constexpr int CAR_SHELL = 4;
  static constexpr int SURFACE_KIND_5 = 5;
  static constexpr int SURFACE_KIND_6 = 6;
  static constexpr int CAR_GLASS = 7;
  static constexpr int TORSO_SHELL = 8;
  static constexpr int CAR_DARK_TRIM = 10;
  static constexpr int CAR_BRIGHT_METAL = 11;
  static constexpr int TAIL_LAMPS = 12;
  static constexpr int HEADLAMPS = 13;
  static constexpr int DOOR_SKIN = 14;
  static constexpr int DOOR_GLASS = 15;
  static constexpr int DOOR_TRIM = 16;
  static constexpr int TYRE = 17;
  static constexpr int WHEEL_RIM = 18;
  static constexpr int TURN_SIGNALS = 19;  // 19 and 20
  static constexpr int TRAFFIC_TRIM = 21;
  static constexpr int TWIG_CLUSTERS = 22;
  static constexpr int SEATS = 23;
  static constexpr int STEERING_WHEEL = 24;
  static constexpr int DECK_LANES = 34;  // 34 and 35, with colliders 1 and 2
  static constexpr int RIM_STYLES = 36;  // rim styles 1 and 2
  static constexpr int BODY_STYLES = 6;
  // Per body style, the first slot of its replacements and the slots they replace, in order.
  static constexpr std::array<int, 6> STYLE_FIRST{0, 25, 32, 38, 46, 54};
  static constexpr std::array<int, 7> STYLE_1_SLOTS{4, 7, 10, 11, 12, 15, 16};
  static constexpr std::array<int, 2> STYLE_2_SLOTS{4, 10};
  static constexpr std::array<int, 8> STYLE_3_SLOTS{4, 7, 10, 11, 12, 13, 15, 16};  // styles 3..5
  static constexpr int DISTRICT_SLOTS = 62;

  // Surface slots of sector and core quarter packets; layer packet K fills slot K - 1.
  static constexpr int HOUSES = 0, ROADS = 1, PATHS = 2, GROUND = 3;
  static constexpr int LAYERS = 3;
  // `colliders`, `streetscape`, `street_models`.
  static constexpr int TERRAIN_COLLIDER = 0, DECK_COLLIDERS = 1;
  static constexpr int ENTRANCE_FRONT = 0, BALCONY = 1, YARD_PAVING = 2;
  static constexpr int POCKET_GARDENS = 0, CORE_PORCHES = 3, OUTER_PORCHES = 6;
  static constexpr int WALKER_PATTERNS = 3;

  static constexpr int CORE_QUARTERS = 25;
  static constexpr int MIN_CORE_TRIM = 5000;
  static constexpr int SHOP_ATLAS_SIZE = 1024;
  static constexpr int CLOUD_SIZE = 512;
  static constexpr const char* CLOUD_FILE = "data/sky_clouds.bin";

  town();
  // Wraps a resource (never changed); `meshes` is taken from its field, `hulls` starts empty.
  explicit town(std::shared_ptr<const engine::Resource> resource);

  const engine::Resource& resource() const { return *resource_; }
  bool loaded() const { return loaded_; }

  // "quarter_%02d" and "quarter_%02d_%d" (k = 1 houses, 2 roads, 3 paths).
  static std::string quarter_file(int quarter);
  static std::string layer_file(int quarter, int layer);

  // Record readers.
  Records<ShopWindow> shops() const { return Records<ShopWindow>(floats("shops")); }
  Records<TrimBox> trim() const { return Records<TrimBox>(floats("trim")); }
  Records<SignalLamp> signals() const { return Records<SignalLamp>(floats("signals")); }
  Records<Entry> entries() const { return Records<Entry>(floats("entries")); }
  Records<Yard> yards() const { return Records<Yard>(floats("yards")); }
  Records<Pocket> pockets() const { return Records<Pocket>(floats("pockets")); }
  Records<Porch> porches() const { return Records<Porch>(floats("porches")); }
  Records<Rim> rim() const { return Records<Rim>(floats("rim")); }
  Records<Stone> stones() const { return Records<Stone>(floats("stones")); }
  Records<Scrub> scrub() const { return Records<Scrub>(floats("scrub")); }
  Records<Terrace> terraces() const { return Records<Terrace>(floats("terraces")); }
  Records<Post> posts() const { return Records<Post>(floats("posts")); }
  Records<BenchSeat> benches() const { return Records<BenchSeat>(floats("benches")); }
  Records<JunctionPair> junctions() const { return Records<JunctionPair>(points("junctions")); }
  Records<StreetSegment> streets() const { return Records<StreetSegment>(points("streets")); }
  Records<RailSegment> rails() const { return Records<RailSegment>(points("rails")); }
  std::vector<DriveRoute> drives() const { return drive_routes(points("drives")); }
  std::span<const engine::vec3> lights() const { return points("lights"); }
  std::span<const engine::vec3> forest() const { return points("forest"); }
  std::span<const engine::vec3> avenue() const { return points("avenue"); }
  std::span<const engine::vec3> gardens() const { return points("gardens"); }
  std::span<const engine::vec3> path() const { return points("path"); }

  // Raw field reads; an absent field or one of another type reads as empty.
  std::span<const float> floats(std::string_view field) const;
  std::span<const engine::vec3> points(std::string_view field) const;
  // A layer packet's surface; empty when the layer has none.
  const engine::SurfaceArrays& sector_surface() const;
  std::vector<std::shared_ptr<engine::TriangleShape>> colliders() const {
    return resource_->shapes("colliders");
  }
  std::vector<engine::MeshRef> streetscape() const { return resource_->meshes("streetscape"); }
  std::vector<engine::MeshRef> street_models() const { return resource_->meshes("street_models"); }
  std::vector<engine::MeshRef> shore_models() const { return resource_->meshes("shore_models"); }
  // The three walker patterns, or nothing unless exactly three dictionaries are stored.
  std::vector<const engine::ResourceDict*> walkers() const;

  // Entry `slot` of `meshes`, or null when out of range or empty.
  engine::MeshRef mesh(int slot) const;
  // The slot that body style `style` uses in place of `slot` (the slot itself when not replaced or
  // the style is out of range).
  static int body_slot(int style, int slot);
  // The wheel rim slot of rim style 0..2 (style 0 for any other value).
  static int rim_slot(int style);

  // The stored textures as textures, made once and shared by every material that takes them.
  engine::TextureRef materials() const { return stored_texture("materials"); }
  engine::TextureRef leaves() const { return stored_texture("leaves"); }
  engine::TextureRef shop_atlas() const { return stored_texture("shop_atlas"); }
  engine::TextureRef hills() const { return stored_texture("hills"); }

  // The district's horizon and approach textures, asked of `atlas` (the city archive reader, whose
  // `horizon()` and `approaches()` answer a texture or null, or any callable answering one) on the
  // first call that finds none cached. An empty answer is not cached: a later call asks again.
  template <class Atlas>
  engine::TextureRef horizon_texture(Atlas&& atlas) const {
    if constexpr (std::is_invocable_v<Atlas&>) {
      return cached(caches_->horizon, [&] { return engine::TextureRef(atlas()); });
    } else {
      return cached(caches_->horizon, [&] { return engine::TextureRef(atlas.horizon()); });
    }
  }
  template <class Atlas>
  engine::TextureRef approach_texture(Atlas&& atlas) const {
    if constexpr (std::is_invocable_v<Atlas&>) {
      return cached(caches_->approach, [&] { return engine::TextureRef(atlas()); });
    } else {
      return cached(caches_->approach, [&] { return engine::TextureRef(atlas.approaches()); });
    }
  }
  // The cloud density texture from `path` (512 x 512 unsigned bytes, no header), mipmapped, built
  // on the first call and cached. A missing or wrongly sized file answers null and is not cached.
  engine::TextureRef cloud_texture(const std::string& path = CLOUD_FILE) const;

  // A record array with records that hold a NaN or an infinity: how many of how many.
  struct Unsound {
    std::string_view field;
    size_t bad = 0, records = 0;
  };
  // Every stored record array (and the `drives` stream, point by point) that holds such records,
  // in field order. Whole records only, as the readers take them.
  std::vector<Unsound> unsound() const;

  // What the streaming check needs of one core quarter packet.
  struct QuarterSurvey {
    bool whole = true;     // `shops` and `trim` hold whole 16-float records
    bool shops_ok = true;  // every window has a theme 0..2 and the 8.4 cross product
    int trim_boxes = 0;
    std::array<int, ShopWindow::THEMES> themes{};
    // The first fault met, for the check's line: the array that does not end on a record (with
    // its length), and the first window that fails (its index).
    std::string_view ragged;
    size_t ragged_length = 0;
    size_t bad_window = 0;
    std::vector<Unsound> unsound;
  };
  QuarterSurvey survey() const;

  // Every broken invariant of this object as one line each, for an object of kind `kind`: partial
  // records, bad shop windows, `drives` headers that do not count their points exactly, a core
  // packet with meshes in its file, a district shop atlas that is not 1024 x 1024.
  std::vector<std::string> faults(Holder kind) const;
  // The invariants of the 25 core quarters together: at least 5000 trim boxes and a shop of every theme.
  static std::vector<std::string> core_faults(std::span<const town> quarters);

  // Run-time fields.
  std::vector<engine::MeshRef> meshes;
  std::vector<std::vector<engine::CollisionMeshRef>> hulls;  // collision pieces, built when decoded

 private:
  struct Caches {
    engine::TextureRef horizon, approach, cloud;
    std::vector<std::pair<std::string, engine::TextureRef>> stored;
  };
  template <class Ask>
  static engine::TextureRef cached(engine::TextureRef& slot, Ask&& ask) {
    if (!slot) slot = ask();
    return slot;
  }
  engine::TextureRef stored_texture(std::string_view field) const;

  std::shared_ptr<const engine::Resource> resource_;
  std::shared_ptr<Caches> caches_;
  bool loaded_ = false;
};

}  // namespace city
