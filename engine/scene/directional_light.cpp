/*
 * Turns the shadow split shares into distances in metres.
 */
#include "engine/scene/directional_light.h"

#include <algorithm>

namespace engine {

float DirectionalLight::split_far(int i) const {
  const float max_d = finite(shadow_max_distance) && shadow_max_distance > 0.1f ? shadow_max_distance : 0.1f;
  const int n = split_count();
  // The last split ignores its share; the defaults give 10, 20, 50 and 100 m.
  if (i >= n - 1) return max_d;
  const float shares[3] = {shadow_split_1, shadow_split_2, shadow_split_3};
  float s = shares[std::clamp(i, 0, 2)];
  if (!finite(s)) s = 0.5f;
  return max_d * std::clamp(s, 0.001f, 1.0f);
}

}  // namespace engine
