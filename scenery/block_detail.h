// The detail placer (the main object's `scenery`): turns one detail page of the city archive (rows
// of x, y, z, yaw, kind, x-scale) into instanced batches under a quarter's node: a near and a far
// model for each kind, split by distance, colliders for the pads and the island lamp posts, halo
// sprites for the court and island lamps and the parked cars of the parking pads. Each batch holds
// a kind's rows of the whole page and culls its instances one by one, so every row keeps its near
// and far limits and is culled where it stands, as it would in a batch of its own 137 m cell. The
// meshes of every kind are built once and shared by every page.
//
// In the aerial view of the map screen a page gets far models only, set onto the aerial relief, on
// the aerial render layer with the aerial model's detail paints, and no colliders or halos; pages
// are streamed one at a time around the point the aerial camera looks at (`locate`, `stream`).
#pragma once

#include "engine/core/math.h"
#include "engine/scene/camera.h"
#include "engine/scene/mesh.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace city {

class drive;
class skyline;

class block_detail {
 public:
  // Detail kinds (0 hedge and 1 tree pair have no name).
  static constexpr int HEDGE = 0;
  static constexpr int TREES = 1;
  static constexpr int PARKING = 2;
  static constexpr int LOGGIA = 3;
  static constexpr int EAVES = 4;
  static constexpr int COURT = 5;
  static constexpr int PARKED = 6;
  static constexpr int AWNING = 7;
  static constexpr int ISLAND = 8;
  static constexpr int VERANDA = 9;
  // Kinds whose far model is the whole shell and whose near model only adds finer parts over it.
  static constexpr std::array<int, 3> TWO_LAYERS{LOGGIA, VERANDA, AWNING};

  // The grouping cell of the cell-wise kinds. The street view's batches cull each instance on its
  // own instead (each keeps its range and is culled where it stands), so they span the page.
  static constexpr float CELL = 137.0f;
  static constexpr float FAR_END = 685.0f;      // far models end here
  static constexpr float NEAR_ONLY_END = 565.0f;  // eaves and parked cars (near model only)
  static constexpr float HALO_RANGE = 494.0f;
  static constexpr float HALO_SIZE = 6.4f;
  static constexpr uint32_t STREET_LAYER = 1;
  // Parked car stall offsets on a pad (x of stall j = (j - 1) * 2.56) and the car's lift and depth.
  static constexpr float STALL = 2.56f;
  static constexpr engine::vec3 CAR_AT{0.0f, 0.023f, 0.179f};

  // The parked cars of one pad: which stall stays empty and which occupied stalls turn round.
  struct Stalls {
    int empty = 0;
    std::array<bool, 3> turned{};
  };

  block_detail();

  engine::ShaderMaterialRef finish;         // the `block_finish` shader
  engine::ShaderMaterialRef parking_paint;  // the `parked` shader
  // The aerial view's pages: page id -> its node under the aerial model; those still to place,
  // the nearest last; the centre of the last re-plan (unset: infinitely far).
  std::map<int, engine::Node*> pages;
  std::vector<int> pending;
  engine::vec2 planned{engine::INF, engine::INF};
  static constexpr float REPLAN = 120.0f;      // aerial pages are re-planned after a move this long
  static constexpr float KEEP_CELLS = 3.32f;   // a placed page stays until this many cells away
  static constexpr float QUEUE_CELLS = 2.65f;  // pages are queued only this near
  static constexpr float AERIAL_LIFT = 0.22f;  // ground kinds stand this far above the relief
  static constexpr float AERIAL_END = 1580.0f; // the small kinds' aerial batches end here
  // Shared meshes by kind (a mirrored copy under kind + MIRRORED for rows of negative x-scale).
  std::map<int, engine::MeshRef> near_models, far_models;
  static constexpr int MIRRORED = 100;

  // Places page `cell` under `area`: the street view when `aerial` is null, else the aerial view
  // onto that aerial model.
  void place(drive& game, engine::Node* area, int cell, skyline* aerial = nullptr);
  // The aerial view of one page's rows under `area`.
  void survey(skyline& sky, engine::Node* area, const std::vector<float>& rows);
  // Re-plans the aerial pages around `centre` (world x, z) after a move of REPLAN or more: frees
  // the placed pages beyond KEEP_CELLS and queues the missing ones within QUEUE_CELLS.
  void locate(skyline& sky, engine::vec2 centre);
  // Places the nearest pending page under the aerial model; nothing when none is pending.
  void stream(skyline& sky);
  // Forgets the aerial pages (their nodes go with the aerial model) and the re-plan centre.
  void clear_survey();
  // The street view of one page's rows (6 floats a row; a trailing partial row is ignored).
  void dress(drive& game, engine::Node* area, const std::vector<float>& rows);
  // One-frame shader warm-up in front of the camera, on the compatibility renderer only: a tiny
  // far parking pad and far parked car 12 m ahead, freed after the next drawn frame.
  void prime(engine::Camera& camera, bool compatibility = true);

  // The cached near or far mesh of a kind, built on first request (null for an unknown kind).
  engine::MeshRef model(int kind, bool simple, bool mirrored = false);

  // Pure rules of the placement.
  static float seed(const engine::vec3& p);          // fract(0.231 x + 0.459 z)
  static bool shown_as_veranda(float x, float z);    // a loggia drawn as a veranda
  static Stalls stalls(float x, float z);
  static float split(int kind);                      // the near/far switch distance
  static bool two_layers(int kind);
  // The kind of a stored row value: rounded, or -1 when it is not a kind a row may carry.
  static int row_kind(float value);

 private:
  engine::MultiMeshInstance* instance_group(engine::Node* parent, int kind, const std::vector<engine::Transform3D>& poses,
                                            bool simple, bool mirrored, float begin, float limit);
  void pad(drive& game, engine::Node* area, const engine::Transform3D& pose, int kind, const Stalls& occupied);
  engine::MultiMeshInstance* survey_group(skyline& sky, engine::Node* parent, int kind,
                                          const std::vector<engine::Transform3D>& poses, bool mirrored);
};

}  // namespace city
