#include "scenery/bay.h"

#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"
#include "scenery/ferry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace city {

using engine::vec3;

namespace {

constexpr double PI_D = 3.14159265358979323846;

}  // namespace

// ---- the rules ------------------------------------------------------------------------------

bay::Course bay::course(int i, double time) {
  const double a = OMEGA[static_cast<size_t>(i)] * time + i * PI_D + COURSE_PHASE;
  const double e = i == 0 ? 1.0 : -1.0;  // the small ferry runs the other way round
  Course c;
  c.x = COURSE_X + COURSE_A * std::sin(a);
  c.z = COURSE_Z + COURSE_B * std::cos(a) + COURSE_SHIFT * i;
  c.heading = std::atan2(COURSE_A * std::cos(a) * e, -COURSE_B * std::sin(a) * e);
  return c;
}

bay::Attitude bay::swell(int i, const Course& at, double time) {
  const double l = 0.18 * at.x + 1.43 * time;
  const double c = 0.15 * at.z + 0.11 * at.x + time;
  // The drift tilts the ferry; it never moves it.
  const double dx = 0.0252 * std::cos(l) - 0.0099 * std::sin(c), dz = -0.0135 * std::sin(c);
  const double k = SWELL_RESPONSE[static_cast<size_t>(i)];
  const double s = std::sin(at.heading), co = std::cos(at.heading);
  Attitude a;
  a.y = static_cast<float>(0.31 + 0.085 * std::sin(1.52 * time + i) + k * (0.14 * std::sin(l) + 0.09 * std::cos(c)));
  a.pitch = static_cast<float>(-k * (dx * s + dz * co));
  a.roll = static_cast<float>(0.017 * std::sin(1.233 * time + i) + k * (dx * co - dz * s));
  return a;
}

engine::Transform3D bay::ferry_pose(int i, double time) {
  const Course at = course(i, time);
  const Attitude a = swell(i, at, time);
  const engine::mat3 turn = engine::basis_from_euler(vec3(a.pitch, static_cast<float>(at.heading), a.roll));
  return {turn * FERRY_SCALE[static_cast<size_t>(i)], vec3(static_cast<float>(at.x), a.y, static_cast<float>(at.z))};
}

engine::MeshRef bay::sea() {
  engine::SurfaceArrays s;
  s.positions.push_back(vec3(0.0f));
  std::vector<float> radii;
  for (float r = 0.0f; r < SEA_RADIUS;) {
    r += RING_STEP + RING_GROWTH * r;
    radii.push_back(r);
  }
  for (const float r : radii) {
    for (int i = 0; i < RING_VERTICES; ++i) {
      const float a = engine::TAU * static_cast<float>(i) / RING_VERTICES;
      s.positions.push_back(vec3(r * std::cos(a), 0.0f, r * std::sin(a)));
    }
  }
  s.normals.assign(s.positions.size(), vec3(0.0f, 1.0f, 0.0f));
  const auto n = static_cast<uint32_t>(RING_VERTICES);
  // Counter-clockwise seen from above: the fan round the centre, then two triangles a side.
  for (uint32_t i = 0; i < n; ++i) s.indices.insert(s.indices.end(), {0u, 1 + (i + 1) % n, 1 + i});
  for (uint32_t ring = 1; ring < radii.size(); ++ring) {
    const uint32_t inner = 1 + (ring - 1) * n, outer = 1 + ring * n;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t j = (i + 1) % n;
      s.indices.insert(s.indices.end(), {inner + i, inner + j, outer + i, inner + j, outer + j, outer + i});
    }
  }
  return engine::make_mesh(std::move(s));
}

float bay::sky_floor(const vec3& eye, const vec3& centre, float far) {
  constexpr float NONE = engine::Camera::NO_SKY_FLOOR;
  const float h = eye.y - centre.y;
  if (!engine::finite(eye) || !engine::finite(centre) || !(h > 0.0f) || !(far > h)) return NONE;
  // The last ring lies past SEA_RADIUS; its sides come in to cos(pi / n) of it.
  const float rim = SEA_RADIUS * std::cos(engine::PI / static_cast<float>(RING_VERTICES));
  const float reach = std::min(rim - std::hypot(eye.x - centre.x, eye.z - centre.z), std::sqrt(far * far - h * h));
  return reach > 0.0f ? -std::atan2(h, reach) : NONE;
}

// ---- building -------------------------------------------------------------------------------

void bay::on_enter_tree() {
  if (!shader) build();
  set_process(true);
}

void bay::on_exit_tree() {
  engine::SceneTree* scene = tree();
  if (scene != nullptr && scene->current_camera != nullptr) scene->current_camera->sky_floor = engine::Camera::NO_SKY_FLOOR;
  engine::Node::on_exit_tree();
}

void bay::build() {
  shader = std::make_shared<engine::ShaderMaterial>(map_tab ? "flight_water" : "water");
  if (detail) shader->set_param("detail", detail);
  if (skyline) shader->set_param("skyline", skyline);
  hills_material = std::make_shared<engine::ShaderMaterial>("hills");
  if (heightmap) {
    heightmap->repeat = true;  // the program reads it in world space, one repeat every 7400 m
    hills_material->set_param("heightmap", heightmap);
  }
  // 1. The hills; their heights come from the heightmap in the program.
  engine::PlaneShape square;
  square.size = engine::vec2(HILLS_SIZE);
  square.subdivide_width = square.subdivide_depth = static_cast<int>(HILLS_SIZE / HILLS_CELL) - 1;
  engine::SurfaceArrays grid = engine::plane_arrays(square);
  // The camera is at most half a snap step from the square's centre along each axis.
  const float flat = HILLS_RISE - HILLS_SNAP * 0.5f * std::sqrt(2.0f);
  std::vector<uint32_t> rising;
  for (size_t t = 0; t + 3 <= grid.indices.size(); t += 3) {
    float far = 0.0f;
    for (size_t k = 0; k < 3; ++k) {
      const vec3& p = grid.positions[grid.indices[t + k]];
      far = std::max(far, std::hypot(p.x, p.z));
    }
    if (far > flat) rising.insert(rising.end(), {grid.indices[t], grid.indices[t + 1], grid.indices[t + 2]});
  }
  grid.indices = std::move(rising);
  auto backdrop = std::make_unique<engine::MeshInstance>(engine::make_mesh(std::move(grid)), "hills");
  backdrop->material_override = hills_material;
  // The program raises the square: its own box stands for it, and the renderer culls the square's
  // pieces as columns through those heights (those behind the camera are left out).
  backdrop->custom_aabb = engine::AABB{vec3(-0.5f * HILLS_SIZE, HILLS_LOW, -0.5f * HILLS_SIZE),
                                       vec3(HILLS_SIZE, HILLS_HIGH - HILLS_LOW, HILLS_SIZE)};
  backdrop->custom_heights_only = true;
  backdrop->extra_cull_margin = HILLS_MARGIN;
  backdrop->cast_shadow = engine::ShadowCasting::off;
  hills = static_cast<engine::MeshInstance*>(add_child(std::move(backdrop)));
  // 2. The sea.
  auto disc = std::make_unique<engine::MeshInstance>(sea(), "water");
  disc->material_override = shader;
  // The program moves no vertex: the renderer culls the disc's pieces as it sees them (those
  // behind the camera are left out) and draws the rest in one call.
  disc->extra_cull_margin = SEA_MARGIN;
  disc->cast_shadow = engine::ShadowCasting::off;
  disc->set_position(SEA_START);
  water = static_cast<engine::MeshInstance*>(add_child(std::move(disc)));
  // 3, 4. The ferries stand on their courses from the first frame.
  launch(true);
  launch(false);
  place();
}

void bay::launch(bool large) {
  const size_t i = large ? 0 : 1;
  if (vessels[i] != nullptr) return;
  auto boat = std::make_unique<engine::MeshInstance>(ferry::build(large), large ? "ferry_large" : "ferry_small");
  boat->visibility_range_end = FERRY_RANGE;
  boat->transform = ferry_pose(static_cast<int>(i), clock);
  vessels[i] = static_cast<engine::MeshInstance*>(add_child(std::move(boat)));
  if (map_tab) return;
  auto flock = std::make_unique<gulls>();
  flock->build(FLOCK_SIZE[i]);
  flocks[i] = static_cast<gulls*>(add_child(std::move(flock)));
}

// ---- the frame update -----------------------------------------------------------------------

void bay::update(double dt) {
  // 1. The clock runs on whatever happens below.
  if (std::isfinite(dt) && dt > 0.0) clock += dt;
  // 2.
  if (!(paused && paused())) place();
  // 5.
  floor_sky();
  // 6.
  reach_ground();
}

void bay::reach_ground() {
  if (!shader) return;
  engine::SceneTree* scene = tree();
  const engine::Camera* camera = scene != nullptr ? scene->current_camera : nullptr;
  float reach = 0.0f;
  if (camera != nullptr && ground_reach) {
    const vec3 eye = camera->global_position();
    reach = ground_reach(engine::vec2(eye.x, eye.z));
    if (!std::isfinite(reach) || reach < 0.0f) reach = 0.0f;
  }
  shader->set_param("ground_reach", reach);
}

void bay::floor_sky() {
  engine::SceneTree* scene = tree();
  engine::Camera* camera = scene != nullptr ? scene->current_camera : nullptr;
  if (camera == nullptr) return;
  const bool shown = water != nullptr && water->is_visible_in_tree() && (water->layers & camera->cull_mask) != 0;
  camera->sky_floor = shown ? sky_floor(camera->global_position(), water->global_position(), camera->far)
                            : engine::Camera::NO_SKY_FLOOR;
}

void bay::place() {
  // 3. Disc and hills with the camera; the hills keep to their own world grid.
  engine::SceneTree* scene = tree();
  const engine::Camera* camera = scene != nullptr ? scene->current_camera : nullptr;
  if (camera != nullptr) {
    const vec3 eye = camera->global_position();
    if (water != nullptr) water->set_position(vec3(eye.x, SEA_HEIGHT, eye.z));
    if (hills != nullptr) {
      hills->set_position(vec3(std::round(eye.x / HILLS_SNAP) * HILLS_SNAP, 0.0f, std::round(eye.z / HILLS_SNAP) * HILLS_SNAP));
    }
  }
  // 4. The ferries, their flocks and their wakes.
  for (int i = 0; i < 2; ++i) {
    engine::MeshInstance* boat = vessels[static_cast<size_t>(i)];
    if (boat == nullptr) continue;
    const Course at = course(i, clock);
    boat->transform = ferry_pose(i, clock);
    if (gulls* flock = flocks[static_cast<size_t>(i)]) flock->circle(*boat, clock + FLOCK_LAG * i, camera);
    if (shader) {
      shader->set_param("ship" + std::to_string(i),
                        engine::vec4(static_cast<float>(at.x), static_cast<float>(at.z),
                                     static_cast<float>(std::sin(at.heading)), static_cast<float>(std::cos(at.heading))));
    }
  }
}

}  // namespace city
