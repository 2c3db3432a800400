// A batch of instances of one mesh, drawn in one instanced call. Instance data is kept exactly as
// the game stores it: per instance a 12-float row-major 3x4 transform record (see
// read_transform_record), then 4 colour floats if colours are used, then 4 custom floats if custom
// data is used. The renderer uploads this buffer as it is.
//
// A batch with `cull_instances` set stands for as many separate nodes as it has instances, all of
// one mesh, material, layer, shadow rule and visibility range: the renderer culls and range-tests
// each instance on its own, as it would such a node (against the view and each shadow cascade, the
// range measured from the instance's own bounds, which are the mesh's under its transform grown by
// the extra cull margin; a custom box is not used), and draws the instances that pass in runs.
// Dressing spread over a whole quarter thus draws in a few calls without losing the near and far
// limits that each piece of it has. It uploads its instances in its own order (by place).
#pragma once

#include "engine/scene/mesh.h"
#include "engine/scene/visual_instance.h"

#include <cstddef>
#include <vector>

namespace engine {

// The bounds of a box under one instance's transform record (12 floats, row-major 3x4).
AABB record_bounds(const float* record, const AABB& box);

class MultiMeshInstance : public VisualInstance {
 public:
  static constexpr size_t TRANSFORM_FLOATS = 12;
  static constexpr size_t MAX_INSTANCES = size_t(1) << 22;

  using VisualInstance::VisualInstance;

  // Sets the layout and capacity; clears every instance to identity, white, zero custom data.
  // Capacity above MAX_INSTANCES is clamped.
  void setup(size_t capacity, bool use_colors, bool use_custom_data);
  size_t instance_count() const { return capacity_; }
  bool use_colors() const { return use_colors_; }
  bool use_custom_data() const { return use_custom_; }
  size_t stride() const { return stride_; }  // floats per instance

  // Each instance culled on its own (above); off by default. With `cull_group` above 1 the
  // instances form consecutive groups of that many (the last one may be shorter) that are culled
  // and ordered together as one, their bounds joined: the pieces of one tree, say.
  bool cull_instances = false;
  size_t cull_group = 1;

  // How many instances (from the first) are drawn; negative = all.
  void set_visible_instance_count(long long count) { visible_count_ = count; }
  size_t drawn_instance_count() const;

  // Copies a raw buffer of whole instances (stride() floats each) from the first instance on.
  // False, with nothing copied, when the length is not whole instances, exceeds the capacity or
  // holds a non-finite transform value.
  bool set_buffer(const float* data, size_t float_count);
  bool set_buffer(const std::vector<float>& data) { return set_buffer(data.data(), data.size()); }
  const std::vector<float>& buffer() const { return buffer_; }
  uint64_t buffer_version() const { return version_; }

  // Per-instance access; out-of-range indices are ignored (setters) or give defaults (getters).
  void set_instance_transform(size_t i, const Transform3D& t);
  Transform3D instance_transform(size_t i) const;
  void set_instance_color(size_t i, const vec4& c);
  vec4 instance_color(size_t i) const;
  void set_instance_custom_data(size_t i, const vec4& c);
  vec4 instance_custom_data(size_t i) const;

  void set_mesh(MeshRef m) { mesh_ = std::move(m); ++version_; }
  const MeshRef& mesh() const { return mesh_; }

  // Union of the mesh bounds under every drawn instance transform (cached per buffer version).
  AABB local_aabb() const override;

 private:
  MeshRef mesh_;
  std::vector<float> buffer_;
  size_t capacity_ = 0, stride_ = TRANSFORM_FLOATS;
  long long visible_count_ = -1;
  bool use_colors_ = false, use_custom_ = false;
  uint64_t version_ = 1;
  mutable uint64_t aabb_version_ = 0;
  mutable size_t aabb_count_ = 0;
  mutable AABB aabb_;
};

}  // namespace engine
