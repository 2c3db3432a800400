// A light in all directions from the node, fading to nothing at its range.
#pragma once

#include "engine/scene/light.h"

namespace engine {

class PointLight : public Light {
 public:
  using Light::Light;
  Kind kind() const override { return Kind::point; }

  float range = 5.0f;
  float attenuation = 1.0f;  // exponent of the distance falloff curve
};

}  // namespace engine
