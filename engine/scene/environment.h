// What surrounds the scene: the sky (a shader material drawn behind everything, or a default
// gradient), the ambient light and the fog.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/shader_material.h"

#include <memory>

namespace engine {

struct Environment {
  enum class Background { sky, color, clear_color };
  enum class AmbientSource { color, sky, disabled };

  Background background = Background::sky;
  vec4 background_color{0.3f, 0.3f, 0.3f, 1.0f};
  ShaderMaterialRef sky_material;  // null: a default gradient
  // Default gradient colours (sRGB), used when there is no sky material.
  vec3 sky_top{0.38f, 0.56f, 0.86f};
  vec3 sky_horizon{0.72f, 0.80f, 0.90f};
  vec3 ground_bottom{0.25f, 0.22f, 0.20f};

  AmbientSource ambient_source = AmbientSource::color;
  vec3 ambient_color{0.3f};  // sRGB
  float ambient_energy = 1.0f;

  bool fog_enabled = false;
  vec3 fog_color{0.6f, 0.7f, 0.8f};  // sRGB
  float fog_density = 0.01f;         // exponential, per metre
  float fog_sky_affect = 1.0f;       // share of the fog laid over the sky

  // Colour adjustment; neutral values leave the picture as it is.
  float brightness = 1.0f, contrast = 1.0f, saturation = 1.0f;
};

using EnvironmentRef = std::shared_ptr<Environment>;

}  // namespace engine
