#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "characters/walker.h"
#include "figure_fixture.h"

namespace {

using city::walker;
using engine::quat;
using engine::vec2;
using engine::vec3;
using figure_test::joint_at;
using figure_test::rotation_gap;

struct Built {
  walker w;
  explicit Built(int seed = 0) { w.build(figure_test::coded(), seed); }
};

// Bone k's position in the frame of bone `frame`.
vec3 in_frame(const walker& w, int frame, int k) {
  return w.rig->bone_global_pose(frame).inverse() * w.rig->bone_global_pose(k).origin;
}

vec3 hold_of(const walker& w) {
  const vec3* v = w.finish->param_as<vec3>("hold");
  return v != nullptr ? *v : vec3(-99.0f);
}
float joy_of(const walker& w) {
  const float* f = w.finish->param_as<float>("joy");
  return f != nullptr ? *f : -99.0f;
}

// ---- gait ----------------------------------------------------------------------------------------

TEST(WalkerGait, CycleLengthAndStanceShareAtThreeSpeeds) {
  struct Case {
    float speed, length, stance;
  } cases[] = {{0.3f, 1.32f * 0.39f, 0.55f}, {1.44f, 1.32f, 0.55f}, {3.9f, 2.14f, 0.365f}};
  constexpr float DT = 1.0f / 240.0f;
  // The left foot's pitch under the hips: the heel strikes when its cycle starts (the phase wraps),
  // and the foot tips furthest onto its toe as it leaves the ground, at the stance share.
  auto foot_pitch = [](const walker& w) {
    const vec3 toes = glm::inverse(w.rig->bone_global_pose(walker::HIPS).basis) *
                      w.rig->bone_global_pose(walker::FOOT_L).basis * vec3(0.0f, 0.0f, 1.0f);
    return std::atan2(-toes.y, toes.z);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Built b;
    walker& w = b.w;
    for (int i = 0; i < 1200; ++i) w.pose(DT, c.speed, 0.0f, 0.0f);  // settle the stride and effort
    float last = w.phase;
    while (!(w.phase < last)) {
      last = w.phase;
      w.pose(DT, c.speed, 0.0f, 0.0f);
    }
    int steps = 0;
    float lowest = 10.0f, toe_off = -1.0f;
    do {
      last = w.phase;
      w.pose(DT, c.speed, 0.0f, 0.0f);
      if (foot_pitch(w) < lowest && w.phase >= last) {
        lowest = foot_pitch(w);
        toe_off = w.phase / engine::TAU;
      }
      ++steps;
    } while (!(w.phase < last));
    EXPECT_NEAR(static_cast<float>(steps) * DT * c.speed, c.length, c.speed * DT * 1.5f);
    EXPECT_NEAR(toe_off, c.stance, 0.01f);
    EXPECT_NEAR(lowest, -0.39f * std::min(1.0f, c.speed / 1.44f), 0.01f);
  }
}

TEST(WalkerGait, BackwardTurningAndLanding) {
  Built b;
  walker& w = b.w;
  w.pose(0.01f, -1.0f, 0.0f, 0.0f);
  EXPECT_GT(w.phase, engine::PI);  // ran backward from 0 and wrapped
  // Turning on the spot at 4.5 rad/s or faster steps at 19.35 rad/s.
  Built t;
  const float before = t.w.pivot_phase;
  t.w.pose(0.01f, 0.0f, 0.0f, 0.0f, false, false, 0, 0, false, 0, walker::NO_GROUND, 6.0f);
  EXPECT_NEAR(t.w.pivot_phase - before, 0.1935f, 1e-5f);
  // In the air the arms lift outward; touching down starts the landing dip.
  Built a;
  a.w.pose(0.01f, 0.0f, 0.5f, 0.0f);
  EXPECT_LT(rotation_gap(a.w, walker::ARM_L, vec3(a.w.rotation(walker::ARM_L).x, 0.0f, 0.107f + 0.24f)),
            1e-4f);
  const float standing = 0.931f;
  a.w.pose(0.01f, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(a.w.landing, 1.0f - 0.0365f, 1e-6f);
  for (int i = 0; i < 13; ++i) a.w.pose(0.01f, 0.0f, 0.0f, 0.0f);
  EXPECT_LT(joint_at(a.w, walker::HIPS).y, standing - 0.05f);
}

// ---- leg solve -----------------------------------------------------------------------------------

TEST(WalkerLegs, SolvePutsTheAnkleOnTheGoalWithinTheKneeClamp) {
  const float T = walker::THIGH, B = walker::SHIN;
  const float knee_min = std::acos(walker::KNEE_MAX_COS), knee_max = std::acos(walker::KNEE_MIN_COS);
  struct Case {
    float forward, down;
    int clamp;  // 0 reached, 1 too far (straightest), -1 too near (most bent)
  } cases[] = {{0.0f, 0.6f, 0}, {0.25f, 0.7f, 0}, {-0.3f, 0.6f, 0},  {0.1f, 0.35f, 0},
               {0.0f, 0.9f, 1}, {0.6f, 0.7f, 1},  {0.0f, 0.825f, 1}, {0.05f, 0.1f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.forward << ", " << c.down);
    const walker::Leg leg = walker::leg_solve(c.forward, c.down);
    EXPECT_GE(leg.knee, knee_min - 1e-5f);
    EXPECT_LE(leg.knee, knee_max + 1e-5f);
    // Forward kinematics in the leg's plane: a positive pitch swings a bone back (toward -z).
    const vec3 knee(0.0f, -T * std::cos(leg.hip), -T * std::sin(leg.hip));
    const vec3 ankle =
        knee + vec3(0.0f, -B * std::cos(leg.hip + leg.knee), -B * std::sin(leg.hip + leg.knee));
    const vec3 goal(0.0f, -c.down, c.forward);
    if (c.clamp == 0) {
      EXPECT_LT(glm::distance(ankle, goal), 1e-4f);
    } else {
      EXPECT_NEAR(leg.knee, c.clamp > 0 ? knee_min : knee_max, 1e-5f);
      // Still aimed at the goal, at the length the clamped knee allows.
      EXPECT_LT(glm::length(glm::cross(glm::normalize(ankle), glm::normalize(goal))), 1e-4f);
      EXPECT_NEAR(glm::length(ankle), std::sqrt(T * T + B * B + 2 * T * B * std::cos(leg.knee)), 1e-4f);
    }
  }
}

TEST(WalkerLegs, FeetStandOnTheMeasuredGround) {
  // The right foot on a step 0.1 m up, the left 0.05 m down; the hips sink to the lower foot.
  const walker::Patch patch{0.1f, 0.1f, -0.05f, -0.05f};
  Built b;
  walker& w = b.w;
  for (int i = 0; i < 120; ++i) w.pose(1.0f / 60.0f, 0.0f, 0.0f, 0.0f, false, false, 0, 0, false, 0, patch);
  EXPECT_NEAR(w.soles.x, 0.1f, 1e-4f);
  EXPECT_NEAR(w.soles.y, -0.05f, 1e-4f);
  // Each ankle sits 0.096 m over its own ground point, so that the sole reaches it; the standing
  // balance sway tilts the hips, and the sockets with them, by a few millimetres.
  EXPECT_NEAR(joint_at(w, walker::FOOT_R).y, 0.1f + 0.096f, 4e-3f);
  EXPECT_NEAR(joint_at(w, walker::FOOT_L).y, -0.05f + 0.096f, 4e-3f);
  EXPECT_NEAR(joint_at(w, walker::FOOT_R).y - joint_at(w, walker::FOOT_L).y, 0.15f, 8e-3f);
  // A non-finite patch switches measuring off and zeroes the ground terms at once.
  w.pose(1.0f / 60.0f, 0.0f, 0.0f, 0.0f, false, false, 0, 0, false, 0,
         walker::Patch{0.0f, INFINITY, 0.0f, 0.0f});
  EXPECT_EQ(w.soles, vec2(0.0f));
  EXPECT_EQ(w.foot_pitch, vec2(0.0f));
  // A tilted patch tips the feet to the slope.
  for (int i = 0; i < 120; ++i)
    w.pose(1.0f / 60.0f, 0.0f, 0.0f, 0.0f, false, false, 0, 0, false, 0,
           walker::Patch{0.0f, 0.07f, 0.0f, 0.07f});
  EXPECT_NEAR(w.foot_pitch.x, -std::atan2(0.07f, 0.7f), 1e-4f);
}

TEST(WalkerLegs, ZeroTimeStepLeavesSmoothedStateUnchanged) {
  Built b;
  walker& w = b.w;
  const walker::Patch patch{0.02f, 0.05f, -0.01f, 0.03f};
  for (int i = 0; i < 50; ++i)
    w.pose(1.0f / 60.0f, 1.1f, 0.0f, 0.0f, false, false, 0.4f, 0.1f, false, 0.1f, patch, 0.8f);
  w.act(0);
  walker::Patch other{0.2f, 0.2f, 0.2f, 0.2f};
  auto snapshot = [](const walker& f) {
    return std::vector<float>{f.phase,        static_cast<float>(f.sway),
                              f.soles.x,      f.soles.y,
                              f.foot_pitch.x, f.foot_pitch.y,
                              f.pivot,        f.pivot_phase,
                              f.push_off,     f.banking,
                              f.breath_turn,  f.step_height,
                              f.effort,       f.stride_weight,
                              f.landing,      f.reading,
                              f.returning,    f.expression,
                              f.clutch,       f.fingers.x,
                              f.fingers.y,    f.fingers.z,
                              f.hair_swing.x, f.hair_swing.y};
  };
  const std::vector<float> before = snapshot(w);
  // Different targets everywhere, but no time to move toward them.
  w.pose(0.0f, 1.1f, 0.0f, 0.0f, false, true, -0.9f, 0.3f, false, 0.3f, other, 3.0f);
  EXPECT_EQ(snapshot(w), before);
}

// ---- seated and mounted ----------------------------------------------------------------------------

TEST(WalkerSeats, BenchAndCarSeatTargets) {
  struct Joint {
    int right, left;
    vec3 euler;  // at side s: components given for the left side, the right mirrors yaw and roll
  };
  struct Case {
    const char* what;
    bool bench;
    std::vector<Joint> joints;
    float grip;
  } cases[] = {
      {"bench",
       true,
       {{walker::THIGH_R, walker::THIGH_L, {-1.501f, 0.0f, 0.063f}},
        {walker::SHIN_R, walker::SHIN_L, {1.405f, 0.0f, 0.0f}},
        {walker::FOOT_R, walker::FOOT_L, {0.0f, 0.0f, 0.0f}},
        {walker::ARM_R, walker::ARM_L, {-0.241f, -0.19f, 0.0f}},
        {walker::ELBOW_R, walker::ELBOW_L, {-1.16f, -0.139f, -0.052f}},
        {walker::PALM_R, walker::PALM_L, {0.161f, -0.591f, 0.0f}}},
       0.12f},
      {"car seat",
       false,
       {{walker::THIGH_R, walker::THIGH_L, {-1.619f, 0.0f, 0.063f}},
        {walker::SHIN_R, walker::SHIN_L, {0.558f, 0.0f, 0.0f}},
        {walker::FOOT_R, walker::FOOT_L, {0.86f, 0.0f, 0.0f}},
        {walker::ARM_R, walker::ARM_L, {-0.83f, 0.0f, 0.107f}},
        {walker::ELBOW_R, walker::ELBOW_L, {-0.48f, 0.0f, 0.0f}},
        {walker::PALM_R, walker::PALM_L, {0.0f, 0.0f, 0.0f}}},
       0.88f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b;
    walker& w = b.w;
    w.customize(0, 2);  // an athletic build: its proportions give way to 1 in the seat
    w.act(1);
    for (int i = 0; i < 5; ++i) w.pose(0.05f, 0.0f, 0.0f, 1.0f, false, true, 0, 0, c.bench);
    for (const Joint& j : c.joints) {
      EXPECT_LT(rotation_gap(w, j.left, j.euler), 1e-4f) << j.left;
      EXPECT_LT(rotation_gap(w, j.right, vec3(j.euler.x, -j.euler.y, -j.euler.z)), 1e-4f) << j.right;
    }
    EXPECT_NEAR(hold_of(w).x, c.grip, 1e-6f);
    EXPECT_EQ(w.rig->transform.basis, engine::mat3(1.0f));
    EXPECT_FALSE(w.pack->visible);
    EXPECT_EQ(w.reading, 0.0f);
    EXPECT_FALSE(w.phone->visible);
    EXPECT_EQ(w.gesture, 0);
    EXPECT_EQ(w.returning, 0.0f);
  }
}

TEST(WalkerSeats, RidingPutsTheHelmetOnUntilThePoseOffTheBike) {
  Built b(3);  // cap and braids
  walker& w = b.w;
  engine::Transform3D bar = engine::Transform3D::translated(vec3(0.0f, 0.95f, 0.5f));
  w.pose(0.016f, 0.0f, 0.0f, 1.0f, true);
  w.riding(bar, 0.3f);
  EXPECT_TRUE(w.helmet->visible);
  EXPECT_FALSE(w.cap->visible);
  EXPECT_FALSE(w.hairstyles[2]->visible);
  EXPECT_EQ(w.accessory, 0);
  EXPECT_EQ(w.hairstyle, 3);
  EXPECT_NEAR(w.rotation(walker::SPINE).z, 0.048f, 1e-5f);
  EXPECT_NEAR(w.rotation(walker::HEAD).z, -0.165f, 1e-5f);
  w.pose(0.016f, 0.0f, 0.0f, 1.0f, true);
  EXPECT_TRUE(w.helmet->visible);  // still on the bike
  w.pose(0.016f, 0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(w.helmet->visible);
  EXPECT_TRUE(w.cap->visible);
  EXPECT_TRUE(w.hairstyles[2]->visible);
}

TEST(WalkerSeats, PassengerTravelAndRelax) {
  Built b;
  walker& w = b.w;
  w.pose(0.016f, 0.0f, 0.0f, 1.0f);
  for (int i = 0; i < 400; ++i) w.travel(0.02f, 0.0f, -13.0f);  // braking hard
  EXPECT_NEAR(w.seat_load.y, -1.0f, 0.004f);
  EXPECT_NEAR(w.rotation(walker::SPINE).x, 0.174f, 1e-3f);
  EXPECT_NEAR(w.rotation(walker::HEAD).x, -0.129f, 1e-3f);
  // Within reach of the target nothing is written.
  w.turn("spine", 0.5f);
  w.travel(0.02f, 0.0f, -13.0f);
  EXPECT_NEAR(w.rotation(walker::SPINE).x, 0.5f, 1e-5f);
  // A steady 12 m/s² to the side brings the load toward 1 at rate 6.
  Built side;
  side.w.travel(0.1f, 12.0f, 0.0f);
  EXPECT_NEAR(side.w.seat_load.x, 1.0f - std::exp(-0.6f), 1e-5f);
}

TEST(WalkerSeats, RelaxedHandsGiveWayToTheNextPosesGrip) {
  // Relaxing writes the loose grip straight to the material; the next pose in the car seat must
  // write its own grip again, although its hands equal what it sent before.
  Built b;
  walker& w = b.w;
  w.pose(0.016f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(hold_of(w), vec3(0.88f, 0.88f, 0.0f));
  w.relax();
  EXPECT_EQ(hold_of(w), vec3(0.1f, 0.1f, 0.0f));
  EXPECT_LT(rotation_gap(w, walker::ELBOW_L, {-1.16f, -0.14f, -0.06f}), 1e-4f);
  w.pose(0.016f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(hold_of(w), vec3(0.88f, 0.88f, 0.0f));
  // Relaxing before a pose leaves nothing on the arms.
  Built c;
  c.w.relax();
  c.w.pose(0.016f, 0.0f, 0.0f, 1.0f);
  EXPECT_LT(rotation_gap(c.w, walker::ELBOW_L, {-0.48f, 0.0f, 0.0f}), 1e-4f);
}

// ---- phone and gestures ----------------------------------------------------------------------------

TEST(WalkerGestures, LifecycleTable) {
  struct Case {
    const char* what;
    int which;
    float seconds;
    float velocity, jump, seat;
    bool viewing;
    int after;  // gesture when the time is up
  } cases[] = {
      {"wave runs", 1, 2.4f, 0, 0, 0, false, 1},
      {"wave ends at 2.5 s", 1, 2.6f, 0, 0, 0, false, 0},
      {"dance runs", 2, 11.9f, 0, 0, 0, false, 2},
      {"dance ends at 12 s", 2, 12.1f, 0, 0, 0, false, 0},
      {"cheer ends at 2.5 s", 3, 2.6f, 0, 0, 0, false, 0},
      {"clap runs", 4, 3.9f, 0, 0, 0, false, 4},
      {"clap ends at 4 s", 4, 4.1f, 0, 0, 0, false, 0},
      {"an unknown gesture runs like a wave", 7, 2.4f, 0, 0, 0, false, 7},
      {"and ends like one", 7, 2.6f, 0, 0, 0, false, 0},
      {"walking at 0.1 m/s ends it", 1, 0.02f, 0.1f, 0, 0, false, 0},
      {"0.07 m/s does not", 1, 0.5f, 0.07f, 0, 0, false, 1},
      {"leaving the ground ends it", 2, 0.02f, 0, 0.02f, 0, false, 0},
      {"sitting ends it", 4, 0.02f, 0, 0, 0.1f, false, 0},
      {"the phone ends it", 3, 0.02f, 0, 0, 0, true, 0},
  };
  constexpr float DT = 0.02f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b;
    walker& w = b.w;
    w.act(c.which);
    const int steps = static_cast<int>(std::lround(c.seconds / DT));
    for (int i = 0; i < steps; ++i) w.pose(DT, c.velocity, c.jump, c.seat, false, c.viewing);
    EXPECT_EQ(w.gesture, c.after);
  }
  // The envelopes: a wave smiles at 0.78, a cheer fully, an unknown gesture not at all.
  const struct {
    int which;
    float joy;
  } smiles[] = {{1, 0.78f}, {2, 0.78f}, {3, 1.0f}, {4, 0.78f}, {7, 0.0f}};
  for (const auto& s : smiles) {
    Built b;
    b.w.act(s.which);
    for (int i = 0; i < 50; ++i) b.w.pose(DT, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(joy_of(b.w), s.joy, 1e-5f) << s.which;
  }
}

TEST(WalkerGestures, BlendBackAfterAGestureEnds) {
  constexpr float DT = 0.01f;
  Built b;
  walker& w = b.w;
  w.act(1);
  for (int i = 0; i < 100; ++i) w.pose(DT, 0.0f, 0.0f, 0.0f);
  const quat waving = w.orientation(walker::ARM_L);
  w.pose(DT, 0.5f, 0.0f, 0.0f);  // stepping off ends the wave
  EXPECT_EQ(w.gesture, 0);
  EXPECT_NEAR(w.returning, 1.0f - 4.8f * DT, 1e-6f);
  // Still nearly where the wave held it, then back in the stride within 1 / 4.8 s.
  EXPECT_LT(2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(w.orientation(walker::ARM_L), waving)))),
            0.05f);
  for (int i = 0; i < 21; ++i) w.pose(DT, 0.5f, 0.0f, 0.0f);
  EXPECT_EQ(w.returning, 0.0f);
  EXPECT_GT(2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(w.orientation(walker::ARM_L), waving)))),
            1.0f);
  // In the air it returns at 8 a second; a seated figure does not blend at all.
  Built air;
  air.w.act(2);
  for (int i = 0; i < 10; ++i) air.w.pose(DT, 0.0f, 0.0f, 0.0f);
  air.w.pose(DT, 0.0f, 0.3f, 0.0f);
  EXPECT_NEAR(air.w.returning, 1.0f - 8.0f * DT, 1e-6f);
  Built seated;
  seated.w.act(4);
  for (int i = 0; i < 10; ++i) seated.w.pose(DT, 0.0f, 0.0f, 0.0f);
  seated.w.pose(DT, 0.0f, 0.0f, 0.5f);
  EXPECT_EQ(seated.w.returning, 0.0f);
}

TEST(WalkerGestures, DancersOnTheShowClockMoveInStep) {
  constexpr float DT = 0.02f;
  auto dancer = [&](int lead, double clock) {
    auto b = std::make_unique<Built>();
    for (int i = 0; i < lead; ++i) b->w.pose(DT, 0.0f, 0.0f, 0.0f);
    b->w.act(2);
    b->w.sync_time = clock;
    for (int i = lead; i < 200; ++i) b->w.pose(DT, 0.0f, 0.0f, 0.0f);
    return b;
  };
  auto early = dancer(0, 3.3), late = dancer(60, 3.3);
  EXPECT_NE(early->w.beat, late->w.beat);
  EXPECT_LT(rotation_gap(early->w, walker::SPINE, late->w.rotation(walker::SPINE)), 1e-5f);
  auto own = dancer(60, -1.0);
  EXPECT_GT(rotation_gap(early->w, walker::SPINE, own->w.rotation(walker::SPINE)), 1e-3f);
}

TEST(WalkerGestures, ClappingPalmsMeetInFrontOfTheChest) {
  constexpr float DT = 0.01f;
  Built b;
  walker& w = b.w;
  w.act(4);
  for (int i = 0; i < 150; ++i) {
    w.pose(DT, 0.0f, 0.0f, 0.0f);
    if (w.beat < 0.5f || w.beat > 3.5f) continue;  // the envelope is 1 in between
    const float open = 0.5f + 0.5f * std::cos(2.0f * engine::TAU * w.beat);
    const vec3 right = in_frame(w, walker::SPINE, walker::PALM_R),
               left = in_frame(w, walker::SPINE, walker::PALM_L);
    EXPECT_NEAR(left.x, 0.035f + 0.184f * open, 2e-4f) << w.beat;
    EXPECT_NEAR(right.x, -(0.035f + 0.184f * open), 2e-4f) << w.beat;
    EXPECT_NEAR(left.y, 0.34f + 0.055f * open, 2e-4f);
    EXPECT_NEAR(left.z, 0.375f + 0.042f * open, 2e-4f);
  }
}

TEST(WalkerGestures, PhoneShowsWhileReading) {
  constexpr float DT = 0.01f;
  Built b;
  walker& w = b.w;
  for (int i = 0; i < 7; ++i) w.pose(DT, 0.0f, 0.0f, 0.0f, false, true);
  EXPECT_FALSE(w.phone->visible);
  w.pose(DT, 0.0f, 0.0f, 0.0f, false, true);  // 0.08 s
  EXPECT_TRUE(w.phone->visible);
  EXPECT_EQ(w.phone->mesh, walker::handset_model());
  for (int i = 0; i < 60; ++i) w.pose(DT, 0.0f, 0.0f, 0.0f, false, true);
  // Written only on a change: the last write came just before the weight reached 1.
  EXPECT_NEAR(hold_of(w).z, 1.0f, 2e-3f);
  EXPECT_NEAR(hold_of(w).y, 0.67f, 2e-3f);
  for (int i = 0; i < 20; ++i) w.pose(DT, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(w.phone->visible);
  for (int i = 0; i < 2; ++i) w.pose(DT, 0.0f, 0.0f, 0.0f);  // 0.22 s after
  EXPECT_FALSE(w.phone->visible);
}

// ---- arm reach -----------------------------------------------------------------------------------

TEST(WalkerReach, PalmOnItsTargetOrClamped) {
  Built b;
  walker& w = b.w;
  w.set_position(vec3(3.0f, 0.5f, -2.0f));
  w.set_rotation_scale(vec3(0.0f, 0.7f, 0.0f));
  w.pose(0.0f, 0.0f, 0.0f, 0.0f);
  const engine::Transform3D to_world = w.global_transform() * w.rig->transform;
  struct Case {
    int side;
    vec3 offset;  // from the shoulder, in the figure's frame
    float palm;
  } cases[] = {{1, {0.1f, -0.1f, 0.35f}, 0.066f},
               {-1, {-0.2f, 0.05f, 0.3f}, 0.109f},
               {1, {0.4f, 0.3f, 0.6f}, 0.066f},
               {-1, {0.0f, -0.05f, 0.08f}, 0.066f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " " << c.offset.x << "," << c.offset.y << "," << c.offset.z);
    w.pose(0.0f, 0.0f, 0.0f, 0.0f);
    const int arm = walker::limb(c.side, 0);
    const vec3 shoulder = w.rig->bone_global_pose(walker::SPINE) * w.rig->bone(arm)->pose_position;
    const vec3 goal = shoulder + c.offset;
    w.reach_for(to_world * goal, 1.0f, c.side, c.palm);
    const vec3 axis = glm::normalize(c.offset);
    const float d = std::clamp(glm::length(c.offset) - c.palm, 0.12f, 0.554f);
    const vec3 wrist = joint_at(w, walker::limb(c.side, 2));
    EXPECT_LT(glm::distance(wrist, shoulder + axis * d), 1e-3f);
    // The palm points on along the reach, and the elbow bends out to its own side and down.
    EXPECT_LT(glm::length(w.rig->bone_global_pose(walker::limb(c.side, 2)).basis * vec3(0, -1, 0) - axis),
              1e-3f);
    const vec3 elbow = joint_at(w, walker::limb(c.side, 1)) - shoulder;
    const vec3 bend = elbow - axis * glm::dot(elbow, axis);
    EXPECT_GT(bend.x * static_cast<float>(c.side), 0.0f);
    EXPECT_LT(bend.y, 0.0f);
    EXPECT_GT(glm::length(bend), 0.005f);  // never fully straight
  }
  // Half the weight leaves each arm bone halfway between the pose and the solve.
  const vec3 target = to_world * (w.rig->bone_global_pose(walker::SPINE) * vec3(0.1f, 0.2f, 0.4f));
  w.pose(0.0f, 0.0f, 0.0f, 0.0f);
  const quat posed[3] = {w.orientation(walker::ARM_L), w.orientation(walker::ELBOW_L),
                         w.orientation(walker::PALM_L)};
  w.reach_for(target, 1.0f, 1);
  const quat solved[3] = {w.orientation(walker::ARM_L), w.orientation(walker::ELBOW_L),
                          w.orientation(walker::PALM_L)};
  w.pose(0.0f, 0.0f, 0.0f, 0.0f);
  w.reach_for(target, 0.5f, 1);
  for (int k = 0; k < 3; ++k)
    EXPECT_GT(std::fabs(glm::dot(w.orientation(walker::ARM_L + k), engine::slerp(posed[k], solved[k], 0.5f))),
              1.0f - 1e-6f);
  w.pose(0.0f, 0.0f, 0.0f, 0.0f);
  w.reach_for(target, 0.0f, 1);
  EXPECT_EQ(w.orientation(walker::ARM_L), posed[0]);
}

TEST(WalkerReach, HandsOnTheWheelAndTheHandlebar) {
  struct Case {
    bool bike;
    vec3 at;
    float apart;
  } cases[] = {{false, {0.0f, 0.95f, 0.35f}, 0.316f}, {true, {0.0f, 1.0f, 0.55f}, 0.644f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bike);
    Built b;
    walker& w = b.w;
    w.pose(0.016f, 0.0f, 0.0f, 1.0f, c.bike);
    engine::Transform3D wheel{glm::mat3_cast(glm::angleAxis(-0.4f, vec3(1, 0, 0))), c.at};
    w.grip_wheel(wheel, c.bike);
    const vec3 grip = c.bike ? walker::BAR_GRIP : walker::WHEEL_GRIP;
    for (int side : {-1, 1}) {
      const vec3 goal = wheel * vec3(grip.x * static_cast<float>(side), grip.y, grip.z);
      EXPECT_LT(glm::distance(joint_at(w, walker::limb(side, 2)), goal), 1e-3f) << side;
      // The palm takes the wheel's orientation, tipped to close over the rim.
      const quat palm = glm::quat_cast(w.rig->bone_global_pose(walker::limb(side, 2)).basis);
      EXPECT_GT(
          std::fabs(glm::dot(palm, glm::quat_cast(wheel.basis) * glm::angleAxis(-1.45f, vec3(1, 0, 0)))),
          1.0f - 1e-5f);
    }
    EXPECT_NEAR(glm::distance(joint_at(w, walker::PALM_R), joint_at(w, walker::PALM_L)), c.apart, 2e-3f);
  }
}

}  // namespace
