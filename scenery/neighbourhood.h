// The residential dresser (the main object's `districts`): entrance fronts with their balconies and
// balcony gardens, parking yards, pocket gardens and porches of each streamed quarter, and its
// terrain features: retaining walls, plant and vent units and stair flights with their railings.
//
// Everything a quarter receives hangs under that quarter's node and goes with it when the quarter is
// streamed out. Two things outlive a quarter on purpose: the yard bench seats, registered once per
// yard position (`furnished`) and never released, so a yard that streams in again finds its seats
// already in the body's bench list; and the released pocket-garden seat slots (`vacant`), which the
// next pocket gardens reuse, last released first, before the bench list grows. The entrance poses of
// each resident quarter (`homes`) are kept for the indoor scenes and dropped with the quarter.
//
// A pose below is a position and a yaw about the vertical; local points are turned by the yaw and
// moved to the position. Records with a non-finite value add nothing, and the district's models are
// checked before use: a missing model skips the dressing that needs it.
//
// Drawing: a quarter's static dressing goes into few batches that cull each instance on its own
// (engine::BatchSet, MultiMeshInstance::cull_instances), so every piece keeps its visibility range
// and is culled where it stands while the quarter draws in a few calls: fronts and balconies one
// batch each, balcony gardens and porches one per variant or colour, and the yards' paving, detail
// sets, access paths, trees, tufts and parked cars one per model and material. A parked car is also
// kept as its own hidden vehicle actor, which its collider names; the hit that dents it shows the
// actor and takes its instances out of the batches (BatchSet::stand_alone). Pocket gardens draw the
// same way, one batch per kind.
//
// The assembly queue runs `include` in pieces (`begin`, `advance`): the fronts first, then for each
// yard its access path's ground probes, its detail set's model when it is first needed, its parked
// cars, its colliders and seats, and last the yards' trees and the batches; every piece is short,
// so the queue's time budget holds between them.
#pragma once

#include "engine/core/math.h"
#include "engine/data/resource.h"
#include "engine/physics/static_body.h"
#include "engine/scene/batch_set.h"
#include "engine/scene/camera.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace city {

class drive;
class driver;

class neighbourhood {
 public:
  // Visibility range ends, metres.
  static constexpr float FRONT_RANGE = 330.0f, BALCONY_RANGE = 364.0f, WINDOW_BOX_RANGE = 115.0f;
  static constexpr float PAVING_RANGE = 230.0f, DETAIL_RANGE = 72.0f, PATH_RANGE = 148.0f;
  static constexpr float POCKET_RANGE = 152.0f, PORCH_RANGE = 98.0f;
  static constexpr float PRIME_SCALE = 0.0003f, PRIME_AHEAD = 12.0f;  // the warm-up's holder
  // Beyond this a pocket garden draws the coarser form of its model (its round leaves, flowers and
  // buds a few triangles each), out to POCKET_RANGE.
  static constexpr float POCKET_NEAR = 40.0f;
  // Beyond this it draws that form joined in cubes of POCKET_FAR_CELL (below a pixel from there).
  static constexpr float POCKET_FAR = 90.0f, POCKET_FAR_CELL = 0.16f;
  // Beyond this the entrance fronts, balconies, balcony gardens and parked cars draw their joined
  // forms (the vertices of each JOINED_CELL cube joined, a cube below a pixel from there), out to
  // their ranges; the fronts and balconies beyond JOINED_FAR_FROM joined in the larger cubes that
  // are below a pixel there. (A parked car's parts are batches of their own, so a third form of
  // each would add more batches than it saves triangles.)
  static constexpr float JOINED_FROM = 55.0f, JOINED_CELL = 0.1f;
  static constexpr float JOINED_FAR_FROM = 165.0f, JOINED_FAR_CELL = 0.3f;
  // Balconies stand FIRST_BALCONY + STOREY * j above the entrance.
  static constexpr float FIRST_BALCONY = 3.52f, STOREY = 3.15f;
  static constexpr int GARDEN_CHANCES = 7;  // balcony-garden variants 0 and 1 of seven get a garden
  static constexpr float GARDEN_CELL = 80.0f, PORCH_CELL = 72.0f;
  // Collision layers: walkable ground, solid obstacles, and the wheel stops that only cars meet.
  static constexpr uint32_t GROUND_LAYER = 2, SOLID_LAYER = 1, WHEEL_STOP_LAYER = 16;
  static constexpr int CAR_CHOICES = 12;
  static constexpr float PAVER_ROUGHNESS = 0.9f;
  static constexpr const char* PAVER_COLOUR = "ac9f92";
  // Access path: tiles of about TILE m from the yard's -z edge toward the door, TILE_GAP apart.
  static constexpr float TILE = 0.81f, TILE_GAP = 0.014f, PATH_SHORT = 6.46f, PATH_START = 4.94f;
  static constexpr float PATH_OFFSET = 0.34f, PATH_SINK = 0.064f, TILE_WIDTH = 2.07f, TILE_THICK = 0.186f;
  static constexpr float DOOR_ASIDE = 0.09f, DOOR_NEAR = 12.0f, DOOR_FAR = 22.1f, DOOR_SLACK = 1e-4f;
  // Balcony-garden awning cloth by variant.
  static constexpr std::array<const char*, 2> AWNINGS{"ba5642", "397e80"};

  // One yard obstacle or body box in the yard's frame: centre and full size.
  struct Box {
    engine::vec3 centre, size;
  };
  static constexpr Box YARD_GROUND{{0.0f, -0.339f, 0.0f}, {14.2f, 0.68f, 9.9f}};
  static constexpr engine::vec3 WHEEL_STOP_SIZE{0.27f, 0.198f, 1.65f};
  static constexpr float WHEEL_STOP_X = -6.43f, WHEEL_STOP_Y = 0.137f;
  static constexpr Box YARD_ITEM{{6.26f, 0.68f, 0.0f}, {0.896f, 1.36f, 1.994f}};
  // Per side s (the z values are multiplied by s): the car, its body box, planter bed, posts, tree,
  // and the seat.
  static constexpr engine::vec3 CAR_SPOT{-3.78f, 0.039f, 2.86f};
  static constexpr float CAR_LIFT = 0.73f;
  static constexpr engine::vec3 CAR_BOX{4.5f, 1.42f, 1.87f};
  static constexpr Box PLANTER{{4.21f, 0.2f, 3.86f}, {5.2f, 0.41f, 1.52f}};
  static constexpr std::array<Box, 2> POSTS{{{{2.94f, 1.61f, 2.86f}, {0.17f, 3.22f, 0.17f}},
                                             {{6.48f, 1.61f, 2.86f}, {0.17f, 3.22f, 0.17f}}}};
  static constexpr engine::vec3 YARD_TREE{4.41f, 4.4f, 3.86f};
  static constexpr engine::vec3 YARD_SEAT{4.94f, 0.104f, 1.48f};
  // Pocket gardens.
  static constexpr Box POCKET_GROUND{{0.0f, -0.183f, 0.0f}, {8.0f, 0.408f, 5.6f}};
  static constexpr std::array<Box, 3> POCKET_COMMON{{{{-2.87f, 0.37f, 1.964f}, {1.81f, 0.74f, 1.278f}},
                                                     {{-2.87f, 0.37f, -1.964f}, {1.81f, 0.74f, 1.278f}},
                                                     {{-3.11f, 0.53f, 0.0f}, {0.087f, 1.06f, 2.1f}}}};
  static constexpr engine::vec3 POCKET_TREE{-2.9f, 4.42f, -1.954f};
  static constexpr engine::vec3 POCKET_SEAT{-2.694f, 0.021f, 0.0f};
  static constexpr int POCKET_KINDS = 3;  // 0 slide, 1 table tennis, 2 arbour
  static constexpr int PORCH_COLOURS = 3;

  neighbourhood();

  engine::ShaderMaterialRef material;      // `coast`: entrance fronts and balconies
  engine::ShaderMaterialRef street_paint;  // `garden`: pocket gardens and porches
  engine::ShaderMaterialRef courtyard;     // `coast` with "yard": the yard paving
  engine::ShaderMaterialRef concrete;      // `concrete`: retaining walls
  engine::MeshRef paver;                   // unit box of the access-path tiles
  std::map<const engine::Node*, std::vector<engine::Transform3D>> homes;  // entrance fronts per quarter node
  std::set<std::array<float, 3>> furnished;  // yard positions whose seats are registered
  std::array<engine::MeshRef, 3> extra;      // yard detail sets by variant, built on first use
  // The pocket gardens' coarser forms by kind, made on first use, and the models they were made of.
  std::array<engine::MeshRef, POCKET_KINDS> far_gardens, farthest_gardens, far_garden_sources;
  engine::JoinedForms joined_forms;  // of the fronts, balconies, gardens and parked cars
  std::set<int> joined_cars;  // the car variants whose parts' joined forms are made
  std::vector<size_t> vacant;                // released pocket-garden seat slots, last on top
  std::array<engine::MeshRef, 2> window_boxes;  // balcony gardens by variant
  // The tail lamps of the parked cars as their batches draw them (one finish for all, a copy of the
  // first car's own, which every car's equals while it stands).
  engine::MaterialRef parked_lamps;

  // Entrance fronts, balconies, balcony gardens, the `homes` entry and the yards of one quarter.
  void include(drive& game, const engine::Resource& packet, engine::Node* area);
  // The same work in pieces: `begin` takes the quarter's rows, each `advance` does one piece and
  // answers whether pieces remain. The job holds the node it dresses; drop it with that node.
  struct Job;
  std::shared_ptr<Job> begin(const engine::Resource& packet, engine::Node* area);
  bool advance(drive& game, Job& job);
  // The pocket gardens of `pockets` (5 floats a row), their seats and the hook that frees them.
  void small_gardens(drive& game, const std::vector<float>& pockets, engine::Node* area);
  // Porch batches: inner porches at 4-float `porches` rows, or outer ones at 5-float `entries` rows.
  void porches(drive& game, engine::Node* area, const std::vector<float>& rows, bool outer);
  // Terrain features and stairs of one quarter (see below).
  void terrain_features(engine::PhysicsWorld& physics, engine::Node* area, std::span<const float> terraces);
  // Frees the given seat slots of `body`'s bench list for reuse; nothing without a body.
  void release_seats(driver* body, const std::vector<size_t>& slots);
  // Shader warm-up on the compatibility renderer only: a pocket garden (street model 0) and a
  // one-instance batch of the inner porch (street model 3), both with `street_paint`, and one of
  // the retaining wall with `concrete`, hung tiny 12 m in front of the camera on its visible layers
  // and freed after the next drawn frame. The holder, or null when nothing was added.
  engine::Node* prime(engine::Camera& camera, const std::vector<engine::MeshRef>& street_models,
                      bool compatibility = true);

  // One box shape of full `size` at local `centre` under `body`; the shape's index.
  static int box(engine::StaticBody& body, const engine::vec3& centre, const engine::vec3& size,
                 engine::Variant meta = {});
  // One multi-instance batch of `model` under `node`, one instance per pose, shadows off: drawn with
  // `material` when tinted, else with `finish` when given, else the model's own material; each
  // instance culled on its own, so the poses may spread over a quarter. Null (and nothing added) for
  // an empty pose list or no model.
  engine::MultiMeshInstance* batch(engine::Node* node, const engine::MeshRef& model,
                                   const std::vector<engine::Transform3D>& poses, float range, bool tinted = true,
                                   const engine::MaterialRef& finish = nullptr);
  // The same poses in batches: `model` out to JOINED_FROM, its joined form from there and its
  // coarser joined form from JOINED_FAR_FROM, out to `range`; the farthest batch, or null when
  // nothing was added.
  engine::MultiMeshInstance* near_and_far(engine::Node* node, const engine::MeshRef& model,
                                          const std::vector<engine::Transform3D>& poses, float range,
                                          bool tinted);
  // The joined form of a model (engine::joined_form, in cubes of `cell`), made on first use.
  const engine::MeshRef& joined(const engine::MeshRef& model, float cell = JOINED_CELL);
  // The balcony garden of variant 0 or 1 in the balcony's frame (facade at z = 0, balcony toward +z).
  static engine::MeshRef balcony_garden(int variant);

  // ---- the rules, for the tests ----
  static engine::Transform3D pose(const engine::vec3& at, float yaw);
  // The garden variant 0..6 of storey j of an entrance at (x, z): 0 and 1 get a garden.
  static int garden_variant(float x, float z, int storey);
  static int porch_colour(float x, float z);
  static int detail_variant(float x, float z);
  static int car_number(float x, float z, int side);
  // The access path of a yard: the tile count and stride toward the first entrance straight behind
  // its -z edge, nothing when none qualifies.
  struct Path {
    int tiles = 0;
    float stride = 0.0f;
  };
  static std::optional<Path> access_path(const engine::Transform3D& yard, std::span<const float> entries);

  // ---- terrain features and stairs (neighbourhood_terrain.cpp) ----
  //
  // A terrace record is seven floats: x, y, z, yaw, length factor, height factor, kind (rounded;
  // 0 retaining wall, 1 plant unit, 2 vent unit, 3..6 stair flight; any other kind, or a record
  // with a non-finite value, adds nothing). Its pose turns by yaw, scales the model by (length,
  // height, 1) and moves it to (x, y, z). Walls get one solid box each in one body per quarter;
  // flights get walkable ramps in one triangle shape per quarter; the units and railings have no
  // collider. For a flight, kind - 3 is two bits: bit 0 leaves out the railing on its local -z
  // side, bit 1 the one on +z.
  static constexpr int TERRACE_KINDS = 7;
  static constexpr int FIRST_FLIGHT = 3;
  static constexpr float WALL_RANGE = 446.0f, UNIT_RANGE = 812.0f, FLIGHT_RANGE = 239.0f;
  static constexpr float FLIGHT_CELL = 96.0f;
  static constexpr float RAILING_ASIDE = 1.168f;  // each railing's offset from the flight's axis
  static constexpr float RAILING_RISE = 0.25f;    // per unit of the railing's x, times the height factor
  static constexpr Box WALL_BOX{{0.0f, 0.122f, 0.043f}, {6.0f, 1.84f, 0.827f}};  // at factor 1
  // The ramp's corners a, b, c, d in the flight's frame; its triangles are (a, c, b) and (c, d, b).
  static constexpr std::array<engine::vec3, 4> RAMP{{{-2.0f, -0.44f, -1.23f},
                                                     {-2.0f, -0.44f, 1.23f},
                                                     {2.0f, 0.56f, -1.23f},
                                                     {2.0f, 0.56f, 1.23f}}};
  // The five models by slot: wall, plant unit, vent unit, steps, railing (built with the component).
  static constexpr int STEP_MODEL = 3, RAILING_MODEL = 4;
  std::array<engine::MeshRef, 5> features;

  // The flights' step batches and the railings' batches by 96 m cell, and the one ramp body.
  void stairways(engine::PhysicsWorld& physics, engine::Node* area, const std::vector<engine::Transform3D>& flights,
                 const std::vector<engine::Transform3D>& railings);
  // One batch of `model` per 96 m cell of the poses' positions, range FLIGHT_RANGE, its own material.
  void stair_batches(engine::Node* area, const engine::MeshRef& model, const std::vector<engine::Transform3D>& poses);

  // The pose of a terrace record (x, y, z, yaw, length factor, height factor).
  static engine::Transform3D terrace_pose(std::span<const float> row);
  // The railings of a flight record of kind 3..6: upright posts, rails following the flight's
  // slope, 1.168 m to either side as the kind's bits allow.
  static std::vector<engine::Transform3D> railing_poses(std::span<const float> row, int kind);
  // A wall record's collision box: its centre, its unscaled turn and its full size.
  struct WallBox {
    engine::Transform3D at;
    engine::vec3 size;
  };
  static WallBox wall_box(std::span<const float> row);

 private:
  bool yard_piece(drive& game, Job& job);
  void yard_bodies(drive& game, Job& job);
  void fronts(drive& game, Job& job);
  void finish_yards(drive& game, Job& job);
  // Builds `features` and gives the wall the `concrete` material.
  void terrain_models();
  const engine::MeshRef& detail(int variant);
};

}  // namespace city
