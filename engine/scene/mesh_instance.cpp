/*
 * Chooses the material and the mesh form a node draws, while its bounds come from `mesh` whichever
 * form that is.
 */
#include "engine/scene/mesh_instance.h"

#include "engine/scene/mesh_tools.h"

namespace engine {

MaterialRef MeshInstance::active_material(size_t surface) const {
  if (material_override) return material_override;
  if (surface < surface_materials.size() && surface_materials[surface]) return surface_materials[surface];
  if (mesh && surface < mesh->surfaces.size()) return mesh->surfaces[surface].material;
  return nullptr;
}

const MeshRef& MeshInstance::drawn_mesh(float distance) const {
  // The surface counts must agree because active_material() finds materials by the surface's index
  // in `mesh`.
  if (far_mesh && mesh && distance >= far_from && far_mesh->surfaces.size() == mesh->surfaces.size()) {
    return far_mesh;
  }
  return mesh;
}

AABB MeshInstance::local_aabb() const { return mesh ? mesh_aabb(*mesh) : AABB{}; }

}  // namespace engine
