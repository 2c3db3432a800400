#include "vehicles/moto.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/furnish.h"
#include "engine/scene/primitives.h"

namespace city {

namespace {

using engine::quat;
using engine::vec3;

constexpr std::array<float, 2> SIDES{-1.0f, 1.0f};

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

quat about_x(float angle) { return glm::angleAxis(angle, vec3(1.0f, 0.0f, 0.0f)); }
// A piece turned a quarter turn about the forward axis: its own vertical axis lies along x.
quat across() { return glm::angleAxis(engine::PI / 2.0f, vec3(0.0f, 0.0f, 1.0f)); }

// A tube ring about its own vertical axis from radius `inner` to `outer`, `rings` steps around and
// `segments` around the tube, scaled by `size` and turned across. The kit has no ring primitive, so
// it goes into the kit's arrays as a piece would.
void ring(furnish& kit, float inner, float outer, int rings, int segments, const vec3& size, std::string_view colour) {
  engine::TorusShape shape;
  shape.inner_radius = inner;
  shape.outer_radius = outer;
  shape.rings = rings;
  shape.ring_segments = segments;
  const engine::SurfaceArrays torus = engine::torus_arrays(shape);
  const quat turn = across();
  const auto base = static_cast<uint32_t>(kit.positions.size());
  const engine::vec4 tint = furnish::color(colour);
  for (size_t i = 0; i < torus.positions.size(); ++i) {
    kit.positions.push_back(turn * (torus.positions[i] * size));
    kit.normals.push_back(turn * glm::normalize(torus.normals[i] / size));
    kit.colors.push_back(tint);
  }
  for (uint32_t index : torus.indices) kit.indices.push_back(base + index);
}

// Mesh 0: the wheel about its axle (x), centred on the origin.
engine::MeshRef wheel_mesh() {
  furnish kit;
  ring(kit, 0.191f, moto::WHEEL_RADIUS, 32, 12, vec3(1.0f, 1.24f, 1.0f), "11151b");  // tyre
  ring(kit, 0.174f, 0.212f, 28, 6, vec3(1.0f, 3.12f, 1.0f), moto::CHROME);            // rim
  for (int n = 0; n < 10; ++n) {
    const float a = static_cast<float>(n) * engine::TAU / 10.0f;
    kit.stem(vec3(0.0f), vec3(0.0f, 0.192f * std::sin(a), 0.192f * std::cos(a)), 0.023f, "787988");
  }
  kit.piece(kit.drum, vec3(0.0f), vec3(0.099f, 0.227f, 0.099f), moto::BLACK, across());  // hub
  for (float s : SIDES) {
    kit.piece(kit.drum, vec3(0.074f * s, 0.0f, 0.0f), vec3(0.231f, 0.011f, 0.231f), moto::CHROME, across());
    kit.piece(kit.drum, vec3(0.084f * s, 0.0f, 0.0f), vec3(0.148f, 0.014f, 0.148f), "716451", across());
  }
  return kit.bake();
}

// Mesh 1: the frame, in the motorcycle's frame.
engine::MeshRef frame_mesh() {
  furnish kit;
  const std::string_view black = moto::BLACK, chrome = moto::CHROME, paint = moto::PAINT;
  for (float s : SIDES) {
    kit.stem(vec3(0.117f * s, 0.337f, -0.74f), vec3(0.117f * s, 0.43f, 0.0f), 0.067f, black);
    kit.stem(vec3(0.117f * s, 0.337f, -0.74f), vec3(0.13f * s, 0.782f, -0.413f), 0.041f, paint);
    kit.stem(vec3(0.139f * s, 0.36f, 0.0f), vec3(0.101f * s, 0.973f, 0.461f), 0.049f, paint);
    kit.stem(vec3(0.139f * s, 0.36f, 0.0f), vec3(0.102f * s, 0.787f, -0.657f), 0.042f, paint);
    kit.stem(vec3(0.126f * s, 0.36f, -0.016f), vec3(0.293f * s, 0.36f, -0.016f), 0.056f, black);
    kit.piece(kit.drum, vec3(0.136f * s, 0.514f, 0.059f), vec3(0.284f, 0.087f, 0.284f), "414655", across());
    kit.piece(kit.drum, vec3(0.183f * s, 0.514f, 0.059f), vec3(0.16f, 0.021f, 0.16f), chrome, across());
    kit.stem(vec3(0.112f * s, 0.537f, 0.263f), vec3(0.117f * s, 0.269f, 0.306f), 0.055f, chrome);
    kit.stem(vec3(0.117f * s, 0.269f, 0.306f), vec3(0.136f * s, 0.284f, -0.338f), 0.055f, chrome);
    kit.stem(vec3(0.138f * s, 0.293f, -0.336f), vec3(0.167f * s, 0.486f, -0.854f), 0.115f, "737b87");
  }
  kit.box(0.0f, 0.568f, 0.035f, 0.272f, 0.332f, 0.552f, black);
  for (int j = 0; j < 6; ++j) {
    kit.box(0.0f, 0.602f + 0.029f * static_cast<float>(j), 0.119f, 0.351f, 0.012f, 0.274f, "737c85");
  }
  kit.piece(kit.ball, vec3(0.0f, 0.853f, 0.234f), vec3(0.454f, 0.412f, 0.631f), paint, about_x(-0.194f));  // tank
  kit.round_at(0.0f, 1.056f, 0.194f, 0.108f, 0.023f, chrome);
  kit.piece(kit.ball, vec3(0.0f, 0.783f, -0.419f), vec3(0.427f, 0.172f, 0.962f), paint);
  kit.piece(kit.ball, vec3(0.0f, 0.852f, -0.397f), vec3(0.396f, 0.137f, 0.887f), black);  // seat
  kit.box(0.0f, 0.774f, -0.811f, 0.254f, 0.14f, 0.097f, black);
  kit.box(0.0f, 0.654f, -0.885f, 0.216f, 0.118f, 0.026f, "ede5cd");  // number plate
  return kit.bake();
}

// Mesh 2: the bars, upper fork legs, headlamp and dial, in the frame of `fork`.
engine::MeshRef bars_mesh() {
  furnish kit;
  for (float s : SIDES) {
    kit.stem(vec3(0.118f * s, -0.63f, 0.206f), vec3(0.108f * s, -0.09f, 0.042f), 0.047f, moto::CHROME);
    kit.stem(vec3(0.0f), vec3(0.374f * s, 0.031f, -0.052f), 0.026f, moto::CHROME);
    kit.stem(vec3(0.238f * s, 0.028f, -0.037f), vec3(0.388f * s, 0.031f, -0.055f), 0.049f, moto::BLACK);  // grip
    kit.stem(vec3(0.225f * s, 0.032f, -0.034f), vec3(0.334f * s, 0.243f, 0.023f), 0.012f, moto::BLACK);
    kit.piece(kit.ball, vec3(0.346f * s, 0.244f, 0.029f), vec3(0.184f, 0.109f, 0.045f), moto::BLACK);  // mirror
    kit.piece(kit.ball, vec3(0.346f * s, 0.245f, 0.015f), vec3(0.164f, 0.093f, 0.027f), "7d99ad");
  }
  kit.piece(kit.drum, vec3(0.0f, -0.153f, 0.209f), vec3(0.241f, 0.168f, 0.241f), moto::BLACK,
            about_x(engine::PI / 2.0f));                                                             // headlamp shell
  kit.piece(kit.ball, vec3(0.0f, -0.149f, 0.293f), vec3(0.203f, 0.203f, 0.075f), "fff9df");         // its glass
  kit.box(0.0f, 0.039f, 0.096f, 0.219f, 0.119f, 0.066f, moto::BLACK);
  kit.box(0.0f, 0.04f, 0.058f, 0.158f, 0.068f, 0.011f, "84ffe6");
  return kit.bake();
}

// Mesh 3: the lower fork legs and the mudguard, in the frame of `sliders`.
engine::MeshRef lower_fork_mesh() {
  furnish kit;
  for (float s : SIDES) {
    kit.stem(vec3(0.118f * s, -0.78f, 0.252f), vec3(0.118f * s, -0.494f, 0.164f), 0.065f, moto::BLACK);
  }
  kit.piece(kit.ball, vec3(0.0f, -0.45f, 0.249f), vec3(0.242f, 0.078f, 0.565f), moto::PAINT);
  return kit.bake();
}

// The tail lamp's box, drawn with each instance's own material.
engine::MeshRef lamp_mesh() {
  static engine::MeshRef shared;
  if (!shared) {
    furnish kit;
    kit.box(0.0f, 0.0f, 0.0f, moto::LAMP_SIZE.x, moto::LAMP_SIZE.y, moto::LAMP_SIZE.z, "ffffff");
    shared = kit.bake();
  }
  return shared;
}

engine::MeshInstance* place(engine::Node& parent, engine::MeshRef mesh, const vec3& at, std::string name) {
  auto node = std::make_unique<engine::MeshInstance>(std::move(mesh), std::move(name));
  node->set_position(at);
  return static_cast<engine::MeshInstance*>(parent.add_child(std::move(node)));
}

}  // namespace

std::vector<engine::MeshRef> moto::prototypes;

moto::moto() : engine::Node("moto") {}

void moto::build_prototypes() {
  prototypes = {wheel_mesh(), frame_mesh(), bars_mesh(), lower_fork_mesh()};
}

void moto::build() {
  if (built) return;
  if (prototypes.size() != 4) build_prototypes();
  wheels[0] = place(*this, prototypes[0], REAR_WHEEL, "rear wheel");
  place(*this, prototypes[1], vec3(0.0f), "frame");
  fork = place(*this, prototypes[2], FORK, "fork");
  sliders = place(*fork, prototypes[3], vec3(0.0f, dive, SLIDE_BACK * dive), "sliders");
  wheels[1] = place(*sliders, prototypes[0], FRONT_WHEEL, "front wheel");
  rear = furnish::vehicle_finish();
  rear->albedo = furnish::color(LAMP_ALBEDO);
  rear->emission_enabled = true;
  rear->emission = vec3(furnish::color(LAMP_GLOW));
  rear->emission_energy = LAMP_OFF;
  lamp = place(*this, lamp_mesh(), LAMP, "tail lamp");
  lamp->material_override = rear;
  built = true;
}

float moto::tick(float dt, float speed, float steer, float rate, bool brake) {
  dt = std::isfinite(dt) ? std::max(0.0f, dt) : 0.0f;
  speed = finite_or(speed, 0.0f);
  steer = std::clamp(finite_or(steer, 0.0f), -1.0f, 1.0f);
  rate = finite_or(rate, 0.0f);
  // 1.-2. Braking compresses the fork, accelerating lets it stretch.
  const float acceleration = (speed - finite_or(prior_speed, speed)) / std::max(dt, 0.001f);
  prior_speed = speed;
  const float target = std::clamp(DIVE_PER_ACCEL * acceleration, TARGET_LOW, TARGET_HIGH);
  // 3. The spring, in sub-steps, over at most MAX_STEP of this call's time.
  if (!std::isfinite(dive) || !std::isfinite(dive_rate)) dive = dive_rate = 0.0f;
  float left = std::min(dt, MAX_STEP);
  while (left > 0.0f) {
    const float step = std::min(left, SUB_STEP);
    dive_rate += ((target - dive) * STIFFNESS - dive_rate * DAMPING) * step;
    dive = std::clamp(dive + dive_rate * step, DIVE_LOW, DIVE_HIGH);
    left -= step;
  }
  // 4. The lower fork and the front wheel slide up and back along the fork.
  if (sliders != nullptr) sliders->set_position(vec3(0.0f, dive, SLIDE_BACK * dive));
  // 5. The lean that balances the lateral acceleration.
  const float desired = -std::clamp(std::atan2(speed * rate, 9.81f), -MAX_LEAN, MAX_LEAN);
  roll = engine::ease(finite_or(roll, 0.0f), desired, LEAN_RATE, dt);
  // 6. Fork steering: a wide lock at walking pace, a narrow one at speed.
  const float lock = engine::lerp(SLOW_LOCK, FAST_LOCK, engine::smoothstep(1.0f, 17.0f, std::fabs(speed)));
  if (fork != nullptr) fork->set_rotation_scale(vec3(0.0f, steer * lock, 0.0f));
  // 7. Wheel spin.
  spin = static_cast<float>(engine::fmod_pos(static_cast<double>(finite_or(spin, 0.0f)) +
                                                 static_cast<double>(speed * dt / WHEEL_RADIUS),
                                             static_cast<double>(engine::TAU)));
  for (engine::MeshInstance* wheel : wheels) {
    if (wheel != nullptr) wheel->set_rotation_scale(vec3(spin, 0.0f, 0.0f));
  }
  // 8. The tail lamp.
  if (rear) rear->emission_energy = brake ? LAMP_BRAKING : LAMP_OFF;
  return roll;
}

void moto::settle() {
  roll = dive = dive_rate = prior_speed = 0.0f;
  if (sliders != nullptr) sliders->set_position(vec3(0.0f));
}

}  // namespace city
