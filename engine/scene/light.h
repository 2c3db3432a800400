// What the three light kinds share. Lights shine along their node's -z axis (directional, spot).
#pragma once

#include "engine/scene/node.h"

namespace engine {

class Light : public Node {
 public:
  enum class Kind { directional, point, spot };
  using Node::Node;
  virtual Kind kind() const = 0;

  vec3 color{1.0f};        // sRGB
  float energy = 1.0f;
  float specular = 0.5f;   // share of the specular highlight
  bool shadow_enabled = false;
  uint32_t cull_mask = 0xFFFFFFFFu;  // render layers this light reaches

  // The world direction the light travels along (the node's -z).
  vec3 direction() const;
};

}  // namespace engine
