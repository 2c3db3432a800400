// The figure's clip-less motion: gait with a two-bone leg solve on the measured ground, breathing,
// balance and glances, landing, turning on the spot, leaning into turns, the seated and riding blends,
// reading the phone, and the four gestures with their blend back.
#include <algorithm>
#include <cmath>

#include "characters/walker.h"

namespace city {

using engine::quat;
using engine::vec2;
using engine::vec3;

namespace {

constexpr float PI = engine::PI;
constexpr float TAU = engine::TAU;

using engine::ease;
using engine::lerp;
using engine::smoothstep;
using engine::step_toward;
using std::clamp;

constexpr float WAVE = 2.5f, DANCE = 12.0f, CLAP = 4.0f;

}  // namespace

// Each length equals the time at which envelope() brings that gesture to zero: 2.5 for 1 and 3, 12
// for 2, 4 for 4. Change both together, or pose() cuts the gesture while its weight is still above
// zero. Other numbers fall to the default 2.5.
float walker::gesture_length(int which) {
  switch (which) {
    case 2:
      return DANCE;
    case 4:
      return CLAP;
    default:
      return WAVE;
  }
}

// The weight is a rise multiplied by a fall, so it starts and ends at 0. For gesture 1 at b =
// 2.325, the rise is 1 and the fall is halfway through 2.15 to 2.5, which gives 0.5. An unknown
// gesture weighs 0.
float walker::envelope(int which, float b) {
  switch (which) {
    case 1:
      return smoothstep(0.0f, 0.26f, b) * (1.0f - smoothstep(2.15f, 2.5f, b));
    case 2:
      return smoothstep(0.0f, 0.46f, b) * (1.0f - smoothstep(11.5f, 12.0f, b));
    case 3:
      return smoothstep(0.0f, 0.44f, b) * (1.0f - smoothstep(1.81f, 2.5f, b));
    case 4:
      return smoothstep(0.0f, 0.47f, b) * (1.0f - smoothstep(3.55f, 4.0f, b));
    default:
      return 0.0f;
  }
}

// Only the request is recorded here. pose() advances the beat, and it notices a replaced gesture
// by comparing it with last_action.
void walker::act(int which) {
  gesture = which;
  beat = 0.0f;
}

// Clears what pose() carries from call to call for feet, pivot, stride and lean, so easing
// restarts from level ground and a standstill. The gait phase is left as it is.
void walker::reset_feet() {
  soles = vec2(0.0f);
  foot_pitch = vec2(0.0f);
  pivot = 0.0f;
  pivot_phase = 0.0f;
  last_velocity = 0.0f;
  push_off = 0.0f;
  stride_weight = 0.0f;
  step_height = 0.0f;
  banking = 0.0f;
}

// Two-bone solve by the law of cosines, where a knee of 0 is a straight leg. A foot at distance
// THIGH + SHIN gives a cosine of 1 before the clamp. The clamp keeps acos in its domain and limits
// the bend for targets that are too near or too far.
walker::Leg walker::leg_solve(float forward, float down) {
  const float c =
      clamp((forward * forward + down * down - THIGH * THIGH - SHIN * SHIN) / (2.0f * THIGH * SHIN),
            KNEE_MIN_COS, KNEE_MAX_COS);
  const float knee = std::acos(c);
  // A negative hip angle swings the thigh forward. The first term aims the leg at the foot; the
  // second turns the thigh further forward to make up for the shin folding back by the knee angle.
  const float hip =
      -std::atan2(forward, down) - std::atan2(SHIN * std::sin(knee), THIGH + SHIN * std::cos(knee));
  return {hip, knee};
}

void walker::blend_arm(int side, const quat& upper, const quat& forearm, const quat& palm, float weight) {
  if (rig == nullptr) return;
  const int bones[3] = {limb(side, 0), limb(side, 1), limb(side, 2)};
  const quat targets[3] = {upper, forearm, palm};
  for (int i = 0; i < 3; ++i) {
    // Below full weight the slerp starts from what the joint holds now. pose() writes no arm
    // joints of its own during a clap, so repeated calls close in on the target step by step.
    const quat q = weight < 1.0f ? engine::slerp(orientation(bones[i]), targets[i], weight) : targets[i];
    set_joint(bones[i], q);
  }
}

void walker::clap_hands(int side, float weight, float open) {
  if (rig == nullptr) return;
  const float s = static_cast<float>(side);
  // The goal is mirrored by side: the hands are 0.035 from the centre line when closed and 0.219
  // when fully open.
  const vec3 goal(s * (0.035f + 0.184f * open), 0.34f + 0.055f * open, 0.375f + 0.042f * open);
  vec3 axis = goal - rig->bone(limb(side, 0))->pose_position;
  const float d = glm::length(axis);
  // Written as a negated comparison so that a NaN distance returns here too, before the division.
  if (!(d > 1e-6f)) return;
  axis /= d;
  // Distance from the shoulder, along the line to the goal, of the point level with the elbow. The
  // elbow then sits off that line towards the pole, which points down and outward and is made
  // perpendicular to the line first. If the goal is out of reach the square root is held at 0 and
  // the arm lies straight.
  const float along = (UPPER_ARM * UPPER_ARM - FOREARM * FOREARM + d * d) / (2.0f * d);
  vec3 pole(0.69f * s, -1.0f, 0.0f);
  pole = glm::normalize(pole - axis * glm::dot(pole, axis));
  const vec3 e = axis * along + pole * std::sqrt(std::max(0.0f, UPPER_ARM * UPPER_ARM - along * along));
  const vec3 down(0.0f, -1.0f, 0.0f);
  const quat a = engine::shortest_arc(down, e);
  const quat b = engine::shortest_arc(down, axis * d - e);
  const quat wrist = engine::quat_from_euler(vec3(-2.59f, -0.23f * s * open, 0.0f));
  // a, b and wrist are all expressed in the upper arm's parent frame, while each joint wants a
  // rotation relative to its own parent. Hence the inverses, which also keep the palm's direction
  // independent of how the elbow bends.
  blend_arm(side, a, glm::inverse(a) * b, glm::inverse(b) * wrist, weight);
}

// The order matters: timers and gesture state come first, then hips, spine and head, then each
// side's leg and arm, and last the blend back, which reads the joints just written. The leg solve
// depends on the hip height y computed before it.
void walker::pose(float dt, float velocity, float jump, float seat, bool mounted, bool viewing, float steer,
                  float grade, bool on_bench, float kerb, const Patch& patch, float turning) {
  if (rig == nullptr) return;
  engine::Skeleton::Batch batch(*rig);
  const float speed = std::fabs(velocity);

  // Ground state and turning.
  const bool grounded = jump == 0.0f && seat == 0.0f && !mounted;
  // The floor on dt avoids a division by zero, and the clamp bounds the lean: a jump from 0 to 1.4
  // in 0.016 s would be 87.5, is cut to 11, and gives a push_off target of 0.132.
  const float accel =
      grounded ? clamp((velocity - last_velocity) / std::max(0.001f, dt), -13.0f, 11.0f) : 0.0f;
  // Stored in the air and on a seat as well, so that the first grounded call compares against a
  // recent velocity.
  last_velocity = velocity;
  push_off = grounded ? ease(push_off, 0.012f * accel, 11.0f, dt) : 0.0f;
  // Stepping on the spot fades out between speeds 0.15 and 1.3, where the ordinary gait takes
  // over.
  const float swivel =
      grounded ? clamp(0.36f * turning, -1.0f, 1.0f) * (1.0f - smoothstep(0.15f, 1.3f, speed)) : 0.0f;
  pivot = grounded ? ease(pivot, swivel, 19.0f, dt) : 0.0f;
  pivot_phase =
      static_cast<float>(engine::fmod_pos(pivot_phase + dt * std::min(4.5f, std::fabs(turning)) * 4.3f, TAU));
  // One non-finite height rejects the whole patch. The feet then follow the plane given by grade,
  // and soles must be zeroed because the hip height reads it as well.
  const bool measured =
      grounded && std::all_of(patch.begin(), patch.end(), [](float h) { return std::isfinite(h); });
  if (!measured) {
    soles = vec2(0.0f);
    foot_pitch = vec2(0.0f);
  }
  banking = ease(banking, steer * clamp(0.24f * velocity, -1.0f, 1.0f), 8.0f, dt);

  // Phone.
  reading = step_toward(reading, viewing ? 1.0f : 0.0f, 3.4f * dt);
  if (mounted || seat > 0.0f) reading = 0.0f;
  const bool shows_phone = reading > 0.27f;
  if (shows_phone && !phone->mesh) phone->mesh = handset_model();
  phone->visible = shows_phone;
  if (viewing) gesture = 0;
  const float read = smoothstep(0.0f, 1.0f, reading);

  // Extras.
  if (helmet->visible && !mounted) {
    helmet->visible = false;
    customize(accessory, build_id);
    comb(hairstyle);
  }
  pack->visible = seat < 0.5f;

  // Gestures.
  if (gesture != 0) {
    // Walking, jumping, sitting or running out of time ends the gesture before the weights are
    // taken, so its weight falls to 0 in this same call. The blend back below hides that step in
    // the upper body.
    beat += dt;
    if (speed > 0.075f || jump > 0.01f || seat > 0.0f || beat > gesture_length(gesture)) gesture = 0;
  }
  const float W = gesture == 1 ? envelope(1, beat) : 0.0f;
  const float G = gesture == 2 ? envelope(2, beat) : 0.0f;
  const float C = gesture == 3 ? envelope(3, beat) : 0.0f;
  const float A = gesture == 4 ? envelope(4, beat) : 0.0f;
  float feel = std::max(C, 0.78f * std::max({W, G, A}));

  // Blend back after a gesture has ended or been replaced.
  if (gesture != last_action && last_action != 0 && seat <= 0.0f && !mounted) {
    // This must run before any joint is set in this call, while the bones still hold the previous
    // pose. Only the UPPER bones are captured; the legs go straight to their new pose.
    for (size_t i = 0; i < UPPER.size(); ++i) previous_pose[i] = orientation(UPPER[i]);
    returning = 1.0f;
  }
  last_action = gesture;
  if (seat > 0.0f || mounted) returning = 0.0f;
  // The return lasts about 0.21 s, or 0.125 s in the air.
  returning = step_toward(returning, 0.0f, dt * (jump > 0.0f ? 8.0f : 4.8f));
  if (returning > 0.0f) feel = lerp(expression, feel, std::min(12.0f * dt, 1.0f));
  // expression holds the last value sent, so small changes add up until they pass the threshold
  // and are then sent.
  if (std::fabs(expression - feel) > 0.001f) {
    expression = feel;
    finish->set_param("joy", feel);
  }

  // Hands: the right grips, the left holds the phone and opens while it waves.
  const float grasp = std::max(seat * (on_bench ? 0.12f : 0.88f), 0.44f * clamp(speed - 1.0f, 0.0f, 1.0f));
  clutch = std::max(grasp, 0.67f * read);
  // The left value can go below zero: a full wave with an otherwise relaxed hand gives -0.75.
  vec3 hands(grasp, clutch - 0.75f * W, read);
  if (returning > 0.0f) hands = lerp(fingers, hands, std::min(15.0f * dt, 1.0f));
  const vec3 change = hands - fingers;
  if (glm::dot(change, change) > 0.000001f) {
    fingers = hands;
    finish->set_param("hold", fingers);
  }

  // Rhythm: one second of the clock is one rock of the dance and two claps. In double, since the
  // show's clock runs for hours.
  const bool in_step = sync_time >= 0.0 && (gesture == 2 || gesture == 4);
  const double pulse = static_cast<double>(TAU) * (in_step ? sync_time : static_cast<double>(beat));
  const float rock = static_cast<float>(std::sin(pulse)) * G;
  // At pulse time 0 the hands are fully open, at 0.25 s they meet, and at 0.5 s they are open
  // again.
  const float open = A > 0.0f ? 0.5f + 0.5f * static_cast<float>(std::cos(2.0 * pulse)) : 0.0f;
  const float sin_2pulse = static_cast<float>(std::sin(2.0 * pulse));
  const float cos_2pulse = static_cast<float>(std::cos(2.0 * pulse));
  const float cos_half_pulse = static_cast<float>(std::cos(0.5 * pulse));

  // Hair, from the previous call's phase and landing.
  if (hairstyle > 0) {
    engine::Node* root = hairstyles[static_cast<size_t>(hairstyle - 1)];
    if (root->visible) {
      const float pace = std::min(1.0f, speed);
      const float tail = hairstyle == 2 ? 1.0f : 0.58f;
      const float sp = std::sin(phase);
      const vec2 target = tail * vec2(0.064f * pace * std::fabs(sp) - 0.084f * landing,
                                      0.056f * rock + 0.044f * sp * pace - 0.088f * banking);
      hair_swing = vec2(ease(hair_swing.x, target.x, 9.0f, dt), ease(hair_swing.y, target.y, 9.0f, dt));
      root->set_rotation_scale(vec3(hair_swing.x, 0.0f, hair_swing.y));
    }
  }

  // Scale and landing.
  const float seated = smoothstep(0.0f, 0.85f, seat);
  rig->set_rotation_scale(vec3(0.0f), lerp(PROPORTIONS[static_cast<size_t>(build_id)], vec3(1.0f), seated));
  // A landing is the change from airborne to grounded, so previous_air may be updated only after
  // this test. landing then runs from 1 to 0 in about 0.27 s; its users take sin(PI * landing) for
  // the body, which is 0 at both ends and peaks halfway.
  if (previous_air > 0.0f && jump <= 0.0f && seat <= 0.0f) landing = 1.0f;
  previous_air = jump;
  landing = seat <= 0.0f ? step_toward(landing, 0.0f, 3.65f * dt) : 0.0f;
  // This follows banking more slowly, so the spine trails the lean and the difference between the
  // two moves the shoulders only while the lean is changing.
  breath_turn = ease(breath_turn, banking, 5.2f, dt);

  // Gait weights and phase.
  const float running = clamp((speed - 1.9f) / 2.0f, 0.0f, 1.0f);
  const float weight = clamp(speed / 1.44f, 0.0f, 1.0f);
  stride_weight = step_toward(stride_weight, weight, dt * (weight > stride_weight ? 9.0f : 6.2f));
  if (seat > 0.0f || mounted) stride_weight = weight;
  const float stride = stride_weight * (1.0f - seat);
  step_height = ease(step_height, kerb, 22.0f, dt);
  // Effort builds faster than it fades, so breathing stays heavy for a while after a run.
  effort = ease(effort, running, running > effort ? 1.9f : 0.53f, dt);
  // The phase advances with distance, not time. At speed 1.44 a cycle covers 1.32, and the 0.55 of
  // it spent in stance covers 0.726, which is twice the walking reach of 0.363: the planted foot
  // stays put on level ground. Change these numbers together. The 0.39 floor keeps the divisor
  // above zero at rest.
  const float cycle_length = lerp(1.32f, 2.14f, running) * std::max(0.39f, weight);
  phase = static_cast<float>(engine::fmod_pos(phase + TAU * velocity * dt / cycle_length, TAU));
  // Left unwrapped because it is multiplied by unrelated factors such as 0.37 and 0.55; wrapping
  // it would make those sines jump.
  sway += 2.7 * static_cast<double>(dt);

  // Hips.
  const float support = stride * (1.0f - jump);
  const float slope = clamp(grade, -0.46f, 0.46f) * support;
  const float climb = std::fabs(slope);
  const float cp = std::cos(phase), sp = std::sin(phase);
  const float settle = 0.023f + 0.051f * cp * cp;
  // The hips follow the lower sole so that this foot can still reach the ground. The leg loop
  // updates soles later, so this uses the heights of the previous call.
  const float y = 0.931f - lerp(settle, 0.054f + 0.038f * std::sin(2.0f * phase), running) * support -
                  0.354f * seat + 0.003f * static_cast<float>(std::sin(sway)) - 0.189f * climb -
                  0.065f * std::sin(PI * landing) -
                  0.092f * G * std::fabs(static_cast<float>(std::sin(pulse))) +
                  clamp(std::min(soles.x, soles.y), -0.14f, 0.065f) - 0.028f * std::fabs(pivot) -
                  0.085f * std::fabs(push_off);
  const float calm = (1.0f - stride) * (1.0f - seat);
  const float look_about = std::max(0.0f, static_cast<float>(std::sin(0.37 * sway)));
  const float glance = 0.18f * static_cast<float>(std::sin(0.55 * sway)) * look_about * look_about * calm;
  const float inhale = static_cast<float>(std::sin(sway * (0.78 + 0.31 * static_cast<double>(effort)))) *
                       calm * (1.0f + 1.4f * effort);
  float balance = static_cast<float>(std::sin(0.49 * sway)) * (1.0f - stride) * (1.0f - stride) *
                  (1.0f - seat) * (1.0f - jump) * (1.0f - read) * (1.0f - feel);
  if (std::fabs(balance) <= 0.001f) balance = 0.0f;
  rig->set_bone_pose_position(HIPS, vec3(0.026f * sp * support + 0.064f * rock + 0.028f * balance, y, 0.0f));
  set_joint(HIPS,
            vec3(0.0f, -0.073f * cp * support + 0.046f * balance, 0.036f * sp * support - 0.044f * balance));

  // Spine and head.
  const float absorb = std::sin(PI * landing);
  vec3 spine(0.044f + 0.46f * slope + 0.14f * running + push_off + 0.37f * std::sin(PI * seat) +
                 0.017f * inhale + 0.095f * read + 0.095f * absorb,
             0.137f * cp * stride + 0.09f * breath_turn + 0.136f * pivot,
             0.04f * sp * stride - 0.141f * breath_turn + 0.047f * balance);
  vec3 head(-0.047f - 0.12f * running - 0.18f * std::sin(PI * seat),
            -0.072f * cp * stride + glance + 0.28f * pivot,
            -0.022f * static_cast<float>(std::cos(0.81 * sway)) * (1.0f - seat));
  // Later branches replace earlier ones. The three gesture weights exclude one another, so at most
  // one of them overrides the reading or leaning head.
  if (read > 0.0f) {
    head = vec3(0.46f * read + 0.027f * static_cast<float>(std::sin(sway)), 0.18f * read, -0.063f * read);
  } else if (std::fabs(banking) > 0.01f) {
    head = vec3(-0.047f - 0.12f * running, 0.34f * banking, 0.069f * banking);
  }
  if (C > 0.0f) head = vec3(-0.047f + 0.136f * C * std::sin(5.0f * beat), -0.115f * C, 0.11f * C);
  if (A > 0.0f) {
    head = vec3(-0.047f + 0.061f * A * sin_2pulse, -0.09f * A * cos_half_pulse, 0.0f);
    spine = vec3(0.044f + 0.042f * A * open, 0.068f * A * cos_half_pulse, 0.0f);
  }
  if (G > 0.0f) {
    spine = vec3(0.044f + 0.096f * G * cos_2pulse, 0.31f * rock, -0.21f * rock);
    head = vec3(-0.047f + 0.09f * G * sin_2pulse, -0.19f * rock, 0.132f * rock);
  }
  set_joint(SPINE, spine);
  set_joint(HEAD, head);

  // Legs and arms, right side then left.
  const float stance = lerp(0.55f, 0.365f, running);
  const bool car_seat = seat > 0.0f && !mounted && !on_bench;
  for (int side : {-1, 1}) {
    const float s = static_cast<float>(side);
    const size_t foot = side < 0 ? 0 : 1;
    const float cycle = static_cast<float>(engine::frac(phase / TAU + (side < 0 ? 0.5 : 0.0)));
    const float swing = clamp((cycle - stance) / (1.0f - stance), 0.0f, 1.0f);
    const float reach = lerp(0.363f, 0.391f, running) * (1.0f - 0.49f * climb);
    // In stance the foot moves evenly from +reach to -reach, then swings smoothly back.
    const float travel =
        reach * (1.0f - 2.0f * std::min(1.0f, cycle / stance) + 2.0f * smoothstep(0.0f, 1.0f, swing));
    const float lift =
        std::sin(PI * swing) * (0.115f + 0.227f * running + 0.31f * climb + 0.73f * step_height);
    // Positive while this side's leg is ahead. A positive arm angle points backward, so arm and
    // leg of one side move in opposition.
    const float step = cp * s * stride;
    const float heel = 1.0f - smoothstep(0.0f, 0.14f, cycle);
    const float toe = smoothstep(stance - 0.14f, stance, cycle) * (1.0f - smoothstep(0.0f, 0.46f, swing));
    // The roll is 0.21 at the end of the swing and again at heel contact, so it has no jump where
    // the cycle wraps.
    float roll = (0.21f * heel - 0.39f * toe + 0.21f * smoothstep(0.79f, 1.0f, swing)) * stride;
    float forward = travel * support + 0.077f * s * jump;
    const float tap = std::max(0.0f, -s * rock);  // the dance's foot tap
    forward += 0.138f * tap;
    roll -= 0.32f * tap;
    const float turn_step = std::max(0.0f, s * std::sin(pivot_phase)) * std::fabs(pivot);
    forward += 0.071f * s * pivot * std::cos(pivot_phase);

    // The ground under this foot.
    float floor = forward * slope;
    float foot_angle = -0.46f * slope;
    if (measured) {
      // The patch holds two heights per foot, behind then ahead, right foot first. They lie 0.7
      // apart: forward = -0.35 takes the back one, 0 their mean, 0.35 the one ahead.
      const float back = patch[2 * foot], ahead = patch[2 * foot + 1];
      const float h = lerp(back, ahead, clamp(0.5f + forward / 0.7f, 0.0f, 1.0f));
      soles[static_cast<int>(foot)] = ease(soles[static_cast<int>(foot)], clamp(h, -0.19f, 0.22f), 27.0f, dt);
      floor = soles[static_cast<int>(foot)];
      const float tilt = clamp(-std::atan2(ahead - back, 0.7f), -0.29f, 0.29f);
      foot_pitch[static_cast<int>(foot)] = ease(foot_pitch[static_cast<int>(foot)], tilt, 27.0f, dt);
      foot_angle = foot_pitch[static_cast<int>(foot)] * (1.0f - 0.63f * std::sin(PI * swing));
    }
    const float down = y - 0.106f - floor - lift * support - 0.165f * jump - 0.083f * std::fabs(roll) -
                       0.071f * tap - 0.098f * turn_step;
    const Leg leg = leg_solve(forward, down);

    vec3 thigh, shin, ankle;
    if (car_seat) {
      thigh = vec3(lerp(leg.hip, -1.619f, seat), 0.0f, 0.063f * s * seat);
      shin = vec3(lerp(leg.knee, 0.558f, seat), 0.0f, 0.0f);
      ankle = vec3(lerp(-leg.hip - leg.knee + roll - 0.46f * slope, 0.86f, seat), 0.0f, 0.0f);
    } else {
      thigh =
          vec3(lerp(leg.hip, on_bench ? -1.501f : -1.34f, seat), 0.0f, on_bench ? 0.063f * s * seat : 0.0f);
      shin = vec3(lerp(leg.knee, on_bench ? 1.405f : 1.02f, seat), 0.0f, 0.0f);
      // Subtracting hip and knee cancels the leg's rotation, which leaves the foot level before
      // roll and ground angle are added.
      ankle =
          vec3((-leg.hip - leg.knee + roll + foot_angle) * (1.0f - seat), 0.31f * pivot * turn_step, 0.0f);
    }

    // The arm of the same side: shoulder socket, thickness, then its swing.
    const int arm = limb(side, 0), elbow = limb(side, 1), palm = limb(side, 2);
    rig->set_bone_pose_position(arm,
                                vec3(s * lerp(SOCKETS[static_cast<size_t>(build_id)], 0.219f, seat),
                                     0.383f + 0.006f * inhale + 0.012f * std::fabs(step) + 0.022f * absorb,
                                     0.009f + (-0.032f * step + 0.019f * running + 0.027f * absorb +
                                               0.043f * s * (banking - breath_turn)) *
                                                  (1.0f - seat)));
    const float t = lerp(THICKNESS[static_cast<size_t>(build_id)], 1.0f, std::max(seat, A));
    // Thickness scales x and z only; arm length stays as the clap solve expects.
    rig->set_bone_pose_scale(arm, vec3(t, 1.0f, t));
    const float arm_swing =
        step * (0.423f + 0.198f * running) + 0.11f * s * pivot * std::cos(pivot_phase - 0.38f);
    const float wrist = stride * std::sin(phase - 0.42f) * s * (1.0f - seat);
    vec3 hand(0.113f * step + 0.094f * wrist, 0.23f * s * running, 0.056f * wrist);
    vec3 upper(lerp(0.18f + arm_swing, -0.83f, seat), 0.0f, s * (0.107f + 0.48f * jump));
    vec3 fore(lerp(-0.36f - 0.81f * running + 0.16f * step, -0.48f, seat), 0.0f, 0.0f);
    if (on_bench && seat > 0.0f) {
      upper = vec3(lerp(0.18f + arm_swing, -0.241f, seat), -0.19f * seat * s, 0.107f * s * (1.0f - seat));
      fore = vec3(lerp(-0.36f, -1.16f, seat), -0.139f * seat * s, -0.052f * seat * s);
      hand = vec3(0.161f * seat, -0.591f * s * seat, 0.0f);
    }

    // Gesture arms: the first that applies to this side replaces the arm.
    bool clapped = false;
    // A clap takes both arms. A phone still being lowered keeps the left arm ahead of the other
    // gestures, while the right arm may already perform them.
    if (A > 0.0f) {
      clapped = true;
    } else if (read > 0.0f && side > 0) {
      upper = vec3(lerp(0.18f + arm_swing, -0.52f, read), -0.176f * read, 0.107f - 0.221f * read);
      fore = vec3(lerp(-0.36f, -1.69f, read), -0.114f * read, -0.087f * read);
      hand =
          vec3(-0.34f * read + 0.047f * read * static_cast<float>(std::sin(2.0 * sway)), 0.14f * read, 0.0f);
      phone->set_position(vec3(-0.03f, -0.08f, 0.04f));
      phone->set_rotation_scale(vec3(2.18f, 0.0f, 0.0f));
    } else if (C > 0.0f) {
      upper = vec3(0.18f - 0.75f * C, 0.0f, s * (0.107f + 0.67f * C));
      fore = vec3(-0.36f - 0.98f * C, 0.0f, -0.35f * s * C);
      hand = vec3(-0.36f * C, 0.68f * s * C, 0.0f);
    } else if (W > 0.0f && side > 0) {
      upper = vec3(0.18f - 0.46f * W, 0.18f * W, 0.107f + 2.01f * W);
      fore = vec3(-0.36f + 0.2f * W, 0.0f, W * (0.87f + 0.34f * sin_2pulse));
      hand = vec3(-0.13f * W, 1.35f * W, 0.32f * W * static_cast<float>(std::sin(2.0 * pulse - 0.6)));
    } else if (G > 0.0f) {
      // The accent alternates between the arms: at pulse 0 the left has all of it and the right
      // none, and half a second later they have swapped.
      const float accent = G * (0.5f + 0.5f * s * static_cast<float>(std::cos(pulse)));
      upper = vec3(0.18f - 0.8f * accent, 0.0f, s * (0.107f + 0.29f * G + 1.83f * accent));
      fore = vec3(-0.36f - 0.63f * G, 0.0f, 0.29f * s * rock);
      hand = vec3(0.34f * rock, s * accent, 0.0f);
      thigh = vec3(leg.hip, 0.0f, -0.084f * rock);
    }
    set_joint(limb(side, 3), thigh);
    set_joint(limb(side, 4), shin);
    set_joint(limb(side, 5), ankle);
    if (clapped) {
      clap_hands(side, A, open);
    } else {
      set_joint(arm, upper);
      set_joint(elbow, fore);
      set_joint(palm, hand);
    }
  }

  // Blend back toward the pose captured when the gesture ended.
  if (returning > 0.0f) {
    const float b = smoothstep(0.0f, 1.0f, returning);
    // Each joint already holds its new target, so this pulls it back towards the captured pose by
    // a weight that falls to 0.
    for (size_t i = 0; i < UPPER.size(); ++i)
      set_joint(UPPER[i], engine::slerp(orientation(UPPER[i]), previous_pose[i], b));
  }
}

}  // namespace city
