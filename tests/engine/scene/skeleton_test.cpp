/*
 * Checks how Skeleton composes bone poses down the parent chain and how BoneAttachment children
 * follow their bones. Outside a batch, a pose setter moves the attachments itself; an open
 * Skeleton::Batch holds that back until the outermost one closes. Pose queries don't wait for this
 * and answer the new state at once.
 */
#include "engine/scene/skeleton.h"

#include "engine/scene/bone_attachment.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

namespace engine {
namespace {

void expect_near(const vec3& a, const vec3& b) { EXPECT_NEAR(glm::distance(a, b), 0.0f, 1e-5f) << a.x << "," << a.y << "," << a.z; }

TEST(Skeleton, GlobalPoseChainsParentPoses) {
  Skeleton sk;
  const int hips = sk.add_bone("hips");
  const int spine = sk.add_bone("spine", hips);
  const int arm = sk.add_bone("arm", spine);
  // Only three bones exist, so parent 7 is refused with -1.
  EXPECT_EQ(sk.add_bone("bad", 7), -1);
  EXPECT_EQ(sk.find_bone("arm"), arm);
  sk.set_bone_rest(hips, Transform3D::translated(vec3(0, 1, 0)));
  sk.set_bone_rest(spine, Transform3D::translated(vec3(0, 0.5f, 0)));
  sk.set_bone_rest(arm, Transform3D::translated(vec3(0.3f, 0, 0)));
  // At rest the pose equals the rest.
  expect_near(sk.bone_global_pose(arm).origin, vec3(0.3f, 1.5f, 0));
  expect_near(sk.bone_global_rest(arm).origin, vec3(0.3f, 1.5f, 0));

  // Turning the spine 90 degrees about y swings the arm from +x to -z.
  sk.set_bone_pose_rotation(spine, glm::angleAxis(PI / 2, vec3(0, 1, 0)));
  // Setting the rotation leaves the position from the rest in place, so the height stays 1 + 0.5.
  expect_near(sk.bone_global_pose(arm).origin, vec3(0, 1.5f, -0.3f));
  // Scale on the hips scales everything below.
  sk.set_bone_pose_scale(hips, vec3(2.0f));
  // A bone's scale does not move its own origin: hips stay at y = 1, the spine offset doubles to
  // 1, and the arm offset doubles to 0.6.
  expect_near(sk.bone_global_pose(arm).origin, vec3(0, 2.0f, -0.6f));
  sk.set_bone_pose_position(hips, vec3(0, 0, 0));
  expect_near(sk.bone_global_pose(spine).origin, vec3(0, 1.0f, 0));
  // Bad input is ignored.
  sk.set_bone_pose_rotation(spine, quat(0, 0, 0, 0));
  sk.set_bone_pose_position(99, vec3(1));
  // Reading an unknown bone gives the identity transform.
  EXPECT_EQ(sk.bone_global_pose(99), Transform3D{});
  sk.reset_bone_poses();
  expect_near(sk.bone_global_pose(arm).origin, vec3(0.3f, 1.5f, 0));
}

TEST(Skeleton, AttachmentFollowsItsBone) {
  SceneTree tree;
  auto* sk = tree.root()->add<Skeleton>("figure");
  sk->set_position(vec3(10, 0, 0));
  const int hips = sk->add_bone("hips");
  const int head = sk->add_bone("head", hips);
  sk->set_bone_rest(hips, Transform3D::translated(vec3(0, 1, 0)));
  sk->set_bone_rest(head, Transform3D::translated(vec3(0, 0.7f, 0)));
  auto* att = sk->add<BoneAttachment>("hat", head);
  auto* by_name = sk->add<BoneAttachment>("hat2");
  // The name is set after the node has joined the skeleton, so the bone must still be found later
  // than that.
  by_name->bone_name = "head";
  auto* mesh_holder = att->add<Node>("hat mesh");
  // Skeleton at x = 10, hips at 1 and head 0.7 above them; a plain node below the attachment
  // inherits the sum.
  expect_near(mesh_holder->global_position(), vec3(10, 1.7f, 0));
  sk->set_bone_pose_position(hips, vec3(0, 2, 0));
  expect_near(mesh_holder->global_position(), vec3(10, 2.7f, 0));
  expect_near(by_name->global_position(), vec3(10, 2.7f, 0));
}

TEST(Skeleton, BatchMovesAttachmentsOnceAtItsEnd) {
  Skeleton sk;
  const int hips = sk.add_bone("hips");
  const int leg = sk.add_bone("leg", hips);
  sk.set_bone_rest(leg, Transform3D::translated(vec3(0, -0.4f, 0)));
  auto* foot = sk.add<BoneAttachment>("foot", leg);
  // Puts the foot at the leg's rest offset, the starting point that the check inside the batch
  // relies on.
  sk.update_attachments();
  {
    Skeleton::Batch outer(sk);
    sk.set_bone_pose_position(hips, vec3(0, 1, 0));
    {
      Skeleton::Batch inner(sk);
      sk.set_bone_pose_rotation(hips, glm::angleAxis(PI / 2, vec3(0, 0, 1)));
    }
    // Inside a batch the attachment stays where it was, while the poses already answer the new state.
    expect_near(foot->transform.origin, vec3(0, -0.4f, 0));
    // The quarter turn about z swings the leg offset (0, -0.4, 0) to (0.4, 0, 0), and the hips add
    // 1 in y. The inner batch has already closed here without moving the foot.
    expect_near(sk.bone_global_pose(leg).origin, vec3(0.4f, 1, 0));
  }
  expect_near(foot->transform.origin, vec3(0.4f, 1, 0));
}

}  // namespace
}  // namespace engine
