// Offscreen pictures of the dashboard model mounted as the cockpit view mounts it: the dash on the
// driver's eye, the wheel, the pointer over the navigation screen and the two wipers at rest. One
// picture from the eye itself (landscape, 58 degrees), one from a little behind and above it to see
// the whole model. Checked by regions and colours; the pictures go to the test's scratch folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "core/furnish.h"
#include "engine/data/image_codec.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "tests/support/must_run.h"
#include "tests/support/offscreen_window.h"
#include "tests/support/picture_pixels.h"
#include "tests/support/scratch.h"
#include "vehicles/cockpit.h"
#include "vehicles/dashboard.h"

namespace {

using city::dashboard;
using engine::vec2;
using engine::vec3;

constexpr int W = 960, H = 540;

using test::pixel;
using test::Rgb;

struct Cockpit {
  engine::SceneTree tree;
  engine::Node* eye = nullptr;  // the dash section's anchor
  engine::Camera* camera = nullptr;
  std::map<std::pair<std::string, bool>, engine::StandardMaterialRef> finishes;

  explicit Cockpit(const dashboard& model) {
    engine::Node* world = tree.set_current_scene(std::make_unique<engine::Node>("world"));
    auto* env = world->add<engine::WorldEnvironment>("env");
    env->environment->ambient_color = vec3(0.4f, 0.42f, 0.46f);
    auto ground = std::make_shared<engine::StandardMaterial>();
    ground->albedo = engine::vec4(0.36f, 0.37f, 0.38f, 1.0f);
    world->add<engine::MeshInstance>(engine::make_mesh(engine::plane_arrays({vec2(400.0f), 0, 0})), "road")
        ->material_override = ground;
    auto* sun = world->add<engine::DirectionalLight>("sun");
    sun->energy = 0.9f;
    sun->transform.basis =
        glm::mat3_cast(engine::shortest_arc(vec3(0, 0, -1), glm::normalize(vec3(0.3f, -1.0f, -0.6f))));

    // The driver's eye 1.3 m over the road, looking 10 m ahead and 0.987 m down, as in the car.
    const vec3 at(0.0f, 1.3f, 0.0f);
    eye = world->add<engine::Node>("eye");
    eye->set_position(at);
    camera = world->add<engine::Camera>("camera");
    camera->set_perspective(58.0f, 0.05f, 500.0f);
    camera->set_position(at);
    camera->look_at(at + vec3(0.0f, -0.987f, -10.0f));
    camera->make_current();
    eye->transform.basis = camera->transform.basis;

    mount(*eye, model.panels[dashboard::DASH]);
    engine::Node* wheel = eye->add<engine::Node>("wheel");
    wheel->set_position(vec3(0.0f, -0.193f, -0.525f));
    wheel->set_rotation_scale(vec3(0.0f), vec3(0.816f));
    mount(*wheel, model.panels[dashboard::WHEEL]);
    engine::Node* pointer = eye->add<engine::Node>("pointer");
    pointer->set_position(vec3(0.306f, -0.162f, -0.701f));
    pointer->set_rotation_scale(vec3(0.0f, 0.0f, 0.6f), vec3(0.866f));  // the target off to the left
    mount(*pointer, model.panels[dashboard::POINTER]);
    for (float s : {-1.0f, 1.0f}) {  // the landscape layout's pivots, blades at rest
      engine::Node* pivot = eye->add<engine::Node>("wiper");
      pivot->set_position(vec3(0.22f + 0.38f * s, -0.335f, -1.02f));
      pivot->set_rotation_scale(vec3(0.0f, 0.0f, -0.072f));
      mount(*pivot, model.panels[dashboard::WIPER]);
    }
  }

  void mount(engine::Node& anchor, const dashboard::Section& section) {
    for (const dashboard::Entry& e : section) {
      engine::StandardMaterialRef& m = finishes[{e.colour, e.glow}];
      if (!m) m = city::cockpit::make_finish(e.colour, e.glow);
      anchor.add<engine::MeshInstance>(e.mesh, "piece")->material_override = m;
    }
  }

  // Where a point of the dash section's frame lands in the picture.
  vec2 at(const vec3& local) const {
    return camera->unproject_position(eye->global_transform() * local, vec2(W, H));
  }
};

engine::Image shoot(engine::SdlBackend& backend, Cockpit& cockpit, const char* name) {
  backend.draw(cockpit.tree);
  engine::Image image = backend.renderer()->read_pixels();
  backend.present();
  const std::string path = test::scratch_dir() + "/" + name + ".png";
  EXPECT_TRUE(engine::save_png(image, path));
  std::printf("picture: %s\n", path.c_str());
  return image;
}

TEST(DashboardPicture, FromTheDriversEye) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  dashboard model;
  model.bake();
  Cockpit cockpit(model);
  const engine::Image eye = shoot(*backend, cockpit, "dashboard_eye");

  // The road shows above the dash, which fills the bottom of the picture.
  const Rgb road = pixel(eye, vec2(W / 2, H * 0.45f));
  EXPECT_GT(road.r + road.g + road.b, 150);
  // The navigation screen: nearly black ink.
  const Rgb screen = pixel(eye, cockpit.at(dashboard::SCREEN + vec3(0.06f, 0.04f, 0.006f)));
  EXPECT_LT(screen.r + screen.g + screen.b, 90);
  // The side pads in leather: a dark brown, red over blue.
  for (float s : {-1.0f, 1.0f}) {
    const Rgb pad = pixel(eye, cockpit.at(vec3(0.53f * s, -0.342f, -0.70f)));
    EXPECT_GT(pad.r, pad.b) << s;
    EXPECT_LT(pad.r + pad.g + pad.b, 300) << s;
  }
  // The driver's palms on the rim, in skin colour.
  for (float s : {-1.0f, 1.0f}) {
    const vec3 palm = vec3(0.0f, -0.193f, -0.525f) + 0.816f * vec3(0.145f * s, 0.047f, 0.015f);
    const Rgb skin = pixel(eye, cockpit.at(palm));
    EXPECT_GT(skin.r, skin.b + 40) << s;
  }
  // The rim's outer half up to the right, clear of its stitches: dark blue-grey against the road.
  const Rgb rim =
      pixel(eye, cockpit.at(vec3(0.0f, -0.193f, -0.525f) + 0.816f * 0.157f * vec3(0.7071f, 0.7071f, 0.0f)));
  EXPECT_LT(rim.r + rim.g + rim.b, 200);
  EXPECT_GE(rim.b, rim.r);
  // The level bars on the screen glow cyan: some of their pixels are bright green-blue.
  int cyan = 0;
  const vec2 from = cockpit.at(vec3(0.28f, -0.21f, -0.703f)), to = cockpit.at(vec3(0.54f, -0.238f, -0.703f));
  for (int y = static_cast<int>(from.y); y <= static_cast<int>(to.y); ++y) {
    for (int x = static_cast<int>(from.x); x <= static_cast<int>(to.x); ++x) {
      const Rgb c = pixel(eye, vec2(x, y));
      if (c.g > 170 && c.b > 150 && c.r < c.g - 40) ++cyan;
    }
  }
  EXPECT_GT(cyan, 40);

  // A look at the whole model from behind and above the eye.
  cockpit.camera->set_position(cockpit.eye->global_transform() * vec3(0.0f, 0.12f, 0.35f));
  cockpit.camera->look_at(cockpit.eye->global_transform() * vec3(0.0f, -0.27f, -0.7f));
  shoot(*backend, cockpit, "dashboard_overview");
}

}  // namespace
