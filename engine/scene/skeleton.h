// A skeleton of bones, each with a rest transform and a pose (position, rotation, scale) relative to
// its parent bone. The pose starts as the rest. Global poses are in the skeleton's space. Bone
// attachment children are moved onto their bones whenever a pose changes.
#pragma once

#include "engine/scene/node.h"

#include <string>
#include <vector>

namespace engine {

class Skeleton : public Node {
 public:
  struct Bone {
    std::string name;
    int parent = -1;
    Transform3D rest;
    vec3 pose_position{0.0f};
    quat pose_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    vec3 pose_scale{1.0f};
  };

  using Node::Node;

  // Adds a bone under `parent` (-1 for a root; must be an existing bone). Returns its index or -1.
  int add_bone(const std::string& name, int parent = -1);
  int find_bone(const std::string& name) const;
  int bone_count() const { return static_cast<int>(bones_.size()); }
  const Bone* bone(int i) const;

  // Sets the rest and resets the pose to it.
  void set_bone_rest(int i, const Transform3D& rest);
  void set_bone_pose_position(int i, const vec3& p);
  void set_bone_pose_rotation(int i, const quat& q);
  void set_bone_pose_scale(int i, const vec3& s);
  void reset_bone_poses();

  Transform3D bone_pose(int i) const;         // local to the parent bone
  Transform3D bone_global_pose(int i) const;  // skeleton space
  Transform3D bone_global_rest(int i) const;

  // Moves every BoneAttachment child onto its bone (called by the setters).
  void update_attachments();

 private:
  std::vector<Bone> bones_;
};

}  // namespace engine
