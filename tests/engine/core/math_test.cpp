#include "engine/core/math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace engine {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double DINF = std::numeric_limits<double>::infinity();

void expect_near(const vec3& a, const vec3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

void expect_near(const mat3& a, const mat3& b, float eps = 1e-5f) {
  for (int c = 0; c < 3; ++c) expect_near(a[c], b[c], eps);
}

// ---- rotations ----

TEST(Euler, OrderIsYawThenPitchThenRoll) {
  // The rotation applies roll first, then pitch, then yaw to a vector.
  const vec3 e(0.3f, -1.1f, 0.7f);
  const mat3 ry = mat3(glm::mat4_cast(glm::angleAxis(e.y, vec3(0, 1, 0))));
  const mat3 rx = mat3(glm::mat4_cast(glm::angleAxis(e.x, vec3(1, 0, 0))));
  const mat3 rz = mat3(glm::mat4_cast(glm::angleAxis(e.z, vec3(0, 0, 1))));
  expect_near(basis_from_euler(e), ry * rx * rz);
  expect_near(mat3(glm::mat4_cast(quat_from_euler(e))), ry * rx * rz);
  // Yaw alone: a figure facing +z turns to face (sin h, 0, cos h).
  expect_near(basis_from_euler(vec3(0, 0.5f, 0)) * vec3(0, 0, 1), vec3(std::sin(0.5f), 0, std::cos(0.5f)));
  // Pitch alone turns +z downward for a positive angle about x (y up): Rx maps z to (0, -sin, cos).
  expect_near(basis_from_euler(vec3(0.5f, 0, 0)) * vec3(0, 0, 1), vec3(0, -std::sin(0.5f), std::cos(0.5f)));
}

TEST(Euler, RoundTripsIncludingGimbalLock) {
  const vec3 cases[] = {{0.f, 0.f, 0.f}, {0.3f, -1.1f, 0.7f}, {-1.2f, 2.9f, -3.0f}, {1.0f, 0.f, 0.f},
                        {PI / 2, 0.8f, 0.f}, {-PI / 2, -0.4f, 0.f}, {PI / 2, 0.5f, 0.3f}};
  for (const vec3& e : cases) {
    const mat3 b = basis_from_euler(e);
    const vec3 back = euler_from_basis(b);
    // At +-90 degrees pitch the angles are not unique; the basis they make must be the same.
    expect_near(basis_from_euler(back), b, 2e-3f);
    EXPECT_TRUE(finite(back));
  }
}

// ---- transform records ----

TEST(TransformRecord, RowMajorLayoutBothWays) {
  Transform3D t;
  t.basis = mat3(vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9));  // columns x, y, z
  t.origin = vec3(10, 11, 12);
  float rec[12];
  write_transform_record(t, rec);
  // Row r: x column's component r, y's, z's, origin's.
  const float expected[12] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rec[i], expected[i]) << i;
  EXPECT_EQ(read_transform_record(rec), t);
}

TEST(Transform3D, InverseAndMat4) {
  Transform3D t{basis_from_euler(vec3(0.4f, 1.3f, -0.2f)) * 2.5f, vec3(-490.25f, 3.0f, -686.75f)};
  const Transform3D id = t * t.inverse();
  expect_near(id.basis, mat3(1.0f), 1e-4f);
  expect_near(id.origin, vec3(0.0f), 1e-3f);
  const vec3 p(1, 2, 3);
  expect_near(t.inverse() * (t * p), p, 1e-3f);
  const Transform3D back = Transform3D::from_mat4(t.to_mat4());
  EXPECT_EQ(back, t);
  expect_near(vec3(t.to_mat4() * vec4(p, 1.0f)), t * p, 1e-3f);
  // A collapsed basis still inverts to finite numbers.
  Transform3D flat{mat3(vec3(1, 0, 0), vec3(0, 0, 0), vec3(0, 0, 1)), vec3(1, 2, 3)};
  const Transform3D inv = flat.inverse();
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(finite(inv.basis[c]));
  EXPECT_TRUE(finite(inv.origin));
}

// ---- quaternions ----

TEST(ShortestArc, MapsFromOntoToIncludingOpposites) {
  const struct {
    vec3 from, to;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {0, 0, 1}},    {{0, 1, 0}, {0, -1, 0}},
      {{1, 0, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, 0, -1}},   {{0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0}},
      {{1, 2, 3}, {-3, 0, 1}},  // not unit: directions count
  };
  for (const auto& c : cases) {
    const quat q = shortest_arc(c.from, c.to);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    expect_near(q * glm::normalize(c.from), glm::normalize(c.to), 1e-4f);
  }
  // The shortest arc turns about the common normal, by the angle between them.
  const quat q = shortest_arc(vec3(1, 0, 0), vec3(0, 1, 0));
  EXPECT_NEAR(glm::angle(q), PI / 2, 1e-5f);
  // A zero vector has no direction: no turn, no NaN.
  const quat z = shortest_arc(vec3(0.0f), vec3(0, 1, 0));
  EXPECT_EQ(z, quat(1, 0, 0, 0));
}

TEST(Slerp, EndsMidpointAndShorterWay) {
  const quat a = glm::angleAxis(0.0f, vec3(0, 1, 0));
  const quat b = glm::angleAxis(1.0f, vec3(0, 1, 0));
  EXPECT_NEAR(glm::angle(slerp(a, b, 0.5f)), 0.5f, 1e-5f);
  expect_near(slerp(a, b, 1.0f) * vec3(0, 0, 1), b * vec3(0, 0, 1));
  // -b is the same rotation: the path must not go the long way round.
  const quat mid = slerp(a, -b, 0.5f);
  expect_near(mid * vec3(0, 0, 1), glm::angleAxis(0.5f, vec3(0, 1, 0)) * vec3(0, 0, 1));
  // Nearly equal quaternions do not divide by zero.
  const quat c = slerp(a, a, 0.3f);
  EXPECT_NEAR(glm::length(c), 1.0f, 1e-6f);
}

// ---- scalar notation ----

TEST(Scalar, Smoothstep) {
  const struct {
    float a, b, x, want;
  } cases[] = {
      {0, 1, -1, 0}, {0, 1, 0, 0}, {0, 1, 0.5f, 0.5f}, {0, 1, 0.25f, 0.15625f}, {0, 1, 1, 1}, {0, 1, 5, 1},
      {2, 4, 3, 0.5f}, {3, 3, 3, 0}, {3, 3, 3.1f, 1}, {10, 5, 7.5f, 0.5f}, {10, 5, 11, 0}, {10, 5, 4, 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(smoothstep(c.a, c.b, c.x), c.want, 1e-6f) << c.a << " " << c.b << " " << c.x;
  EXPECT_EQ(smoothstep(0, 1, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(Scalar, AnglesWrapAlongTheShorterArc) {
  const struct {
    float a, want;
  } wraps[] = {{0, 0}, {PI, -PI}, {-PI, -PI}, {3 * PI / 2, -PI / 2}, {-3 * PI / 2, PI / 2}, {TAU, 0}, {-TAU - 1, -1},
               {101 * PI + 0.5f, -PI + 0.5f}};
  for (const auto& w : wraps) EXPECT_NEAR(wrap_angle(w.a), w.want, 2e-4f) << w.a;
  for (float a = -50.0f; a < 50.0f; a += 0.37f) {
    const float r = wrap_angle(a);
    EXPECT_GE(r, -PI);
    EXPECT_LT(r, PI);
  }
  EXPECT_NEAR(angle_difference(3.0f, -3.0f), TAU - 6.0f, 1e-5f);   // forward through pi
  EXPECT_NEAR(angle_difference(-3.0f, 3.0f), -(TAU - 6.0f), 1e-5f);
  EXPECT_NEAR(angle_difference(0.1f, 0.4f), 0.3f, 1e-6f);
  // Halfway from 170 to -170 degrees is 180, not 0.
  const float deg = PI / 180.0f;
  EXPECT_NEAR(std::fabs(wrap_angle(lerp_angle(170 * deg, -170 * deg, 0.5f))), PI, 1e-5f);
  EXPECT_NEAR(lerp_angle(0.2f, 0.6f, 0.25f), 0.3f, 1e-6f);
}

TEST(Scalar, EaseAndStepToward) {
  EXPECT_NEAR(ease(0.0f, 10.0f, 2.0f, 0.5f), 10.0f * (1.0f - std::exp(-1.0f)), 1e-5f);
  EXPECT_EQ(ease(3.0f, 10.0f, 5.0f, 0.0f), 3.0f);
  EXPECT_NEAR(ease(0.0f, 10.0f, 1000.0f, 1.0f), 10.0f, 1e-5f);
  expect_near(ease(vec3(0), vec3(2, 4, -6), std::log(2.0f), 1.0f), vec3(1, 2, -3));

  const struct {
    float v, target, step, want;
  } steps[] = {{0, 10, 3, 3}, {9, 10, 3, 10}, {10, 0, 4, 6}, {1, 0, 4, 0}, {5, 5, 1, 5}, {2, 8, -1, 2}, {2, 8, 0, 2}};
  for (const auto& s : steps) EXPECT_EQ(step_toward(s.v, s.target, s.step), s.want) << s.v << "->" << s.target;
}

// ---- world coordinates (most of the world lies at negative x and z) ----

TEST(WorldCoordinates, IntegerFloorAndModulo) {
  const struct {
    int64_t a, n, div, mod;
  } cases[] = {
      {-1, 61, -1, 60}, {0, 61, 0, 0}, {60, 61, 0, 60}, {61, 61, 1, 0}, {-61, 61, -1, 0}, {-62, 61, -2, 60},
      {7, 3, 2, 1},     {-7, 3, -3, 2}, {7, -3, -3, 1},  {-7, -3, 2, 2},
      {INT64_MIN, 1, INT64_MIN, 0}, {INT64_MIN, -1, INT64_MAX, 0}, {INT64_MIN, INT64_MIN, 1, 0},
      {-1, INT64_MIN, 0, INT64_MAX}, {5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(floor_div(c.a, c.n), c.div) << c.a << " / " << c.n;
    EXPECT_EQ(mod_pos(c.a, c.n), c.mod) << c.a << " mod " << c.n;
  }
}

TEST(WorldCoordinates, RealModuloFracAndCells) {
  const struct {
    double x, n, want;
  } mods[] = {{-1.0, 61.0, 60.0}, {-0.5, 400.0, 399.5}, {-490.25, 400.0, 309.75}, {800.0, 400.0, 0.0},
              {5.5, -2.0, 1.5},   {3.0, 0.0, 0.0}};
  for (const auto& m : mods) EXPECT_DOUBLE_EQ(fmod_pos(m.x, m.n), m.want) << m.x;
  // A tiny negative remainder must not round up to n itself.
  EXPECT_LT(fmod_pos(-1e-20, 61.0), 61.0);
  EXPECT_GE(fmod_pos(-1e-20, 61.0), 0.0);

  const struct {
    double x, want;
  } fracs[] = {{-0.5, 0.5}, {-0.25, 0.75}, {1.25, 0.25}, {-3.0, 0.0}, {0.0, 0.0}};
  for (const auto& f : fracs) EXPECT_DOUBLE_EQ(frac(f.x), f.want) << f.x;
  EXPECT_LT(frac(-1e-20), 1.0);

  // 400 m quarter cells of negative coordinates (START is (-490.25, -686.75)).
  const struct {
    double x;
    int cell;
  } cells[] = {{-0.5, -1}, {-490.25 / 400.0, -2}, {-686.75 / 400.0, -2}, {-400.0 / 400.0, -1}, {0.0, 0},
               {399.9 / 400.0, 0}, {-1e-9, -1}};
  for (const auto& c : cells) EXPECT_EQ(floor_to_int(c.x), c.cell) << c.x;
  EXPECT_EQ(floor_to_int(NaN), 0);
  EXPECT_EQ(floor_to_int(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(floor_to_int(-DINF), std::numeric_limits<int>::min());
}

TEST(SaturatingConversion, NonFiniteIsRejectedAndRangeClamps) {
  const struct {
    double x;
    std::optional<int64_t> round, floor, trunc, sat;
  } cases[] = {
      {NaN, {}, {}, {}, {}},
      {DINF, {}, {}, {}, {}},
      {-DINF, {}, {}, {}, {}},
      {2.5, 3, 2, 2, 2},
      {-2.5, -3, -3, -2, -2},
      {-0.5, -1, -1, 0, 0},
      {0.49999999999999994, 0, 0, 0, 0},
      {1e300, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
      {-1e300, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN},
      {9223372036854775808.0, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
      {-9223372036854775808.0, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_to_int(c.x), c.round) << c.x;
    EXPECT_EQ(floor_to_int64(c.x), c.floor) << c.x;
    EXPECT_EQ(trunc_to_int(c.x), c.trunc) << c.x;
    EXPECT_EQ(saturating_int(c.x), c.sat) << c.x;
  }
}

TEST(ClampChecked, OrdinaryAndInvertedBounds) {
  EXPECT_EQ(clamp_checked(5.0f, 0.0f, 3.0f), 3.0f);
  EXPECT_EQ(clamp_checked(-5.0f, 0.0f, 3.0f), 0.0f);
  EXPECT_EQ(clamp_checked(1.5, 0.0, 3.0), 1.5);
#ifdef NDEBUG
  // Release builds treat inverted bounds as the same range instead of undefined behaviour.
  EXPECT_EQ(clamp_checked(5.0f, 3.0f, 0.0f), 3.0f);
  EXPECT_EQ(clamp_checked(-1.0, 3.0, 0.0), 0.0);
  EXPECT_EQ(clamp_checked(1.0, 3.0, 0.0), 1.0);
#endif
}

}  // namespace
}  // namespace engine
