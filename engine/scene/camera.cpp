/*
 * Turns a camera node's transform and lens fields into view and projection matrices, and maps
 * points between world and pixels both ways. Matrix and pixel calculations read the lens through
 * safe(), so unusable field values are replaced without changing the fields. The camera looks
 * along its negative Z axis, and pixel Y runs downward from the top. The scene tree holds the one
 * current camera as a plain pointer, which a camera clears when it leaves the tree or is
 * destroyed.
 */
#include "engine/scene/camera.h"

#include "engine/scene/environment.h"
#include "engine/scene/scene_tree.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

Camera::~Camera() {
  if (tree() != nullptr && tree()->current_camera == this) tree()->current_camera = nullptr;
}

void Camera::set_perspective(float fov_degrees, float z_near, float z_far) {
  projection = Projection::perspective;
  fov = fov_degrees;
  near = z_near;
  far = z_far;
}

void Camera::set_orthogonal(float ortho_size, float z_near, float z_far) {
  projection = Projection::orthographic;
  size = ortho_size;
  near = z_near;
  far = z_far;
}

void Camera::make_current() {
  if (tree() != nullptr) tree()->current_camera = this;
}

bool Camera::is_current() const { return tree() != nullptr && tree()->current_camera == this; }

void Camera::on_exit_tree() {
  if (tree() != nullptr && tree()->current_camera == this) tree()->current_camera = nullptr;
}

void Camera::look_at(const vec3& target, const vec3& up) {
  Transform3D g = global_transform();
  const vec3 f = target - g.origin;
  // A target at the camera's own position gives no direction, so the transform is left as it is.
  if (glm::length(f) < 1e-6f || !finite(f)) return;
  const vec3 z = -glm::normalize(f);
  vec3 x = glm::cross(up, z);
  // Reached when up is parallel to the view. Looking straight down with up (0, 1, 0), z is also
  // (0, 1, 0) and the first cross product vanishes; world Z then gives x = (-1, 0, 0). The next
  // fallback covers a view along world Z itself.
  if (glm::length(x) < 1e-6f) x = glm::cross(vec3(0.0f, 0.0f, 1.0f), z);
  if (glm::length(x) < 1e-6f) x = vec3(1.0f, 0.0f, 0.0f);
  x = glm::normalize(x);
  const vec3 y = glm::cross(z, x);
  // The new axes have unit length, so any global scale the camera had is dropped.
  g.basis = mat3(x, y, z);
  set_global_transform(g);
}

namespace {
// Keeps the projection usable whatever the fields hold.
struct SafeProjection {
  float near, far, fov, size;
};
SafeProjection safe(const Camera& c) {
  SafeProjection s{};
  s.near = finite(c.near) && c.near > 1e-4f ? c.near : 0.05f;
  // Compared with the near value already repaired above, so far always lies beyond it. A near of
  // 0.05 with a far of 0.01 gives 1000.05.
  s.far = finite(c.far) && c.far > s.near ? c.far : s.near + 1000.0f;
  s.fov = finite(c.fov) ? std::clamp(c.fov, 1.0f, 179.0f) : 75.0f;
  s.size = finite(c.size) && c.size > 1e-5f ? c.size : 1.0f;
  return s;
}
float safe_aspect(float aspect) { return finite(aspect) && aspect > 1e-5f ? aspect : 1.0f; }
}  // namespace

mat4 Camera::projection_matrix(float aspect) const {
  const SafeProjection s = safe(*this);
  aspect = safe_aspect(aspect);
  if (projection == Projection::orthographic) {
    const float h = s.size * 0.5f, w = h * aspect;
    return glm::ortho(-w, w, -h, h, s.near, s.far);
  }
  return glm::perspective(glm::radians(s.fov), aspect, s.near, s.far);
}

mat4 Camera::view_matrix() const {
  // The inverse of the (possibly scaled) global transform, orthonormalised so scale never warps.
  Transform3D g = global_transform();
  mat3 b = g.basis;
  for (int i = 0; i < 3; ++i) {
    const float l = glm::length(b[i]);
    // A collapsed axis stays zero instead of dividing by zero.
    b[i] = l > 1e-8f ? b[i] / l : vec3(0.0f);
  }
  // For perpendicular unit axes the transpose is the inverse, so no general inversion is needed.
  const mat3 inv = glm::transpose(b);
  mat4 v(inv);
  v[3] = vec4(-(inv * g.origin), 1.0f);
  return v;
}

vec2 Camera::unproject_position(const vec3& world, const vec2& viewport) const {
  return projector(viewport).pixel(world);
}

// A snapshot for projecting many points without rebuilding the matrices; it does not follow later
// camera moves.
CameraProjector Camera::projector(const vec2& viewport) const {
  CameraProjector p;
  const float aspect = viewport.y > 0.0f ? viewport.x / viewport.y : 1.0f;
  p.clip = projection_matrix(aspect) * view_matrix();
  const Transform3D g = global_transform();
  p.origin = g.origin;
  p.forward = -g.basis[2];
  p.near = safe(*this).near;
  p.viewport = viewport;
  return p;
}

vec2 CameraProjector::pixel(const vec3& world) const {
  const vec4 c = clip * vec4(world, 1.0f);
  // Keeps the division finite for a point level with the eye. Points behind the camera also yield
  // a pixel, so callers need is_position_behind() to tell them apart.
  const float w = std::fabs(c.w) > 1e-12f ? c.w : 1e-12f;
  const vec2 ndc(c.x / w, c.y / w);
  // Normalised Y of 1 maps to pixel row 0 and -1 to the viewport height.
  return {(ndc.x * 0.5f + 0.5f) * viewport.x, (0.5f - ndc.y * 0.5f) * viewport.y};
}

// Points in front of the eye but nearer than the near plane count as behind.
bool Camera::is_position_behind(const vec3& world) const {
  const Transform3D g = global_transform();
  const vec3 forward = -g.basis[2];
  return glm::dot(world - g.origin, forward) < safe(*this).near;
}

// Depth is measured along the view axis, not along the ray, so all pixels at one depth lie on a
// plane facing the camera.
vec3 Camera::project_position(const vec2& pixel, float depth, const vec2& viewport) const {
  const SafeProjection s = safe(*this);
  const float vw = viewport.x > 0.0f ? viewport.x : 1.0f, vh = viewport.y > 0.0f ? viewport.y : 1.0f;
  const float nx = pixel.x / vw * 2.0f - 1.0f, ny = 1.0f - pixel.y / vh * 2.0f;
  const float aspect = vw / vh;
  vec3 local;
  if (projection == Projection::orthographic) {
    local = vec3(nx * s.size * 0.5f * aspect, ny * s.size * 0.5f, -depth);
  } else {
    // Half the view's height at depth 1. With a 90 degree fov it is 1, so at depth 10 the top edge
    // lies 10 units above the axis.
    const float t = std::tan(glm::radians(s.fov) * 0.5f);
    local = vec3(nx * t * aspect * depth, ny * t * depth, -depth);
  }
  const mat4 cam = glm::inverse(view_matrix());
  return vec3(cam * vec4(local, 1.0f));
}

vec3 Camera::project_ray_origin(const vec2& pixel, const vec2& viewport) const {
  return project_position(pixel, safe(*this).near, viewport);
}

vec3 Camera::project_ray_normal(const vec2& pixel, const vec2& viewport) const {
  if (projection == Projection::orthographic) {
    // Orthographic rays are parallel, so the pixel plays no part; w = 0 keeps the camera's
    // position out of the direction.
    return glm::normalize(vec3(glm::inverse(view_matrix()) * vec4(0.0f, 0.0f, -1.0f, 0.0f)));
  }
  // Any positive depth would give the same direction, since the eye position is subtracted below.
  const vec3 a = project_position(pixel, 1.0f, viewport);
  const vec3 o = vec3(glm::inverse(view_matrix())[3]);
  return glm::normalize(a - o);
}

bool Camera::is_position_in_frustum(const vec3& world, float aspect) const {
  const vec4 clip = projection_matrix(aspect) * view_matrix() * vec4(world, 1.0f);
  // In perspective w is the distance in front of the eye, so this rejects points level with or
  // behind it. Comparing against w below then avoids dividing.
  if (clip.w <= 0.0f) return false;
  return std::fabs(clip.x) <= clip.w && std::fabs(clip.y) <= clip.w && clip.z >= -clip.w && clip.z <= clip.w;
}

}  // namespace engine
