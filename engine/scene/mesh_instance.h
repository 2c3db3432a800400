// A node that draws a mesh.
#pragma once

#include "engine/scene/mesh.h"
#include "engine/scene/visual_instance.h"

namespace engine {

class MeshInstance : public VisualInstance {
 public:
  using VisualInstance::VisualInstance;
  explicit MeshInstance(MeshRef m, std::string name = {}) : VisualInstance(std::move(name)), mesh(std::move(m)) {}

  MeshRef mesh;
  // Lighter forms of the mesh (null: the mesh itself): `far_mesh` is drawn in its place from
  // `far_from` metres out (the distance the visibility range measures), `shadow_mesh` is what the
  // node casts into the shadow maps. Either keeps the mesh's surfaces, materials and bounds (a far
  // form with another surface count is not used).
  MeshRef far_mesh;
  float far_from = 0.0f;
  MeshRef shadow_mesh;
  // Per-surface overrides (index = surface); below material_override, above the surface's own.
  std::vector<MaterialRef> surface_materials;
  // A large solid surface (a house's walls) whose program moves no vertex and lets no fragment
  // through: what it hides from a camera is left out of that camera's view. Its opaque surfaces
  // are drawn into the view's occlusion map on the CPU each frame, so it suits meshes of a few
  // thousand triangles.
  bool occluder = false;

  // The material a surface draws with (null: the renderer's default material).
  MaterialRef active_material(size_t surface) const;
  // The form drawn at `distance` metres from the camera, and the one cast into shadow maps from
  // there: the shadow form, or else the form drawn (a node drawn light far off casts light).
  const MeshRef& drawn_mesh(float distance) const;
  const MeshRef& cast_mesh(float distance) const { return shadow_mesh ? shadow_mesh : drawn_mesh(distance); }
  AABB local_aabb() const override;
};

}  // namespace engine
