// Math helpers: rotations, transform records and the integer-safe helpers for world coordinates.
#include "engine/core/math.h"

#include <cassert>
#include <cmath>

namespace engine {

namespace {

// Element at (row r, column c) of a column-major GLM matrix.
inline float at(const mat3& m, int r, int c) { return m[c][r]; }

constexpr double kTwoPow63 = 9223372036854775808.0;  // 2^63, exactly representable

}  // namespace

// ---- Transform3D ----------------------------------------------------------------------------------

Transform3D Transform3D::inverse() const {
  const float det = glm::determinant(basis);
  mat3 inv;
  if (std::isfinite(det) && std::fabs(det) > 1e-30f) {
    inv = glm::inverse(basis);
  } else {
    // A collapsed basis has no inverse; the transpose keeps the result finite and is exact for
    // the rotations that make up almost every transform.
    inv = glm::transpose(basis);
  }
  return {inv, -(inv * origin)};
}

mat4 Transform3D::to_mat4() const {
  mat4 m(basis);
  m[3] = vec4(origin, 1.0f);
  return m;
}

Transform3D Transform3D::from_mat4(const mat4& m) { return {mat3(m), vec3(m[3])}; }

// ---- rotations ------------------------------------------------------------------------------------

mat3 basis_from_euler(const vec3& euler) {
  const float cp = std::cos(euler.x), sp = std::sin(euler.x);
  const float cy = std::cos(euler.y), sy = std::sin(euler.y);
  const float cr = std::cos(euler.z), sr = std::sin(euler.z);
  // Ry(yaw) * Rx(pitch) * Rz(roll), written out by rows.
  const float r00 = cy * cr + sy * sp * sr, r01 = -cy * sr + sy * sp * cr, r02 = sy * cp;
  const float r10 = cp * sr, r11 = cp * cr, r12 = -sp;
  const float r20 = -sy * cr + cy * sp * sr, r21 = sy * sr + cy * sp * cr, r22 = cy * cp;
  // GLM takes columns.
  return mat3(vec3(r00, r10, r20), vec3(r01, r11, r21), vec3(r02, r12, r22));
}

vec3 euler_from_basis(const mat3& b) {
  const float m12 = at(b, 1, 2);
  const float pitch = std::asin(clamp_checked(-m12, -1.0f, 1.0f));
  if (std::fabs(m12) < 0.9999995f) {
    const float yaw = std::atan2(at(b, 0, 2), at(b, 2, 2));
    const float roll = std::atan2(at(b, 1, 0), at(b, 1, 1));
    return {pitch, yaw, roll};
  }
  // Pitch at +-90 degrees: yaw and roll turn about the same axis; put it all into yaw.
  const float yaw = std::atan2(-at(b, 2, 0), at(b, 0, 0));
  return {pitch, yaw, 0.0f};
}

quat quat_from_euler(const vec3& euler) {
  const quat qy = glm::angleAxis(euler.y, vec3(0.0f, 1.0f, 0.0f));
  const quat qx = glm::angleAxis(euler.x, vec3(1.0f, 0.0f, 0.0f));
  const quat qz = glm::angleAxis(euler.z, vec3(0.0f, 0.0f, 1.0f));
  return qy * qx * qz;
}

// ---- transform records ----------------------------------------------------------------------------

void write_transform_record(const Transform3D& t, float out[12]) {
  for (int r = 0; r < 3; ++r) {
    out[r * 4 + 0] = t.basis[0][r];
    out[r * 4 + 1] = t.basis[1][r];
    out[r * 4 + 2] = t.basis[2][r];
    out[r * 4 + 3] = t.origin[r];
  }
}

Transform3D read_transform_record(const float in[12]) {
  Transform3D t;
  for (int r = 0; r < 3; ++r) {
    t.basis[0][r] = in[r * 4 + 0];
    t.basis[1][r] = in[r * 4 + 1];
    t.basis[2][r] = in[r * 4 + 2];
    t.origin[r] = in[r * 4 + 3];
  }
  return t;
}

// ---- quaternions ----------------------------------------------------------------------------------

quat shortest_arc(const vec3& from, const vec3& to) {
  const float lf = glm::length(from), lt = glm::length(to);
  if (!(lf > 1e-12f) || !(lt > 1e-12f) || !std::isfinite(lf) || !std::isfinite(lt)) {
    return quat(1.0f, 0.0f, 0.0f, 0.0f);  // no direction to turn from or to
  }
  const vec3 a = from / lf, b = to / lt;
  const float d = glm::dot(a, b);
  if (d >= 1.0f - 1e-6f) return quat(1.0f, 0.0f, 0.0f, 0.0f);
  if (d <= -1.0f + 1e-6f) {
    // Opposite vectors: half a turn about any axis perpendicular to `from`.
    vec3 axis = glm::cross(vec3(1.0f, 0.0f, 0.0f), a);
    if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(vec3(0.0f, 1.0f, 0.0f), a);
    axis = glm::normalize(axis);
    return quat(0.0f, axis.x, axis.y, axis.z);
  }
  const vec3 c = glm::cross(a, b);
  return glm::normalize(quat(1.0f + d, c.x, c.y, c.z));
}

quat slerp(const quat& a, const quat& b0, float t) {
  quat b = b0;
  float cosv = glm::dot(a, b);
  if (cosv < 0.0f) {  // q and -q are the same rotation: take the shorter way round
    b = -b;
    cosv = -cosv;
  }
  if (cosv > 0.9995f) {
    // Nearly equal: a normalised lerp avoids dividing by a vanishing sine.
    const quat r(lerp(a.w, b.w, t), lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t));
    const float len = glm::length(r);
    return len > 0.0f ? r / len : a;
  }
  const float angle = std::acos(cosv);
  const float s = std::sin(angle);
  const float wa = std::sin((1.0f - t) * angle) / s;
  const float wb = std::sin(t * angle) / s;
  return quat(wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z);
}

// ---- scalar notation ------------------------------------------------------------------------------

float smoothstep(float a, float b, float x) {
  if (a == b) return x <= a ? 0.0f : 1.0f;
  float t = (x - a) / (b - a);
  if (!(t > 0.0f)) return 0.0f;  // also catches NaN
  if (t >= 1.0f) return 1.0f;
  return t * t * (3.0f - 2.0f * t);
}

float wrap_angle(float a) {
  if (!std::isfinite(a)) return a;
  if (a >= -PI && a < PI) return a;  // already in range (in float terms): unchanged
  const double pi = 3.14159265358979323846;
  double r = std::fmod(static_cast<double>(a) + pi, 2.0 * pi);
  if (r < 0.0) r += 2.0 * pi;
  float out = static_cast<float>(r - pi);
  // Rounding to float can land on +pi; the range is half-open.
  if (out >= PI) out = -PI;
  if (out < -PI) out = -PI;
  return out;
}

float angle_difference(float a, float b) {
  return wrap_angle(static_cast<float>(static_cast<double>(b) - static_cast<double>(a)));
}

float lerp_angle(float a, float b, float t) { return a + angle_difference(a, b) * t; }

float ease(float v, float target, float rate, float dt) {
  return v + (target - v) * (1.0f - std::exp(-rate * dt));
}

vec3 ease(const vec3& v, const vec3& target, float rate, float dt) {
  return v + (target - v) * (1.0f - std::exp(-rate * dt));
}

float step_toward(float v, float target, float step) {
  if (!(step > 0.0f)) return v;  // a negative or NaN step never moves away
  const float d = target - v;
  if (std::fabs(d) <= step) return target;
  return d > 0.0f ? v + step : v - step;
}

// ---- world coordinates ----------------------------------------------------------------------------

int64_t floor_div(int64_t a, int64_t n) {
  if (n == 0) return 0;
  if (n == -1) return a == INT64_MIN ? INT64_MAX : -a;  // the one quotient that overflows
  int64_t q = a / n;
  const int64_t r = a % n;
  if (r != 0 && ((r < 0) != (n < 0))) --q;
  return q;
}

int64_t mod_pos(int64_t a, int64_t n) {
  if (n == 0 || n == -1 || n == 1) return 0;
  int64_t r = a % n;
  if (r < 0) r = n > 0 ? r + n : r - n;  // r - n cannot overflow for n < 0 and r in (n, 0)
  return r;
}

double fmod_pos(double x, double n) {
  if (n == 0.0) return 0.0;
  const double m = std::fabs(n);
  double r = std::fmod(x, m);
  if (r < 0.0) r += m;
  // A tiny negative remainder rounds up to m; keep the range half-open and consistent with floor.
  if (r >= m) r = std::nextafter(m, 0.0);
  return r;
}

double frac(double x) {
  double r = x - std::floor(x);
  if (r >= 1.0) r = std::nextafter(1.0, 0.0);
  return r;
}

int floor_to_int(double x) {
  if (std::isnan(x)) return 0;
  const double f = std::floor(x);
  if (f >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (f <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(f);
}

// ---- finite checks and saturating conversion ------------------------------------------------------

std::optional<int64_t> saturating_int(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  if (x >= kTwoPow63) return INT64_MAX;
  if (x <= -kTwoPow63) return INT64_MIN;
  return static_cast<int64_t>(x);
}

std::optional<int64_t> round_to_int(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  return saturating_int(std::round(x));
}

std::optional<int64_t> floor_to_int64(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  return saturating_int(std::floor(x));
}

std::optional<int64_t> trunc_to_int(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  return saturating_int(std::trunc(x));
}

float clamp_checked(float v, float lo, float hi) {
  assert(lo <= hi);
  if (hi < lo) {  // release builds: treat inverted bounds as the same range, never undefined
    const float t = lo;
    lo = hi;
    hi = t;
  }
  if (v < lo) return lo;
  if (hi < v) return hi;
  return v;
}

double clamp_checked(double v, double lo, double hi) {
  assert(lo <= hi);
  if (hi < lo) {
    const double t = lo;
    lo = hi;
    hi = t;
  }
  if (v < lo) return lo;
  if (hi < v) return hi;
  return v;
}

}  // namespace engine
