// A child of a Skeleton that follows one bone: its local transform is the bone's global pose.
// Rigid per-bone meshes hang under it.
#pragma once

#include "engine/scene/node.h"

#include <string>

namespace engine {

class BoneAttachment : public Node {
 public:
  using Node::Node;
  BoneAttachment(std::string name, int bone_index) : Node(std::move(name)), bone(bone_index) {}
  int bone = -1;
  std::string bone_name;  // used when `bone` is -1
  void on_enter_tree() override;
};

}  // namespace engine
