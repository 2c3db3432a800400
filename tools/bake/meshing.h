// Byte layouts and surface geometry shared by the writers: little-endian packing, house rows,
// strip rows and the surfaces the game would build from them.
#pragma once

#include "engine/scene/mesh.h"
#include "tools/bake/city_plan.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace bake {

class Bytes {
 public:
  void u8(uint8_t v) { data.push_back(v); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void s16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void u32(uint32_t v) {
    for (int k = 0; k < 4; ++k) u8(static_cast<uint8_t>(v >> (8 * k)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u32(u);
  }
  void floats(std::span<const float> v) {
    for (float f : v) f32(f);
  }
  void raw(std::span<const uint8_t> v) { data.insert(data.end(), v.begin(), v.end()); }
  void put_u32(size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) data[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
  }
  std::vector<uint8_t> data;
};

// Lane offsets of strip rows per kind (0 path, 1..3 roads).
std::span<const double> lane_offsets(int kind);

// House rows: n, base, roof, f, then n outline points. Street form: f is the floor; aerial form:
// f is the roof profile.
void append_house_row(std::vector<float>& rows, const std::vector<P2>& outline, double base, double roof, double f);
// The street-form building surface of house rows, as the game's building mesher makes it.
engine::SurfaceArrays house_surface(std::span<const float> rows);

// Strip rows (x, z, vx, vz, along, kind, N heights) of one street, split into two-row pieces;
// `keep(midpoint)` picks the pieces to emit.
template <class Keep>
void append_strips(const CityPlan& plan, const Street& st, std::vector<float>& rows, Keep keep);
engine::SurfaceArrays strip_surface(std::span<const float> rows, int lanes);

// A quad grid following the ground (for paving and markings), `lift` above it.
engine::SurfaceArrays box_surface(P2 c, double y0, double y1, double hx, double hz, double yaw);
engine::MeshRef mesh_of(engine::SurfaceArrays s, const std::string& name);
std::shared_ptr<engine::TriangleShape> shape_of(const engine::SurfaceArrays& s);
void append_surface(engine::SurfaceArrays& to, const engine::SurfaceArrays& from);

// ---- template body ----

template <class Keep>
void append_strips(const CityPlan& plan, const Street& st, std::vector<float>& rows, Keep keep) {
  const int kind = st.kind;
  const std::span<const double> u = lane_offsets(kind);
  const double hw = half_width(kind);
  double along = 0.0;
  for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
    const P2 a = st.pts[k], b = st.pts[k + 1];
    const double len = length(b - a);
    if (len < 0.01) continue;
    const P2 dir = normalized(b - a);
    const P2 side = right_of(dir) * hw;
    const int n = std::max(1, static_cast<int>(std::ceil(len / 5.0)));
    for (int j = 0; j < n; ++j) {
      const double t0 = static_cast<double>(j) / n, t1 = static_cast<double>(j + 1) / n;
      const P2 mid = a + (b - a) * (0.5 * (t0 + t1));
      if (!keep(mid)) continue;
      for (double t : {t0, t1}) {
        const P2 c = a + (b - a) * t;
        rows.push_back(static_cast<float>(c.x));
        rows.push_back(static_cast<float>(c.z));
        rows.push_back(static_cast<float>(side.x));
        rows.push_back(static_cast<float>(side.z));
        rows.push_back(static_cast<float>(along + len * t));
        rows.push_back(static_cast<float>(kind));
        for (double uj : u) {
          const P2 v = c + side * uj;
          rows.push_back(static_cast<float>(plan.road_y(v.x, v.z)));
        }
      }
    }
    along += len;
  }
}

}  // namespace bake
