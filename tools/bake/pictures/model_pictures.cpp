// `model_pictures DIR [--seed N]`: renders the baked models offscreen into PNG files, for looking at
// them: the car in each body style from the chase camera (models_car_<style>.png), the six styles
// side by side (models_car_lineup.png), the street and shore models (models_street.png) and the
// three coast places with their ground and sea (models_shore_<place>.png).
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
#include "tools/bake/models.h"
#include "tools/bake/writers.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using engine::vec3;
using engine::vec4;

// The window and every draw use this one size, so the saved pictures are 960 by 600 pixels.
constexpr int W = 960, H = 600;

// Shows a mesh's own vertex colours, read as sRGB, from both sides of each triangle. Each call
// makes a new material, so changing one mesh's material leaves the others alone.
engine::StandardMaterialRef coloured() {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->vertex_color_use_as_albedo = true;
  m->vertex_color_is_srgb = true;
  m->double_sided = true;
  m->roughness = 0.6f;
  return m;
}

engine::StandardMaterialRef plain(const vec4& c) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = c;
  return m;
}

// The scene for one picture: a root node, fog, a camera and one shadowed sun. The tree owns the
// nodes, so `world` and `cam` are valid only while the Stage lives. main builds a new Stage for
// each picture, so no model carries over to the next.
struct Stage {
  engine::SceneTree tree;
  engine::Node* world = nullptr;
  engine::Camera* cam = nullptr;
  explicit Stage(const vec3& sky) {
    world = tree.set_current_scene(std::make_unique<engine::Node>("world"));
    auto* env = world->add<engine::WorldEnvironment>("env");
    env->environment->ambient_color = vec3(0.45f);
    env->environment->fog_enabled = true;
    env->environment->fog_density = 0.002f;
    env->environment->fog_color = sky;
    cam = world->add<engine::Camera>("cam");
    cam->set_perspective(50.0f, 0.1f, 2000.0f);
    cam->make_current();
    auto* sun = world->add<engine::DirectionalLight>("sun");
    sun->shadow_enabled = true;
    sun->shadow_max_distance = 120.0f;
    sun->energy = 1.15f;
    // The arc turns the -Z axis onto the light's direction, which runs mostly down and a little
    // towards +X and +Z. Both vectors have unit length.
    sun->transform.basis =
        glm::mat3_cast(engine::shortest_arc(vec3(0, 0, -1), glm::normalize(vec3(0.45f, -1.0f, 0.55f))));
  }
  engine::MeshInstance* add(const engine::MeshRef& m, const engine::Transform3D& t,
                            engine::MaterialRef mat = nullptr) {
    auto* mi = world->add<engine::MeshInstance>(m);
    mi->transform = t;
    // A material passed by the caller wins, as for the sea. Without one the mesh shows its vertex
    // colours.
    mi->material_override = mat ? mat : coloured();
    return mi;
  }
  void ground(float size, const vec4& c) {
    auto* g = world->add<engine::MeshInstance>(engine::make_mesh(engine::plane_arrays({engine::vec2(size, size), 0, 0})));
    g->material_override = plain(c);
  }
  // The draw has to come first, since save_png stores what the renderer last drew. main adds the
  // returned bool to its count as 0 or 1.
  bool shoot(engine::Renderer& r, const std::string& path) {
    r.draw(tree, W, H);
    return r.save_png(path);
  }
};

engine::Transform3D at(const vec3& p, float yaw = 0.f) {
  engine::Transform3D t;
  // The model turns about its own origin first and is then moved to p, so the yaw never shifts
  // where it stands.
  t.basis = glm::mat3_cast(glm::angleAxis(yaw, vec3(0, 1, 0)));
  t.origin = p;
  return t;
}

// The whole car of one body style as the game assembles it, under the transform `car`.
void add_car(Stage& s, const std::map<int, engine::MeshRef>& meshes, int style, int rims, const engine::Transform3D& car) {
  // These slots differ by body style and go through style_slot; slots 23, 24 and 17 and the rims
  // are shared by all styles. A missing slot makes map::at throw.
  for (int slot : {4, 7, 10, 11, 12, 13, 14, 15, 16, 19, 20}) s.add(meshes.at(bake::style_slot(style, slot)), car);
  s.add(meshes.at(23), car);
  // The offset is in the car's own frame, so it follows the car. With a yaw of PI / 2 it lands at
  // (0.418, 0.958, -0.36) from the car's origin.
  s.add(meshes.at(24), car * at(vec3(0.36f, 0.958f, 0.418f)));
  for (float x : {-0.861f, 0.861f})
    for (float z : {-1.4f, 1.4f}) {
      // One wheel mesh serves both sides: at negative x it gets half a turn, so the same face
      // points away from the car on the left and on the right.
      const engine::Transform3D wheel = car * at(vec3(x, 0.357f, z), x < 0.f ? engine::PI : 0.f);
      s.add(meshes.at(17), wheel);
      s.add(meshes.at(bake::RIM_SLOTS[static_cast<size_t>(rims)]), wheel);
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: model_pictures DIR [--seed N]\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The seed feeds only the CityPlan, so only the three shore pictures change with it.
  const uint64_t seed = argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  std::filesystem::create_directories(dir);
  // This has to happen before the backend is created, because SDL picks its video driver at start.
  // A driver already set in the environment is kept.
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  engine::WindowOptions opt;
  opt.width = W;
  opt.height = H;
  opt.vsync = false;
  std::string error;
  auto backend = engine::SdlBackend::create(opt, &error);
  if (!backend || !backend->renderer()) {
    std::fprintf(stderr, "model_pictures: no GL context (%s)\n", error.c_str());
    return 1;
  }
  // Borrowed from the backend, which must outlive each use of `r`.
  engine::Renderer& r = *backend->renderer();
  const auto meshes = bake::car_meshes();
  int written = 0;
  const vec3 sky(0.72f, 0.8f, 0.88f);

  // The car from the chase camera, one picture per body style (rim design by style).
  for (int style = 0; style < bake::CAR_STYLES; ++style) {
    Stage s(sky);
    s.ground(60.f, vec4(0.42f, 0.43f, 0.45f, 1.f));
    add_car(s, meshes, style, style % 3, at(vec3(0.f)));
    s.cam->set_position(vec3(-2.4f, 2.3f, -6.2f));
    s.cam->look_at(vec3(0.f, 0.75f, 0.2f));
    written += s.shoot(r, dir + "/models_car_" + std::to_string(style) + ".png");
  }
  // All six from the side (their silhouettes), front three-quarter above.
  {
    Stage s(sky);
    s.ground(80.f, vec4(0.42f, 0.43f, 0.45f, 1.f));
    for (int style = 0; style < bake::CAR_STYLES; ++style) {
      // Three columns at x = -7.5, -2.3 and 2.9. Styles 0 to 2 stand in the row nearer the camera,
      // the rest 6.4 m behind them.
      const float x = -7.5f + 5.2f * static_cast<float>(style % 3), z = style < 3 ? 3.2f : -3.2f;
      add_car(s, meshes, style, style % 3, at(vec3(x, 0.f, z), engine::PI / 2));
    }
    s.cam->set_position(vec3(-2.5f, 9.f, 17.f));
    s.cam->look_at(vec3(-2.5f, 0.6f, 0.f));
    written += s.shoot(r, dir + "/models_car_lineup.png");
  }
  // Street and shore models in a row.
  {
    Stage s(sky);
    s.ground(80.f, vec4(0.55f, 0.6f, 0.5f, 1.f));
    for (int k = 0; k < 3; ++k) s.add(bake::garden(k), at(vec3(-9.f + 9.f * static_cast<float>(k), 0.43f, 4.f)));
    for (int k = 0; k < 3; ++k) s.add(bake::porch(k > 0, k), at(vec3(-8.f + 6.f * static_cast<float>(k), 0.f, -4.f)));
    for (int k = 0; k < 3; ++k) s.add(bake::sprig(k), at(vec3(9.5f, 0.f, -3.5f + 2.5f * static_cast<float>(k)), 0.5f));
    s.add(bake::torso_mesh(), at(vec3(13.f, 0.f, 0.f)));
    const engine::ResourceList front = bake::streetscape_models();
    // Depends on the order of the list: its third entry must hold a mesh.
    s.add(*front[2].get<engine::MeshRef>(), at(vec3(0.f, 0.01f, 14.f)));
    s.cam->set_position(vec3(0.f, 14.f, 22.f));
    s.cam->look_at(vec3(1.f, 0.f, 2.f));
    written += s.shoot(r, dir + "/models_street.png");
  }
  // The coast places with the ground around them and the sea.
  const bake::CityPlan plan(seed);
  for (int p = 0; p < 3; ++p) {
    Stage s(sky);
    const bake::ShorePlace& sp = bake::SHORE_PLACES[static_cast<size_t>(p)];
    engine::SurfaceArrays g;
    constexpr int N = 120;
    constexpr double STEP = 2.0;  // on the quay's own 2 m grid
    for (int j = 0; j <= N; ++j)
      for (int i = 0; i <= N; ++i) {
        // The 121 by 121 vertices span 240 m a side, centred on the spot. They hold world
        // coordinates, so the ground and the coast meshes are both added without an offset.
        const double x = sp.spot.x + (i - N / 2) * STEP, z = sp.spot.z + (j - N / 2) * STEP;
        const double h = plan.ground(x, z);
        g.positions.push_back(vec3(static_cast<float>(x), static_cast<float>(h), static_cast<float>(z)));
        g.colors.push_back(h < 1.5 ? vec4(0.78f, 0.71f, 0.55f, 1.f) : vec4(0.36f, 0.5f, 0.3f, 1.f));
      }
    for (uint32_t j = 0; j < N; ++j)
      for (uint32_t i = 0; i < N; ++i) {
        const uint32_t a = i + (N + 1) * j;
        // Two triangles a cell, wound to face up. For the first cell a is 0, giving 0, 121, 1 and
        // 1, 121, 122. The normals are generated afterwards because they need these indices.
        g.indices.insert(g.indices.end(), {a, a + N + 1, a + 1, a + 1, a + N + 1, a + N + 2});
      }
    engine::generate_normals(g);
    s.add(engine::make_mesh(g), at(vec3(0.f)));
    // A flat sheet at 0.12 m, so lower ground is hidden under it. It reaches 180 m past the ground
    // patch on each side.
    auto* sea = s.add(engine::make_mesh(engine::plane_arrays({engine::vec2(600.f, 600.f), 0, 0})),
                      at(vec3(static_cast<float>(sp.spot.x), 0.12f, static_cast<float>(sp.spot.z))),
                      plain(vec4(0.18f, 0.36f, 0.5f, 1.f)));
    (void)sea;
    const engine::Resource coast = bake::coast_resource(plan, p);
    for (const engine::MeshRef& m : coast.meshes("meshes"))
      if (m && !m->empty()) s.add(m, at(vec3(0.f)));
    const bake::P2 look = bake::normalized(sp.aim - sp.spot);
    const vec3 spot(static_cast<float>(sp.spot.x), static_cast<float>(plan.ground(sp.spot.x, sp.spot.z)),
                    static_cast<float>(sp.spot.z));
    const vec3 dir3(static_cast<float>(look.x), 0.f, static_cast<float>(look.z));
    // dir3 turned by a quarter in the ground plane, so it is level and has the same length.
    const vec3 side(-dir3.z, 0.f, dir3.x);
    // The eye stands 34 m behind the spot and 12 m to the side. Its height is the larger of two
    // limits: with the spot at 3 m and the ground below the eye at 20 m it is 30 m, not 19.
    // Without the first limit, rising ground could bury the camera.
    vec3 eye = spot - dir3 * 34.f + side * 12.f;
    eye.y = std::max(static_cast<float>(plan.ground(eye.x, eye.z)) + 10.f, spot.y + 16.f);
    s.cam->set_position(eye);
    s.cam->look_at(spot + dir3 * 18.f);
    written += s.shoot(r, dir + "/models_shore_" + std::to_string(p) + ".png");
  }
  std::printf("model_pictures: %d pictures in %s\n", written, dir.c_str());
  // Six styles, the lineup, the street and three shores make 11. Adding or dropping a picture
  // means changing this number, or the exit code turns wrong.
  return written == 11 ? 0 : 1;
}
