/*
 * Dresses a streamed stretch of shore with plants, surf strips and rocks, drawn as instanced
 * batches, and builds the rock model from a table of slabs. `setup` has to run first, since it
 * leaves the meshes and materials that `stream` and `prime` draw with. `stream` turns a packet's
 * finite records into poses through the pose rules, has `layer` hang a batch of exactly that many
 * instances under the quarter's node, and lets `pose_all` fill it in. A missing mesh or an empty
 * list yields a null batch, which the later steps pass over. `prime` sends single instances
 * through the same batch code to warm up the shaders.
 */
#include "scenery/ridge.h"

#include "core/furnish.h"
#include "core/town.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace city {

using engine::Transform3D;
using engine::vec3;

namespace {

// The instance transforms of the whole, finite records of `rows` (`stride` floats each).
template <class Pose>
std::vector<Transform3D> poses_of(std::span<const float> rows, size_t stride, Pose pose) {
  std::vector<Transform3D> out;
  // A partial row at the end is dropped: ten floats at a stride of 4 give rows at 0 and 4, and the
  // last two floats are ignored.
  for (size_t k = 0; k + stride <= rows.size(); k += stride) {
    const std::span<const float> row = rows.subspan(k, stride);
    // Skipped rows make the result shorter than the input, so a batch must be sized from the
    // returned list and not from the row count.
    if (engine::finite(row)) out.push_back(pose(row));
  }
  return out;
}

void pose_all(engine::MultiMeshInstance* batch, const std::vector<Transform3D>& poses) {
  if (batch == nullptr) return;
  // The batch must have been set up with at least this many instances.
  for (size_t i = 0; i < poses.size(); ++i) batch->set_instance_transform(i, poses[i]);
}

// One slab's triangles (corners in the order that faces outward) appended to `out`.
void slab(const ridge::Slab& s, std::vector<vec3>& out) {
  static constexpr float RING_SCALE[3] = {0.95f, 1.0f, 0.72f};
  static constexpr float RING_HEIGHT[3] = {-0.91f, 0.37f, 0.84f};
  const float k = s.seed;
  std::array<std::array<vec3, 7>, 3> ring{};
  for (int b = 0; b < 3; ++b) {
    for (int i = 0; i < 7; ++i) {
      // The angle does not depend on the ring, so point i of one ring stands under point i of the
      // next and the side quads join up without twisting.
      const float a = engine::TAU * static_cast<float>(i) / 7.0f + 0.4f * k;
      const float r = (0.47f + 0.074f * std::cos(2.28f * a + k)) * RING_SCALE[b];
      // The wobble of 0.087 is small against the gaps between rings: the middle one reaches at
      // most 0.457 and the top one drops no lower than 0.753, so they cannot cross.
      const float h = RING_HEIGHT[b] + 0.087f * std::sin(2.8f * a + k);
      // Every slab leans toward +x by 0.143 per unit of height.
      ring[static_cast<size_t>(b)][static_cast<size_t>(i)] =
          s.centre + s.size * vec3(r * std::cos(a) + 0.143f * h, h, r * std::sin(a));
    }
  }
  const vec3 apex = s.centre + s.size * vec3(0.14f, 0.89f, 0.0f);
  // (a, b, c) has the outward normal (c - a) x (b - a): laid down as (a, c, b).
  const auto triangle = [&out](const vec3& a, const vec3& b, const vec3& c) { out.insert(out.end(), {a, c, b}); };
  for (size_t i = 0; i < 7; ++i) {
    // Wraps the last point back to the first, closing the ring.
    const size_t j = (i + 1) % 7;
    for (size_t b = 0; b < 2; ++b) {
      // The two triangles split the quad along the diagonal from the lower j to the upper i.
      triangle(ring[b][i], ring[b][j], ring[b + 1][i]);
      triangle(ring[b][j], ring[b + 1][j], ring[b + 1][i]);
    }
    triangle(ring[2][i], ring[2][j], apex);
  }
}

}  // namespace

// ---- the rules ------------------------------------------------------------------------------

engine::MeshRef ridge::rock() {
  engine::SurfaceArrays flat;
  // All slabs go into one position list, so a whole rock is a single mesh and needs one instance.
  for (const Slab& s : SLABS) slab(s, flat.positions);
  return engine::make_mesh(engine::weld(engine::flat_normals(flat)));
}

float ridge::tilt(float x, float z) {
  // The lean depends only on the position and stays within TILT either way, so a rock that streams
  // in again stands exactly as before.
  return TILT * static_cast<float>(std::sin(0.62 * static_cast<double>(x) + static_cast<double>(z)));
}

Transform3D ridge::rock_pose(std::span<const float> row) {
  const float t = tilt(row[0], row[2]);
  Transform3D pose{engine::basis_from_euler(vec3(0.0f, row[3], t)), vec3(row[0], row[1], row[2])};
  pose.basis[0] *= row[4];
  pose.basis[1] *= row[5];
  // The same lean also varies the depth, so rocks with equal width factors still differ in
  // outline. The columns are scaled after the turn, which keeps the stretch along the rock's own
  // axes.
  pose.basis[2] *= row[4] * (DEPTH + DEPTH_TILT * t);
  return pose;
}

Transform3D ridge::plant_pose(std::span<const float> row) {
  return {engine::basis_from_euler(vec3(0.0f, row[3], 0.0f)) * row[4], vec3(row[0], row[1], row[2])};
}

Transform3D ridge::strip_pose(std::span<const float> row) {
  // A strip row holds only x, z, yaw and length; the height is the constant SURF_HEIGHT.
  Transform3D pose{engine::basis_from_euler(vec3(0.0f, row[3], 0.0f)), vec3(row[0], SURF_HEIGHT, row[1])};
  // The strip mesh is a 1 by 1 plane, so these factors are its finished length and width.
  pose.basis[0] *= row[2] + SURF_EXTRA;
  pose.basis[2] *= SURF_WIDTH;
  return pose;
}

std::array<int, 2> ridge::plant_cell(float x, float z) {
  return {engine::floor_to_int(x / PLANT_CELL), engine::floor_to_int(z / PLANT_CELL)};
}

// ---- set-up and streaming -------------------------------------------------------------------

void ridge::setup(const engine::TextureRef& materials, const std::vector<engine::MeshRef>& shore_models) {
  stone = std::make_shared<engine::ShaderMaterial>("basalt");
  wash = std::make_shared<engine::ShaderMaterial>("surf");
  wash->transparent = true;  // foam over the water
  wood = furnish::tinted_material();
  grass = std::make_shared<engine::ShaderMaterial>("dune");
  needles = std::make_shared<engine::ShaderMaterial>("dune");
  needles->set_param("conifer", true);
  if (materials) {
    stone->set_param("pattern", materials);
    wash->set_param("pattern", materials);
    needles->set_param("grain", materials);
  }
  // Indexed by species number in `plant_layer`, so the order must match that of the shore models.
  plant_materials = {wood, grass, needles};
  engine::PlaneShape plane;
  plane.size = engine::vec2(1.0f);
  plane.subdivide_width = 4;
  plane.subdivide_depth = 2;
  strip = engine::make_mesh(engine::plane_arrays(plane), wash);
  model = rock();
  if (model) {
    for (engine::Surface& s : model->surfaces) s.material = stone;
  }
  species = shore_models;
}

engine::MultiMeshInstance* ridge::layer(engine::Node* node, const engine::MeshRef& mesh,
                                        const engine::MaterialRef& material, size_t count, float range) {
  if (node == nullptr || !mesh || count == 0) return nullptr;
  auto made = std::make_unique<engine::MultiMeshInstance>("shore_batch");
  made->set_mesh(mesh);
  made->setup(count, false, false);
  // The override replaces the materials the mesh brings along, so the shore models draw with the
  // ones made in `setup`.
  made->material_override = material;
  made->visibility_range_end = range;
  made->cast_shadow = engine::ShadowCasting::off;
  // The node takes ownership; the returned pointer is valid only while the batch stays in the
  // tree.
  return static_cast<engine::MultiMeshInstance*>(node->add_child(std::move(made)));
}

engine::MultiMeshInstance* ridge::plant_layer(engine::Node* node, int kind, size_t count) {
  // A model list shorter than SPECIES turns off all plants, not just the missing ones.
  if (kind < 0 || kind >= SPECIES || species.size() < static_cast<size_t>(SPECIES)) return nullptr;
  const size_t k = static_cast<size_t>(kind);
  return layer(node, species[k], plant_materials[k], count, kind == PINE ? PINE_RANGE : PLANT_RANGE);
}

void ridge::stream(engine::Node* area, const engine::Resource& packet) {
  if (area == nullptr) return;
  // 1. Shore plants by 80 m cell and species, in record order.
  std::map<std::tuple<int, int, int>, std::vector<Transform3D>> plants;
  for (const Scrub plant : Records<Scrub>(packet.floats("scrub"))) {
    const std::span<const float> row(plant.f, Scrub::STRIDE);
    const int kind = plant.species();
    if (kind < 0 || !engine::finite(row)) continue;
    const std::array<int, 2> cell = plant_cell(row[0], row[2]);
    // The species sits in the middle of the key, hence the get<1> below. It is part of the key
    // because a batch has one mesh and one material.
    plants[{cell[0], kind, cell[1]}].push_back(plant_pose(row));
  }
  for (const auto& [key, poses] : plants) pose_all(plant_layer(area, std::get<1>(key), poses.size()), poses);
  // 2. Surf strips.
  const std::vector<Transform3D> surf = poses_of(packet.floats("rim"), Rim::STRIDE, strip_pose);
  pose_all(layer(area, strip, wash, surf.size(), SURF_RANGE), surf);
  // 3. Rocks.
  const std::vector<Transform3D> rocks = poses_of(packet.floats("stones"), Stone::STRIDE, rock_pose);
  pose_all(layer(area, model, stone, rocks.size(), ROCK_RANGE), rocks);
}

engine::Node* ridge::prime(engine::Camera& camera, bool compatibility, bool android) {
  if (!compatibility) return nullptr;
  auto made = std::make_unique<engine::Node>("shore_prime");
  // The camera looks along its -z axis, so the holder lies within view and its batches really get
  // drawn, while the scale keeps them too small to notice.
  made->transform = {engine::mat3(PRIME_SCALE), vec3(0.0f, 0.0f, -PRIME_AHEAD)};
  engine::Node* holder = camera.add_child(std::move(made));
  std::vector<engine::MultiMeshInstance*> batches{layer(holder, strip, wash, 1, SURF_RANGE)};
  if (android) {
    batches.push_back(layer(holder, model, stone, 1, ROCK_RANGE));
    batches.push_back(plant_layer(holder, DUNE_GRASS, 1));
  }
  for (engine::MultiMeshInstance* b : batches) {
    // Without a layer the camera renders, the batches would be skipped and warm nothing up.
    // Entries are null where a model is missing.
    if (b != nullptr) b->layers = camera.cull_mask;
  }
  // Unless the camera goes first, taking the holder along.
  return engine::SceneTree::free_after_next_frame(holder) ? holder : nullptr;
}

}  // namespace city
