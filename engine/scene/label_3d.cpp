#include "engine/scene/label_3d.h"

#include <algorithm>

namespace engine {

AABB Label3D::local_aabb() const {
  // Without a font at hand, a generous estimate: every code unit counts as one em wide.
  const float em = static_cast<float>(std::max(1, font_size)) * (finite(pixel_size) ? pixel_size : 0.0f);
  const float w = em * static_cast<float>(text.size()) + 2.0f * em;
  const float half = billboard ? std::max(w, em) * 0.5f : w * 0.5f;
  return AABB{vec3(-half, -em, billboard ? -half : -0.01f), vec3(2.0f * half, 2.0f * em, billboard ? 2.0f * half : 0.02f)};
}

}  // namespace engine
