/*
 * Stores bones by index, turns their poses into skeleton-space transforms and moves attachment
 * children onto them. Each accepted pose write goes through moved(), which marks the cached global
 * poses stale and, with no Batch open, calls update_attachments(); that asks global_poses() to
 * rebuild the cache. Reads through bone_global_pose() also rebuild a stale cache, so they are up
 * to date even inside a Batch.
 */
#include "engine/scene/skeleton.h"

#include "engine/scene/bone_attachment.h"

namespace engine {

int Skeleton::add_bone(const std::string& name, int parent) {
  // The parent must already exist, so its index is below the new bone's; global_poses() relies on
  // this order. The first bone can therefore only be a root.
  if (parent < -1 || parent >= bone_count()) return -1;
  Bone b;
  b.name = name;
  b.parent = parent;
  bones_.push_back(std::move(b));
  stale_ = true;
  return bone_count() - 1;
}

int Skeleton::find_bone(const std::string& name) const {
  for (int i = 0; i < bone_count(); ++i) {
    if (bones_[static_cast<size_t>(i)].name == name) return i;
  }
  return -1;
}

// The pointer goes into bones_, so it must not be kept across a later add_bone(), which may move
// the storage.
const Skeleton::Bone* Skeleton::bone(int i) const {
  return i >= 0 && i < bone_count() ? &bones_[static_cast<size_t>(i)] : nullptr;
}

void Skeleton::moved() {
  stale_ = true;
  moved_ = true;
  if (held_ == 0) update_attachments();
}

void Skeleton::set_bone_rest(int i, const Transform3D& rest) {
  if (i < 0 || i >= bone_count()) return;
  Bone& b = bones_[static_cast<size_t>(i)];
  b.rest = rest;
  b.pose_position = rest.origin;
  vec3 s(glm::length(rest.basis[0]), glm::length(rest.basis[1]), glm::length(rest.basis[2]));
  mat3 r = rest.basis;
  // Dividing each column by its length leaves pure directions; a column of almost no length
  // becomes a unit axis, which avoids a division by zero.
  for (int k = 0; k < 3; ++k) r[k] = s[k] > 1e-8f ? r[k] / s[k] : vec3(k == 0, k == 1, k == 2);
  // A quaternion cannot hold a reflection. For a basis of diag(-2, 1, 1) the lengths are (2, 1, 1)
  // and the determinant is -1, so scale x becomes -2 and the rotation the identity.
  if (glm::determinant(r) < 0.0f) {  // a mirror: keep it in the scale
    s.x = -s.x;
    r[0] = -r[0];
  }
  b.pose_rotation = glm::normalize(glm::quat_cast(r));
  b.pose_scale = s;
  moved();
}

void Skeleton::set_bone_pose_position(int i, const vec3& p) {
  if (i < 0 || i >= bone_count() || !finite(p)) return;
  bones_[static_cast<size_t>(i)].pose_position = p;
  moved();
}

void Skeleton::set_bone_pose_rotation(int i, const quat& q) {
  if (i < 0 || i >= bone_count()) return;
  const float l = glm::length(q);
  if (!std::isfinite(l) || l < 1e-8f) return;
  bones_[static_cast<size_t>(i)].pose_rotation = q / l;
  moved();
}

void Skeleton::set_bone_pose_scale(int i, const vec3& s) {
  if (i < 0 || i >= bone_count() || !finite(s)) return;
  bones_[static_cast<size_t>(i)].pose_scale = s;
  moved();
}

void Skeleton::reset_bone_poses() {
  for (int i = 0; i < bone_count(); ++i) {
    const Transform3D rest = bones_[static_cast<size_t>(i)].rest;
    Bone& b = bones_[static_cast<size_t>(i)];
    b.pose_position = rest.origin;
    b.pose_rotation = glm::normalize(glm::quat_cast(rest.basis));
    b.pose_scale = vec3(1.0f);
  }
  moved();
}

Transform3D Skeleton::bone_pose(int i) const {
  const Bone* b = bone(i);
  if (b == nullptr) return {};
  mat3 basis = glm::mat3_cast(b->pose_rotation);
  basis[0] *= b->pose_scale.x;
  basis[1] *= b->pose_scale.y;
  basis[2] *= b->pose_scale.z;
  return {basis, b->pose_position};
}

const std::vector<Transform3D>& Skeleton::global_poses() const {
  if (!stale_) return globals_;
  globals_.resize(bones_.size());
  // Parents always have lower indices (add_bone), so one pass in order sees every parent first.
  for (size_t i = 0; i < bones_.size(); ++i) {
    const Transform3D local = bone_pose(static_cast<int>(i));
    const int p = bones_[i].parent;
    globals_[i] = p >= 0 ? globals_[static_cast<size_t>(p)] * local : local;
  }
  stale_ = false;
  return globals_;
}

Transform3D Skeleton::bone_global_pose(int i) const {
  if (i < 0 || i >= bone_count()) return {};
  return global_poses()[static_cast<size_t>(i)];
}

Transform3D Skeleton::bone_global_rest(int i) const {
  const Bone* b = bone(i);
  if (b == nullptr) return {};
  Transform3D t = b->rest;
  for (const Bone* p = bone(b->parent); p != nullptr; p = bone(p->parent)) t = p->rest * t;
  return t;
}

void Skeleton::update_attachments() {
  moved_ = false;
  const std::vector<Transform3D>& globals = global_poses();
  for (const auto& c : children()) {
    if (auto* a = dynamic_cast<BoneAttachment*>(c.get())) {
      int i = a->bone;
      // A negative index falls back to the name; an attachment that matches no bone keeps its
      // transform.
      if (i < 0 && !a->bone_name.empty()) i = find_bone(a->bone_name);
      if (i >= 0 && i < bone_count()) a->transform = globals[static_cast<size_t>(i)];
    }
  }
}

}  // namespace engine
