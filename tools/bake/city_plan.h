// The sample district's layout: relief, shore, streets, the main-road ring, bridges, houses and every
// placed record. One deterministic plan that every writer reads, so the district resource, the
// quarter packets, the archive and the rasters all describe the same city.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

struct P2 {
  double x = 0.0;
  double z = 0.0;
};
inline P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.z + b.z}; }
inline P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.z - b.z}; }
inline P2 operator*(P2 a, double s) { return {a.x * s, a.z * s}; }
double length(P2 a);
P2 normalized(P2 a);
inline double dot(P2 a, P2 b) { return a.x * b.x + a.z * b.z; }
// Right of a direction (dx, dz) is (-dz, dx) in this world (x east, z south); left is (dz, -dx).
inline P2 right_of(P2 d) { return {-d.z, d.x}; }
inline P2 left_of(P2 d) { return {d.z, -d.x}; }
// Facing direction of a yaw: (sin a, cos a).
P2 facing(double yaw);
double yaw_of(P2 dir);
double distance_to_segment(P2 p, P2 a, P2 b, double* t = nullptr);

struct P3 {
  float x = 0.f, y = 0.f, z = 0.f;
};

// Grids of the city archive and the relief.
inline constexpr int COLUMNS = 61;
inline constexpr int ROWS = 81;
inline constexpr int CELLS = COLUMNS * ROWS;  // 4941
inline constexpr double CELL = 400.0;
inline constexpr double CELL_X0 = -10300.0;
inline constexpr double CELL_Z0 = -20075.0;
inline constexpr int RELIEF_W = 961;
inline constexpr int RELIEF_H = 1281;
inline constexpr double RELIEF_X0 = -10000.0;
inline constexpr double RELIEF_Z0 = -20000.0;
inline constexpr double RELIEF_STEP = 25.0;
// The core: 25 quarters, cells 22..26 x 46..50.
inline constexpr double CORE_X0 = -1500.0;
inline constexpr double CORE_Z0 = -1675.0;
inline constexpr double CORE_SIZE = 2000.0;
inline constexpr double CORE_STEP = 12.5;  // the core terrain is finer than the outer 25 m grid
inline constexpr int CORE_N = 161;         // samples per side

int cell_of(double x, double z);  // plain cell index, or -1 outside the grid
bool is_core_cell(int cell);
int quarter_of_cell(int cell);    // 0..24 for core cells, else -1
P2 cell_corner(int cell);

// Fixed places the game relies on.
inline constexpr double START_X = -490.25;
inline constexpr double START_Z = -686.75;
inline constexpr double START_Y = 36.6;
inline constexpr double HEADING = 1.30415;
// The start's bench lies this far ahead of the start, on the driver's side.
inline constexpr double START_BENCH_AHEAD = 22.0;

struct ShorePlace {
  P2 spot, aim, parking;
  double heading;
  bool waterfront;
};
extern const std::array<ShorePlace, 5> SHORE_PLACES;

// The three guided shop doors: landing point, height, theme, the yaw the facade faces and where
// along it the door stands (metres from the facade's middle, seen from the street: + right). Each
// house stands clear of the trail legs that come to its door and leave it.
struct GuidedShop {
  P2 landing;
  double y;
  int theme;
  double yaw;
  double door_along;
};
extern const std::array<GuidedShop, 3> GUIDED_SHOPS;
// The walk job's guided trail, in world coordinates: from the previous shop's landing (the first
// trail from its own first point) through its points to the landing of its shop. The game walks
// the same points.
inline constexpr int TRAIL_POINTS = 6;
struct GuidedTrail {
  std::array<P2, TRAIL_POINTS> points;
  int count;
};
extern const std::array<GuidedTrail, 3> GUIDED_TRAILS;

inline constexpr double ROAD_LIFT = 0.12;  // roads and paths ride this far above the ground grid
// Nowhere does the ground grid come closer than this under a road or path: where it bulges between
// the strip's rows the strip is lifted over it, so no grass shows through the asphalt.
inline constexpr double STRIP_CLEARANCE = 0.1;
// Shop panes stand this far proud of their wall, clear of the facade's own windows.
inline constexpr double SHOP_PROUD = 0.06;

struct Street {
  std::string name;  // Russian map label, empty for none
  std::vector<P2> pts;
  int kind = 2;  // 1..3 roads (half widths 3.8, 5.9, 8.5), 0 footpath
  int bridge = -1;  // deck street of bridge 0 or 1
};
double half_width(int kind);
// Half width of everything the street owns: carriageway plus kerb bands (or the path's edges).
double band_width(int kind);

// A row across a street's strip: the centre, the side vector (lane offset 1 lies at centre + side),
// the distance along the street and the height at each lane offset of its kind.
struct StripRow {
  P2 centre, side;
  double along = 0.0;
  std::array<double, 7> y{};
};
// Two rows the game joins into one piece of road or path surface.
struct StripPiece {
  StripRow a, b;
};

struct Bridge {
  P2 centre, axis;  // axis points toward increasing t
  double half = 0.0;  // deck from t = -half to t = +half
  double mid = 60.0;  // deck height over the water
  double flat = 0.0;  // level within |t| < flat
  double end_y[2] = {0.0, 0.0};  // deck height at t = -half and t = +half (meets the ground)
  double deck_y(double t) const;
  P2 at(double t) const { return centre + axis * t; }
};
inline constexpr double DECK_HALF_WIDTH = 12.0;

struct House {
  std::vector<P2> outline;  // 4 corners, counter-clockwise seen from above
  double base = 0, roof = 0, floor = 0;
  P2 front;        // middle of the street facade at ground level
  double yaw = 0;  // facing of the street facade (outward)
  double width = 0, depth = 0;
  int storeys = 1;
  int cell = -1;
  bool shop = false;
};

// A raised terrace on sloping ground in a core quarter: a level paved platform, walled along its
// front (its downhill edge) and both sides, with a stair flight from the ground in front of it up
// onto its top. The platform and the solid base under the flight belong to the quarter's paths;
// the walls and the flight are its terrace records.
struct TerraceSite {
  P2 front;      // the middle of the front edge
  P2 uphill;     // unit, from the front edge toward the back
  double width = 0, depth = 0;  // along the front edge, and back from it
  double top = 0;     // the platform's level
  double bottom = 0;  // its faces reach down to here, below the lowest ground around
  double run = 1;     // the flight's length factor (a 4 m run at 1)
  double rise = 1;    // its height factor: from the ground at its foot up to `top`
  int kind = 3;       // its railings: 3 both sides, 4 only the right going up, 5 only the left, 6 none
  P2 foot() const { return front + uphill * (-4.0 * run); }
  // Whether p lies on the platform or the flight's strip in front of it, grown by `margin`.
  bool covers(P2 p, double margin) const {
    const P2 d = p - front;
    const double back = dot(d, uphill), side = dot(d, P2{uphill.z, -uphill.x});
    return back > -4.0 * run - margin && back < depth + margin && side > -0.5 * width - margin &&
           side < 0.5 * width + margin;
  }
};

struct Pose {  // x, y, z, yaw plus extras for the 5..7 float records
  float v[7] = {0, 0, 0, 0, 0, 0, 0};
};

struct Drive {
  std::vector<P3> pts;
  int klass = 2;
  double bay = 0;
};

struct Junction {
  P3 spot, axis;
  double offset = 0;
};

class CityPlan {
 public:
  explicit CityPlan(uint64_t seed);

  uint64_t seed() const { return seed_; }

  // Geography. Signed distance to the shore (positive inland), the designed height, the relief
  // lattice and the ground as the game's triangulated grids give it.
  double shore(double x, double z) const;
  double design_height(double x, double z) const;
  double lattice(int i, int j) const;  // relief sample (i, j), clamped
  double core_sample(int i, int j) const;  // core terrain sample (i, j), 0..160
  double ground(double x, double z) const;
  double road_y(double x, double z) const { return ground(x, z) + ROAD_LIFT; }
  bool water(double x, double z) const { return ground(x, z) < 0.25; }
  uint8_t relief_byte(int i, int j) const;
  // Bridge deck height at a point, or a very low number off the decks.
  double deck_at(double x, double z) const;

  // Layout.
  std::vector<Street> streets;
  std::vector<Bridge> bridges;
  std::vector<P3> path;  // the ring's first-half lane
  double inbound = 0;
  std::vector<Junction> junctions;
  std::vector<float> signals;  // records of 8
  std::vector<P3> gardens;
  std::vector<Drive> drives;
  std::vector<float> benches;  // records of 4
  std::vector<P3> lights;
  std::vector<P3> avenue;
  std::vector<P3> rails;  // pairs
  std::vector<House> houses;
  std::vector<std::array<float, 16>> shops;
  std::vector<int> shop_cell;
  std::vector<std::array<float, 16>> trim;
  std::vector<int> trim_cell;
  std::vector<Pose> entries, yards, pockets, porches, terraces, rim, stones, scrub, posts;
  std::vector<TerraceSite> terrace_sites;
  std::vector<P3> forest;
  std::vector<std::array<float, 6>> details;
  // Boxes drawn with the houses of a core quarter that have no record of their own (lamp posts,
  // bench backs): centre, half sizes, yaw.
  struct Prop {
    P3 centre;
    float hx, hy, hz, yaw;
  };
  std::vector<Prop> props;
  // The surface strips of every street (none for the deck streets), as the baked strip rows give
  // them: a street yields where it runs into the band of one before it in rank (the street running
  // on at a T, then the wider kind, then the earlier in `streets`), so no two strips overlap, and
  // it rides clear of the ground.
  std::vector<std::vector<StripPiece>> strips;
  // Street graph: nodes (y > 0 on a deck) and two-way links.
  std::vector<P3> nodes;
  std::vector<std::pair<int32_t, int32_t>> links;
  // Outer cells that get a sector block.
  std::vector<uint8_t> has_block;  // per plain cell index


  // Distance from p to the nearest street band edge (negative inside a street).
  double street_clearance(P2 p, int* which = nullptr) const;

 private:
  void build_streets();
  void build_ring();
  void build_bridges();
  void build_reserved();
  void build_houses();
  void build_house_records();
  void build_street_furniture();
  void build_trees();
  void build_shore_records();
  void build_detail_lots();
  void build_terraces();
  void build_details();
  void build_graph();
  void build_blocks();
  bool free_for_house(const std::vector<P2>& outline) const;
  bool reserved(P2 p, double margin) const;
  // No side-street drive lane and no ring lane within `margin` of p.
  bool off_lanes(P2 p, double margin) const;
  // The site of a terrace whose platform is centred on c, or none when the ground there does not
  // step enough, or the site would crowd a street, house, lot or lane.
  bool terrace_site(P2 c, TerraceSite* site) const;
  void add_house(const House& h);

  uint64_t seed_;
  std::vector<double> lattice_;  // RELIEF_W x RELIEF_H
  std::vector<double> core_;     // CORE_N x CORE_N
  struct Zone {
    P2 c;
    double r;
  };
  std::vector<Zone> zones_;  // kept free of houses and trees
  struct Seg {
    P2 a, b;
    double band;
    int street;
  };
  std::vector<Seg> segs_;
  std::vector<std::vector<int>> seg_grid_;  // 100 m buckets of segment ids
  std::vector<std::vector<int>> house_grid_;  // house ids, and -(lot + 1) for yard and garden lots
  std::vector<std::vector<P2>> lots_;
  void add_lot(const std::vector<P2>& r);
  void index_segments();
  void bucket_range(P2 lo, P2 hi, int* x0, int* z0, int* x1, int* z1) const;
};

// Terrain pads: level sites (start, stage, doors, parking) blended into the design height.
struct Pad {
  P2 c;
  double y, flat, blend;
};

}  // namespace bake
