// The baker's modelling kit: the game's mesh kit (boxes, drums, balls, stems) plus the few things the
// baked models need beyond it: flat triangles and quads, filled outlines, and lofts of an outline
// across the car's width or around a vertical axis. Every model is one vertex-coloured, indexed
// triangle surface built by a fresh kit.
#pragma once

#include "core/furnish.h"
#include "engine/scene/mesh.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bake {

using engine::quat;
using engine::vec2;
using engine::vec3;
using engine::vec4;

// A colour "rrggbb" darkened by f (each channel times 1 - f) or lightened by f (each channel moved
// the fraction f toward 1), as hex text again, so that kit calls take it.
std::string darkened(std::string_view hex, float f);
std::string lightened(std::string_view hex, float f);
std::string hex_of(const vec4& c);

// One station of a loft across x: the outline at x = `x`, pulled in by `inset` metres along its
// own outward normals (rounded shoulders).
struct Station {
  float x = 0.f;
  float inset = 0.f;
};

class Kit : public city::furnish {
 public:
  // A rotation about the vertical by `yaw` (turning +z toward +x).
  static quat turn(float yaw);
  static quat about(const vec3& axis, float angle);

  void ellipsoid(const vec3& centre, const vec3& size, std::string_view colour, const quat& axis = quat(1, 0, 0, 0));
  void block(const vec3& centre, const vec3& size, std::string_view colour, const quat& axis = quat(1, 0, 0, 0));
  // A drum with its axis along x (wheels) of diameter d and width w.
  void axle_drum(const vec3& centre, float d, float w, std::string_view colour);

  // Flat pieces: one triangle or quad with its face normal (counter-clockwise seen from the front).
  void tri(const vec3& a, const vec3& b, const vec3& c, const vec4& colour);
  void quad(const vec3& a, const vec3& b, const vec3& c, const vec3& d, const vec4& colour);
  // Both faces of a flat triangle (blades, leaves).
  void two_sided(const vec3& a, const vec3& b, const vec3& c, const vec4& colour);
  // A planar polygon (any simple outline, concave allowed) filled, facing `normal`.
  void fill(const std::vector<vec3>& outline, const vec3& normal, const vec4& colour);

  // A closed solid from a side outline in (z, y), lofted across x through the stations (at least
  // two, in increasing x); the first and last stations are capped. `shape(x, z, y)` may move the
  // lofted point (plan taper, curved ends) and answers the final position.
  void loft_x(const std::vector<vec2>& outline_zy, const std::vector<Station>& stations, const vec4& colour,
              const std::function<vec3(float x, float z, float y)>& shape = nullptr);
  // A smooth grid of rows of points (each row the same count), optionally closed around; normals
  // from the faces, pointing to the side that `outward` (a point inside the shape) is not on.
  void sheet(const std::vector<std::vector<vec3>>& rows, bool closed, const vec4& colour, const vec3& inside);
  // The same with the inside point found per face from the face's middle (tubes, rings, bodies of
  // revolution).
  void sheet(const std::vector<std::vector<vec3>>& rows, bool closed, const vec4& colour,
             const std::function<vec3(const vec3& mid)>& inside);

  // Vertices appended since construction carry no UVs; these give every vertex the same pair (the
  // figure's colour slot and region) or a planar projection.
  engine::MeshRef finish(const std::string& name, bool with_uv = false, vec2 uv = vec2(0.f)) const;
};

// Triangles of a simple polygon (indices into `pts`), by ear clipping; counter-clockwise input.
std::vector<uint32_t> triangulate(const std::vector<vec2>& pts);
float signed_area(const std::vector<vec2>& pts);

}  // namespace bake
