// The small picture scene several tests draw and check by regions: sky, fogged grey ground, a lit
// red vertex-coloured box casting a shadow, an instanced batch of unshaded spheres, a billboard 3D
// label, and (for the tests that draw the 2D layers too) a panel of Russian text in the lower left
// corner. Header-only, so the browser test's program can build it as well.
#pragma once

#include "engine/render/controls.h"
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

#include <memory>
#include <string>
#include <vector>

namespace engine::test {

// The frame size the panel and the picture checks are laid out for.
inline constexpr int PICTURE_WIDTH = 480, PICTURE_HEIGHT = 320;

struct PictureInstance {
  vec3 position;
  vec4 colour;
};

// What differs between the tests that draw the scene; the defaults are the picture test's.
struct PictureSceneOptions {
  std::vector<PictureInstance> batch = {{{3.0f, 0.6f, 2.0f}, {0.1f, 0.9f, 0.1f, 1.0f}},
                                        {{5.0f, 0.6f, -1.0f}, {0.1f, 0.9f, 0.1f, 1.0f}}};
  std::string label_text = "Порт";
  float fog_sky_affect = 1.0f;    // the environment's own default
  bool box_colours_srgb = false;  // the box's vertex colours read as sRGB
};

// The nodes and places the checks look at.
struct PictureScene {
  Camera* camera = nullptr;
  DirectionalLight* sun = nullptr;
  std::vector<vec3> batch_positions;
  vec3 label_position{-2.0f, 4.5f, 0.0f};
  bool batch_took_buffer = false;  // whether the batch accepted its instance buffer
};

inline std::shared_ptr<StandardMaterial> picture_material(const vec4& albedo, bool unshaded = false) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo = albedo;
  m->unshaded = unshaded;
  return m;
}

// Makes the scene the tree's current scene, replacing what was there.
inline PictureScene build_picture_scene(SceneTree& tree, const PictureSceneOptions& options = {}) {
  PictureScene out;
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  auto* env = world->add<WorldEnvironment>("env");
  env->environment->fog_enabled = true;
  env->environment->fog_density = 0.004f;
  env->environment->fog_color = vec3(0.7f, 0.75f, 0.8f);
  env->environment->fog_sky_affect = options.fog_sky_affect;
  env->environment->ambient_color = vec3(0.35f);

  out.camera = world->add<Camera>("cam");
  out.camera->set_perspective(60.0f, 0.1f, 500.0f);
  out.camera->set_position(vec3(0, 6, 14));
  out.camera->make_current();
  out.camera->look_at(vec3(0, 0.5f, 0));

  auto* ground = world->add<MeshInstance>(make_mesh(plane_arrays({vec2(80, 80), 0, 0})), "ground");
  ground->material_override = picture_material(vec4(0.6f, 0.6f, 0.6f, 1));

  SurfaceArrays box = box_arrays({vec3(2), 0, 0, 0});
  box.colors.assign(box.positions.size(), vec4(0.9f, 0.1f, 0.1f, 1));
  auto vc = std::make_shared<StandardMaterial>();
  vc->vertex_color_use_as_albedo = true;
  vc->vertex_color_is_srgb = options.box_colours_srgb;
  world->add<MeshInstance>(make_mesh(box, vc), "box")->set_position(vec3(-2, 1, 0));

  // Light travels down and towards +x: the box's shadow falls to its right.
  out.sun = world->add<DirectionalLight>("sun");
  out.sun->shadow_enabled = true;
  out.sun->shadow_max_distance = 62.0f;
  out.sun->transform.basis =
      glm::mat3_cast(shortest_arc(vec3(0, 0, -1), glm::normalize(vec3(0.8f, -1.0f, 0.0f))));

  auto* batch = world->add<MultiMeshInstance>("batch");
  batch->set_mesh(make_mesh(sphere_arrays({0.6f, 1.2f, 16, 8})));
  batch->setup(options.batch.size(), true, false);
  std::vector<float> raw;
  for (const PictureInstance& instance : options.batch) {
    float rec[12];
    write_transform_record(Transform3D::translated(instance.position), rec);
    raw.insert(raw.end(), rec, rec + 12);
    raw.insert(raw.end(), {instance.colour.r, instance.colour.g, instance.colour.b, instance.colour.a});
    out.batch_positions.push_back(instance.position);
  }
  out.batch_took_buffer = batch->set_buffer(raw);
  batch->material_override = picture_material(vec4(1), true);

  auto* label = world->add<Label3D>("label");
  label->text = options.label_text;
  label->font_size = 48;
  label->pixel_size = 0.02f;
  label->outline_size = 2;
  label->billboard = true;
  label->set_position(out.label_position);
  return out;
}

// The 2D panel in the lower left corner of a frame `height` pixels tall: a yellow box with a dark
// blue border and dark text.
inline void add_picture_panel(SceneTree& tree, int height) {
  auto* hud = tree.root()->add<CanvasLayer>(1, "hud");
  auto* panel =
      hud->add<Panel>(BoxStyle::flat(Color(0.95f, 0.85f, 0.3f), 8.0f).set_border(3, Color(0.1f, 0.1f, 0.4f)));
  panel->set_rect(Rect2{vec2(12, static_cast<float>(height - 72)), vec2(220, 60)});
  auto* caption = panel->add<Label>("Скорость 60", 26.0f);
  caption->color = Color(0.05f, 0.05f, 0.05f);
  caption->set_rect(Rect2{vec2(14, 12), vec2(200, 40)});
}

}  // namespace engine::test
