// Trees and meadow tufts, grown at run time from one point per tree. Every tree is seven instances
// of three shared meshes (the bough mesh for trunk and branches, the crown sphere, the district's
// twig clusters), and one 80 m cell of trees is three multi-instance batches plus one batch of
// meadow tufts, so a cell draws in four calls however many trees it holds. Four species (fir,
// birch, columnar tree, broadleaf tree) follow from a hash of the tree's position; their bark,
// crown and twig colours are per-instance colours that the tree shaders read.
//
// A tree point lies about 4 m above the ground at its trunk: the trunk reaches 4.5 m below it and
// the tuft stands 4.03 m below it. Batches go under the node they were planted under and are freed
// with it. Points that are not finite are skipped.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"

#include <array>
#include <span>
#include <vector>

namespace city {

class grove {
 public:
  using vec3 = engine::vec3;

  static constexpr float TREE_CELL = 80.0f;
  static constexpr float WOOD_RANGE = 210.0f;   // trunks and crowns
  static constexpr float TWIG_RANGE = 160.0f;
  static constexpr float TUFT_RANGE = 127.0f;
  static constexpr int COPIES = 7;              // instances per tree in each tree batch
  static constexpr uint32_t TWIG_LAYERS = 4;    // the layer of tree tips
  static constexpr float TUFT_DROP = 4.03f;     // tuft base below the tree point
  static constexpr const char* CANOPY_GROUP = "city_canopy";

  enum species_kind { fir = 0, birch = 1, columnar = 2, broadleaf = 3 };

  // The shared meshes and materials every planting uses (made at start-up), and whether the map
  // screen is shown (crowns planted meanwhile have no distance limit).
  struct stock {
    engine::MeshRef timber, foliage, clusters, tuft;
    engine::MaterialRef canopy, twigs, meadow;
    bool map_shown = false;
  };

  // One instance of a tree: the crown (and twig) pose and the trunk or branch pose.
  struct copy {
    engine::Transform3D crown, wood;
  };
  struct tree {
    int species = broadleaf;
    float size = 1.0f;
    std::array<copy, COPIES> copies{};
  };

  // Species colours (sRGB, as the batches carry them).
  static engine::vec4 bark_colour(int species);
  static engine::vec4 crown_colour(int species);
  static engine::vec4 twig_colour(int species);

  // The species of a tree at (x, z): floor(0.81 x + 2.93 z) modulo 4, never negative.
  static int species_at(float x, float z);
  // The seven poses of the tree at `t`.
  static tree grow_tree(const vec3& t);

  // The points by 80 m cell (floor(x / 80), floor(z / 80)): cells in the order of their first
  // point, points in input order.
  static std::vector<std::vector<vec3>> plant_cells(std::span<const vec3> points);
  // The trees of one cell: three batches of 7 n instances under `parent` (none for no points).
  // Each tree's seven pieces are culled together on their own (MultiMeshInstance::cull_group), so
  // the points may lie anywhere under the parent (the yards of a quarter) and the renderer draws
  // the cells of every quarter together while each tree keeps its ranges.
  static void plant_cell(const stock& kit, std::span<const vec3> points, engine::Node* parent);
  // The meadow tufts of the points: one batch under `parent` (none for no points), each tuft culled
  // on its own. Planted tufts are narrow strips turned by `angle`; ordinary ones are turned and
  // sized by their place.
  static void understory(const stock& kit, std::span<const vec3> points, engine::Node* parent, bool planted = false,
                         float angle = 0.0f);
  // Planted tufts turned each by its own angle (one a point, missing ones 0), one batch under
  // `parent`.
  static void planted_tufts(const stock& kit, std::span<const vec3> points, std::span<const float> angles,
                            engine::Node* parent);
  // The trees of one cell, then their tufts when `ground` is set.
  static void vegetation(const stock& kit, std::span<const vec3> points, engine::Node* parent, bool ground);
  // `vegetation` of every tree cell of the points.
  static void plant(const stock& kit, std::span<const vec3> points, engine::Node* parent, bool ground = true);
  // An empty batch of `count` instances with transforms and colours under `parent`, visible up to
  // `limit` metres, its instances culled in groups of COPIES (one tree each). With the crown
  // material it joins "city_canopy" (no limit while the map screen is shown); with the twig
  // material it draws on layer 4 only and casts no shadow.
  static engine::MultiMeshInstance* tree_batch(const stock& kit, engine::Node* parent, engine::MeshRef mesh,
                                               size_t count, float limit, engine::MaterialRef material = nullptr);

  // The meadow tuft mesh: grass blades, flowers, leafy stalks and the shrubs of `grow`, welded.
  static engine::MeshRef meadow_mesh();
  // Appends the shrubs (mounds and fronds) to a tuft surface.
  static void grow(engine::SurfaceArrays& s);
  // The bough mesh of trunk and branches: four tapered limbs, shared and built once.
  static engine::MeshRef bough();

 private:
  static engine::MeshRef build_bough();
};

}  // namespace city
