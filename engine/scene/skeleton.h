// A skeleton of bones, each with a rest transform and a pose (position, rotation, scale) relative to
// its parent bone. The pose starts as the rest. Global poses are in the skeleton's space, computed in
// one pass (parents come before their children) and kept until a pose changes. Bone attachment
// children are moved onto their bones whenever a pose changes, or once at the end of a `Batch`.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/node.h"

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

  // While one lives, pose writes only mark the skeleton; the last batch to end moves the attachments
  // once. A figure that writes forty joints a frame pays for one update instead of forty.
  class Batch {
   public:
    explicit Batch(Skeleton& skeleton) : skeleton_(skeleton) { ++skeleton_.held_; }
    ~Batch() {
      if (--skeleton_.held_ == 0 && skeleton_.moved_) skeleton_.update_attachments();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Skeleton& skeleton_;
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

  // Moves every BoneAttachment child onto its bone (called by the setters outside a batch).
  void update_attachments();

 private:
  void moved();
  const std::vector<Transform3D>& global_poses() const;

  std::vector<Bone> bones_;
  mutable std::vector<Transform3D> globals_;  // skeleton-space poses, valid while !stale_
  mutable bool stale_ = true;
  int held_ = 0;        // open batches
  bool moved_ = false;  // a pose changed since the attachments were last moved
};

}  // namespace engine
