/*
 * Checks how a camera maps world points to pixels and pixels back to rays, in perspective and
 * orthographic projection, against values worked out by hand. The current camera is tested through
 * a SceneTree, which the camera must be in to be recorded there; the ray tests use a camera
 * outside any tree. Pixels count from the top left, so y grows downwards.
 */
#include "engine/scene/camera.h"

#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr vec2 VIEW{800.0f, 600.0f};

TEST(Camera, PerspectiveProjectionAndBehindTest) {
  SceneTree tree;
  auto* cam = tree.root()->add<Camera>("cam");
  cam->set_perspective(90.0f, 0.1f, 1000.0f);
  cam->set_position(vec3(0, 2, 0));
  cam->make_current();
  EXPECT_EQ(tree.current_camera, cam);

  struct Case {
    vec3 world;
    vec2 pixel;
    bool behind;
  };
  // 90 degrees vertical: at 10 m ahead, +-10 m vertical spans the screen height.
  const Case cases[] = {
      {{0, 2, -10}, {400, 300}, false},
      {{0, 12, -10}, {400, 0}, false},
      {{0, -3, -10}, {400, 450}, false},
      {{10, 2, -10}, {400 + 300, 300}, false},  // aspect 4:3 widens x
      {{0, 2, 10}, {400, 300}, true},
      {{0, 2, -0.05f}, {400, 300}, true},  // closer than the near plane
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cam->is_position_behind(c.world), c.behind);
    // The pixel of a point behind is not compared, so the values in those rows are placeholders.
    if (!c.behind) {
      const vec2 p = cam->unproject_position(c.world, VIEW);
      EXPECT_NEAR(p.x, c.pixel.x, 1e-2f);
      EXPECT_NEAR(p.y, c.pixel.y, 1e-2f);
    }
  }
  EXPECT_TRUE(cam->is_position_in_frustum(vec3(0, 2, -10), VIEW.x / VIEW.y));
  // 2000 m ahead lies past the far plane at 1000 m.
  EXPECT_FALSE(cam->is_position_in_frustum(vec3(0, 2, -2000), VIEW.x / VIEW.y));
}

TEST(Camera, PixelRayGoesBackThroughTheProjectedPoint) {
  Camera cam;
  cam.set_perspective(60.0f, 0.5f, 500.0f);
  cam.set_position(vec3(3, 4, 5));
  cam.look_at(vec3(0, 0, -20));
  const vec3 target(2, -1, -12);
  const vec2 px = cam.unproject_position(target, VIEW);
  const vec3 o = cam.project_ray_origin(px, VIEW), d = cam.project_ray_normal(px, VIEW);
  EXPECT_NEAR(glm::length(d), 1.0f, 1e-5f);
  // The target lies on the ray.
  const vec3 to = target - o;
  // With d of unit length, the cross product's length is the target's distance from the ray's
  // line; the dot product then rules out a target behind the origin.
  EXPECT_NEAR(glm::length(glm::cross(to, d)), 0.0f, 1e-3f);
  EXPECT_GT(glm::dot(to, d), 0.0f);
  EXPECT_NEAR(glm::dot(o - cam.position(), -cam.transform.basis[2]), 0.5f, 1e-4f) << "origin on the near plane";
}

TEST(Camera, OrthographicRaysAreParallelAndSizeIsVertical) {
  Camera cam;
  cam.set_orthogonal(20.0f, 0.1f, 100.0f);
  const vec3 d0 = cam.project_ray_normal({0, 0}, VIEW), d1 = cam.project_ray_normal({800, 600}, VIEW);
  EXPECT_NEAR(glm::distance(d0, d1), 0.0f, 1e-6f);
  // A size of 20 reaches 10 up from the centre, so y = 10 lands on pixel row 0.
  EXPECT_NEAR(cam.unproject_position(vec3(0, 10, -5), VIEW).y, 0.0f, 1e-3f);
  EXPECT_NEAR(cam.project_ray_origin({400, 0}, VIEW).y, 10.0f, 1e-4f);
}

TEST(Camera, LeavingTheTreeClearsCurrentCamera) {
  SceneTree tree;
  auto* cam = tree.root()->add<Camera>("cam");
  cam->make_current();
  // Holding the returned pointer keeps the camera alive for the checks below.
  std::unique_ptr<Node> owned_node = tree.root()->remove_child(cam);
  EXPECT_EQ(tree.current_camera, nullptr);
  auto* owned = static_cast<Camera*>(owned_node.get());
  // Degenerate settings still give a finite projection.
  owned->near = -1.0f;
  owned->far = std::nanf("");
  owned->fov = 0.0f;
  const mat4 p = owned->projection_matrix(0.0f);
  // One NaN or infinite entry makes its column's sum non-finite, so four sums cover all sixteen
  // entries.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(p[i][0] + p[i][1] + p[i][2] + p[i][3]));
}

}  // namespace
}  // namespace engine
