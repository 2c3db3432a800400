// The headless backend's count of what a frame would draw, which game tests read in place of
// pixels: visibility, the camera's cull mask and shadow-only casters decide, as on screen.
#include "engine/core/headless_backend.h"
#include "engine/scene/camera.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(HeadlessDraw, CountsWhatTheCameraWouldDrawPerLayer) {
  SceneTree tree;
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  HeadlessBackend backend;
  backend.draw(tree);
  EXPECT_EQ(backend.objects_drawn(), 0) << "no camera, nothing drawn";

  auto* cam = world->add<Camera>("cam");
  cam->make_current();
  MeshRef box = make_mesh(box_arrays());
  auto add = [&](uint32_t layers) {
    auto* m = world->add<MeshInstance>(box);
    m->layers = layers;
    return m;
  };
  add(1);
  add(4);
  add(1 | 4);
  MeshInstance* hidden = add(1);
  hidden->visible = false;
  MeshInstance* shadow_only = add(1);
  shadow_only->cast_shadow = ShadowCasting::shadows_only;
  Node* group = world->add<Node>("hidden group");
  group->add<MeshInstance>(box);
  group->visible = false;

  struct Case {
    uint32_t mask;
    int total, layer1, layer4;
  };
  for (const Case c : {Case{0xFFFFF, 3, 2, 2}, Case{1, 2, 2, 0}, Case{4, 2, 0, 2}, Case{1u << 19, 0, 0, 0}}) {
    cam->cull_mask = c.mask;
    backend.draw(tree);
    EXPECT_EQ(backend.objects_drawn(), c.total) << "mask " << c.mask;
    EXPECT_EQ(backend.layer_draws(0), c.layer1) << "mask " << c.mask;
    EXPECT_EQ(backend.layer_draws(2), c.layer4) << "mask " << c.mask;
  }

  // The count follows the tree from frame to frame: shown, added and freed drawables.
  cam->cull_mask = 1;
  group->visible = true;
  hidden->queue_free();
  tree.flush_deletions();
  add(1);
  backend.draw(tree);
  EXPECT_EQ(backend.objects_drawn(), 4);

  // The last counted layer, and a bit beyond the 20 layers that is drawn but counted in none.
  add(1u << 19 | 1u << 31);
  cam->cull_mask = 0xFFFFFFFFu;
  backend.draw(tree);
  EXPECT_EQ(backend.layer_draws(19), 1);
  EXPECT_EQ(backend.layer_draws(0), 4);
}

}  // namespace
}  // namespace engine
