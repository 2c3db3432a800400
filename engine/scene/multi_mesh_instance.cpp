/*
 * Keeps the data of a batch's instances in one flat float array, sized by setup and addressed as
 * instance index times stride. Writes that take effect raise a version number, and local_aabb
 * compares it with the one it last saw to decide whether its cached box still holds. The box is
 * the union of what record_bounds gives for each drawn record.
 */
#include "engine/scene/multi_mesh_instance.h"

#include "engine/scene/mesh_tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

void MultiMeshInstance::setup(size_t capacity, bool use_colors, bool use_custom_data) {
  capacity_ = std::min(capacity, MAX_INSTANCES);
  // With both extras the stride is 12 + 4 + 4 = 20 and custom data starts at float 16; without
  // colours it starts at float 12.
  use_colors_ = use_colors;
  use_custom_ = use_custom_data;
  stride_ = TRANSFORM_FLOATS + (use_colors ? 4 : 0) + (use_custom_data ? 4 : 0);
  buffer_.assign(capacity_ * stride_, 0.0f);
  for (size_t i = 0; i < capacity_; ++i) {
    float* p = buffer_.data() + i * stride_;
    // Floats 0, 5 and 10 are the diagonal of three rows of four; the origin in 3, 7 and 11 stays
    // zero.
    p[0] = p[5] = p[10] = 1.0f;
    if (use_colors_) std::fill(p + TRANSFORM_FLOATS, p + TRANSFORM_FLOATS + 4, 1.0f);
  }
  ++version_;
}

size_t MultiMeshInstance::drawn_instance_count() const {
  if (visible_count_ < 0) return capacity_;
  return std::min(capacity_, static_cast<size_t>(visible_count_));
}

bool MultiMeshInstance::set_buffer(const float* data, size_t float_count) {
  if (data == nullptr && float_count != 0) return false;
  if (float_count % stride_ != 0 || float_count > buffer_.size()) return false;
  // Checked in full before the copy, so a refusal leaves the old data whole. Colour and custom
  // floats are not tested.
  for (size_t i = 0; i < float_count; i += stride_) {
    for (size_t k = 0; k < TRANSFORM_FLOATS; ++k) {
      if (!std::isfinite(data[i + k])) return false;
    }
  }
  // A shorter buffer leaves the later instances as they were.
  if (float_count != 0) std::memcpy(buffer_.data(), data, float_count * sizeof(float));
  ++version_;
  return true;
}

void MultiMeshInstance::set_instance_transform(size_t i, const Transform3D& t) {
  if (i >= capacity_) return;
  write_transform_record(t, buffer_.data() + i * stride_);
  ++version_;
}

Transform3D MultiMeshInstance::instance_transform(size_t i) const {
  if (i >= capacity_) return {};
  return read_transform_record(buffer_.data() + i * stride_);
}

void MultiMeshInstance::set_instance_color(size_t i, const vec4& c) {
  if (i >= capacity_ || !use_colors_) return;
  std::memcpy(buffer_.data() + i * stride_ + TRANSFORM_FLOATS, &c[0], 4 * sizeof(float));
  ++version_;
}

vec4 MultiMeshInstance::instance_color(size_t i) const {
  if (i >= capacity_ || !use_colors_) return vec4(1.0f);
  const float* p = buffer_.data() + i * stride_ + TRANSFORM_FLOATS;
  return {p[0], p[1], p[2], p[3]};
}

void MultiMeshInstance::set_instance_custom_data(size_t i, const vec4& c) {
  if (i >= capacity_ || !use_custom_) return;
  std::memcpy(buffer_.data() + i * stride_ + TRANSFORM_FLOATS + (use_colors_ ? 4 : 0), &c[0], 4 * sizeof(float));
  ++version_;
}

vec4 MultiMeshInstance::instance_custom_data(size_t i) const {
  if (i >= capacity_ || !use_custom_) return vec4(0.0f);
  const float* p = buffer_.data() + i * stride_ + TRANSFORM_FLOATS + (use_colors_ ? 4 : 0);
  return {p[0], p[1], p[2], p[3]};
}

AABB MultiMeshInstance::local_aabb() const {
  const size_t n = drawn_instance_count();
  // The count is compared too, because changing the visible count does not raise the version.
  if (aabb_version_ == version_ && aabb_count_ == n) return aabb_;
  aabb_version_ = version_;
  aabb_count_ = n;
  aabb_ = AABB{};
  if (!mesh_ || n == 0) return aabb_;
  const AABB box = mesh_aabb(*mesh_);
  for (size_t i = 0; i < n; ++i) {
    const AABB inst = record_bounds(buffer_.data() + i * stride_, box);
    // The first box replaces the default one, which would otherwise join the union.
    aabb_ = i == 0 ? inst : aabb_.merged(inst);
  }
  return aabb_;
}

AABB record_bounds(const float* r, const AABB& box) {
  // Row-major record: row k = (basis x_k, y_k, z_k, origin_k); transform the box by rows.
  vec3 lo(0.0f), hi(0.0f);
  for (int k = 0; k < 3; ++k) {
    const float* row = r + 4 * k;
    float a = row[3], b = row[3];
    for (int c = 0; c < 3; ++c) {
      // A negative factor swaps the ends, hence min and max: factor -2, origin 5 and a box from 1
      // to 4 give -2 and -8, so the bounds are -3 to 3.
      const float u = row[c] * box.position[c], v = row[c] * (box.position[c] + box.size[c]);
      a += std::min(u, v);
      b += std::max(u, v);
    }
    lo[k] = a;
    hi[k] = b;
  }
  return {lo, hi - lo};
}

}  // namespace engine
