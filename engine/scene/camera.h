// A camera node: perspective (vertical field of view) or orthographic (vertical size), looking
// down its local -z axis, with a cull mask over render layers. The scene tree draws through
// SceneTree::current_camera.
#pragma once

#include "engine/scene/node.h"

#include <memory>
#include <optional>

namespace engine {

struct Environment;

// A camera's projection for one viewport, made once so that many points project with one matrix:
// `pixel` and `behind` answer exactly as the camera's unproject_position and is_position_behind.
struct CameraProjector {
  mat4 clip{1.0f};  // projection times view
  vec3 origin{0.0f}, forward{0.0f, 0.0f, -1.0f};
  float near = 0.05f;
  vec2 viewport{1.0f};
  bool behind(const vec3& world) const { return glm::dot(world - origin, forward) < near; }
  vec2 pixel(const vec3& world) const;
};

class Camera : public Node {
 public:
  enum class Projection { perspective, orthographic };

  using Node::Node;
  ~Camera() override;

  Projection projection = Projection::perspective;
  float fov = 75.0f;    // vertical, degrees
  float size = 1.0f;    // orthographic: vertical extent in metres
  float near = 0.05f;
  float far = 4000.0f;
  uint32_t cull_mask = 0xFFFFF;  // render layers 1..20
  // The lowest elevation (radians above the horizontal) at which the environment's sky can show
  // in this camera's view: the scene covers every direction below it, and the renderer shades the
  // sky only over the part of the view that reaches above it. NO_SKY_FLOOR (the default): anywhere.
  static constexpr float NO_SKY_FLOOR = -1.5707964f;  // straight down
  float sky_floor = NO_SKY_FLOOR;
  std::shared_ptr<Environment> environment;  // null: the world's

  void set_perspective(float fov_degrees, float z_near, float z_far);
  void set_orthogonal(float ortho_size, float z_near, float z_far);
  // Becomes the tree's current camera (only inside a tree).
  void make_current();
  bool is_current() const;
  // Turns the camera so that -z points at `target` (world space), keeping its position.
  void look_at(const vec3& target, const vec3& up = vec3(0.0f, 1.0f, 0.0f));

  // Projection for a viewport aspect (width / height), GL clip conventions.
  mat4 projection_matrix(float aspect) const;
  mat4 view_matrix() const;  // world -> camera

  // World point -> pixel (x right, y down, origin top-left) in a viewport of `viewport` pixels.
  // A point behind the camera still projects (mirrored); ask is_position_behind first.
  vec2 unproject_position(const vec3& world, const vec2& viewport) const;
  bool is_position_behind(const vec3& world) const;
  // Both of the above for many points of one viewport.
  CameraProjector projector(const vec2& viewport) const;
  // The ray through a pixel: origin on the near plane and unit direction, world space.
  vec3 project_ray_origin(const vec2& pixel, const vec2& viewport) const;
  vec3 project_ray_normal(const vec2& pixel, const vec2& viewport) const;
  // A point at `depth` metres in front of the camera under a pixel.
  vec3 project_position(const vec2& pixel, float depth, const vec2& viewport) const;
  bool is_position_in_frustum(const vec3& world, float aspect) const;

  void on_exit_tree() override;
};

}  // namespace engine
