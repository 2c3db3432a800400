// Math helpers shared by the whole game, on GLM.
//
// Conventions: metres, y up, x east, z south. A rotation given as (pitch, yaw, roll) is
// Ry(yaw) * Rx(pitch) * Rz(roll). Placement records store a 3x4 transform row by row:
// (xx, yx, zx, ox, xy, yy, zy, oy, xz, yz, zz, oz), i.e. row r holds basis column components r
// followed by the origin's component r.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace engine {

using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;
using glm::mat3;
using glm::mat4;

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float TAU = 6.28318530717958647692f;
inline constexpr float INF = std::numeric_limits<float>::infinity();

// A rigid-or-not affine transform: basis columns are the local x, y and z axes.
struct Transform3D {
  mat3 basis{1.0f};
  vec3 origin{0.0f};

  vec3 operator*(const vec3& p) const { return basis * p + origin; }
  Transform3D operator*(const Transform3D& o) const { return {basis * o.basis, basis * o.origin + origin}; }
  Transform3D inverse() const;
  mat4 to_mat4() const;
  static Transform3D from_mat4(const mat4& m);
  static Transform3D translated(const vec3& t) { return {mat3(1.0f), t}; }
  bool operator==(const Transform3D&) const = default;
};

// Ry(yaw) * Rx(pitch) * Rz(roll); `euler` is (pitch, yaw, roll).
mat3 basis_from_euler(const vec3& euler);
// The inverse of basis_from_euler for an orthonormal basis.
vec3 euler_from_basis(const mat3& basis);
quat quat_from_euler(const vec3& euler);

// The 12-float row-major record <-> transform.
void write_transform_record(const Transform3D& t, float out[12]);
Transform3D read_transform_record(const float in[12]);

// Rotation taking unit vector `from` onto unit vector `to` by the shortest arc.
quat shortest_arc(const vec3& from, const vec3& to);
quat slerp(const quat& a, const quat& b, float t);

// Scalar notation of the game.
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
inline vec3 lerp(const vec3& a, const vec3& b, float t) { return a + (b - a) * t; }
float smoothstep(float a, float b, float x);
// Shortest signed difference b - a wrapped into [-pi, pi).
float angle_difference(float a, float b);
// Lerp along the shorter arc.
float lerp_angle(float a, float b, float t);
// v eases toward target at `rate`: v + (target - v) * (1 - exp(-rate * dt)).
float ease(float v, float target, float rate, float dt);
vec3 ease(const vec3& v, const vec3& target, float rate, float dt);
// Moves v toward target by at most `step`, never past it.
float step_toward(float v, float target, float step);
// Wraps an angle into [-pi, pi).
float wrap_angle(float a);

// Non-negative modulo and floor for world coordinates (C++ % and casts truncate toward zero).
int64_t floor_div(int64_t a, int64_t n);
int64_t mod_pos(int64_t a, int64_t n);
double fmod_pos(double x, double n);
double frac(double x);
int floor_to_int(double x);  // floor, then saturate into int

// Finite checks and saturating conversion: NaN and infinities never reach an integer cast.
inline bool finite(float x) { return std::isfinite(x); }
inline bool finite(double x) { return std::isfinite(x); }
inline bool finite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Whether every value of a record is finite.
inline bool finite(std::span<const float> values) {
  for (const float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}
// Clamps into the range of int64 and casts; nullopt for a non-finite value.
std::optional<int64_t> saturating_int(double x);
// The rounding rules of the game (nullopt for a non-finite value); results saturate.
std::optional<int64_t> round_to_int(double x);  // nearest, halves away from zero
std::optional<int64_t> floor_to_int64(double x);
std::optional<int64_t> trunc_to_int(double x);
// std::clamp with inverted bounds is undefined; this one asserts lo <= hi in debug builds.
float clamp_checked(float v, float lo, float hi);
double clamp_checked(double v, double lo, double hi);

}  // namespace engine
