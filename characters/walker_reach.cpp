// Postures that `pose` does not know, written right after it: a hand toward a point, both hands on a
// steering wheel or handlebar, the motorcycle posture, a passenger's loose arms and swaying body.
#include <algorithm>
#include <cmath>

#include "characters/walker.h"

namespace city {

using engine::quat;
using engine::vec3;

namespace {

const vec3 DOWN(0.0f, -1.0f, 0.0f);

// The rotation part of a transform whose basis may carry a scale.
quat rotation_of(const engine::mat3& basis) {
  engine::mat3 r = basis;
  for (int k = 0; k < 3; ++k) {
    const float l = glm::length(r[k]);
    r[k] = l > 1e-8f ? r[k] / l : vec3(k == 0, k == 1, k == 2);
  }
  return glm::normalize(glm::quat_cast(r));
}

// The elbow point of a two-bone arm of upper length u and forearm f reaching `distance` along `axis`
// (unit), bent toward `pole` (made perpendicular to the axis).
vec3 elbow_point(const vec3& axis, float distance, float u, float f, vec3 pole) {
  const float along = (u * u - f * f + distance * distance) / (2.0f * distance);
  pole -= axis * glm::dot(pole, axis);
  const float l = glm::length(pole);
  pole = l > 1e-8f ? pole / l : vec3(0.0f);
  return axis * along + pole * std::sqrt(std::max(0.0f, u * u - along * along));
}

}  // namespace

void walker::reach_for(const vec3& target, float weight, int side, float palm) {
  if (rig == nullptr) return;
  engine::Skeleton::Batch batch(*rig);
  const float s = side < 0 ? -1.0f : 1.0f;
  side = s < 0.0f ? -1 : 1;
  const engine::Transform3D spine = rig->bone_global_pose(SPINE);
  const vec3 shoulder = spine * rig->bone(limb(side, 0))->pose_position;
  const vec3 reach = rig->global_transform().inverse() * target - shoulder;
  const float length = glm::length(reach);
  if (!(length > 1e-6f) || !std::isfinite(length)) return;
  const vec3 axis = reach / length;
  const float d = std::clamp(length - palm, 0.12f, 0.554f);
  const vec3 e = elbow_point(axis, d, UPPER_ARM, FOREARM, vec3(0.6f * s, -1.0f, -0.28f));
  const quat a = engine::shortest_arc(DOWN, e);
  const quat b = engine::shortest_arc(DOWN, axis * d - e);
  const quat h = engine::shortest_arc(DOWN, axis);
  blend_arm(side, glm::inverse(rotation_of(spine.basis)) * a, glm::inverse(a) * b, glm::inverse(b) * h,
            weight);
}

void walker::grip_wheel(const engine::Transform3D& wheel, bool bike, float weight) {
  if (rig == nullptr) return;
  engine::Skeleton::Batch batch(*rig);
  const engine::Transform3D into_rig = rig->transform.inverse();
  const quat closing = glm::angleAxis(-1.45f, vec3(1.0f, 0.0f, 0.0f));  // the hand closes over the rim
  const quat held = rotation_of(wheel.basis) * closing;
  for (int side : {-1, 1}) {
    const float s = static_cast<float>(side);
    const engine::Transform3D spine = rig->bone_global_pose(SPINE);
    const vec3 shoulder = spine * rig->bone(limb(side, 0))->rest.origin;
    const vec3 grip = bike ? BAR_GRIP : WHEEL_GRIP;
    const vec3 reach = into_rig * (wheel * vec3(grip.x * s, grip.y, grip.z)) - shoulder;
    const float length = glm::length(reach);
    if (!(length > 1e-6f) || !std::isfinite(length)) continue;
    const vec3 axis = reach / length;
    const float u = glm::length(rig->bone(limb(side, 1))->rest.origin);
    const float f = glm::length(rig->bone(limb(side, 2))->rest.origin);
    const float distance = std::clamp(length, 0.1f, u + f - 0.001f);
    const vec3 e = elbow_point(axis, distance, u, f, vec3(0.38f * s, -1.0f, 0.0f));
    const quat q1 = engine::shortest_arc(DOWN, e);
    const quat q2 = engine::shortest_arc(DOWN, axis * distance - e);
    blend_arm(side, glm::inverse(rotation_of(spine.basis)) * q1, glm::inverse(q1) * q2,
              glm::inverse(q2) * held, weight);
  }
}

void walker::ease_joint(std::string_view key, float pitch, float roll, float weight) {
  auto it = joints.find(key);
  if (it == joints.end()) return;
  set_joint(it->second,
            engine::slerp(orientation(it->second), engine::quat_from_euler(vec3(pitch, 0.0f, roll)), weight));
}

void walker::riding(const engine::Transform3D& bar, float lean) {
  if (rig == nullptr) return;
  engine::Skeleton::Batch batch(*rig);
  // The outfit fields stay: the next pose off the bike brings cap, spectacles and hair back.
  helmet->visible = true;
  cap->visible = false;
  frames->visible = false;
  for (engine::Node* root : hairstyles) root->visible = false;
  set_joint(SPINE, vec3(0.35f, 0.0f, 0.16f * lean));
  set_joint(HEAD, vec3(-0.27f, 0.0f, -0.55f * lean));
  for (int side : {-1, 1}) {
    const float s = static_cast<float>(side);
    set_joint(limb(side, 3), vec3(-0.91f, 0.0f, 0.43f * s));
    set_joint(limb(side, 4), vec3(1.27f, 0.0f, -0.178f * s));
    set_joint(limb(side, 5), vec3(-0.29f, -0.06f * s, 0.0f));
  }
  grip_wheel(bar, true, 1.0f);
}

void walker::relax() {
  if (rig == nullptr) return;
  engine::Skeleton::Batch batch(*rig);
  // Both hands loosely curled, no phone. `fingers` follows, so that the next pose compares against
  // what the material really holds and writes its own grip again.
  fingers = vec3(0.1f, 0.1f, 0.0f);
  finish->set_param("hold", fingers);
  for (int side : {-1, 1}) {
    const float s = static_cast<float>(side);
    set_joint(limb(side, 0), vec3(-0.24f, -0.22f * s, 0.018f * s));
    set_joint(limb(side, 1), vec3(-1.16f, -0.14f * s, -0.06f * s));
    set_joint(limb(side, 2), vec3(0.14f, -0.59f * s, 0.0f));
  }
}

void walker::travel(float dt, float lateral, float accel) {
  if (rig == nullptr) return;
  const engine::vec2 target(std::clamp(lateral / 12.0f, -1.0f, 1.0f), std::clamp(accel / 13.0f, -1.0f, 1.0f));
  const engine::vec2 gap = target - seat_load;
  if (!(glm::dot(gap, gap) >= 0.00001f)) return;  // also when the input is not a number
  engine::Skeleton::Batch batch(*rig);
  seat_load += gap * (1.0f - std::exp(-6.0f * dt));
  set_joint(SPINE, vec3(0.044f - 0.13f * seat_load.y, 0.061f * seat_load.x, 0.096f * seat_load.x));
  set_joint(HEAD, vec3(-0.047f + 0.082f * seat_load.y, 0.22f * seat_load.x, -0.053f * seat_load.x));
}

}  // namespace city
