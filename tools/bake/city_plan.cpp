#include "tools/bake/city_plan.h"
#include "tools/bake/meshing.h"

#include "engine/core/rng.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace bake {

namespace {

constexpr double PI = 3.14159265358979323846;

double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
double smooth01(double t) {
  t = clampd(t, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
// Polynomial smooth minimum: min(a, b) with the corner rounded over k.
double smin(double a, double b, double k) {
  const double h = std::max(k - std::fabs(a - b), 0.0) / k;
  return std::min(a, b) - h * h * k * 0.25;
}

struct Knot {
  double x, v;
};
template <size_t N>
double interp(const Knot (&t)[N], double x) {
  if (x <= t[0].x) return t[0].v;
  for (size_t i = 1; i < N; ++i) {
    if (x <= t[i].x) {
      const double f = (x - t[i - 1].x) / (t[i].x - t[i - 1].x);
      return t[i - 1].v + f * (t[i].v - t[i - 1].v);
    }
  }
  return t[N - 1].v;
}

// North shore of the bay (water south of it).
constexpr Knot BAY_NORTH[] = {{-5000, -560}, {-900, -560}, {-700, -530}, {100, -530}, {300, -515},
                              {540, -495},   {560, -492},  {615, -430},  {800, -400}, {949, -365},
                              {1100, -300},  {1270, -250}, {1380, -200}, {2000, -200}};
// South shore of the bay (water north of it): the quays of the container port.
constexpr Knot BAY_SOUTH[] = {{-3000, 500}, {-1400, 520}, {-581, 512}, {-537, 476}, {-490, 436},
                              {152, 255},   {286, 276},   {457, 298},  {570, 347},  {743, 363},
                              {942, 390},   {1020, 413},  {1380, 300}, {2000, 300}};
// South coast of the southern headland (water south of it).
constexpr Knot SOUTH_COAST[] = {{-4700, 3895}, {-1830, 3895}, {-500, 4000}, {1000, 4300},
                                {1407, 4636},  {2500, 4700},  {14000, 4700}};
// North coast of the island beyond the strait.
constexpr Knot ISLAND_NORTH[] = {{-3000, 6200}, {-1000, 5800}, {513, 5436}, {1500, 5500}, {3500, 6200}};
constexpr double BAY_HEAD_X = 1380.0;

double west_coast(double z) { return -1822.0 + 250.0 * std::sin((z + 722.0) / 1100.0); }

// Signed distance to the shore, approximated per water body; positive on land.
double shore_distance(double x, double z) {
  const double w1 = std::min(west_coast(z) - x, 2300.0 - z);
  const double w1b = -4700.0 - x;
  const double w2 = std::min({z - interp(BAY_NORTH, x), interp(BAY_SOUTH, x) - z, BAY_HEAD_X - x});
  const double isl = std::min({z - interp(ISLAND_NORTH, x), 9000.0 - z, x + 3000.0, 3500.0 - x});
  const double w3 = std::min(z - interp(SOUTH_COAST, x), -isl);
  return -std::max({w1, w1b, w2, w3});
}

// Height of the land before the coast and the level sites: a local slope around the start that
// falls toward the bay along the course street, rolling hills further out.
double inland_height(double x, double z) {
  const double dx = x - START_X, dz = z - START_Z;
  const double fx = std::sin(HEADING), fz = std::cos(HEADING);
  const double s = dx * fx + dz * fz;
  const double n = dx * fz - dz * fx;  // along the left of the heading (north-north-east)
  const double d0 = std::hypot(x + 382.0, z + 748.0);
  const double local = 36.6 + clampd(-0.0393 * s, -24.0, 24.0) + 22.0 * std::tanh(n / 220.0) +
                       5.2 * std::exp(-d0 * d0 / (2.0 * 30.0 * 30.0));
  const double hills = 30.0 + 18.0 * std::sin(x / 1500.0 + 0.7) * std::sin(z / 1800.0 + 0.3) +
                       10.0 * std::sin((x - z) / 900.0 + 1.1);
  const double w = smooth01((1500.0 - std::hypot(dx, dz)) / 700.0);
  return std::max(4.0, w * local + (1.0 - w) * hills);
}

double coastal_height(double x, double z) {
  const double d = shore_distance(x, z);
  const double ramp = 0.35 + 0.6 * d;
  if (d < 0.0) return std::max(-4.0, ramp);
  return smin(inland_height(x, z), ramp, 3.0);
}

}  // namespace

double length(P2 a) { return std::hypot(a.x, a.z); }
P2 normalized(P2 a) {
  const double l = length(a);
  return l > 1e-12 ? P2{a.x / l, a.z / l} : P2{1.0, 0.0};
}
P2 facing(double yaw) { return {std::sin(yaw), std::cos(yaw)}; }
double yaw_of(P2 d) { return std::atan2(d.x, d.z); }
double distance_to_segment(P2 p, P2 a, P2 b, double* t) {
  const P2 ab = b - a;
  const double l2 = dot(ab, ab);
  double u = l2 > 1e-12 ? dot(p - a, ab) / l2 : 0.0;
  u = clampd(u, 0.0, 1.0);
  if (t) *t = u;
  return length(p - (a + ab * u));
}

int cell_of(double x, double z) {
  if (!std::isfinite(x) || !std::isfinite(z)) return -1;
  const double fx = std::floor((x - CELL_X0) / CELL), fz = std::floor((z - CELL_Z0) / CELL);
  if (fx < 0 || fz < 0 || fx >= COLUMNS || fz >= ROWS) return -1;
  return static_cast<int>(fx) + COLUMNS * static_cast<int>(fz);
}
bool is_core_cell(int cell) { return quarter_of_cell(cell) >= 0; }
int quarter_of_cell(int cell) {
  if (cell < 0) return -1;
  const int cx = cell % COLUMNS, cy = cell / COLUMNS;
  if (cx < 22 || cx > 26 || cy < 46 || cy > 50) return -1;
  return (cx - 22) + 5 * (cy - 46);
}
P2 cell_corner(int cell) { return {CELL_X0 + CELL * (cell % COLUMNS), CELL_Z0 + CELL * (cell / COLUMNS)}; }

const std::array<ShorePlace, 5> SHORE_PLACES = {{
    {{-4372, 3877.45}, {-4324, 3955}, {-4418, 3736}, 0.12, true},
    {{-1808.5, -722.25}, {-1840, -747}, {-1710, -712.3}, -0.624, true},
    {{636.32, -437.88}, {542, -471}, {287, -535.77}, 1.816, true},
    {{654.14, -6151.24}, {664.72, -6158.79}, {640, -6146.2}, -2.547, false},
    {{-715.8, 2063.89}, {-734.48, 2052.26}, {-622, 1938}, 0.91, false},
}};

const std::array<GuidedShop, 3> GUIDED_SHOPS = {{
    // The coffee shop faces south with its door near the east end: the walk comes in from the west
    // and leaves north-east past that corner.
    {{-382.56, -738.23}, 46.78, 0, 0.0, 6.0},
    // The book shop's trail comes down from the north-west: its facade faces west.
    {{-321.69, -725.39}, 39.63, 1, -0.5 * PI, 0.0},
    // The flower shop's trail comes down from the north-east: its facade faces east.
    {{-341.80, -689.64}, 35.99, 2, 0.5 * PI, -4.0},
}};

// The trail points of the walk job (stored relative to (-491, -684) in the game) in world terms.
const std::array<GuidedTrail, 3> GUIDED_TRAILS = {{
    {{{{-463.0, -689.0}, {-396.0, -737.0}, {-382.56, -738.23}}}, 3},
    {{{{-382.56, -738.23}, {-369.0, -742.0}, {-341.0, -744.0}, {-336.0, -742.0}, {-331.0, -736.0},
       {-321.69, -725.39}}},
     6},
    {{{{-321.69, -725.39}, {-326.0, -717.0}, {-328.0, -712.0}, {-328.0, -707.0}, {-341.8, -689.64}}}, 5},
}};

double half_width(int kind) {
  switch (kind) {
    case 1: return 3.8;
    case 2: return 5.9;
    case 3: return 8.5;
    default: return 1.1;
  }
}
double band_width(int kind) { return kind == 0 ? 1.4 : half_width(kind) + 2.38; }

double Bridge::deck_y(double t) const {
  const double a = std::fabs(t);
  if (a <= flat) return mid;
  const double e = t < 0 ? end_y[0] : end_y[1];
  const double f = clampd((a - flat) / (half - flat), 0.0, 1.0);
  return mid + (e - mid) * f;
}

// ---- terrain ----------------------------------------------------------------------------------

namespace {

std::vector<Pad> make_pads() {
  std::vector<Pad> pads;
  pads.push_back({{START_X, START_Z}, START_Y, 28.0, 40.0});
  pads.push_back({{-165.0, -612.0}, 23.35, 22.0, 30.0});  // the stage plaza
  for (const GuidedShop& g : GUIDED_SHOPS) pads.push_back({g.landing, g.y, 9.0, 22.0});
  for (const ShorePlace& s : SHORE_PLACES) {
    pads.push_back({s.parking, std::max(1.5, coastal_height(s.parking.x, s.parking.z)), 14.0, 24.0});
  }
  pads.push_back({{286.0, -859.0}, coastal_height(286.0, -859.0), 14.0, 24.0});  // meeting square
  pads.push_back({{-525.0, -905.0}, coastal_height(-525.0, -905.0), 11.0, 20.0});  // chess gardens
  pads.push_back({{-275.0, -905.0}, coastal_height(-275.0, -905.0), 11.0, 20.0});
  return pads;
}

}  // namespace

double CityPlan::shore(double x, double z) const { return shore_distance(x, z); }

double CityPlan::design_height(double x, double z) const {
  static const std::vector<Pad> pads = make_pads();
  const double base = coastal_height(x, z);
  if (shore_distance(x, z) < 2.0) return base;
  double m = 0.0, sw = 0.0, st = 0.0;
  for (const Pad& p : pads) {
    const double d = std::hypot(x - p.c.x, z - p.c.z);
    if (d >= p.flat + p.blend) continue;
    const double w = 1.0 - smooth01((d - p.flat) / p.blend);
    m = std::max(m, w);
    sw += w;
    st += w * p.y;
  }
  if (sw <= 0.0) return base;
  return (1.0 - m) * base + m * (st / sw);
}

double CityPlan::lattice(int i, int j) const {
  i = std::clamp(i, 0, RELIEF_W - 1);
  j = std::clamp(j, 0, RELIEF_H - 1);
  return lattice_[static_cast<size_t>(i) + static_cast<size_t>(j) * RELIEF_W];
}

double CityPlan::core_sample(int i, int j) const {
  i = std::clamp(i, 0, CORE_N - 1);
  j = std::clamp(j, 0, CORE_N - 1);
  return core_[static_cast<size_t>(i) + static_cast<size_t>(j) * CORE_N];
}

namespace {

// Height inside one grid square split along its (1, 0)-(0, 1) diagonal, as the ground meshes are.
double triangle_height(double h00, double h10, double h01, double h11, double u, double v) {
  if (u + v <= 1.0) return h00 + u * (h10 - h00) + v * (h01 - h00);
  return h11 + (1.0 - u) * (h01 - h11) + (1.0 - v) * (h10 - h11);
}

}  // namespace

double CityPlan::ground(double x, double z) const {
  if (!std::isfinite(x) || !std::isfinite(z)) return 0.0;
  if (x >= CORE_X0 && x < CORE_X0 + CORE_SIZE && z >= CORE_Z0 && z < CORE_Z0 + CORE_SIZE) {
    const double fx = (x - CORE_X0) / CORE_STEP, fz = (z - CORE_Z0) / CORE_STEP;
    const int i = std::min(static_cast<int>(fx), CORE_N - 2), j = std::min(static_cast<int>(fz), CORE_N - 2);
    return triangle_height(core_sample(i, j), core_sample(i + 1, j), core_sample(i, j + 1),
                           core_sample(i + 1, j + 1), fx - i, fz - j);
  }
  const double fx = clampd((x - RELIEF_X0) / RELIEF_STEP, 0.0, RELIEF_W - 1.0001);
  const double fz = clampd((z - RELIEF_Z0) / RELIEF_STEP, 0.0, RELIEF_H - 1.0001);
  const int i = static_cast<int>(fx), j = static_cast<int>(fz);
  return triangle_height(lattice(i, j), lattice(i + 1, j), lattice(i, j + 1), lattice(i + 1, j + 1), fx - i,
                         fz - j);
}

uint8_t CityPlan::relief_byte(int i, int j) const {
  const double h = lattice(i, j);
  if (h < 0.2) return 0;
  return static_cast<uint8_t>(clampd(std::lround(0.75 * h + 1.0), 1.0, 255.0));
}

double CityPlan::deck_at(double x, double z) const {
  double best = -1e9;
  for (const Bridge& b : bridges) {
    const P2 d = P2{x, z} - b.centre;
    const double t = dot(d, b.axis);
    const double side = dot(d, right_of(b.axis));
    if (std::fabs(t) <= b.half && std::fabs(side) <= DECK_HALF_WIDTH) best = std::max(best, b.deck_y(t));
  }
  return best;
}

// ---- construction -----------------------------------------------------------------------------

CityPlan::CityPlan(uint64_t seed) : seed_(seed) {
  lattice_.resize(static_cast<size_t>(RELIEF_W) * RELIEF_H);
  for (int j = 0; j < RELIEF_H; ++j) {
    for (int i = 0; i < RELIEF_W; ++i) {
      lattice_[static_cast<size_t>(i) + static_cast<size_t>(j) * RELIEF_W] =
          design_height(RELIEF_X0 + RELIEF_STEP * i, RELIEF_Z0 + RELIEF_STEP * j);
    }
  }
  core_.resize(static_cast<size_t>(CORE_N) * CORE_N);
  for (int j = 0; j < CORE_N; ++j) {
    for (int i = 0; i < CORE_N; ++i) {
      core_[static_cast<size_t>(i) + static_cast<size_t>(j) * CORE_N] =
          design_height(CORE_X0 + CORE_STEP * i, CORE_Z0 + CORE_STEP * j);
    }
  }
  // The core's edges meet the outer 25 m grid: every other edge sample is the mean of its two
  // neighbours, so the outer ground and the core terrain share one edge line.
  const int gi0 = static_cast<int>((CORE_X0 - RELIEF_X0) / RELIEF_STEP);
  const int gj0 = static_cast<int>((CORE_Z0 - RELIEF_Z0) / RELIEF_STEP);
  for (int k = 0; k < CORE_N; ++k) {
    const int edges[4][2] = {{k, 0}, {k, CORE_N - 1}, {0, k}, {CORE_N - 1, k}};
    for (const auto& e : edges) {
      const int i = e[0], j = e[1];
      double& h = core_[static_cast<size_t>(i) + static_cast<size_t>(j) * CORE_N];
      if (i % 2 == 0 && j % 2 == 0) {
        h = lattice(gi0 + i / 2, gj0 + j / 2);
      } else if (i % 2 == 1) {
        h = 0.5 * (lattice(gi0 + i / 2, gj0 + j / 2) + lattice(gi0 + i / 2 + 1, gj0 + j / 2));
      } else {
        h = 0.5 * (lattice(gi0 + i / 2, gj0 + j / 2) + lattice(gi0 + i / 2, gj0 + j / 2 + 1));
      }
    }
  }
  build_bridges();
  build_streets();
  index_segments();
  build_ring();
  build_reserved();
  build_houses();
  build_house_records();
  build_detail_lots();
  build_terraces();
  build_street_furniture();
  build_trees();
  build_shore_records();
  build_details();
  build_graph();
  build_blocks();
  strips = lay_strips(*this);
}

void CityPlan::build_bridges() {
  Bridge b0;
  b0.centre = {0.0, 0.0};
  b0.axis = normalized({0.015, -0.99989});
  b0.half = 800.0;
  b0.flat = 480.0;
  Bridge b1;
  b1.centre = {960.0, 5036.0};
  b1.axis = normalized({0.745, -0.667});
  b1.half = 1000.0;
  b1.flat = 600.0;
  for (Bridge* b : {&b0, &b1}) {
    for (int e = 0; e < 2; ++e) {
      const P2 p = b->at(e == 0 ? -b->half : b->half);
      b->end_y[e] = road_y(p.x, p.z);
    }
    bridges.push_back(*b);
  }
}

namespace {

std::vector<P2> line(P2 a, P2 b) { return {a, b}; }

}  // namespace

void CityPlan::build_streets() {
  auto add = [&](std::string name, std::vector<P2> pts, int kind) {
    Street s;
    s.name = std::move(name);
    s.pts = std::move(pts);
    s.kind = kind;
    streets.push_back(std::move(s));
  };
  // The main road (its carriageway centre lies 2.01 m right of the ring's lane line z = -830).
  add("Светланская улица", line({-1465.0, -827.99}, {465.0, -827.99}), 3);
  add("Светланская улица", line({-1465.0, -827.99}, {-1710.0, -827.99}), 2);
  add("Спортивная улица", line({-1710.0, -827.99}, {-1710.0, -680.0}), 2);
  add("Светланская улица", line({465.0, -827.99}, {1150.0, -827.99}), 2);
  // The course street through the start point, along the race axis. Its centre line runs 5.7 m
  // left of the race line, so that the start point (2.85 m left of the race line) lies 2.85 m
  // right of the centre: in the right-hand lane, where the car keeps right like all traffic.
  {
    const P2 f = normalized({216.0, 59.0});
    const P2 o = P2{-491.0, -684.0} + left_of(f) * 5.7;
    add("Набережная улица", line(o + f * -185.0, o + f * 400.0), 3);
  }
  // Cross streets of the centre.
  const double xs[] = {-1150.0, -900.0, -650.0, -400.0, -230.0, 290.0};
  const char* names[] = {"Алеутская улица", "Океанский проспект", "Партизанский проспект",
                         "улица Пушкинская", "улица Лазо", "улица Уборевича"};
  for (int k = 0; k < 6; ++k) {
    const double x = xs[k];
    add(names[k], line({x, -1660.0}, {x, -827.99}), 2);
    const double south = (x == 290.0) ? -538.0 : (x == -230.0 ? -612.0 : (x < -800 ? -610.0 : -590.0));
    add(names[k], line({x, -827.99}, {x, south}), x == -650.0 ? 3 : 2);
  }
  add("улица Фонтанная", line({-1800.0, -1050.0}, {900.0, -1050.0}), 2);
  add("улица Суханова", line({-1800.0, -1300.0}, {900.0, -1300.0}), 2);
  add("улица Мордовцева", line({-1500.0, -1550.0}, {500.0, -1550.0}), 1);
  // The bridge connector and the deck streets.
  const Bridge& b0 = bridges[0];
  const Bridge& b1 = bridges[1];
  add("Золотой мост", line({b0.at(b0.half).x, -827.99}, b0.at(b0.half)), 3);
  {
    Street s;
    s.name = "Золотой мост";
    s.kind = 3;
    s.bridge = 0;
    for (int k = 0; k <= 32; ++k) s.pts.push_back(b0.at(b0.half - b0.half * 2.0 * k / 32.0));
    streets.push_back(s);
  }
  // North: the long avenue to the residential district, with side streets.
  add("проспект 100-летия Владивостока", line({290.0, -1660.0}, {290.0, -6146.2}), 2);
  for (double z : {-2500.0, -3500.0, -4500.0, -5500.0}) add("", line({-800.0, z}, {1400.0, z}), 2);
  add("улица Русская", line({-200.0, -6146.2}, {1200.0, -6146.2}), 1);
  add("", line({640.0, -6146.2}, {640.0, -6500.0}), 1);
  // South of the bay: the headland streets, the lighthouse road and the second bridge.
  const P2 s0 = b0.at(-b0.half);
  add("улица Калинина", {s0, {s0.x - 2.0, 900.0}, {-15.0, 3700.0}}, 2);
  add("улица Надибаидзе", line({-900.0, 1938.0}, {600.0, 1938.0}), 2);
  add("", line({-1200.0, 2800.0}, {1500.0, 2800.0}), 2);
  add("Маячная улица", line({-4418.0, 3700.0}, {1779.0, 3700.0}), 2);
  add("", line({-4418.0, 3700.0}, {-4418.0, 3760.0}), 1);
  const P2 n1 = b1.at(b1.half);
  const P2 n1a = n1 + b1.axis * 90.0;
  add("Русский мост", {{1779.0, 3700.0}, {n1a.x, n1a.z - 60.0}, n1a, n1}, 2);
  {
    Street s;
    s.name = "Русский мост";
    s.kind = 3;
    s.bridge = 1;
    for (int k = 0; k <= 40; ++k) s.pts.push_back(b1.at(b1.half - b1.half * 2.0 * k / 40.0));
    streets.push_back(s);
  }
  const P2 r0 = b1.at(-b1.half);
  add("", {r0, r0 - b1.axis * 90.0, {-300.0, 6300.0}, {-300.0, 6600.0}}, 2);  // a T on the street below
  add("", line({-1500.0, 6600.0}, {2000.0, 6600.0}), 2);
  // Footpaths along the guidance lines from each shore place's parking to its viewpoint.
  for (const ShorePlace& p : SHORE_PLACES) add("", line(p.parking, p.spot), 0);
}

void CityPlan::index_segments() {
  segs_.clear();
  for (size_t s = 0; s < streets.size(); ++s) {
    const Street& st = streets[s];
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      segs_.push_back({st.pts[k], st.pts[k + 1], band_width(st.kind), static_cast<int>(s)});
    }
  }
  seg_grid_.assign(static_cast<size_t>(240) * 320, {});
  house_grid_.assign(static_cast<size_t>(240) * 320, {});
  for (size_t i = 0; i < segs_.size(); ++i) {
    const Seg& g = segs_[i];
    const double m = g.band + 30.0;
    int x0, z0, x1, z1;
    bucket_range({std::min(g.a.x, g.b.x) - m, std::min(g.a.z, g.b.z) - m},
                 {std::max(g.a.x, g.b.x) + m, std::max(g.a.z, g.b.z) + m}, &x0, &z0, &x1, &z1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) seg_grid_[static_cast<size_t>(x + 240 * z)].push_back(static_cast<int>(i));
  }
}

void CityPlan::bucket_range(P2 lo, P2 hi, int* x0, int* z0, int* x1, int* z1) const {
  *x0 = std::clamp(static_cast<int>(std::floor((lo.x + 10000.0) / 100.0)), 0, 239);
  *z0 = std::clamp(static_cast<int>(std::floor((lo.z + 20000.0) / 100.0)), 0, 319);
  *x1 = std::clamp(static_cast<int>(std::floor((hi.x + 10000.0) / 100.0)), 0, 239);
  *z1 = std::clamp(static_cast<int>(std::floor((hi.z + 20000.0) / 100.0)), 0, 319);
}

double CityPlan::street_clearance(P2 p, int* which) const {
  int x0, z0, x1, z1;
  bucket_range(p, p, &x0, &z0, &x1, &z1);
  double best = 1e9;
  int best_street = -1;
  for (int id : seg_grid_[static_cast<size_t>(x0 + 240 * z0)]) {
    const Seg& g = segs_[static_cast<size_t>(id)];
    const double d = distance_to_segment(p, g.a, g.b) - g.band;
    if (d < best) {
      best = d;
      best_street = g.street;
    }
  }
  if (which) *which = best_street;
  return best;
}

void CityPlan::build_ring() {
  // The ring's lane line runs straight along z = -830 from west to east: 1880 m, so the bus bays,
  // the courier line and the swerve band all fit on its first half with no net turning. Its ends
  // set where the nine vehicles start against the cross streets' lights: from these, the faster
  // cars close up on the slower ones at the lights within the first minute.
  constexpr double x0 = -1420.0, x1 = 460.0, z = -830.0;
  for (int k = 0; k <= 380; ++k) {
    const double x = x0 + (x1 - x0) * k / 380.0;
    path.push_back({static_cast<float>(x), static_cast<float>(road_y(x, z)), static_cast<float>(z)});
  }
  inbound = x1 - x0;
  const double cross[] = {-1150.0, -900.0, -650.0, -400.0, -230.0, bridges[0].at(bridges[0].half).x};
  for (int k = 0; k < 6; ++k) {
    const double x = cross[k];
    Junction j;
    j.spot = {static_cast<float>(x), static_cast<float>(road_y(x, z)), static_cast<float>(z)};
    j.axis = {0.f, 0.f, 1.f};
    j.offset = x - x0;
    junctions.push_back(j);
    // Three lenses per approach, red above amber above green, facing the traffic that comes on.
    struct Head {
      double dx, dz, a, b;
      int cross;
    };
    const Head heads[4] = {{16.0, -8.5, 1.0, 0.0, 0},   // westbound lane (the path), from the east
                           {-16.0, 12.2, -1.0, 0.0, 0},  // eastbound return lane, from the west
                           {-7.5, -14.5, 0.0, -1.0, 1},  // cross street, coming from the north
                           {7.5, 14.5, 0.0, 1.0, 1}};    // cross street, coming from the south
    for (const Head& h : heads) {
      const double gx = x + h.dx, gz = z + h.dz;
      const double gy = ground(gx, gz);
      for (int c = 0; c < 3; ++c) {
        const float rec[8] = {static_cast<float>(gx), static_cast<float>(gy + 5.6 - 0.4 * c), static_cast<float>(gz),
                              static_cast<float>(h.a), static_cast<float>(h.b), static_cast<float>(k),
                              static_cast<float>(h.cross), static_cast<float>(c == 0 ? 0 : (c == 1 ? 1 : 2))};
        signals.insert(signals.end(), rec, rec + 8);
      }
    }
  }
  for (P2 g : {P2{-525.0, -905.0}, P2{-275.0, -905.0}}) {
    gardens.push_back({static_cast<float>(g.x), static_cast<float>(ground(g.x, g.z)), static_cast<float>(g.z)});
  }
  // Side-street routes on street centre lines, clear of the ring lanes.
  auto drive = [&](P2 a, P2 b, int klass, double bay) {
    Drive d;
    d.klass = klass;
    d.bay = bay;
    const double len = length(b - a);
    const int n = std::max(2, static_cast<int>(std::ceil(len / 10.0)) + 1);
    for (int k = 0; k < n; ++k) {
      const P2 p = a + (b - a) * (static_cast<double>(k) / (n - 1));
      d.pts.push_back({static_cast<float>(p.x), static_cast<float>(road_y(p.x, p.z)), static_cast<float>(p.z)});
    }
    drives.push_back(std::move(d));
  };
  drive({-650.0, -810.0}, {-650.0, -600.0}, 3, 100.0);
  drive({-400.0, -810.0}, {-400.0, -600.0}, 2, 0.0);
  drive({-1150.0, -848.0}, {-1150.0, -1290.0}, 2, 0.0);
  drive({-900.0, -848.0}, {-900.0, -1290.0}, 2, 0.0);
  drive({290.0, -848.0}, {290.0, -1290.0}, 2, 0.0);
  drive({-1480.0, -1550.0}, {480.0, -1550.0}, 2, 0.0);
}

void CityPlan::build_reserved() {
  zones_.push_back({{START_X, START_Z}, 26.0});
  zones_.push_back({{-165.0, -612.0}, 34.0});  // stage plaza
  for (const GuidedShop& g : GUIDED_SHOPS) zones_.push_back({g.landing, 6.0});
  for (const ShorePlace& p : SHORE_PLACES) {
    zones_.push_back({p.parking, 14.0});
    zones_.push_back({p.spot, 8.0});
  }
  zones_.push_back({{286.0, -859.0}, 16.0});
  for (const P3& g : gardens) zones_.push_back({{g.x, g.z}, 12.0});
  for (const Bridge& b : bridges) {
    for (double t = -b.half - 20.0; t <= b.half + 20.0; t += 10.0) zones_.push_back({b.at(t), DECK_HALF_WIDTH + 6.0});
  }
}

bool CityPlan::reserved(P2 p, double margin) const {
  for (const Zone& z : zones_) {
    if (length(p - z.c) < z.r + margin) return true;
  }
  return false;
}

namespace {

bool rects_overlap(const std::vector<P2>& a, const std::vector<P2>& b, double gap) {
  auto axes_of = [](const std::vector<P2>& r, P2* out) {
    out[0] = normalized(r[1] - r[0]);
    out[1] = normalized(r[3] - r[0]);
  };
  P2 axes[4];
  axes_of(a, axes);
  axes_of(b, axes + 2);
  for (const P2& ax : axes) {
    double amin = 1e18, amax = -1e18, bmin = 1e18, bmax = -1e18;
    for (const P2& p : a) {
      amin = std::min(amin, dot(p, ax));
      amax = std::max(amax, dot(p, ax));
    }
    for (const P2& p : b) {
      bmin = std::min(bmin, dot(p, ax));
      bmax = std::max(bmax, dot(p, ax));
    }
    if (amax + gap <= bmin || bmax + gap <= amin) return false;
  }
  return true;
}

std::vector<P2> rectangle(P2 front_mid, P2 along, P2 out, double width, double depth) {
  const P2 back = out * -depth;
  return {front_mid + along * (-0.5 * width), front_mid + along * (0.5 * width),
          front_mid + along * (0.5 * width) + back, front_mid + along * (-0.5 * width) + back};
}

}  // namespace

bool CityPlan::free_for_house(const std::vector<P2>& r) const {
  P2 c{0, 0};
  for (const P2& p : r) c = c + p * 0.25;
  double lo = 1e9, hi = -1e9;
  for (int e = 0; e < 4; ++e) {
    const P2 a = r[static_cast<size_t>(e)], b = r[static_cast<size_t>((e + 1) % 4)];
    const int n = std::max(1, static_cast<int>(length(b - a) / 3.0));
    for (int k = 0; k < n; ++k) {
      const P2 p = a + (b - a) * (static_cast<double>(k) / n);
      if (street_clearance(p) < 1.5) return false;
      if (shore(p.x, p.z) < 12.0) return false;
      if (reserved(p, 1.0)) return false;
      const double g = ground(p.x, p.z);
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
  }
  if (street_clearance(c) < 1.5 || reserved(c, 1.0) || hi - lo > 6.0 || lo < 0.5) return false;
  int x0, z0, x1, z1;
  bucket_range(c, c, &x0, &z0, &x1, &z1);
  for (int id : house_grid_[static_cast<size_t>(x0 + 240 * z0)]) {
    const std::vector<P2>& o = id >= 0 ? houses[static_cast<size_t>(id)].outline : lots_[static_cast<size_t>(-id - 1)];
    if (rects_overlap(r, o, 1.5)) return false;
  }
  return true;
}

void CityPlan::add_lot(const std::vector<P2>& r) {
  lots_.push_back(r);
  const int id = -static_cast<int>(lots_.size());
  int x0, z0, x1, z1;
  bucket_range({r[0].x - 40.0, r[0].z - 40.0}, {r[0].x + 40.0, r[0].z + 40.0}, &x0, &z0, &x1, &z1);
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) house_grid_[static_cast<size_t>(x + 240 * z)].push_back(id);
}

void CityPlan::add_house(const House& h) {
  houses.push_back(h);
  const int id = static_cast<int>(houses.size()) - 1;
  P2 lo{1e18, 1e18}, hi{-1e18, -1e18};
  for (const P2& p : h.outline) {
    lo = {std::min(lo.x, p.x - 40.0), std::min(lo.z, p.z - 40.0)};
    hi = {std::max(hi.x, p.x + 40.0), std::max(hi.z, p.z + 40.0)};
  }
  int x0, z0, x1, z1;
  bucket_range(lo, hi, &x0, &z0, &x1, &z1);
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) house_grid_[static_cast<size_t>(x + 240 * z)].push_back(id);
}

void CityPlan::build_houses() {
  engine::Rng rng(seed_, 11);
  auto make = [&](P2 front_mid, double yaw, double width, double depth, int storeys) {
    const P2 out = facing(yaw);
    const P2 along = right_of(out) * -1.0;  // left to right seen from the street
    House h;
    h.outline = rectangle(front_mid, along, out, width, depth);
    // Counter-clockwise seen from above (x east, z south): reverse when the signed area says so.
    double area = 0;
    for (size_t k = 0; k < 4; ++k) {
      const P2 a = h.outline[k], b = h.outline[(k + 1) % 4];
      area += a.x * b.z - b.x * a.z;
    }
    if (area > 0) std::reverse(h.outline.begin(), h.outline.end());
    double lo = 1e9;
    for (const P2& p : h.outline) lo = std::min(lo, ground(p.x, p.z));
    h.front = front_mid;
    h.yaw = yaw;
    h.width = width;
    h.depth = depth;
    h.storeys = storeys;
    h.floor = ground(front_mid.x, front_mid.z);
    h.base = lo - 0.4;
    h.roof = h.floor + 3.2 * storeys + 0.6;
    h.cell = cell_of(front_mid.x, front_mid.z);
    return h;
  };
  // The houses of the three guided shops come first: their doors are fixed.
  for (const GuidedShop& g : GUIDED_SHOPS) {
    const double yaw = g.yaw;
    const P2 door = g.landing - facing(yaw) * 1.6;
    const P2 mid = door + right_of(facing(yaw)) * g.door_along;
    House h = make(mid, yaw, 16.0, 13.0, 4);
    h.shop = true;
    h.floor = g.y;
    h.roof = h.floor + 3.2 * 4 + 0.6;
    add_house(h);
  }
  for (size_t s = 0; s < streets.size(); ++s) {
    const Street& st = streets[s];
    if (st.kind == 0 || st.bridge >= 0) continue;
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const P2 a = st.pts[k], b = st.pts[k + 1];
      const P2 dir = normalized(b - a);
      const double len = length(b - a);
      for (int side = -1; side <= 1; side += 2) {
        const P2 out_dir = (side < 0 ? left_of(dir) : right_of(dir));  // from the street outward
        const double setback = band_width(st.kind) + 4.0;
        double t = 6.0 + rng.randd_range(0.0, 8.0);
        while (t < len - 6.0) {
          const double width = rng.randd_range(12.0, 22.0);
          const double depth = rng.randd_range(11.0, 16.0);
          const P2 mid = a + dir * (t + 0.5 * width) + out_dir * setback;
          const P2 c = mid + out_dir * (0.5 * depth);
          const bool core = is_core_cell(cell_of(c.x, c.z));
          const int storeys = core ? static_cast<int>(rng.randi_range(3, 8)) : static_cast<int>(rng.randi_range(2, 5));
          const double yaw = yaw_of(out_dir * -1.0);  // the facade faces the street
          House h = make(mid, yaw, width, depth, storeys);
          if (free_for_house(h.outline)) add_house(h);
          t += width + rng.randd_range(2.0, 6.0);
        }
      }
    }
  }
}

void CityPlan::build_house_records() {
  engine::Rng rng(seed_, 23);
  int next_theme = 0;
  for (size_t hi = 0; hi < houses.size(); ++hi) {
    House& h = houses[hi];
    const P2 f = facing(h.yaw);
    const P2 along = right_of(f) * -1.0;
    const bool core = is_core_cell(h.cell);
    // Shops: the guided three, then a share of the core facades within the walk job's window.
    P2 door = h.front;
    int theme = -1;
    if (hi < GUIDED_SHOPS.size()) {
      door = GUIDED_SHOPS[hi].landing - f * 1.6;
      theme = GUIDED_SHOPS[hi].theme;
    } else if (core && std::fabs(h.front.x + 500.0) < 900.0 && std::fabs(h.front.z + 675.0) < 900.0 &&
               h.width >= 12.0 && rng.randd() < 0.3) {
      theme = next_theme;
      next_theme = (next_theme + 1) % 3;
      door = h.front + along * rng.randd_range(-2.0, 2.0);
    }
    if (theme >= 0) {
      h.shop = true;
      const double a = h.yaw;
      const P2 o = door + f * SHOP_PROUD;
      const double oy = (hi < GUIDED_SHOPS.size() ? GUIDED_SHOPS[hi].y : ground(o.x, o.z)) + 1.7;
      std::array<float, 16> r{};
      r[0] = static_cast<float>(8.4 * std::cos(a));
      r[1] = 0.f;
      r[2] = static_cast<float>(std::sin(a));
      r[3] = static_cast<float>(o.x);
      r[4] = 0.f;
      r[5] = 2.4f;
      r[6] = 0.f;
      r[7] = static_cast<float>(oy);
      r[8] = static_cast<float>(-8.4 * std::sin(a));
      r[9] = 0.f;
      r[10] = static_cast<float>(std::cos(a));
      r[11] = static_cast<float>(o.z);
      r[12] = static_cast<float>(theme) * 0.5f;
      r[13] = static_cast<float>(rng.below(8)) / 8.0f;  // picture variant in the atlas row
      r[14] = 0.f;
      r[15] = 0.f;
      shops.push_back(r);
      shop_cell.push_back(h.cell);
    }
    // Trim boxes: cornices front and back, storey bands, window sills, a canopy over the door.
    auto box = [&](P2 centre, double y, P2 ax, double len, double height, double depth, float shade) {
      if (!core) return;
      std::array<float, 16> r{};
      const P2 zz = P2{-ax.z, ax.x};  // across the facade
      r[0] = static_cast<float>(ax.x * len);
      r[2] = static_cast<float>(zz.x * depth);
      r[3] = static_cast<float>(centre.x);
      r[5] = static_cast<float>(height);
      r[7] = static_cast<float>(y);
      r[8] = static_cast<float>(ax.z * len);
      r[10] = static_cast<float>(zz.z * depth);
      r[11] = static_cast<float>(centre.z);
      r[12] = shade;
      r[13] = shade * 0.95f;
      r[14] = shade * 0.88f;
      r[15] = 1.f;
      trim.push_back(r);
      trim_cell.push_back(h.cell);
    };
    const float tone = static_cast<float>(0.55 + 0.4 * rng.randd());
    const P2 back = h.front - f * h.depth;
    box(h.front + f * 0.3, h.roof - 0.25, along, h.width + 0.6, 0.5, 0.6, tone);
    box(back - f * 0.3, h.roof - 0.25, along, h.width + 0.6, 0.5, 0.6, tone);
    for (int s = 1; s < h.storeys; ++s) box(h.front + f * 0.15, h.floor + 3.2 * s, along, h.width, 0.25, 0.3, tone);
    const int windows = std::max(2, static_cast<int>(h.width / 5.0));
    for (int s = (h.shop ? 1 : 0); s < h.storeys; ++s) {
      for (int w = 0; w < windows; ++w) {
        const double u = (w + 0.5) / windows - 0.5;
        box(h.front + along * (u * h.width) + f * 0.17, h.floor + 3.2 * s + 0.9, along, 1.4, 0.12, 0.35, tone * 0.9f);
      }
    }
    box(door + f * 0.6, h.floor + 2.85, along, 2.4, 0.2, 1.2, tone * 0.7f);
    // The entrance (not on a shop facade): at the facade middle, +z outward.
    if (!h.shop) {
      Pose e;
      const P2 p = h.front + along * (h.width * 0.25);
      e.v[0] = static_cast<float>(p.x);
      e.v[1] = static_cast<float>(ground(p.x, p.z));
      e.v[2] = static_cast<float>(p.z);
      e.v[3] = static_cast<float>(h.yaw);
      e.v[4] = static_cast<float>(h.storeys - 1);
      entries.push_back(e);
      if (core && rng.randd() < 0.35) {
        Pose q = e;
        q.v[4] = 0;
        porches.push_back(q);
      }
    }
    // A courtyard lot or a pocket garden behind some houses.
    const double roll = rng.randd();
    if (roll < 0.45) {
      const bool yard = roll < 0.3;
      const double len = yard ? 14.2 : 8.0, wid = yard ? 9.9 : 5.6;
      // A yard keeps room for the paved path from its edge to the back door of the house.
      const P2 c = back - f * ((yard ? 8.0 : 2.5) + 0.5 * wid);
      const std::vector<P2> r = rectangle(c + f * (0.5 * wid), along, f, len, wid);
      bool ok = free_for_house(r);
      double lo = 1e9, hi2 = -1e9;
      for (const P2& p : r) {
        const double g = ground(p.x, p.z);
        lo = std::min(lo, g);
        hi2 = std::max(hi2, g);
      }
      if (ok && hi2 - lo < 1.2) {
        Pose y;
        y.v[0] = static_cast<float>(c.x);
        y.v[1] = static_cast<float>(ground(c.x, c.z));
        y.v[2] = static_cast<float>(c.z);
        y.v[3] = static_cast<float>(h.yaw);
        if (yard) {
          // The yard turns its -z edge (the path's side) to the house; the back door faces it.
          y.v[3] = static_cast<float>(h.yaw + PI);
          yards.push_back(y);
          Pose d;
          d.v[0] = static_cast<float>(back.x);
          d.v[1] = static_cast<float>(ground(back.x, back.z));
          d.v[2] = static_cast<float>(back.z);
          d.v[3] = y.v[3];
          d.v[4] = static_cast<float>(h.storeys - 1);
          entries.push_back(d);
        } else {
          y.v[4] = static_cast<float>(rng.below(3));
          pockets.push_back(y);
        }
        add_lot(r);  // keeps other lots and trees off it
      }
    }
    // Machinery on some roofs.
    if (core && rng.randd() < 0.2) {
      Pose t;
      const P2 c = h.front - f * (0.5 * h.depth);
      t.v[0] = static_cast<float>(c.x);
      t.v[1] = static_cast<float>(h.roof);
      t.v[2] = static_cast<float>(c.z);
      t.v[3] = static_cast<float>(h.yaw);
      t.v[4] = 1.f;
      t.v[5] = 1.f;
      t.v[6] = static_cast<float>(1 + rng.below(2));
      terraces.push_back(t);
    }
  }
}

void CityPlan::build_street_furniture() {
  engine::Rng rng(seed_, 31);
  // A bench seat whose back lies toward `back` (unit): the sitter faces the other way, the street.
  const auto bench = [this](P2 seat, P2 back) {
    const double yaw = yaw_of(back * -1.0);
    benches.insert(benches.end(), {static_cast<float>(seat.x), static_cast<float>(ground(seat.x, seat.z)),
                                   static_cast<float>(seat.z), static_cast<float>(yaw)});
    const P2 backrest = seat + back * 0.45;
    props.push_back({{static_cast<float>(backrest.x), static_cast<float>(ground(backrest.x, backrest.z) + 0.6),
                      static_cast<float>(backrest.z)},
                     0.8f, 0.45f, 0.05f, static_cast<float>(yaw)});
  };
  for (size_t s = 0; s < streets.size(); ++s) {
    const Street& st = streets[s];
    if (st.kind == 0 || st.bridge >= 0) continue;
    const bool ring = (s == 0);
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const P2 a = st.pts[k], b = st.pts[k + 1];
      const P2 dir = normalized(b - a);
      const double len = length(b - a);
      int n = 0;
      for (double t = 12.0; t < len - 12.0; t += 36.0, ++n) {
        const int side = (n % 2 == 0) ? 1 : -1;
        const P2 out = side > 0 ? left_of(dir) : right_of(dir);
        const P2 p = a + dir * t + out * (band_width(st.kind) + 0.5);
        if (street_clearance(p) < 0.3 || shore(p.x, p.z) < 3.0 || reserved(p, 0.0)) continue;
        const double g = ground(p.x, p.z);
        const int cell = cell_of(p.x, p.z);
        if (is_core_cell(cell)) {
          lights.push_back({static_cast<float>(p.x), static_cast<float>(g + 6.96), static_cast<float>(p.z)});
          props.push_back({{static_cast<float>(p.x), static_cast<float>(g + 3.5), static_cast<float>(p.z)},
                           0.09f, 3.5f, 0.09f, 0.f});
        } else {
          Pose q;
          q.v[0] = static_cast<float>(p.x);
          q.v[1] = static_cast<float>(g);
          q.v[2] = static_cast<float>(p.z);
          q.v[3] = static_cast<float>(yaw_of(out * -1.0));
          posts.push_back(q);
        }
        // Avenue trees between the lamps of the main road, benches along the other core streets.
        const P2 q2 = a + dir * (t + 18.0) + out * (band_width(st.kind) + 2.6);
        if (t + 18.0 < len - 6.0 && street_clearance(q2) > 1.5 && shore(q2.x, q2.z) > 4.0 && !reserved(q2, 2.0)) {
          if (ring) {
            avenue.push_back({static_cast<float>(q2.x), static_cast<float>(ground(q2.x, q2.z) + 4.0),
                              static_cast<float>(q2.z)});
          } else if (is_core_cell(cell_of(q2.x, q2.z)) && rng.randd() < 0.3) {
            bench(q2, out);
          }
        }
      }
    }
  }
  // One bench a short walk ahead of the start, on the driver's side just off the pavement, facing
  // the street: the start's own zone keeps all other furniture away.
  {
    const P2 start{START_X, START_Z};
    const P2 ahead = facing(HEADING), side = left_of(ahead);
    for (double u = 3.0; u < 30.0; u += 0.25) {
      const P2 q = start + ahead * START_BENCH_AHEAD + side * u;
      if (street_clearance(q) < 1.5) continue;
      bench(q, side);
      break;
    }
  }
  // Railings along both deck edges of each bridge, in 25 m pieces.
  for (const Bridge& b : bridges) {
    for (int side = -1; side <= 1; side += 2) {
      for (double t = -b.half; t < b.half - 1e-6; t += 25.0) {
        const double t2 = std::min(b.half, t + 25.0);
        for (double tt : {t, t2}) {
          const P2 p = b.at(tt) + right_of(b.axis) * (side * (DECK_HALF_WIDTH + 0.3));
          rails.push_back({static_cast<float>(p.x), static_cast<float>(b.deck_y(tt) + 0.49), static_cast<float>(p.z)});
        }
      }
    }
  }
}

void CityPlan::build_trees() {
  engine::Rng rng(seed_, 41);
  // Candidate tree sites on a jittered 16 m grid over the city cells.
  for (int cell = 0; cell < CELLS; ++cell) {
    const P2 c0 = cell_corner(cell);
    const bool core = is_core_cell(cell);
    bool near_street = core;
    if (!near_street) {
      for (int k = 0; k < 9 && !near_street; ++k) {
        const P2 p = c0 + P2{50.0 + 150.0 * (k % 3), 50.0 + 150.0 * (k / 3)};
        near_street = street_clearance(p) < 120.0;
      }
    }
    if (!near_street) continue;
    for (int j = 0; j < 25; ++j) {
      for (int i = 0; i < 25; ++i) {
        const P2 p = c0 + P2{16.0 * i + rng.randd_range(0.0, 16.0), 16.0 * j + rng.randd_range(0.0, 16.0)};
        if (rng.randd() > 0.35) continue;
        if (shore(p.x, p.z) < 6.0 || street_clearance(p) < 2.5 || reserved(p, 3.0)) continue;
        if (!core && street_clearance(p) > 90.0) continue;
        int x0, z0, x1, z1;
        bucket_range(p, p, &x0, &z0, &x1, &z1);
        bool blocked = false;
        for (int id : house_grid_[static_cast<size_t>(x0 + 240 * z0)]) {
          const std::vector<P2>& o = id >= 0 ? houses[static_cast<size_t>(id)].outline : lots_[static_cast<size_t>(-id - 1)];
          P2 c{0, 0};
          for (const P2& q : o) c = c + q * 0.25;
          if (length(p - c) < 0.5 * length(o[2] - o[0]) + 3.0) {
            blocked = true;
            break;
          }
        }
        if (blocked) continue;
        forest.push_back({static_cast<float>(p.x), static_cast<float>(ground(p.x, p.z) + 4.0), static_cast<float>(p.z)});
      }
    }
  }
}

void CityPlan::build_shore_records() {
  engine::Rng rng(seed_, 53);
  // Surf strips where the waterline crosses the cells of the city, every 20 m along the shore.
  for (int cell = 0; cell < CELLS; ++cell) {
    const P2 c0 = cell_corner(cell);
    bool city = is_core_cell(cell);
    for (int k = 0; k < 9 && !city; ++k) {
      const P2 p = c0 + P2{50.0 + 150.0 * (k % 3), 50.0 + 150.0 * (k / 3)};
      city = street_clearance(p) < 300.0;
    }
    if (!city) continue;
    for (int j = 0; j < 20; ++j) {
      for (int i = 0; i < 20; ++i) {
        P2 p = c0 + P2{20.0 * i + 10.0, 20.0 * j + 10.0};
        double d = shore(p.x, p.z);
        if (std::fabs(d) > 10.0) continue;
        const double e = 0.5;
        const P2 g = normalized({shore(p.x + e, p.z) - shore(p.x - e, p.z), shore(p.x, p.z + e) - shore(p.x, p.z - e)});
        p = p - g * (d + 0.4);  // onto the sea-level line
        if (cell_of(p.x, p.z) != cell) continue;
        d = shore(p.x, p.z);
        const P2 along = left_of(g);
        Pose r;
        r.v[0] = static_cast<float>(p.x);
        r.v[1] = static_cast<float>(p.z);
        r.v[2] = 20.f;
        r.v[3] = static_cast<float>(yaw_of(along) - 1.5707963);  // the strip's length runs along local x
        rim.push_back(r);
        if (rng.randd() < 0.35) {
          // One draw a statement: the order of two draws in one expression is the compiler's.
          const double slide = rng.randd_range(-8.0, 8.0);
          const double out = rng.randd_range(1.5, 4.0);
          const P2 s = p + g * out + along * slide;
          if (street_clearance(s) > 1.0) {
            Pose st;
            st.v[0] = static_cast<float>(s.x);
            st.v[1] = static_cast<float>(std::max(0.12, ground(s.x, s.z)));
            st.v[2] = static_cast<float>(s.z);
            st.v[3] = static_cast<float>(rng.randd_range(-PI, PI));
            st.v[4] = static_cast<float>(rng.randd_range(1.0, 2.5));
            st.v[5] = static_cast<float>(rng.randd_range(0.6, 1.5));
            stones.push_back(st);
          }
        }
        if (rng.randd() < 0.4) {
          const double slide = rng.randd_range(-8.0, 8.0);
          const double out = rng.randd_range(5.0, 12.0);
          const P2 s = p + g * out + along * slide;
          if (street_clearance(s) > 1.0 && !reserved(s, 0.0)) {
            Pose sc;
            sc.v[0] = static_cast<float>(s.x);
            sc.v[1] = static_cast<float>(ground(s.x, s.z));
            sc.v[2] = static_cast<float>(s.z);
            sc.v[3] = static_cast<float>(rng.randd_range(-PI, PI));
            sc.v[4] = static_cast<float>(rng.randd_range(0.7, 1.3));
            sc.v[5] = static_cast<float>(rng.below(3));
            scrub.push_back(sc);
          }
        }
      }
    }
  }
  // The waterfront below the stage keeps a little of everything the shore has: a rock at the
  // waterline, driftwood, dune grass and two small pines on the bank above it.
  const P2 below_stage{-165.0, -530.0};
  const Pose* nearest = nullptr;
  for (const Pose& r : rim) {
    if (!nearest || length(P2{r.v[0], r.v[1]} - below_stage) < length(P2{nearest->v[0], nearest->v[1]} - below_stage)) {
      nearest = &r;
    }
  }
  if (nearest == nullptr) return;
  const P2 p{nearest->v[0], nearest->v[1]};
  const double e = 0.5;
  const P2 g = normalized({shore(p.x + e, p.z) - shore(p.x - e, p.z), shore(p.x, p.z + e) - shore(p.x, p.z - e)});
  const P2 along = left_of(g);
  const auto spot = [&](double out, double slide, double yaw, double scale, double last, std::vector<Pose>& into) {
    const P2 q = p + g * out + along * slide;
    Pose r;
    r.v[0] = static_cast<float>(q.x);
    r.v[1] = static_cast<float>(std::max(0.12, ground(q.x, q.z)));
    r.v[2] = static_cast<float>(q.z);
    r.v[3] = static_cast<float>(yaw);
    r.v[4] = static_cast<float>(scale);
    r.v[5] = static_cast<float>(last);
    into.push_back(r);
  };
  spot(1.8, 1.5, 0.4, 1.8, 1.1, stones);  // width 1.8, height 1.1
  spot(4.0, -3.0, 1.1, 1.0, 0.0, scrub);  // driftwood
  spot(5.5, 2.5, 0.3, 1.1, 1.0, scrub);   // dune grass
  spot(7.0, -1.0, 2.0, 0.9, 1.0, scrub);
  spot(9.0, 4.0, 0.0, 1.0, 2.0, scrub);   // pines
  spot(10.5, -5.0, 1.7, 1.2, 2.0, scrub);
}

// Detail rows of the core quarters that need a lot of their own: parking pads, courts, planter
// islands and tree pairs on level ground beside a house (off streets, drive lanes and other lots),
// and open verandas on some facades. Lots are taken before the trees, which then keep off them.
bool CityPlan::off_lanes(P2 p, double margin) const {
  for (const Drive& d : drives) {
    for (size_t k = 0; k + 1 < d.pts.size(); ++k) {
      const P2 a{d.pts[k].x, d.pts[k].z}, b{d.pts[k + 1].x, d.pts[k + 1].z};
      if (distance_to_segment(p, a, b) < margin) return false;
    }
  }
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    if (distance_to_segment(p, {path[k].x, path[k].z}, {path[k + 1].x, path[k + 1].z}) < margin) return false;
  }
  return true;
}

void CityPlan::build_detail_lots() {
  static constexpr std::array<int, 4> KINDS{2, 5, 8, 1};  // parking, court, island, tree pair
  size_t next = 0, house = 0;
  for (const House& h : houses) {
    ++house;
    if (!is_core_cell(h.cell)) continue;
    const P2 f = facing(h.yaw);
    const P2 along = right_of(f) * -1.0;
    if (h.storeys >= 2 && house % 5 == 0) {
      const P2 p = h.front + along * (h.width * 0.25);
      details.push_back({static_cast<float>(p.x), static_cast<float>(h.floor + 3.2), static_cast<float>(p.z),
                         static_cast<float>(h.yaw), 9.f, 1.f});
    }
    const int kind = KINDS[next % KINDS.size()];
    const bool pad = kind == 2 || kind == 5;
    const double len = pad ? 8.0 : 4.8, wid = pad ? 5.6 : 4.8;
    // Beside the house on either side, then behind it.
    const P2 back = h.front - f * h.depth;
    const std::array<P2, 4> spots{h.front + along * -(0.5 * h.width + 2.0 + 0.5 * len) - f * (0.5 * wid + 1.0),
                                  h.front + along * (0.5 * h.width + 2.0 + 0.5 * len) - f * (0.5 * wid + 1.0),
                                  back - f * (2.0 + 0.5 * wid) + along * (0.25 * h.width),
                                  back - f * (2.0 + 0.5 * wid) + along * (-0.25 * h.width)};
    for (const P2& c : spots) {
      const std::vector<P2> r = rectangle(c + f * (0.5 * wid), along, f, len, wid);
      if (!free_for_house(r) || !off_lanes(c, 0.5 * len + 8.0)) continue;
      double lo = ground(c.x, c.z), hi = lo;
      for (const P2& q : r) {
        lo = std::min(lo, ground(q.x, q.z));
        hi = std::max(hi, ground(q.x, q.z));
      }
      if (hi - lo > 0.35) continue;
      // A pad's slab (0.43 m deep) sits on the highest corner and reaches below the lowest.
      const double y = pad ? hi : ground(c.x, c.z);
      details.push_back({static_cast<float>(c.x), static_cast<float>(y), static_cast<float>(c.z),
                         static_cast<float>(h.yaw), static_cast<float>(kind), 1.f});
      add_lot(r);
      ++next;
      break;
    }
  }
}

// ---- terraces -----------------------------------------------------------------------------------

namespace {

constexpr double TERRACE_WIDTH = 13.0, TERRACE_DEPTH = 9.0;
constexpr double FLIGHT_GAP = 2.7;        // the front walls leave this much room for the flight
constexpr double WALL_CORE = 0.245;       // half the wall's core depth: its back stands on the edge
constexpr double WALL_FOOT = 0.6;         // the ground in front of a wall is read this far out
constexpr double WALL_TOP = 1.0515;       // the coping's top at height factor 1
constexpr double WALL_BELOW = 0.8;        // the wall's foot at height factor 1
constexpr double FLIGHT_TOP = 0.56;       // the ramp's top at height factor 1
constexpr double TERRACE_ROOM = 3.0;      // kept free around a terrace
constexpr double TERRACE_SPACING = 12.0;  // and this much more round one already laid
constexpr int TERRACES_PER_QUARTER = 2;
constexpr double START_TERRACE_REACH = 130.0;  // one terrace is looked for this near the start first

// The ground a terrace takes: platform, walls and flight, with `margin` all round.
std::vector<P2> terrace_outline(const TerraceSite& s, double margin) {
  const P2 near = s.front - s.uphill * (4.0 * s.run + margin);
  return rectangle(near, left_of(s.uphill), s.uphill * -1.0, s.width + 2.0 * margin, 4.0 * s.run + s.depth + 2.0 * margin);
}

Pose pose_of(P2 at, double y, double yaw, double length, double height, int kind) {
  Pose p;
  p.v[0] = static_cast<float>(at.x);
  p.v[1] = static_cast<float>(y);
  p.v[2] = static_cast<float>(at.z);
  p.v[3] = static_cast<float>(yaw);
  p.v[4] = static_cast<float>(length);
  p.v[5] = static_cast<float>(height);
  p.v[6] = static_cast<float>(kind);
  return p;
}

}  // namespace

bool CityPlan::terrace_site(P2 c, TerraceSite* site) const {
  const int cell = cell_of(c.x, c.z);
  if (!is_core_cell(cell)) return false;
  // Where the ground falls 6 to 22 cm a metre, the platform's front edge runs across the slope.
  const double e = 3.0;
  const P2 g{(ground(c.x + e, c.z) - ground(c.x - e, c.z)) / (2.0 * e),
             (ground(c.x, c.z + e) - ground(c.x, c.z - e)) / (2.0 * e)};
  const double slope = length(g);
  if (slope < 0.06 || slope > 0.22) return false;
  TerraceSite s;
  s.uphill = g * (1.0 / slope);
  s.width = TERRACE_WIDTH;
  s.depth = TERRACE_DEPTH;
  s.front = c - s.uphill * (0.5 * s.depth);
  const P2 along = left_of(s.uphill);
  // The platform's level: just over the highest ground under it.
  double hi = -1e9, lo = 1e9;
  for (int j = 0; j <= 9; ++j) {
    for (int i = 0; i <= 13; ++i) {
      const P2 p = s.front + along * (s.width * (i / 13.0 - 0.5)) + s.uphill * (s.depth * j / 9.0);
      hi = std::max(hi, ground(p.x, p.z));
      lo = std::min(lo, ground(p.x, p.z));
    }
  }
  s.top = hi + 0.12;  // the ground grid bulges between the samples
  // The step at the front: from the ground before the front wall up to the platform.
  double before = 1e9;
  for (int i = 0; i <= 13; ++i) {
    const P2 p = s.front + along * (s.width * (i / 13.0 - 0.5)) - s.uphill * WALL_FOOT;
    before = std::min(before, ground(p.x, p.z));
  }
  if (s.top - before < 0.8 || s.top - before > 1.9) return false;
  // The flight lands on the ground in front: its run follows its rise at about 0.3 a metre.
  for (int k = 0; k < 3; ++k) {
    const P2 foot = s.foot();
    s.rise = s.top - ground(foot.x, foot.z);
    s.run = clampd(s.rise / 1.25, 0.8, 1.8);
  }
  const P2 foot = s.foot();
  s.rise = s.top - ground(foot.x, foot.z);
  if (s.rise < 0.6 || s.rise > 2.3) return false;
  s.bottom = std::min({lo, before, ground(foot.x, foot.z)}) - 0.4;
  // Room around it: off streets, houses, lots, reserved places and lanes, all in one quarter.
  const std::vector<P2> outline = terrace_outline(s, TERRACE_ROOM);
  for (const P2& p : outline) {
    if (cell_of(p.x, p.z) != cell) return false;
  }
  if (!free_for_house(outline) || !off_lanes(c, 0.5 * s.width + 14.0) || !off_lanes(foot, 10.0)) return false;
  *site = s;
  return true;
}

void CityPlan::build_terraces() {
  // Candidate centres every 20 m over the core, in quarter order; the one nearest the start that
  // makes a terrace goes first, so that the start always has a terrace within a short walk.
  std::vector<P2> order;
  for (int q = 0; q < 25; ++q) {
    const P2 corner{CORE_X0 + CELL * (q % 5), CORE_Z0 + CELL * (q / 5)};
    for (int j = 0; j < 20; ++j) {
      for (int i = 0; i < 20; ++i) order.push_back(corner + P2{10.0 + 20.0 * i, 10.0 + 20.0 * j});
    }
  }
  const P2 start{START_X, START_Z};
  double nearest = START_TERRACE_REACH;
  std::optional<P2> first;
  for (const P2& c : order) {
    TerraceSite s;
    if (length(c - start) < nearest && terrace_site(c, &s)) {
      nearest = length(c - start);
      first = c;
    }
  }
  // Its second visit finds its lot taken.
  std::vector<P2> tries;
  tries.reserve(order.size() + 1);
  if (first) tries.push_back(*first);
  for (const P2& c : order) tries.push_back(c);
  std::array<int, 25> per_quarter{};
  int kind = 3;
  for (const P2& c : tries) {
    const int q = quarter_of_cell(cell_of(c.x, c.z));
    if (q < 0 || per_quarter[static_cast<size_t>(q)] >= TERRACES_PER_QUARTER) continue;
    TerraceSite s;
    if (!terrace_site(c, &s)) continue;
    // Every railing kind in turn.
    s.kind = kind;
    kind = kind == 6 ? 3 : kind + 1;
    ++per_quarter[static_cast<size_t>(q)];
    add_lot(terrace_outline(s, TERRACE_SPACING));  // keeps the next terrace a little way off
    terrace_sites.push_back(s);
    const P2 u = s.uphill, along = left_of(u);
    // The flight climbs toward its local +x, from its foot up to the front edge.
    terraces.push_back(pose_of(s.front - u * (2.0 * s.run), s.top - FLIGHT_TOP * s.rise, std::atan2(-u.z, u.x), s.run,
                               s.rise, s.kind));
    // The walls: their coping level with the platform, their foot under the lowest ground before
    // them; two in front either side of the flight, one down each side.
    double low = 1e9;
    for (int i = 0; i <= 20; ++i) {
      const double f = i / 20.0;
      for (const P2& p : {s.front + along * (s.width * (f - 0.5)) - u * WALL_FOOT,
                          s.front + along * (0.5 * s.width + WALL_FOOT) + u * (s.depth * f),
                          s.front - along * (0.5 * s.width + WALL_FOOT) + u * (s.depth * f)}) {
        low = std::min(low, ground(p.x, p.z));
      }
    }
    const double height = clampd((s.top - low + 0.2) / (WALL_TOP + WALL_BELOW), 0.45, 1.3);
    const double y = s.top + 0.005 - WALL_TOP * height;
    const double front_length = 0.5 * (s.width - FLIGHT_GAP);
    for (const double side : {-1.0, 1.0}) {
      const P2 at = s.front + along * (side * 0.5 * (FLIGHT_GAP + front_length)) - u * WALL_CORE;
      terraces.push_back(pose_of(at, y, std::atan2(-u.x, -u.z), front_length / 6.0, height, 0));
    }
    for (const double side : {-1.0, 1.0}) {
      const P2 out = along * side;
      const double length = s.depth + 4.0 * WALL_CORE;
      const P2 at = s.front + out * (0.5 * s.width + WALL_CORE) + u * (0.5 * s.depth - WALL_CORE);
      terraces.push_back(pose_of(at, y, std::atan2(out.x, out.z), length / 6.0, height, 0));
    }
  }
}

void CityPlan::build_details() {
  engine::Rng rng(seed_, 61);
  for (const House& h : houses) {
    const P2 f = facing(h.yaw);
    const P2 along = right_of(f) * -1.0;
    const double yaw = h.yaw;
    auto row = [&](P2 p, double y, int kind, double xs) {
      details.push_back({static_cast<float>(p.x), static_cast<float>(y), static_cast<float>(p.z),
                         static_cast<float>(yaw), static_cast<float>(kind), static_cast<float>(xs)});
    };
    row(h.front, h.roof, 4, h.width / 8.0);  // cornice
    if (h.storeys >= 3 && rng.randd() < 0.6) {
      row(h.front + along * (h.width * -0.25), h.floor + 3.2 * (1 + rng.below(static_cast<uint64_t>(h.storeys - 1))), 3, 1.0);
    }
    if (h.shop) row(h.front, h.floor + 2.9, 7, h.width / 10.0);  // awning
    const P2 bed = h.front + f * 2.2 + along * (h.width * -0.3);
    if (rng.randd() < 0.4 && street_clearance(bed) > 0.8) row(bed, ground(bed.x, bed.z), 0, 1.0);
  }
}

// ---- street graph ------------------------------------------------------------------------------

void CityPlan::build_graph() {
  // Cut points of every street: crossings with other streets and regular steps of at most 40 m.
  struct Cut {
    size_t seg;
    double t;
  };
  std::vector<std::vector<Cut>> cuts(streets.size());
  auto seg_hit = [](P2 a, P2 b, P2 c, P2 d, double* ta, double* tc) {
    const P2 r = b - a, s = d - c;
    const double den = r.x * s.z - r.z * s.x;
    if (std::fabs(den) < 1e-9) return false;
    const P2 q = c - a;
    const double t = (q.x * s.z - q.z * s.x) / den;
    const double u = (q.x * r.z - q.z * r.x) / den;
    const double ea = 1.5 / std::max(1e-6, length(r)), ec = 1.5 / std::max(1e-6, length(s));
    if (t < -ea || t > 1 + ea || u < -ec || u > 1 + ec) return false;
    *ta = std::clamp(t, 0.0, 1.0);
    *tc = std::clamp(u, 0.0, 1.0);
    return true;
  };
  for (size_t i = 0; i < streets.size(); ++i) {
    if (streets[i].kind == 0) continue;
    for (size_t k = 0; k + 1 < streets[i].pts.size(); ++k) {
      cuts[i].push_back({k, 0.0});
      cuts[i].push_back({k, 1.0});
    }
    for (size_t j = i + 1; j < streets.size(); ++j) {
      if (streets[j].kind == 0) continue;
      for (size_t a = 0; a + 1 < streets[i].pts.size(); ++a) {
        for (size_t c = 0; c + 1 < streets[j].pts.size(); ++c) {
          double ta, tc;
          if (seg_hit(streets[i].pts[a], streets[i].pts[a + 1], streets[j].pts[c], streets[j].pts[c + 1], &ta, &tc)) {
            cuts[i].push_back({a, ta});
            cuts[j].push_back({c, tc});
          }
        }
      }
    }
  }
  std::map<std::pair<int64_t, int64_t>, int> merged;  // 2 m cells -> node
  auto node_at = [&](P2 p, float y) {
    const std::pair<int64_t, int64_t> key{static_cast<int64_t>(std::floor(p.x / 2.0)),
                                          static_cast<int64_t>(std::floor(p.z / 2.0))};
    for (int64_t dz = -1; dz <= 1; ++dz) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        auto it = merged.find({key.first + dx, key.second + dz});
        if (it != merged.end()) {
          const P3& n = nodes[static_cast<size_t>(it->second)];
          if (std::hypot(n.x - p.x, n.z - p.z) < 2.0 && ((n.y > 0) == (y > 0))) return it->second;
        }
      }
    }
    nodes.push_back({static_cast<float>(p.x), y, static_cast<float>(p.z)});
    const int id = static_cast<int>(nodes.size()) - 1;
    merged[key] = id;
    return id;
  };
  for (size_t i = 0; i < streets.size(); ++i) {
    const Street& st = streets[i];
    if (st.kind == 0) continue;
    std::vector<Cut>& cs = cuts[i];
    std::sort(cs.begin(), cs.end(), [](const Cut& a, const Cut& b) { return a.seg != b.seg ? a.seg < b.seg : a.t < b.t; });
    std::vector<P2> pts;
    for (const Cut& c : cs) {
      const P2 p = st.pts[c.seg] + (st.pts[c.seg + 1] - st.pts[c.seg]) * c.t;
      if (!pts.empty()) {
        const P2 prev = pts.back();
        const double l = length(p - prev);
        const int n = static_cast<int>(std::ceil(l / 40.0));
        for (int k = 1; k < n; ++k) pts.push_back(prev + (p - prev) * (static_cast<double>(k) / n));
        if (l < 0.5) continue;
      }
      pts.push_back(p);
    }
    int prev = -1;
    for (size_t k = 0; k < pts.size(); ++k) {
      float y = 0.f;
      if (st.bridge >= 0 && k > 0 && k + 1 < pts.size()) {
        const Bridge& b = bridges[static_cast<size_t>(st.bridge)];
        y = static_cast<float>(b.deck_y(dot(pts[k] - b.centre, b.axis)));
      }
      const int id = node_at(pts[k], y);
      if (prev >= 0 && prev != id) links.push_back({prev, id});
      prev = id;
    }
  }
}

void CityPlan::build_blocks() {
  has_block.assign(CELLS, 0);
  std::vector<uint8_t> street_cell(CELLS, 0);
  for (const Street& st : streets) {
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const P2 a = st.pts[k], b = st.pts[k + 1];
      const int n = static_cast<int>(length(b - a) / 10.0) + 1;
      for (int j = 0; j <= n; ++j) {
        const P2 p = a + (b - a) * (static_cast<double>(j) / n);
        const int c = cell_of(p.x, p.z);
        if (c >= 0) street_cell[static_cast<size_t>(c)] = 1;
      }
    }
  }
  for (const ShorePlace& p : SHORE_PLACES) {
    for (P2 q : {p.spot, p.parking}) {
      const int c = cell_of(q.x, q.z);
      if (c >= 0) street_cell[static_cast<size_t>(c)] = 1;
    }
  }
  for (int c = 0; c < CELLS; ++c) {
    if (!street_cell[static_cast<size_t>(c)]) continue;
    const int cx = c % COLUMNS, cy = c / COLUMNS;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = cx + dx, ny = cy + dy;
        if (nx < 0 || ny < 0 || nx >= COLUMNS || ny >= ROWS) continue;
        const int n = nx + COLUMNS * ny;
        if (is_core_cell(n)) continue;
        bool land = street_cell[static_cast<size_t>(n)] != 0;
        const P2 c0 = cell_corner(n);
        for (int k = 0; k < 25 && !land; ++k) land = shore(c0.x + 40.0 + 80.0 * (k % 5), c0.z + 40.0 + 80.0 * (k / 5)) > 0;
        if (land) has_block[static_cast<size_t>(n)] = 1;
      }
    }
  }
}


}  // namespace bake
