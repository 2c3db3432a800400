// What every drawable node shares: render layers and visibility range (on Node), shadow casting,
// a material override, a custom bounding box and an extra cull margin for shader-moved geometry.
#pragma once

#include "engine/scene/aabb.h"
#include "engine/scene/material.h"
#include "engine/scene/node.h"

#include <optional>

namespace engine {

enum class ShadowCasting { off, on, shadows_only };

class VisualInstance : public Node {
 public:
  explicit VisualInstance(std::string name = {}) : Node(std::move(name)), serial_(next_serial()) {}

  ShadowCasting cast_shadow = ShadowCasting::on;
  MaterialRef material_override;       // replaces every surface's material
  std::optional<AABB> custom_aabb;     // local bounds used for culling instead of the geometry's
  float extra_cull_margin = 0.0f;      // metres added around the bounds
  // With a custom box: the program moves vertices only up and down, within the box's heights. A
  // large surface is then still culled piece by piece, each piece as a column over its own x and z
  // from the box's floor to its top (and the margin around), instead of being drawn whole.
  bool custom_heights_only = false;

  // Local bounds of what is drawn (before the custom box and margin).
  virtual AABB local_aabb() const { return {}; }
  // The bounds the renderer culls with, in local space.
  AABB cull_aabb() const {
    AABB box = custom_aabb ? *custom_aabb : local_aabb();
    return extra_cull_margin > 0.0f ? box.grown(extra_cull_margin) : box;
  }

  // Group-wide properties: "visibility_range_begin"/"_end" (double), "visible" (bool),
  // "layers" (int), "cast_shadow" (int 0 off, 1 on, 2 shadows only), "extra_cull_margin" (double).
  void set_property(const std::string& key, const Variant& value) override;

  // Unique per node for the process's lifetime, so caches keyed by node never mistake a new node
  // at a freed node's address for the old one.
  uint64_t serial() const { return serial_; }

 private:
  static uint64_t next_serial() {
    static uint64_t counter = 0;
    return ++counter;
  }
  uint64_t serial_;
};

}  // namespace engine
