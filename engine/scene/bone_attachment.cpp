/*
 * Makes a parent Skeleton update its attachments when this node enters the tree.
 */
#include "engine/scene/bone_attachment.h"

#include "engine/scene/skeleton.h"

namespace engine {

void BoneAttachment::on_enter_tree() {
  if (auto* s = dynamic_cast<Skeleton*>(parent())) s->update_attachments();
}

}  // namespace engine
