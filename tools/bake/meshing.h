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

// The strip pieces of every street of the plan (CityPlan::strips): cut where a street runs into the
// band of one of higher rank, the cut row laid along that band's edge, and lifted where the ground
// grid would come closer than STRIP_CLEARANCE under the surface.
std::vector<std::vector<StripPiece>> lay_strips(const CityPlan& plan);
// Height of street `street`'s strip surface at p, triangulated as the game joins its rows; NaN off
// the strip.
double strip_height(const CityPlan& plan, size_t street, P2 p);

// Strip rows (x, z, vx, vz, along, kind, N heights) of street `street`, two rows a piece;
// `keep(midpoint)` picks the pieces to emit.
template <class Keep>
void append_strips(const CityPlan& plan, size_t street, std::vector<float>& rows, Keep keep);
engine::SurfaceArrays strip_surface(std::span<const float> rows, int lanes);

// A quad grid following the ground (for paving and markings), `lift` above it.
engine::SurfaceArrays box_surface(P2 c, double y0, double y1, double hx, double hz, double yaw);
engine::MeshRef mesh_of(engine::SurfaceArrays s, const std::string& name);
std::shared_ptr<engine::TriangleShape> shape_of(const engine::SurfaceArrays& s);
void append_surface(engine::SurfaceArrays& to, const engine::SurfaceArrays& from);

// ---- template body ----

template <class Keep>
void append_strips(const CityPlan& plan, size_t street, std::vector<float>& rows, Keep keep) {
  if (street >= plan.strips.size()) return;
  const int kind = plan.streets[street].kind;
  const size_t lanes = lane_offsets(kind).size();
  for (const StripPiece& piece : plan.strips[street]) {
    if (!keep((piece.a.centre + piece.b.centre) * 0.5)) continue;
    for (const StripRow* r : {&piece.a, &piece.b}) {
      rows.push_back(static_cast<float>(r->centre.x));
      rows.push_back(static_cast<float>(r->centre.z));
      rows.push_back(static_cast<float>(r->side.x));
      rows.push_back(static_cast<float>(r->side.z));
      rows.push_back(static_cast<float>(r->along));
      rows.push_back(static_cast<float>(kind));
      for (size_t j = 0; j < lanes; ++j) rows.push_back(static_cast<float>(r->y[j]));
    }
  }
}

}  // namespace bake
