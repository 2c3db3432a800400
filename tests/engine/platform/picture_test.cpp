// One offscreen frame through the desktop backend: the 3D scene (sky, fogged ground, a lit
// vertex-coloured box casting a shadow, an instanced batch, a 3D label) with a 2D panel of Russian
// text over it. Checked by regions and colours, not pixel by pixel.
#include "engine/data/image_codec.h"
#include "engine/platform/sdl_backend.h"
#include "engine/render/controls.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace engine {
namespace {

constexpr int W = 480, H = 320;

struct Rgb {
  int r, g, b;
};

Rgb at(const Image& img, int x, int y) {
  const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Whether some pixel within `radius` of (x, y) passes `test`.
bool any_near(const Image& img, vec2 c, int radius, const std::function<bool(Rgb)>& test) {
  for (int y = int(c.y) - radius; y <= int(c.y) + radius; ++y) {
    for (int x = int(c.x) - radius; x <= int(c.x) + radius; ++x) {
      if (x >= 0 && y >= 0 && x < img.width && y < img.height && test(at(img, x, y))) return true;
    }
  }
  return false;
}

int brightness(Rgb c) { return c.r + c.g + c.b; }

std::shared_ptr<StandardMaterial> plain(const vec4& albedo, bool unshaded = false) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo = albedo;
  m->unshaded = unshaded;
  return m;
}

TEST(Picture, SceneAndPanelDrawnThroughTheDesktopBackend) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WindowOptions options;
  options.width = W;
  options.height = H;
  options.vsync = false;
  options.shader_root = CITY_SOURCE_DIR "/shaders";
  std::string error;
  std::unique_ptr<SdlBackend> backend = SdlBackend::create(options, &error);
  if (!backend) GTEST_SKIP() << "no GLES 3 window here: " << error;
  ASSERT_NE(backend->renderer(), nullptr);

  SceneTree tree;
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  auto* env = world->add<WorldEnvironment>("env");
  env->environment->fog_enabled = true;
  env->environment->fog_density = 0.004f;
  env->environment->fog_color = vec3(0.7f, 0.75f, 0.8f);
  env->environment->ambient_color = vec3(0.35f);

  auto* cam = world->add<Camera>("cam");
  cam->set_perspective(60.0f, 0.1f, 500.0f);
  cam->set_position(vec3(0, 6, 14));
  cam->make_current();
  cam->look_at(vec3(0, 0.5f, 0));

  auto* ground = world->add<MeshInstance>(make_mesh(plane_arrays({vec2(80, 80), 0, 0})), "ground");
  ground->material_override = plain(vec4(0.6f, 0.6f, 0.6f, 1));

  SurfaceArrays box = box_arrays({vec3(2), 0, 0, 0});
  box.colors.assign(box.positions.size(), vec4(0.9f, 0.1f, 0.1f, 1));
  auto vc = std::make_shared<StandardMaterial>();
  vc->vertex_color_use_as_albedo = true;
  world->add<MeshInstance>(make_mesh(box, vc), "box")->set_position(vec3(-2, 1, 0));

  auto* sun = world->add<DirectionalLight>("sun");
  sun->shadow_enabled = true;
  sun->shadow_max_distance = 62.0f;
  sun->transform.basis = glm::mat3_cast(shortest_arc(vec3(0, 0, -1), glm::normalize(vec3(0.8f, -1, 0))));

  const vec3 spots[2] = {{3, 0.6f, 2}, {5, 0.6f, -1}};
  auto* batch = world->add<MultiMeshInstance>("batch");
  batch->set_mesh(make_mesh(sphere_arrays({0.6f, 1.2f, 16, 8})));
  batch->setup(2, true, false);
  std::vector<float> raw;
  for (const vec3& p : spots) {
    float rec[12];
    write_transform_record(Transform3D::translated(p), rec);
    raw.insert(raw.end(), rec, rec + 12);
    raw.insert(raw.end(), {0.1f, 0.9f, 0.1f, 1.0f});
  }
  ASSERT_TRUE(batch->set_buffer(raw));
  batch->material_override = plain(vec4(1), true);

  auto* label = world->add<Label3D>("label");
  label->text = "Порт";
  label->font_size = 48;
  label->pixel_size = 0.02f;
  label->outline_size = 2;
  label->billboard = true;
  label->set_position(vec3(-2, 4.5f, 0));

  // The 2D panel in the lower left corner.
  auto* hud = tree.root()->add<CanvasLayer>(1, "hud");
  auto* panel = hud->add<Panel>(BoxStyle::flat(Color(0.95f, 0.85f, 0.3f), 8.0f).set_border(3, Color(0.1f, 0.1f, 0.4f)));
  panel->set_rect(Rect2{vec2(12, H - 72), vec2(220, 60)});
  auto* text = panel->add<Label>("Скорость 60", 26.0f);
  text->color = Color(0.05f, 0.05f, 0.05f);
  text->set_rect(Rect2{vec2(14, 12), vec2(200, 40)});

  backend->draw(tree);
  const Image img = backend->renderer()->read_pixels();
  backend->present();
  ASSERT_EQ(img.width, W);
  save_png(img, "/tmp/picture_test.png");

  auto px = [&](const vec3& p) { return cam->unproject_position(p, vec2(W, H)); };
  const Rgb sky = at(img, W / 2, 3);
  EXPECT_GT(sky.b, sky.r + 20) << "sky";
  const Rgb floor = at(img, W - 20, H - 100);
  EXPECT_LT(std::abs(floor.r - floor.g), 14) << "fogged grey ground";
  EXPECT_TRUE(any_near(img, px(vec3(-2, 2, 0)), 3, [](Rgb c) { return c.r > 2 * c.g + 30; })) << "red box";
  const Rgb shadow = at(img, int(px(vec3(0.2f, 0, 0.5f)).x), int(px(vec3(0.2f, 0, 0.5f)).y));
  const Rgb lit = at(img, int(px(vec3(-4.5f, 0, 0.5f)).x), int(px(vec3(-4.5f, 0, 0.5f)).y));
  EXPECT_LT(brightness(shadow) + 60, brightness(lit)) << "shadow beside the box";
  for (const vec3& p : spots) {
    EXPECT_TRUE(any_near(img, px(p), 3, [](Rgb c) { return c.g > 150 && c.r < 100; })) << "batch instance";
  }
  EXPECT_TRUE(any_near(img, px(vec3(-2, 4.5f, 0)), 25, [](Rgb c) { return brightness(c) > 680; })) << "label";
  const Rgb fill = at(img, 30, H - 20);
  EXPECT_GT(fill.r, 200);
  EXPECT_GT(fill.g, 180);
  EXPECT_LT(fill.b, 120);
  EXPECT_TRUE(any_near(img, vec2(110, H - 40), 90, [](Rgb c) { return brightness(c) < 90; })) << "panel text";
  EXPECT_TRUE(any_near(img, vec2(12 + 110, H - 72 + 1), 2, [](Rgb c) { return c.b > 60 && c.r < 60; }))
      << "panel border";
}

}  // namespace
}  // namespace engine
