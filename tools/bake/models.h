// The district's baked models and textures: the car in six body styles with its wheels and cabin
// parts, the figure's jacket torso and walker patterns, the tree twig clusters, the street-front
// models, the pocket gardens and porches (`garden`, `porch`), the shore plants (`sprigs`), the coast
// models and the shared textures.
#pragma once

#include "engine/data/resource.h"
#include "engine/scene/mesh.h"
#include "tools/bake/city_plan.h"

#include <array>
#include <map>
#include <vector>

namespace bake {

// ---- the car (models_car.cpp) --------------------------------------------------------------------
// Car frame: y up, +z forward, +x to the left, origin on the ground midway between the axles.
inline constexpr int CAR_STYLES = 6;
// Slots of the district `meshes` that each body style replaces, and where its replacements start.
inline constexpr std::array<int, 7> STYLE1_PANELS{4, 7, 10, 11, 12, 15, 16};
inline constexpr std::array<int, 2> STYLE2_PANELS{4, 10};
inline constexpr std::array<int, 8> STYLE345_PANELS{4, 7, 10, 11, 12, 13, 15, 16};
inline constexpr std::array<int, CAR_STYLES> STYLE_FIRST{0, 25, 32, 38, 46, 54};
// The slot that body style `style` draws in place of panel slot `slot`.
int style_slot(int style, int slot);
inline constexpr std::array<int, 3> RIM_SLOTS{18, 36, 37};
// Every car slot of the district `meshes` with its mesh: the panels of all six styles, tyre, rims,
// turn lenses, traffic trim, seats and steering wheel.
std::map<int, engine::MeshRef> car_meshes();

// ---- the figure and the trees (models_figure.cpp) ------------------------------------------------
// The jacket torso (district slot 8), in the figure's frame: placed at (0, -0.975, 0) under the spine
// joint, so it spans the hips to the shoulders (y 0.83 to 1.46). UV x is the colour slot (1, the
// coat), UV y the region (0).
engine::MeshRef torso_mesh();
// The district's three walker patterns (classes 0, 1, 2): figures built in code around `torso`.
engine::ResourceList walker_patterns(const engine::MeshRef& torso);
// The twig clusters (slot 22) in the crown's unit-sphere frame, UVs into `leaves`.
engine::MeshRef twig_mesh();

// ---- street fronts, pocket gardens and porches (models_street.cpp) -------------------------------
engine::ResourceList streetscape_models();  // 0 entrance front, 1 balcony, 2 yard paving
engine::MeshRef garden(int kind);            // pocket garden: 0 slide, 1 table tennis, 2 arbour
engine::MeshRef porch(bool outer, int kind); // porch in accent colour `kind`
engine::ResourceList street_models();        // slots 0..8 in the order the dresser reads them

// ---- shore plants (sprigs.cpp) -------------------------------------------------------------------
engine::MeshRef sprig(int kind);  // 0 driftwood, 1 dune grass, 2 small pine
engine::ResourceList shore_models();

// ---- textures (textures.cpp) ---------------------------------------------------------------------
// The material atlas: 4 x 4 tiles of 64 px, row by row: plaster, brick, asphalt, grass; paving,
// timber, concrete, sand; basalt, roof tin, soil, gravel; bark, tiles, water ripple, foam.
inline constexpr int MATERIAL_TILES = 16;
engine::ImageRef material_atlas(uint64_t seed);
engine::ImageRef leaves_texture(uint64_t seed);  // 2 x 2 twig pictures with alpha
// 1024 x 1024: three theme bands (coffee shop, bookshop, flower shop) of eight window pictures.
engine::ImageRef shop_atlas(uint64_t seed);
engine::ImageRef hills_texture(uint64_t seed);  // 256 x 256 heights of the backdrop hills

}  // namespace bake
