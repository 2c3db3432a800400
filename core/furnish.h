// The mesh kit: unit boxes, cylinders and spheres, each scaled, turned, moved and given one flat
// colour, collected into one vertex-coloured triangle list and baked into one mesh with one material.
//
// Model builders derive from it and append their own triangles to the four open arrays (positions,
// normals and colours first, then indices counted from the vertex count before their additions).
// A kit only grows: baking does not clear it, so every model takes a fresh kit.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/mesh.h"
#include "engine/scene/primitives.h"
#include "engine/scene/standard_material.h"

namespace city {

class furnish {
 public:
  // A unit primitive of this kit. Its resolution may be changed until the kit first uses it; after
  // that the kit keeps the arrays it took then (see `profiles`).
  struct Primitive {
    enum class Form : uint8_t { box, sphere, cylinder };
    Form form = Form::box;
    int segments = 0;  // around the axis (sphere, cylinder)
    int rings = 0;     // sphere: latitude lines between the poles; cylinder: extra cuts along the side
  };

  // A primitive's arrays as the kit took them on first use.
  struct Profile {
    std::vector<engine::vec3> positions;
    std::vector<engine::vec3> normals;
    std::vector<uint32_t> indices;
  };

  static constexpr int BALL_SEGMENTS = 8;
  static constexpr int BALL_RINGS = 4;
  static constexpr int DRUM_SEGMENTS = 12;
  static constexpr float ROUGHNESS = 0.81f;  // of the vertex-colour material
  // The renderer name under which materials shade per vertex.
  static constexpr std::string_view COMPATIBILITY = "gl_compatibility";

  // Flower pot colours.
  static constexpr std::string_view POT_BODY = "a05d43";
  static constexpr std::string_view POT_RIM = "d49573";
  static constexpr std::string_view POT_SOIL = "42382b";
  static constexpr std::array<std::string_view, 3> LEAF_COLORS{"458259", "326952", "90ac4a"};
  static constexpr int POT_LEAVES = 9;

  furnish() = default;
  // Copies keep the cached arrays of their own primitives, so a copy ignores resolution changes
  // exactly as the original does.
  furnish(const furnish& other);
  furnish(furnish&& other) noexcept;
  furnish& operator=(const furnish& other);
  furnish& operator=(furnish&& other) noexcept;
  ~furnish() = default;

  // One copy of `primitive`: vertex v goes to centre + axis(v * extent), normal n to
  // axis(normalize(n / extent)), every vertex gets `colour` ("rrggbb"), and the primitive's indices
  // are offset by the vertex count before the piece.
  void piece(const Primitive& primitive, const engine::vec3& centre, const engine::vec3& extent,
             std::string_view colour, const engine::quat& axis = engine::quat(1.0f, 0.0f, 0.0f, 0.0f));
  // An axis-aligned box of full size w x h x d centred on (x, y, z).
  void box(float x, float y, float z, float w, float h, float d, std::string_view colour);
  // An upright cylinder of diameter w and height h centred on (x, y, z).
  void round_at(float x, float y, float z, float w, float h, std::string_view colour);
  // A cylinder of diameter w from a to b. Coinciding ends add nothing.
  void stem(const engine::vec3& a, const engine::vec3& b, float w, std::string_view colour);
  // A flower pot with nine leaves and five flowers standing at (x, y, z).
  void pot(float x, float y, float z, float scale, std::string_view flower);
  // One flat polygon of one colour: the fan of `corners` from the first, every corner with the
  // normal (c2 - c0) x (c1 - c0) and each triangle wound to face it. Nothing without an area.
  void flat(std::span<const engine::vec3> corners, std::string_view colour);

  // One mesh with one triangle surface of the four arrays and a new tinted material. Arrays that do
  // not form a valid surface (a builder's own additions gone wrong) bake to an empty surface.
  engine::MeshRef bake() const;

  // A plain standard material, shaded per vertex under the compatibility renderer.
  static engine::StandardMaterialRef detail_material(std::string_view renderer = COMPATIBILITY);
  // The detail material with both faces drawn.
  static engine::StandardMaterialRef vehicle_finish(std::string_view renderer = COMPATIBILITY);
  // The detail material with the vertex colour as albedo, taken as sRGB, roughness 0.81.
  static engine::StandardMaterialRef tinted_material(std::string_view renderer = COMPATIBILITY);

  // "rrggbb" or "rrggbbaa" (a leading '#' allowed) as a colour value; white when malformed.
  static engine::vec4 color(std::string_view hex);

  // A sphere of radius 0.5 and height 1 with `segments` around and `rings` latitude lines between
  // the poles (the engine's sphere counts the bands between them instead).
  static engine::SphereShape sphere(int segments, int rings);

  // The arrays of `primitive` for this kit: taken the first time and kept from then on.
  const Profile& profile(const Primitive& primitive);

  std::vector<engine::vec3> positions;
  std::vector<engine::vec3> normals;
  std::vector<engine::vec4> colors;
  std::vector<uint32_t> indices;

  Primitive cube{Primitive::Form::box, 0, 0};
  Primitive ball{Primitive::Form::sphere, BALL_SEGMENTS, BALL_RINGS};
  Primitive drum{Primitive::Form::cylinder, DRUM_SEGMENTS, 0};

  // Per primitive object, the arrays taken on its first use in this kit.
  std::map<const Primitive*, Profile> profiles;

 private:
  // Takes `from` (the profiles of `other`), re-keying other's own primitives to this kit's.
  void adopt_profiles(const furnish& other, std::map<const Primitive*, Profile> from);
};

}  // namespace city
