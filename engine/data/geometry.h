// Plane geometry on (x, z) or (x, y) points: polygon winding, containment, closest points and
// ear-clipping triangulation.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// Twice the signed area: positive for counter-clockwise in a y-up frame (x right, y up).
double signed_area2(std::span<const vec2> polygon);
// True when the polygon turns clockwise in a y-up frame (a zero-area polygon is not clockwise).
bool is_polygon_clockwise(std::span<const vec2> polygon);
// Even-odd rule; points on the boundary may answer either way.
bool is_point_in_polygon(const vec2& p, std::span<const vec2> polygon);
vec2 closest_point_on_segment(const vec2& p, const vec2& a, const vec2& b);
vec3 closest_point_on_segment(const vec3& p, const vec3& a, const vec3& b);
// Triangles of a simple polygon of either winding, as indices into `polygon`, three per triangle,
// each turning the same way as the polygon. Empty for fewer than 3 points, a zero-area polygon,
// or one that is not simple enough to clip.
std::vector<int32_t> triangulate_polygon(std::span<const vec2> polygon);

}  // namespace engine
