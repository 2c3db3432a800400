// The sun: parallel light along the node's -z, with shadow maps over the view in one
// (orthogonal), two or four parallel splits up to a maximum distance from the camera.
#pragma once

#include "engine/scene/light.h"

namespace engine {

class DirectionalLight : public Light {
 public:
  enum class ShadowMode { orthogonal, parallel_2_splits, parallel_4_splits };
  using Light::Light;
  Kind kind() const override { return Kind::directional; }

  ShadowMode shadow_mode = ShadowMode::parallel_4_splits;
  float shadow_max_distance = 100.0f;  // metres from the camera
  // Ends of the splits as shares of the max distance (two splits use the first only).
  float shadow_split_1 = 0.1f;
  float shadow_split_2 = 0.2f;
  float shadow_split_3 = 0.5f;
  float shadow_bias = 0.05f;

  int split_count() const {
    return shadow_mode == ShadowMode::orthogonal ? 1 : shadow_mode == ShadowMode::parallel_2_splits ? 2 : 4;
  }
  // Far end of split i (0-based) in metres; the last split ends at the max distance.
  float split_far(int i) const;
};

}  // namespace engine
