// Flat text in the world: `pixel_size` metres per font pixel, centred on the node, facing +z
// (fixed) or always the camera (billboard).
#pragma once

#include "engine/scene/visual_instance.h"

#include <string>

namespace engine {

class Label3D : public VisualInstance {
 public:
  explicit Label3D(std::string name = {}) : VisualInstance(std::move(name)) { cast_shadow = ShadowCasting::off; }

  std::string text;          // UTF-8
  int font_size = 32;        // pixels
  float pixel_size = 0.005f; // metres per pixel
  vec4 modulate{1.0f};       // text colour, sRGB
  int outline_size = 0;      // pixels
  vec4 outline_modulate{0.0f, 0.0f, 0.0f, 1.0f};
  bool billboard = false;
  bool double_sided = true;
  bool no_depth_test = false;
  bool shaded = false;

  AABB local_aabb() const override;
};

}  // namespace engine
