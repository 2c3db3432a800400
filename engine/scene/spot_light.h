// A cone of light along the node's -z.
#pragma once

#include "engine/scene/light.h"

namespace engine {

class SpotLight : public Light {
 public:
  using Light::Light;
  Kind kind() const override { return Kind::spot; }

  float range = 5.0f;
  float attenuation = 1.0f;        // exponent of the distance falloff
  float spot_angle = 45.0f;        // half angle of the cone, degrees
  float spot_attenuation = 1.0f;   // exponent of the falloff towards the cone's edge
};

}  // namespace engine
