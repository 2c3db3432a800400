/*
 * Furnishes a quarter of the town under its `area` node: house fronts, balconies, yards with
 * parked cars, pocket gardens and porches, from rows of floats. A quarter's fronts and yards go
 * through a Job, which `advance` works off in small steps and `include` runs to the end at once;
 * repeated models are gathered first and drawn as batches, while colliders get nodes of their own.
 * Variants come from hashes of world position, so a place looks the same whenever it is built.
 * Models, joined forms and the seat bookkeeping are shared by all quarters, and exit callbacks on
 * `area` undo what was recorded for it.
 */
#include "scenery/neighbourhood.h"

#include "characters/driver.h"
#include "core/drive.h"
#include "core/furnish.h"
#include "core/grove.h"
#include "core/town.h"
#include "engine/scene/batch_set.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"
#include "scenery/courtyard.h"
#include "vehicles/actor_keys.h"

#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

namespace city {

using engine::Transform3D;
using engine::vec3;

namespace {

// The clamp to 2^30 either way leaves room for callers to add a storey or side number without
// overflowing int. A value that `round_to_int` cannot give an integer for counts as 0.
int rounded(double v) {
  const std::optional<int64_t> r = engine::round_to_int(v);
  return r ? static_cast<int>(std::clamp<int64_t>(*r, -(int64_t(1) << 30), int64_t(1) << 30)) : 0;
}

bool finite_row(std::span<const float> row) {
  for (const float f : row) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

// Attached to a parked car's collider box, this leads from the box that was hit back to the car's
// node.
engine::DictionaryRef parked_tag(engine::Node* car) {
  auto tag = std::make_shared<engine::Dictionary>();
  tag->set(actor_keys::PARKED, car);
  return tag;
}

engine::StaticBody* add_body(engine::Node& parent, drive& game, const char* name, uint32_t layer) {
  return parent.add<engine::StaticBody>(game.services().physics, name, layer, 0u);
}

}  // namespace

neighbourhood::neighbourhood()
    : material(std::make_shared<engine::ShaderMaterial>("coast")),
      street_paint(std::make_shared<engine::ShaderMaterial>("garden")),
      courtyard(std::make_shared<engine::ShaderMaterial>("coast")),
      concrete(std::make_shared<engine::ShaderMaterial>("concrete")) {
  courtyard->set_param("yard", true);
  engine::StandardMaterialRef stone = furnish::detail_material();
  stone->albedo = furnish::color(PAVER_COLOUR);
  stone->roughness = PAVER_ROUGHNESS;
  paver = engine::make_mesh(engine::box_arrays(), stone);
  // The order matters: `garden_variant` 0 and 1 are used directly as indices into this array.
  window_boxes = {balcony_garden(0), balcony_garden(1)};
  terrain_models();
}

engine::Node* neighbourhood::prime(engine::Camera& camera, const std::vector<engine::MeshRef>& street_models,
                                   bool compatibility) {
  // Draws a garden, a porch and a terrace wall once, tiny and just ahead of the camera, using the
  // same materials as the real ones. The holder is a child of the camera, so it stays in view
  // however the camera moves until it is freed after the next frame.
  if (!compatibility) return nullptr;
  auto made = std::make_unique<engine::Node>("homes_prime");
  made->transform = {engine::mat3(PRIME_SCALE), vec3(0.0f, 0.0f, -PRIME_AHEAD)};
  engine::Node* holder = camera.add_child(std::move(made));
  const std::vector<Transform3D> one{Transform3D{}};
  if (!street_models.empty() && street_models[0]) {
    auto garden = std::make_unique<engine::MeshInstance>(street_models[0], "homes_prime_garden");
    garden->material_override = street_paint;
    // Taking the camera's own cull mask ensures that its layers include this instance.
    garden->layers = camera.cull_mask;
    garden->cast_shadow = engine::ShadowCasting::off;
    holder->add_child(std::move(garden));
  }
  const engine::MeshRef porch = street_models.size() > 3 ? street_models[3] : nullptr;
  for (engine::MultiMeshInstance* b : {batch(holder, porch, one, 0.0f, false, street_paint),
                                       batch(holder, features[Terrace::WALL], one, 0.0f, false, concrete)}) {
    if (b != nullptr) b->layers = camera.cull_mask;
  }
  // Unless the camera goes first, taking the holder along.
  return engine::SceneTree::free_after_next_frame(holder) ? holder : nullptr;
}

// ---- the rules ------------------------------------------------------------------------------

Transform3D neighbourhood::pose(const vec3& at, float yaw) {
  return {engine::basis_from_euler(vec3(0.0f, yaw, 0.0f)), at};
}

// Only results 0 and 1 name a garden; `fronts` leaves the balcony bare for the others, so
// GARDEN_CHANCES sets how rare gardens are. At x 10, z 4 the sum is 58 for storey 0 and 61 for
// storey 1, so the storeys of one house differ.
int neighbourhood::garden_variant(float x, float z, int storey) {
  return static_cast<int>(engine::mod_pos(rounded(3.0 * x + 7.0 * z) + 3 * storey, GARDEN_CHANCES));
}

// The result indexes the three porch colours, hence the positive modulo: x -13, z 0 rounds to -4,
// which becomes 2 and not -1.
int neighbourhood::porch_colour(float x, float z) {
  return static_cast<int>(engine::mod_pos(rounded(0.31 * x + 0.89 * z), 3));
}

int neighbourhood::detail_variant(float x, float z) {
  return static_cast<int>(engine::mod_pos(rounded(1.43 * x + 2.53 * z), courtyard::VARIANTS));
}

// `side` is -1 or 1, so the two cars of a yard get numbers two apart: a sum of 15 gives 14 and 16
// before the modulo. The merging, joining and placing steps all call this with the same yard
// origin, and must, or they would prepare other cars than those that are parked.
int neighbourhood::car_number(float x, float z, int side) {
  return static_cast<int>(engine::mod_pos(rounded(static_cast<double>(x) + z) + side, CAR_CHOICES));
}

// Looks for the first entrance that lies in front of the yard, on its local -z side, and within
// the limits aside; rows after it are not considered. Entry rows are five floats long, but only
// the position counts here. No match means the yard gets no path.
std::optional<neighbourhood::Path> neighbourhood::access_path(const Transform3D& yard,
                                                               std::span<const float> entries) {
  const Transform3D into = yard.inverse();
  for (size_t k = 0; k + 5 <= entries.size(); k += 5) {
    const vec3 d = into * vec3(entries[k], entries[k + 1], entries[k + 2]);
    if (!engine::finite(d)) continue;
    // The limits themselves qualify, within the rounding of turning a world point into the frame.
    if (std::fabs(d.x) <= DOOR_ASIDE + DOOR_SLACK && d.z >= -DOOR_FAR - DOOR_SLACK && d.z <= -DOOR_NEAR + DOOR_SLACK) {
      const float length = -d.z - PATH_SHORT;
      // Rounding up and then sharing out the length keeps each stride at or below TILE while the
      // tiles fill the path exactly. A length of 6.4 tiles gives 7 tiles of 6.4 / 7 = 0.914 TILE
      // each. The length has to be positive, so DOOR_NEAR less its slack must stay above
      // PATH_SHORT.
      const int n = static_cast<int>(std::ceil(length / TILE));
      return Path{n, length / static_cast<float>(n)};
    }
  }
  return std::nullopt;
}

// ---- shared routines ------------------------------------------------------------------------

int neighbourhood::box(engine::StaticBody& body, const vec3& centre, const vec3& size, engine::Variant meta) {
  return body.add_box(size, Transform3D::translated(centre), std::move(meta));
}

// Null means there was nothing to draw, so callers test the result before using it. Otherwise the
// node owns the batch and the returned pointer lasts only as long as it does. `tinted` wins over
// `finish`; with neither, the mesh keeps its own materials.
engine::MultiMeshInstance* neighbourhood::batch(engine::Node* node, const engine::MeshRef& model,
                                                const std::vector<Transform3D>& poses, float range, bool tinted,
                                                const engine::MaterialRef& finish) {
  if (node == nullptr || !model || poses.empty()) return nullptr;
  auto made = std::make_unique<engine::MultiMeshInstance>("homes_batch");
  made->set_mesh(model);
  made->setup(poses.size(), false, false);
  for (size_t i = 0; i < poses.size(); ++i) made->set_instance_transform(i, poses[i]);
  if (tinted) {
    made->material_override = material;
  } else if (finish) {
    made->material_override = finish;
  }
  made->visibility_range_end = range;
  made->cast_shadow = engine::ShadowCasting::off;
  made->cull_instances = true;
  return static_cast<engine::MultiMeshInstance*>(node->add_child(std::move(made)));
}

// Lays the same poses up to three times, each batch visible in its own distance band: the model
// itself to JOINED_FROM, its joined form to JOINED_FAR_FROM, and a form joined with
// JOINED_FAR_CELL out to `range`. Each band must begin where the one before ends, or the model
// would vanish or be drawn twice between them. Returns the farthest batch, or null when `range`
// ends inside the first band.
engine::MultiMeshInstance* neighbourhood::near_and_far(engine::Node* node, const engine::MeshRef& model,
                                                       const std::vector<Transform3D>& poses, float range,
                                                       bool tinted) {
  if (node == nullptr || !model || poses.empty()) return nullptr;
  batch(node, model, poses, std::min(range, JOINED_FROM), tinted);
  if (range <= JOINED_FROM) return nullptr;
  engine::MultiMeshInstance* far = batch(node, joined(model), poses, std::min(range, JOINED_FAR_FROM), tinted);
  if (far != nullptr) far->visibility_range_begin = JOINED_FROM;
  if (range <= JOINED_FAR_FROM) return far;
  engine::MultiMeshInstance* farthest = batch(node, joined(model, JOINED_FAR_CELL), poses, range, tinted);
  if (farthest != nullptr) farthest->visibility_range_begin = JOINED_FAR_FROM;
  return farthest;
}

const engine::MeshRef& neighbourhood::joined(const engine::MeshRef& model, float cell) {
  return joined_forms.of(model, cell);
}

const engine::MeshRef& neighbourhood::detail(int variant) {
  // Each layout is built once and then kept, and the reference returned is to the slot itself.
  // `yard_piece` looks at the same slot to see whether a layout still has to be built.
  engine::MeshRef& slot = extra[static_cast<size_t>(engine::mod_pos(variant, courtyard::VARIANTS))];
  if (!slot) slot = courtyard::layout(variant);
  return slot;
}

// ---- entrances and yards --------------------------------------------------------------------

// One quarter's `include` under way: the rows, the yard being built and what the yards gather for
// their batches.
struct neighbourhood::Job {
  engine::Node* area = nullptr;
  std::vector<float> entries, yards;
  bool fronted = false;
  size_t next = 0;  // float index of the yard row being built
  int piece = 0;    // its next piece: 0 path, 1 detail model, 2 and 3 car models, 4 cars, 5 colliders and seats
  Transform3D at;   // its pose
  float yaw = 0.0f;
  engine::Node* holder = nullptr;  // its node
  std::array<engine::Node*, 2> cars{};
  bool planted = false;
  engine::BatchSet set;  // paving, detail sets, path tiles and the parked cars' parts
  struct Parked {
    engine::Node* car = nullptr;
    std::vector<engine::BatchSet::Slot> slots;
  };
  std::vector<Parked> parked;
  std::vector<vec3> trees;
  std::vector<float> angles;  // the tufts' turn, one a tree
};

// The rows are copied into the job, so the packet is not needed for later steps. `area` is held as
// a plain pointer and must stay alive until the job is done.
std::shared_ptr<neighbourhood::Job> neighbourhood::begin(const engine::Resource& packet, engine::Node* area) {
  auto job = std::make_shared<Job>();
  job->area = area;
  job->entries = packet.floats("entries");
  job->yards = packet.floats("yards");
  return job;
}

void neighbourhood::include(drive& game, const engine::Resource& packet, engine::Node* area) {
  if (area == nullptr) return;
  const std::shared_ptr<Job> job = begin(packet, area);
  while (advance(game, *job)) {
  }
}

// Does one step and returns true while there may be more: the fronts, then the yard pieces, then
// the trees, then the batches. Trees wait for the last yard because `yard_bodies` collects them,
// and `finish_yards` comes last because a batch is made from the whole set. Clearing `area` marks
// the job done, so further calls return false at once.
bool neighbourhood::advance(drive& game, Job& job) {
  if (job.area == nullptr) return false;
  if (!job.fronted) {
    fronts(game, job);
    job.fronted = true;
    return true;
  }
  if (yard_piece(game, job)) return true;
  if (!job.planted) {
    // The yards' trees: one tree batch set and one tuft batch for the quarter.
    job.planted = true;
    if (!job.trees.empty()) {
      const grove::stock kit = game.tree_stock();
      grove::plant_cell(kit, job.trees, job.area);
      grove::planted_tufts(kit, job.trees, job.angles, job.area);
      return true;
    }
  }
  finish_yards(game, job);
  job.area = nullptr;
  return false;
}

void neighbourhood::fronts(drive& game, Job& job) {
  engine::Node* area = job.area;
  const std::vector<engine::MeshRef> models = game.town.streetscape();
  const bool modelled = models.size() >= 3;
  const std::vector<float>& entries = job.entries;
  std::vector<Transform3D> fronts, balconies;
  std::array<std::vector<Transform3D>, 2> gardens;
  // Five floats a row: position, yaw, and a last one that `Entry` reads the storeys from. A row
  // with a NaN or infinity is passed over, since its pose would be useless. A house of 4 storeys
  // gets 4 balconies, STOREY apart, and at most 3 gardens.
  for (size_t k = 0; k + 5 <= entries.size(); k += 5) {
    const std::span<const float> row(entries.data() + k, 5);
    if (!finite_row(row)) continue;
    const int storeys = Entry(row).storeys();
    const vec3 at(row[0], row[1], row[2]);
    const Transform3D front = pose(at, row[3]);
    fronts.push_back(front);
    for (int j = 0; j < storeys; ++j) {
      Transform3D balcony = front;
      balcony.origin.y += FIRST_BALCONY + STOREY * static_cast<float>(j);
      balconies.push_back(balcony);
      if (j + 1 >= storeys) continue;  // the topmost balcony has none
      const int variant = garden_variant(at.x, at.z, j);
      if (variant > 1) continue;
      gardens[static_cast<size_t>(variant)].push_back(balcony);
    }
  }
  // Each garden is culled on its own, so one batch a variant holds the quarter's gardens.
  for (size_t v = 0; v < gardens.size(); ++v) near_and_far(area, window_boxes[v], gardens[v], WINDOW_BOX_RANGE, false);
  if (!fronts.empty()) {
    // Recorded by quarter node and erased when that node exits, so the map holds no dead key. The
    // callback captures `this`, so this object must outlive the area.
    homes[area] = fronts;
    area->connect_exit([this](engine::Node& gone) { homes.erase(&gone); });
  }
  if (modelled) {
    near_and_far(area, models[0], fronts, FRONT_RANGE, true);
    near_and_far(area, models[1], balconies, BALCONY_RANGE, true);
  }
}

// Does the next piece that has real work and returns true, or returns false once the rows run out.
// For each yard the pieces run 0 path, 1 detail model, 2 and 3 merged car bodies, 4 and 5 joined
// car parts, 6 node and cars, and last the colliders. A `continue` inside the switch goes back to
// the while loop, so a piece with nothing to do costs no step of its own.
bool neighbourhood::yard_piece(drive& game, Job& job) {
  const std::vector<float>& yards = job.yards;
  while (job.next + 4 <= yards.size()) {
    const std::span<const float> row(yards.data() + job.next, 4);
    if (!finite_row(row)) {
      job.next += 4;
      continue;
    }
    if (job.piece == 0) {
      job.yaw = row[3];
      job.at = pose(vec3(row[0], row[1], row[2]), job.yaw);
    }
    const Transform3D& at = job.at;
    // Counted up before the work, so that each `continue` below moves on to the next piece and
    // does not repeat this one.
    const int piece = job.piece++;
    switch (piece) {
      case 0: {
        // 1. The access path, under the quarter node in world placement. Consecutive tiles share
        // their ends, so each end is probed once.
        const std::optional<Path> path = access_path(at, job.entries);
        if (!path) continue;
        std::vector<vec3> ends;
        for (int i = 0; i <= path->tiles; ++i) {
          vec3 p = at * vec3(PATH_OFFSET, 0.0f, -PATH_START - path->stride * static_cast<float>(i));
          // The ends follow the ground, not the yard's plane; n tiles need n + 1 probes.
          p.y = game.height_at(p);
          ends.push_back(p);
        }
        engine::BatchSet::Look tile;
        tile.mesh = paver;
        tile.range_end = PATH_RANGE;
        for (int i = 0; i < path->tiles; ++i) {
          const vec3 a = ends[static_cast<size_t>(i)], b = ends[static_cast<size_t>(i) + 1];
          // The path runs toward local -z, and a positive turn about x lifts that end, so tiles
          // climb when b is higher than a. With a stride of 0.8 and a rise of 0.6 the tilt is 0.64
          // rad and the ends are 1.0 apart, which less TILE_GAP is the tile's length along the
          // slope.
          const float tilt = std::atan2(b.y - a.y, path->stride);
          const float span = glm::length(b - a) - TILE_GAP;
          Transform3D t;
          // Read from the right: the shared paver is scaled to the tile's size, then tilted, then
          // turned with the yard. Scaling after the tilt would shear it.
          t.basis = at.basis * engine::basis_from_euler(vec3(tilt, 0.0f, 0.0f)) *
                    engine::mat3(vec3(TILE_WIDTH, 0.0f, 0.0f), vec3(0.0f, TILE_THICK, 0.0f), vec3(0.0f, 0.0f, span));
          t.origin = (a + b) * 0.5f - vec3(0.0f, PATH_SINK, 0.0f);
          job.set.add(tile, t);
        }
        return true;
      }
      case 1: {
        // The yard detail set's model, built when a yard first needs it.
        engine::MeshRef& model = extra[static_cast<size_t>(detail_variant(at.origin.x, at.origin.z))];
        if (model) continue;
        detail(detail_variant(at.origin.x, at.origin.z));
        return true;
      }
      case 2:
      case 3: {
        // The merged body of each car's variant, made when a car of it first stands somewhere.
        const int side = piece == 2 ? -1 : 1;
        const int variant = static_cast<int>(engine::mod_pos(car_number(at.origin.x, at.origin.z, side), fastback::STYLES));
        if (game.coupe->traffic_meshes.count(variant) != 0) continue;
        game.coupe->merged_variant(game.town, variant);
        return true;
      }
      case 4:
      case 5: {
        // The joined forms of each car's parts, a car at a time, made when a car of its variant
        // first stands somewhere.
        const int number = car_number(at.origin.x, at.origin.z, piece == 4 ? -1 : 1);
        // The insert both tests and marks the variant, so its parts are walked for only one car,
        // even if `traffic` returns nothing. The marks live beyond this job, and later quarters
        // skip the variant as well.
        if (!joined_cars.insert(static_cast<int>(engine::mod_pos(number, fastback::STYLES))).second) continue;
        const std::unique_ptr<engine::Node> car = game.coupe->traffic(game.town, number);
        if (!car) continue;
        // Only the side effect counts: `joined` keeps the form of each mesh for the batches to
        // find later, and the car itself is dropped at the end of the case. A std::function is
        // used because the walk calls itself for the children.
        const std::function<void(const engine::Node&)> walk = [&](const engine::Node& node) {
          if (const auto* part = dynamic_cast<const engine::MeshInstance*>(&node); part != nullptr && part->mesh) {
            joined(part->mesh);
          }
          for (const auto& child : node.children()) walk(*child);
        };
        walk(*car);
        return true;
      }
      case 6: {
        // The yard's node and its two parked cars, drawn by the quarter's batches until one is hit.
        auto node = std::make_unique<engine::Node>("yard");
        node->transform = at;
        job.holder = job.area->add_child(std::move(node));
        for (size_t side = 0; side < 2; ++side) {
          const float fs = side == 0 ? -1.0f : 1.0f;
          // Cleared for each yard, so that a missing car cannot leave the last yard's car to be
          // given a collider here.
          job.cars[side] = nullptr;
          std::unique_ptr<engine::Node> car =
              game.coupe->traffic(game.town, car_number(at.origin.x, at.origin.z, side == 0 ? -1 : 1));
          if (!car) continue;
          car->transform = pose(vec3(CAR_SPOT.x, CAR_SPOT.y, CAR_SPOT.z * fs), fs * engine::PI / 2.0f);
          engine::Node* placed = job.holder->add_child(std::move(car));
          job.cars[side] = placed;
          // The lamps of a standing car all look alike: one finish draws them in the batches.
          const engine::StandardMaterial* lamps = actor_keys::brake_lights(*placed);
          if (!parked_lamps && lamps != nullptr) parked_lamps = lamps->duplicate();
          // Replaces the car's own lamp finish with the shared one and passes other materials
          // through. Without it each car's lamps would bring a different material and need a batch
          // to themselves.
          const auto own = [lamps, this](const engine::MaterialRef& m) {
            return lamps != nullptr && m.get() == lamps ? parked_lamps : m;
          };
          Job::Parked standing{placed, {}};
          const std::vector<engine::BatchSet::FarForm> far{
              {JOINED_FROM, [this](const engine::MeshRef& m) { return joined(m); }}};
          // The parts go in with the yard's pose times the car's, since the batches hang from the
          // quarter node and not from the yard. Only cars that were taken in are remembered for
          // `finish_yards`.
          if (job.set.add_subtree(*placed, at * placed->transform, standing.slots, own, far)) {
            job.parked.push_back(standing);
          }
        }
        return true;
      }
      default: {
        yard_bodies(game, job);
        job.next += 4;
        job.piece = 0;
        return true;
      }
    }
  }
  return false;
}

// Relies on the piece before it, which set `holder` and `cars` for this same yard. Colliders are
// placed in the yard's own frame under its node, while batch instances, trees and seats are turned
// into the quarter's or world placement with `at`.
void neighbourhood::yard_bodies(drive& game, Job& job) {
  const Transform3D& at = job.at;
  engine::Node* node = job.holder;
  if (node == nullptr) return;
  // 2. Paving and 5. the detail set: instances of the quarter's yard batches.
  const std::vector<engine::MeshRef> models = game.town.streetscape();
  if (models.size() >= 3 && models[2]) {
    engine::BatchSet::Look paving;
    paving.mesh = models[2];
    paving.material = courtyard;
    paving.range_end = PAVING_RANGE;
    job.set.add(paving, at);
  }
  engine::BatchSet::Look set;
  set.mesh = detail(detail_variant(at.origin.x, at.origin.z));
  set.range_end = DETAIL_RANGE;
  job.set.add(set, at);
  // 3. Ground.
  box(*add_body(*node, game, "yard_ground", GROUND_LAYER), YARD_GROUND.centre, YARD_GROUND.size);
  // 4. Wheel stops: only the player's vehicle meets them.
  engine::StaticBody* stops = add_body(*node, game, "wheel_stops", WHEEL_STOP_LAYER);
  for (int j = 0; j < 3; ++j) {
    box(*stops, vec3(WHEEL_STOP_X, WHEEL_STOP_Y, courtyard::STALL_FIRST + courtyard::STALL_STEP * static_cast<float>(j)),
        WHEEL_STOP_SIZE);
  }
  // 6. Obstacles, the cars' boxes, trees and seats.
  engine::StaticBody* solid = add_body(*node, game, "yard_obstacles", SOLID_LAYER);
  box(*solid, YARD_ITEM.centre, YARD_ITEM.size);
  const std::array<float, 3> key{at.origin.x, at.origin.y, at.origin.z};
  // Seats go on the person's list, which outlasts the quarter, so a yard that is built again must
  // not add them twice; its exact position is the key. The trees are gathered each time, because
  // they are planted under the new area.
  const bool seated = furnished.count(key) != 0;
  for (size_t side = 0; side < 2; ++side) {
    // The yard is symmetric about its local x axis: one set of constants serves both halves, with
    // z negated for side 0.
    const float fs = side == 0 ? -1.0f : 1.0f;
    const vec3 spot(CAR_SPOT.x, CAR_SPOT.y, CAR_SPOT.z * fs);
    if (job.cars[side] != nullptr) box(*solid, spot + vec3(0.0f, CAR_LIFT, 0.0f), CAR_BOX, parked_tag(job.cars[side]));
    box(*solid, vec3(PLANTER.centre.x, PLANTER.centre.y, PLANTER.centre.z * fs), PLANTER.size);
    for (const Box& post : POSTS) box(*solid, vec3(post.centre.x, post.centre.y, post.centre.z * fs), post.size);
    job.trees.push_back(at * vec3(YARD_TREE.x, YARD_TREE.y, YARD_TREE.z * fs));
    job.angles.push_back(job.yaw);
    if (!seated) {
      const vec3 seat = at * vec3(YARD_SEAT.x, YARD_SEAT.y, YARD_SEAT.z * fs);
      std::vector<float>& list = game.person->benches;
      list.insert(list.end(), {seat.x, seat.y, seat.z, job.yaw - engine::PI / 2.0f});
    }
  }
  // 7.
  furnished.insert(key);
}

void neighbourhood::finish_yards(drive& /*game*/, Job& job) {
  if (job.set.empty()) return;
  const std::vector<engine::MultiMeshInstance*> made = job.set.make(job.area, "yard_batch");
  // Possible only now that the batches exist: each car's slots are matched with them, so the car
  // can be told which instances stand in for it.
  for (const Job::Parked& p : job.parked) engine::BatchSet::stand_in(*p.car, p.slots, made);
}

// ---- pocket gardens -------------------------------------------------------------------------

void neighbourhood::small_gardens(drive& game, const std::vector<float>& pockets, engine::Node* area) {
  if (area == nullptr) return;
  const std::vector<engine::MeshRef> models = game.town.street_models();
  // The list holds three models each of pocket gardens, inner porches and outer porches, in that
  // order, so nine are needed for every index used here and in `porches`.
  if (models.size() < 9) return;
  std::vector<vec3> trees;
  std::vector<size_t> slots;
  engine::BatchSet plots;
  for (size_t k = 0; k + 5 <= pockets.size(); k += 5) {
    const std::span<const float> row(pockets.data() + k, 5);
    if (!finite_row(row)) continue;
    const int kind = Pocket(row).kind();
    if (kind < 0 || kind >= POCKET_KINDS || !models[static_cast<size_t>(kind)]) continue;  // no other kind
    const float yaw = row[3];
    const Transform3D at = pose(vec3(row[0], row[1], row[2]), yaw);
    // 1.
    if (kind != 2) trees.push_back(at * POCKET_TREE);
    // 2. The plot is an instance of the quarter's batch of its kind; its colliders stand under a
    // node of its own.
    const auto form = static_cast<size_t>(kind);
    // Far forms are costly enough to keep, one pair a kind, and the source mesh is kept beside
    // them: if the town hands out a different model, both are made again.
    if (far_garden_sources[form] != models[form]) {
      far_gardens[form] = engine::coarse_form(*models[form]);
      farthest_gardens[form] = engine::joined_form(*far_gardens[form], POCKET_FAR_CELL);
      far_garden_sources[form] = models[form];
    }
    // One Look is reused for three bands that meet at POCKET_NEAR and POCKET_FAR: the full model,
    // its coarse form, and the coarse form joined. The material set here carries over to all
    // three.
    engine::BatchSet::Look look;
    look.mesh = models[form];
    look.material = street_paint;
    look.range_end = POCKET_NEAR;
    plots.add(look, at);
    look.mesh = far_gardens[form];
    look.range_begin = POCKET_NEAR;
    look.range_end = POCKET_FAR;
    plots.add(look, at);
    look.mesh = farthest_gardens[form];
    look.range_begin = POCKET_FAR;
    look.range_end = POCKET_RANGE;
    plots.add(look, at);
    auto plot = std::make_unique<engine::Node>("pocket_garden");
    plot->transform = at;
    box(*add_body(*plot, game, "pocket_ground", GROUND_LAYER), POCKET_GROUND.centre, POCKET_GROUND.size);
    engine::StaticBody* fixtures = add_body(*plot, game, "pocket_fixtures", SOLID_LAYER);
    for (const Box& b : POCKET_COMMON) box(*fixtures, b.centre, b.size);
    switch (kind) {
      case 0:
        box(*fixtures, {1.748f, 0.55f, -0.25f}, {1.24f, 1.08f, 4.76f});
        break;
      case 1:
        box(*fixtures, {1.56f, 0.414f, 0.0f}, {1.59f, 0.817f, 2.74f});
        break;
      default:
        // Four slender posts in place of a solid block, from about 0.005 to 2.715 high, so one can
        // walk between them; the long low box stands apart at x 3.21.
        for (const float x : {0.46f, 3.0f}) {
          for (const float z : {-1.98f, 1.98f}) box(*fixtures, {x, 1.36f, z}, {0.145f, 2.71f, 0.145f});
        }
        box(*fixtures, {3.21f, 0.203f, 0.0f}, {0.421f, 0.424f, 3.73f});
        break;
    }
    area->add_child(std::move(plot));
    // 3. The seat faces the fixture; a released slot is reused before the list grows.
    const vec3 seat = at * POCKET_SEAT;
    std::vector<float>& list = game.person->benches;
    size_t slot = list.size();
    if (!vacant.empty()) {
      slot = vacant.back();
      vacant.pop_back();
    }
    // Slots are float indices, four to a seat, so the seat after three others starts at 12. A
    // vacant slot that no longer fits in the list is given up and the seat is appended.
    if (slot + 4 > list.size()) {
      slot = list.size();
      list.resize(list.size() + 4);
    }
    list[slot] = seat.x;
    list[slot + 1] = seat.y;
    list[slot + 2] = seat.z;
    list[slot + 3] = yaw + engine::PI / 2.0f;
    slots.push_back(slot);
  }
  plots.make(area, "pocket_gardens");
  // 4.
  if (!trees.empty()) game.plant(trees, area, false);
  if (!slots.empty()) {
    driver* body = game.person.get();
    // The slots are copied into the callback, since the local list is gone by then. `body` is a
    // plain pointer and must still be alive when the area exits.
    area->connect_exit([this, body, slots](engine::Node&) { release_seats(body, slots); });
  }
}

void neighbourhood::release_seats(driver* body, const std::vector<size_t>& slots) {
  if (body == nullptr) return;
  for (const size_t slot : slots) {
    if (slot + 4 > body->benches.size()) continue;
    // The seat is put out of reach by an infinite x and is not erased, because erasing would shift
    // the slots that other quarters remember.
    body->benches[slot] = engine::INF;
    vacant.push_back(slot);
  }
}

// ---- porches --------------------------------------------------------------------------------

void neighbourhood::porches(drive& game, engine::Node* area, const std::vector<float>& rows, bool outer) {
  if (area == nullptr) return;
  const std::vector<engine::MeshRef> models = game.town.street_models();
  if (models.size() < 9) return;
  // Outer rows carry a fifth float, which is stepped over and not read; the first four are
  // position and yaw in both layouts.
  const size_t stride = outer ? 5 : 4;
  // Each porch is culled on its own, so one batch a colour holds the quarter's porches.
  std::array<std::vector<Transform3D>, PORCH_COLOURS> colours;
  for (size_t k = 0; k + stride <= rows.size(); k += stride) {
    const std::span<const float> row(rows.data() + k, 4);
    if (!finite_row(row)) continue;
    colours[static_cast<size_t>(porch_colour(row[0], row[2]))].push_back(pose(vec3(row[0], row[1], row[2]), row[3]));
  }
  for (size_t c = 0; c < colours.size(); ++c) {
    // With `outer` and the last colour the index is 6 + 2 = 8, the last of the nine models checked
    // for above.
    batch(area, models[(outer ? 6 : 3) + c], colours[c], PORCH_RANGE, false, street_paint);
  }
}

// ---- the balcony garden ---------------------------------------------------------------------

engine::MeshRef neighbourhood::balcony_garden(int variant) {
  const char* cloth = AWNINGS[static_cast<size_t>(engine::mod_pos(variant, 2))];
  furnish kit;
  // The turn about x lowers the front edge of the awning: half its 1.281 length times sin 0.32 is
  // about 0.2, which brings it from 2.526 to 2.325, just under the top of the flap at 2.341, so
  // the two meet without a gap.
  const engine::quat tilt = glm::angleAxis(0.32f, vec3(1.0f, 0.0f, 0.0f));
  for (int i = 0; i < 9; ++i) {
    // Nine strips centred on 0, from -1.276 to 1.276. The step of 0.319 is a hair less than the
    // width of 0.32, so neighbours overlap; even strips take the cloth colour, which puts it at
    // both ends.
    const float x = static_cast<float>(i - 4) * 0.319f;
    const std::string_view colour = i % 2 == 0 ? std::string_view(cloth) : std::string_view("ffebc5");
    kit.piece(kit.cube, {x, 2.526f, 0.611f}, {0.32f, 0.048f, 1.281f}, colour, tilt);
    kit.box(x, 2.261f, 1.212f, 0.32f, 0.16f, 0.02f, colour);
  }
  constexpr std::array<const char*, 2> PLANTS{"436e42", "789946"};
  constexpr std::array<const char*, 3> BLOOMS{"ffd788", "fb806b", "fff0e2"};
  constexpr std::array<const char*, 2> CLIMBER{"4c7744", "8cab58"};
  for (const float s : {-1.0f, 1.0f}) {
    kit.stem({1.35f * s, 1.78f, 0.07f}, {1.35f * s, 2.31f, 1.17f}, 0.03f, "495259");
    kit.box(0.68f * s, 0.965f, 1.284f, 1.12f, 0.241f, 0.205f, "945638");
    for (int j = 0; j < 6; ++j) {
      // Multiplying by `s` mirrors the plants to the other box. They run from 0.268 to 1.113 and
      // so stay inside the box, which spans 0.12 to 1.24.
      const float x = (0.268f + 0.169f * static_cast<float>(j)) * s;
      kit.piece(kit.ball, {x, 1.15f, 1.284f}, {0.15f, 0.2f, 0.14f}, PLANTS[static_cast<size_t>(j % 2)]);
      kit.piece(kit.ball, {x + 0.03f * s, 1.26f, 1.3f}, {0.06f, 0.05f, 0.06f}, BLOOMS[static_cast<size_t>(j % 3)]);
    }
    kit.stem({1.35f * s, 2.25f, 1.12f}, {1.35f * s, 1.05f, 1.12f}, 0.02f, "63483d");
    for (int l = 0; l < 5; ++l) {
      const float fl = static_cast<float>(l);
      kit.piece(kit.ball, {(1.24f + 0.02f * fl) * s, 0.82f - 0.1f * fl, 1.36f}, {0.08f, 0.16f, 0.07f},
                CLIMBER[static_cast<size_t>(l % 2)]);
    }
  }
  // The glazed door and the bars beside it.
  kit.box(-0.61f, 1.109f, 0.02f, 0.982f, 2.218f, 0.04f, "385064");
  kit.box(-0.61f, 1.5f, 0.045f, 0.82f, 1.1f, 0.01f, "79939a");
  kit.box(-0.61f, 0.5f, 0.045f, 0.82f, 0.75f, 0.01f, "a6bbb8");
  kit.box(-0.266f, 1.055f, 0.07f, 0.03f, 0.14f, 0.04f, "dcaa73");
  for (int j = 0; j < 4; ++j) kit.box(0.136f + 0.345f * static_cast<float>(j), 0.748f, 0.04f, 0.04f, 1.495f, 0.04f, "526677");
  return kit.bake();
}

}  // namespace city
