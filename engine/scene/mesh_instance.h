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
  // Per-surface overrides (index = surface); below material_override, above the surface's own.
  std::vector<MaterialRef> surface_materials;

  // The material a surface draws with (null: the renderer's default material).
  MaterialRef active_material(size_t surface) const;
  AABB local_aabb() const override;
};

}  // namespace engine
