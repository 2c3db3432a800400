/*
 * Builds one coloured triangle mesh out of simple shapes, collected in four parallel arrays that
 * grow with each call. A shape starts as a cached unit profile, which is scaled, turned, moved and
 * appended with its own colour; flat polygons skip the cache and write straight to the arrays.
 * Baking copies the arrays into a mesh of one surface, so a kit can be added to and baked again.
 * The cache is keyed by the addresses of the kit's own primitives, which is why copying and moving
 * are written out by hand.
 */
#include "core/furnish.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"

namespace city {

using engine::quat;
using engine::vec3;
using engine::vec4;

namespace {

constexpr vec3 UP{0.0f, 1.0f, 0.0f};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Divides a normal by an extent without letting a zero extent turn it into NaN: a flattened axis
// keeps the normal pointing along it.
vec3 normal_under(const vec3& n, const vec3& extent) {
  constexpr float TINY = 1e-12f;
  vec3 d;
  for (int i = 0; i < 3; ++i) {
    const float e = extent[i];
    // At extent (1, 0, 1) the normal (0.6, 0.8, 0) becomes about (0.6, 8e11, 0), which normalises
    // to straight up.
    const float safe = std::fabs(e) < TINY ? (e < 0.0f ? -TINY : TINY) : e;
    d[i] = n[i] / safe;
  }
  const float len = glm::length(d);
  if (!(len > 0.0f) || !std::isfinite(len)) return n;
  return d / len;
}

}  // namespace

// A memberwise copy would leave the cache keyed by addresses inside the other kit, so the profiles
// are re-keyed instead.
furnish::furnish(const furnish& other)
    : positions(other.positions),
      normals(other.normals),
      colors(other.colors),
      indices(other.indices),
      cube(other.cube),
      ball(other.ball),
      drum(other.drum) {
  adopt_profiles(other, other.profiles);
}

furnish::furnish(furnish&& other) noexcept
    : positions(std::move(other.positions)),
      normals(std::move(other.normals)),
      colors(std::move(other.colors)),
      indices(std::move(other.indices)),
      cube(other.cube),
      ball(other.ball),
      drum(other.drum) {
  adopt_profiles(other, std::move(other.profiles));
}

furnish& furnish::operator=(const furnish& other) {
  if (this == &other) return *this;
  positions = other.positions;
  normals = other.normals;
  colors = other.colors;
  indices = other.indices;
  cube = other.cube;
  ball = other.ball;
  drum = other.drum;
  adopt_profiles(other, other.profiles);
  return *this;
}

furnish& furnish::operator=(furnish&& other) noexcept {
  // Moving a kit onto itself could otherwise lose its arrays.
  if (this == &other) return *this;
  positions = std::move(other.positions);
  normals = std::move(other.normals);
  colors = std::move(other.colors);
  indices = std::move(other.indices);
  cube = other.cube;
  ball = other.ball;
  drum = other.drum;
  adopt_profiles(other, std::move(other.profiles));
  return *this;
}

// Takes the map by value, so the caller decides between copy and move. An entry under the other
// kit's drum ends up under this kit's drum; a key that is none of its three primitives stays as it
// is. Old entries are dropped first because they were built for the primitives just overwritten.
void furnish::adopt_profiles(const furnish& other, std::map<const Primitive*, Profile> from) {
  profiles.clear();
  const std::pair<const Primitive*, const Primitive*> own[] = {
      {&other.cube, &cube}, {&other.ball, &ball}, {&other.drum, &drum}};
  for (auto& [key, profile] : from) {
    const Primitive* mine = key;
    for (const auto& [theirs, ours] : own) {
      if (key == theirs) mine = ours;
    }
    profiles[mine] = std::move(profile);
  }
}

engine::SphereShape furnish::sphere(int segments, int rings) {
  engine::SphereShape s;
  s.radius = 0.5f;
  s.height = 1.0f;
  s.radial_segments = segments;
  s.rings = rings + 1;
  return s;
}

// Looks up by address, not by content: changing a primitive's segments after its first use has no
// effect while its entry exists. The returned reference survives later insertions, as map nodes
// don't move.
const furnish::Profile& furnish::profile(const Primitive& primitive) {
  auto found = profiles.find(&primitive);
  if (found != profiles.end()) return found->second;
  engine::SurfaceArrays a;
  switch (primitive.form) {
    case Primitive::Form::box:
      a = engine::box_arrays(engine::BoxShape{});
      break;
    case Primitive::Form::sphere:
      a = engine::sphere_arrays(sphere(primitive.segments, primitive.rings));
      break;
    case Primitive::Form::cylinder: {
      engine::CylinderShape c;
      c.top_radius = c.bottom_radius = 0.5f;
      c.height = 1.0f;
      c.radial_segments = primitive.segments;
      c.rings = primitive.rings;
      a = engine::cylinder_arrays(c);
      break;
    }
  }
  Profile p{std::move(a.positions), std::move(a.normals), std::move(a.indices)};
  // The piece code reads one normal per position, so the counts must agree.
  if (p.normals.size() != p.positions.size()) p.normals.assign(p.positions.size(), UP);
  return profiles.emplace(&primitive, std::move(p)).first->second;
}

// Scales first, then turns, then moves, so the extent is measured along the shape's own axes.
void furnish::piece(const Primitive& primitive, const vec3& centre, const vec3& extent,
                    std::string_view colour, const quat& axis) {
  const Profile& p = profile(primitive);
  // Taken before anything is appended: with 24 vertices already present, the profile's index 3 is
  // stored as 27.
  const auto base = static_cast<uint32_t>(positions.size());
  const vec4 tint = color(colour);
  positions.reserve(positions.size() + p.positions.size());
  for (size_t i = 0; i < p.positions.size(); ++i) {
    positions.push_back(centre + axis * (p.positions[i] * extent));
    // Normals are divided by the extent, not multiplied, to stay perpendicular to a stretched
    // surface: at extent (2, 1, 1), (0.707, 0.707, 0) becomes about (0.447, 0.894, 0).
    normals.push_back(axis * normal_under(p.normals[i], extent));
    colors.push_back(tint);
  }
  indices.reserve(indices.size() + p.indices.size());
  for (uint32_t index : p.indices) indices.push_back(base + index);
}

void furnish::box(float x, float y, float z, float w, float h, float d, std::string_view colour) {
  piece(cube, vec3(x, y, z), vec3(w, h, d), colour);
}

void furnish::round_at(float x, float y, float z, float w, float h, std::string_view colour) {
  piece(drum, vec3(x, y, z), vec3(w, h, w), colour);
}

void furnish::stem(const vec3& a, const vec3& b, float w, std::string_view colour) {
  const vec3 span = b - a;
  const float length = glm::length(span);
  // Coinciding or non-finite ends add nothing, which also keeps the division below from producing
  // NaN.
  if (!(length > 0.0f) || !std::isfinite(length)) return;
  piece(drum, (a + b) * 0.5f, vec3(w, length, w), colour, engine::shortest_arc(UP, span / length));
}

// The given y is the foot of the pot. At scale 1 the body reaches from 0 to 0.34, the rim from
// 0.282 to 0.358 and the soil from 0.357 to 0.377, so the parts overlap without gaps and the
// leaves start inside the soil at 0.36.
void furnish::pot(float x, float y, float z, float scale, std::string_view flower) {
  const float s = scale;
  round_at(x, y + 0.17f * s, z, 0.42f * s, 0.34f * s, POT_BODY);
  round_at(x, y + 0.32f * s, z, 0.46f * s, 0.076f * s, POT_RIM);
  round_at(x, y + 0.367f * s, z, 0.38f * s, 0.02f * s, POT_SOIL);
  const vec3 a(x, y + 0.36f * s, z);
  for (int j = 0; j < POT_LEAVES; ++j) {
    const float fj = static_cast<float>(j);
    // Each leaf turns 2.4 rad, about 137.5 degrees, from the last, so neighbours in the sequence
    // don't line up.
    const vec3 d(std::cos(2.4f * fj), 0.0f, std::sin(2.4f * fj));
    const vec3 b =
        a + (d * (0.17f + 0.083f * static_cast<float>(j % 3)) + vec3(0.0f, 0.61f - 0.04f * fj, 0.0f)) * s;
    const vec3 span = b - a;
    const float length = glm::length(span);
    // A zero scale gives a leaf no direction, so it stays unturned.
    const quat turn = length > 0.0f ? engine::shortest_arc(UP, span / length) : quat(1.0f, 0.0f, 0.0f, 0.0f);
    piece(ball, (a + b) * 0.5f, vec3(0.112f * s, length, 0.21f * s), LEAF_COLORS[static_cast<size_t>(j % 3)],
          turn);
    if (j % 2 == 0) piece(ball, b, vec3(0.148f, 0.119f, 0.136f) * s, flower);
  }
}

// Takes corners clockwise as seen from the visible side: (0,0,0), (1,0,0), (0,0,1) face up. The
// normal comes from the first three alone, so these must not lie on one line, and the polygon
// should be planar and convex for the fan to fit it.
void furnish::flat(std::span<const vec3> corners, std::string_view colour) {
  if (corners.size() < 3) return;
  const vec3 cross = glm::cross(corners[2] - corners[0], corners[1] - corners[0]);
  const float length = glm::length(cross);
  if (!(length > 0.0f) || !std::isfinite(length)) return;
  const vec3 n = cross / length;
  const vec4 tint = color(colour);
  const auto base = static_cast<uint32_t>(positions.size());
  for (const vec3& p : corners) {
    positions.push_back(p);
    normals.push_back(n);
    colors.push_back(tint);
  }
  // The fan (c0, c1, c2), (c0, c2, c3), ... turns clockwise seen from n: each is laid down reversed.
  for (uint32_t k = 1; k + 1 < static_cast<uint32_t>(corners.size()); ++k) {
    // Four corners at base 8 give (8, 10, 9) and (8, 11, 10).
    indices.insert(indices.end(), {base, base + k + 1, base + k});
  }
}

engine::MeshRef furnish::bake() const {
  engine::SurfaceArrays arrays;
  arrays.positions = positions;
  arrays.normals = normals;
  arrays.colors = colors;
  arrays.indices = indices;
  // An empty kit bakes to an empty surface without the message.
  if (!arrays.empty() && !engine::surface_is_valid(arrays)) {
    std::fprintf(stderr, "furnish: mismatched kit arrays, baking an empty surface\n");
    arrays = engine::SurfaceArrays{};
  }
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->surfaces.push_back(engine::Surface{std::move(arrays), tinted_material()});
  return mesh;
}

engine::StandardMaterialRef furnish::detail_material(std::string_view renderer) {
  auto m = std::make_shared<engine::StandardMaterial>();
  // The engine names its GLES renderer "compatibility"; both spellings mean the same renderer.
  m->per_vertex_shading = renderer == COMPATIBILITY || renderer == "compatibility";
  return m;
}

engine::StandardMaterialRef furnish::vehicle_finish(std::string_view renderer) {
  auto m = detail_material(renderer);
  m->double_sided = true;
  return m;
}

engine::StandardMaterialRef furnish::tinted_material(std::string_view renderer) {
  auto m = detail_material(renderer);
  m->vertex_color_use_as_albedo = true;
  // The colours are plain hex values over 255, not converted to linear, so the material has to be
  // told.
  m->vertex_color_is_srgb = true;
  m->roughness = ROUGHNESS;
  return m;
}

// "#ff8000" gives (1, 0.502, 0, 1); alpha is 1 unless eight digits are given. A wrong length or a
// bad digit anywhere gives opaque white, never a partly read colour.
vec4 furnish::color(std::string_view hex) {
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) return vec4(1.0f);
  vec4 out(1.0f);
  for (size_t c = 0; c < hex.size() / 2; ++c) {
    const int hi = hex_digit(hex[2 * c]), lo = hex_digit(hex[2 * c + 1]);
    if (hi < 0 || lo < 0) return vec4(1.0f);
    out[static_cast<int>(c)] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return out;
}

}  // namespace city
