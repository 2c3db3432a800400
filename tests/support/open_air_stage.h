// An open-air stage for the model picture tests: the default sky, a plain grey ground, ambient light,
// thin fog and a shadow-casting sun, with a perspective camera; models are added under `world` and
// the frames are read back and saved to the test's scratch folder. Pixels are checked by regions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/data/image_codec.h"
#include "engine/platform/sdl_backend.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "support/picture_pixels.h"
#include "support/scratch.h"

namespace test {

inline int gap(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

struct StageLook {
  engine::vec3 ambient{0.42f, 0.44f, 0.48f};
  float fog_density = 0.002f;
  float fov = 50.0f, near = 0.05f, far = 200.0f;
  float ground = 40.0f;  // side of the square ground, m
  engine::vec4 ground_colour{0.55f, 0.56f, 0.52f, 1.0f};
  engine::vec3 sunlight{0.45f, -1.0f, -0.7f};  // the direction the sun shines in
  float shadow_distance = 20.0f;
  float sun_energy = 1.1f;
};

// The look of the street pictures of vehicles: a 120 m grey ground under a high sun from the
// south-west, mild haze, a 45 degree lens reaching 400 m.
inline StageLook street_look(const engine::vec3& toward_sun) {
  StageLook l;
  l.ambient = engine::vec3(0.46f, 0.48f, 0.52f);
  l.fog_density = 0.0015f;
  l.fov = 45.0f;
  l.near = 0.1f;
  l.far = 400.0f;
  l.ground = 120.0f;
  l.ground_colour = engine::vec4(0.5f, 0.5f, 0.48f, 1.0f);
  l.sunlight = -toward_sun;
  l.shadow_distance = 60.0f;
  l.sun_energy = 1.05f;
  return l;
}

struct OpenAirStage {
  engine::SceneTree tree;
  engine::Node* world = nullptr;
  engine::Camera* camera = nullptr;
  engine::vec2 frame;

  OpenAirStage(engine::vec2 frame_size, const StageLook& look = {}) : frame(frame_size) {
    using engine::vec3;
    world = tree.set_current_scene(std::make_unique<engine::Node>("world"));
    auto* env = world->add<engine::WorldEnvironment>("env");
    env->environment->ambient_color = look.ambient;
    env->environment->fog_enabled = true;
    env->environment->fog_density = look.fog_density;
    camera = world->add<engine::Camera>("camera");
    camera->set_perspective(look.fov, look.near, look.far);
    camera->make_current();
    auto ground = std::make_shared<engine::StandardMaterial>();
    ground->albedo = look.ground_colour;
    world->add<engine::MeshInstance>(engine::make_mesh(engine::plane_arrays({engine::vec2(look.ground), 0, 0})),
                                     "ground")
        ->material_override = ground;
    auto* sun = world->add<engine::DirectionalLight>("sun");
    sun->shadow_enabled = true;
    sun->shadow_max_distance = look.shadow_distance;
    sun->energy = look.sun_energy;
    sun->transform.basis = glm::mat3_cast(engine::shortest_arc(vec3(0, 0, -1), glm::normalize(look.sunlight)));
  }

  // Where a world point lands in the frame, in pixels.
  engine::vec2 at(const engine::vec3& p) const { return camera->unproject_position(p, frame); }
};

struct Frame {
  engine::Image image;
  std::string path;
};

// Draws the stage, reads the frame back and saves it as NAME.png in the scratch folder.
inline Frame shoot(engine::SdlBackend& backend, OpenAirStage& stage, const char* name) {
  backend.draw(stage.tree);
  Frame f{backend.renderer()->read_pixels(), scratch_dir() + "/" + name + ".png"};
  backend.present();
  EXPECT_TRUE(engine::save_png(f.image, f.path));
  std::printf("picture: %s\n", f.path.c_str());
  return f;
}

}  // namespace test
