/*
 * Derives a light's unit world direction, straight down when its axis has no usable length.
 */
#include "engine/scene/light.h"

namespace engine {

vec3 Light::direction() const {
  const vec3 d = -global_transform().basis[2];
  const float l = glm::length(d);
  return l > 1e-8f && finite(d) ? d / l : vec3(0.0f, -1.0f, 0.0f);
}

}  // namespace engine
