// The shore dresser (the main object's `ridge`): where a quarter meets the sea it lays strips of
// surf along the waterline, weathered basalt rocks and the shore plants of three species
// (driftwood, dune grass, small pines), all under the quarter's node, so they go with it.
//
// `setup` makes the materials, the surf strip and the rock model once, with the district's material
// atlas and its three baked shore models; `stream` dresses one quarter from its records, in order
// plants, surf, rocks:
//   `scrub`  6 floats: x, y, z, yaw, scale, species (rounded; 0 driftwood, 1 dune grass, 2 pine)
//   `rim`    4 floats: x, z, length, yaw (a strip length + 0.38 m long, 4.4 m wide, at 0.12 m)
//   `stones` 6 floats: x, y, z, yaw, width, height
// A record with a non-finite value, a species outside 0..2 and a trailing part of a record add
// nothing; without all three shore models no plants are placed. No message either way.
#pragma once

#include "engine/core/math.h"
#include "engine/data/resource.h"
#include "engine/scene/camera.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/texture.h"

#include <array>
#include <span>
#include <vector>

namespace city {

class ridge {
 public:
  static constexpr int DRIFTWOOD = 0, DUNE_GRASS = 1, PINE = 2, SPECIES = 3;
  static constexpr float PLANT_CELL = 80.0f;
  // Visibility range ends, metres.
  static constexpr float PINE_RANGE = 149.0f, PLANT_RANGE = 107.0f, SURF_RANGE = 545.0f, ROCK_RANGE = 677.0f;
  static constexpr float SURF_HEIGHT = 0.12f, SURF_EXTRA = 0.38f, SURF_WIDTH = 4.4f;
  // The rock's roll t = TILT sin(0.62 x + z); its depth is its width times DEPTH + DEPTH_TILT t.
  static constexpr float TILT = 0.29f, DEPTH = 0.63f, DEPTH_TILT = 0.55f;
  // Shader warm-up: a holder this small this far in front of the camera.
  static constexpr float PRIME_SCALE = 0.0003f, PRIME_AHEAD = 12.0f;

  // One irregular prism of the rock: three rings of seven points around `centre`, scaled by `size`,
  // their angles and radii varied by `seed`.
  struct Slab {
    engine::vec3 centre, size;
    float seed;
  };
  static constexpr std::array<Slab, 4> SLABS{{{{0.0f, 0.0f, 0.0f}, {1.11f, 1.0f, 0.88f}, 0.17f},
                                               {{-0.55f, -0.03f, 0.12f}, {0.64f, 0.62f, 0.58f}, 1.43f},
                                               {{0.53f, -0.01f, -0.16f}, {0.49f, 0.54f, 0.73f}, 2.71f},
                                               {{0.33f, -0.01f, 0.41f}, {0.42f, 0.35f, 0.42f}, 0.63f}}};

  engine::ShaderMaterialRef stone;    // `basalt`: rocks; "pattern" the atlas, "weather" from the climate
  engine::ShaderMaterialRef wash;     // `surf`: surf strips; "pattern" the atlas, "daylight" from the time of day
  engine::MaterialRef wood;           // the kit's vertex-colour material: driftwood
  engine::ShaderMaterialRef grass;    // `dune`: dune grass; "season" from the climate
  engine::ShaderMaterialRef needles;  // `dune` with "conifer" and "grain" the atlas: pines (no season)
  std::array<engine::MaterialRef, SPECIES> plant_materials;  // wood, grass, needles
  engine::MeshRef strip;              // 1 x 1 m, 4 cuts across x and 2 along z
  engine::MeshRef model;              // the rock
  std::vector<engine::MeshRef> species;  // the district's shore models by species

  void setup(const engine::TextureRef& materials, const std::vector<engine::MeshRef>& shore_models);
  void stream(engine::Node* area, const engine::Resource& packet);
  // Shader warm-up on the compatibility renderer only: a one-instance surf batch (and on Android a
  // rock and a dune-grass batch too) hung tiny in front of the camera, on its visible layers, and
  // freed after the next drawn frame. The holder, or null when nothing was added.
  engine::Node* prime(engine::Camera& camera, bool compatibility = true, bool android = false);

  // A batch of `count` instances of `mesh` under `node`, drawn with `material` to `range`, casting
  // no shadow, for the caller to pose; null (nothing added) for no instances or no mesh.
  engine::MultiMeshInstance* layer(engine::Node* node, const engine::MeshRef& mesh, const engine::MaterialRef& material,
                                   size_t count, float range);
  // `layer` with a species' model and material: pines to 149 m, the others to 107 m.
  engine::MultiMeshInstance* plant_layer(engine::Node* node, int kind, size_t count);

  // ---- the rules ----
  // The rock: four slabs, flat-shaded (each triangle with its own face normal), shared corners merged.
  static engine::MeshRef rock();
  static float tilt(float x, float z);
  static engine::Transform3D rock_pose(std::span<const float> stone_row);
  static engine::Transform3D plant_pose(std::span<const float> scrub_row);
  static engine::Transform3D strip_pose(std::span<const float> rim_row);
  // (floor(x / 80), floor(z / 80)) of a plant.
  static std::array<int, 2> plant_cell(float x, float z);
};

}  // namespace city
