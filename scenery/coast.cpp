/*
 * Keeps the models of the waterfront places in step with a moving point. Each pass of stream()
 * compares the point with every modelled place, frees what is far off, and loads and builds what
 * has come near. The map of visible roots and the failure flags carry the state from one pass to
 * the next, while the two materials are shared by all the meshes built here.
 */
#include "scenery/coast.h"

#include "core/drive.h"
#include "engine/physics/static_body.h"
#include "engine/scene/mesh_instance.h"

#include <cmath>

namespace city {

coast::coast()
    : paint(std::make_shared<engine::ShaderMaterial>("coast")),
      boats(std::make_shared<engine::ShaderMaterial>("coast")) {
  boats->set_param("afloat", true);
}

// For example, folder "data" and id 2 give "data/coast_2.res".
std::string coast::file(const std::string& folder, int id) {
  std::string path = folder;
  path += "/coast_";
  path += std::to_string(id);
  path += ".res";
  return path;
}

std::unique_ptr<engine::Node> coast::build(const engine::Resource& models, engine::PhysicsWorld& physics,
                                           int id) const {
  const engine::ResourceValue* meshes = models.find("meshes");
  const engine::ResourceValue* colliders = models.find("colliders");
  // Both lists are checked before any node or body is made, so a refused resource leaves nothing
  // behind in the physics world. Empty lists pass and give a root without children, which counts
  // as loaded.
  if (meshes == nullptr || meshes->get<engine::ResourceList>() == nullptr || colliders == nullptr ||
      colliders->get<engine::ResourceList>() == nullptr) {
    return nullptr;
  }
  std::string name = "coast_";
  name += std::to_string(id);
  auto root = std::make_unique<engine::Node>(name);
  const std::vector<engine::MeshRef> parts = models.meshes("meshes");
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i]) continue;  // a missing entry has no effect on the others
    auto* instance = root->add<engine::MeshInstance>(parts[i], "coast_mesh_" + std::to_string(i));
    // The choice goes by the entry's position in the list, so skipped null entries must keep their
    // index.
    instance->material_override = i == static_cast<size_t>(BOATS) ? boats : paint;
  }
  const std::vector<std::shared_ptr<engine::TriangleShape>> shapes = models.shapes("colliders");
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (!shapes[i]) continue;
    // If collider 0 is null, collider 1 still becomes solid and does not take its place as ground.
    const uint32_t layer = i == 0 ? GROUND_LAYER : SOLID_LAYER;
    auto* body = root->add<engine::StaticBody>(physics, "coast_body_" + std::to_string(i), layer, 0u);
    body->add_triangles(*shapes[i]);
  }
  return root;
}

void coast::stream(drive& city, float x, float z) {
  const engine::vec2 place(x, z);
  // An infinite coordinate would count as far from everywhere and free all the models; this way a
  // bad point changes nothing.
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  for (int id = 0; id < MODELS; ++id) {
    const size_t i = static_cast<size_t>(id);
    const float d = glm::length(place - SPOTS[i]);
    const auto loaded = visible.find(id);
    // 1. Far beyond the reach: the models go.
    if (loaded != visible.end()) {
      // Place 1 loads below 590 m and goes above 735 m; at 650 m it stays as it is, loaded or not.
      if (d > REACH[i] + KEEP) {
        if (loaded->second != nullptr) loaded->second->queue_free();
        // Erased along with the release, so the map keeps no pointer to a node that is going away.
        visible.erase(loaded);
      }
      continue;
    }
    // 2. Within the reach: the place's file at once, unless it failed before.
    if (!(d < REACH[i]) || failed_[i]) continue;
    engine::ResourceResult got = engine::load_resource(file(city.services().data, id));
    std::unique_ptr<engine::Node> root;
    if (got.ok()) root = build(*got.resource, city.services().physics, id);
    // An unreadable file and a resource refused by build() both arrive here as a null root.
    if (!root) {
      failed_[i] = true;
      std::string line = "Missing coast ";
      line += std::to_string(id);
      if (city.report_error) city.report_error(line);
      continue;
    }
    // The tree takes ownership of the root; the map only keeps a plain pointer to it.
    visible[id] = city.add_child(std::move(root));
  }
}

}  // namespace city
