/*
 * Poses a ferry's gulls from the clock alone: place, bank and wing angle follow from the time and
 * the gull's number, so no motion carries over between frames. `build` makes one body batch and
 * two wing batches, and instance i of each belongs to gull i. `circle` then writes those three
 * transforms for each gull, taking the wing angle from `beat`; before `build` it has nothing to
 * pose.
 */
#include "scenery/gulls.h"

#include "scenery/ferry.h"

#include <cmath>
#include <memory>

namespace city {

using engine::vec3;

namespace {

// An angle of any size as a float in [0, 2 pi): long-running clocks keep their precision.
float wrapped(double angle) { return static_cast<float>(engine::fmod_pos(angle, 2.0 * static_cast<double>(engine::PI))); }

engine::mat3 about_length(float angle) { return engine::basis_from_euler(vec3(0.0f, 0.0f, angle)); }

}  // namespace

engine::MeshRef gulls::body_mesh() {
  ferry kit;
  kit.piece(kit.ball, vec3(0.0f), vec3(0.158f, 0.165f, 0.49f), BODY);
  kit.piece(kit.ball, vec3(0.0f, 0.071f, 0.213f), vec3(0.138f, 0.149f, 0.158f), HEAD);
  kit.piece(kit.ball, vec3(0.0f, 0.055f, 0.311f), vec3(0.043f, 0.037f, 0.109f), BEAK);
  const vec3 a(-0.106f, 0.0f, -0.331f), b(0.106f, 0.0f, -0.331f), c(0.04f, 0.0f, -0.1f), d(-0.04f, 0.0f, -0.1f);
  kit.sheet(a, b, c, d, TAIL, true);
  kit.sheet(a, b, c, d, TAIL, false);
  return kit.bake();
}

// The chord uses the unmirrored x, so both wings taper alike: 0.218 at the root, 0.218 - 0.247 *
// 0.794 = 0.022 at the tip. Mirroring reverses the corner order, which `sheet` settles by winding
// from its up flag.
engine::MeshRef gulls::wing_mesh(bool left) {
  ferry kit;
  const vec3 mirror(left ? -1.0f : 1.0f, 1.0f, 1.0f);
  const auto leading = [&](size_t k) { return LEADING[k] * mirror; };
  const auto trailing = [&](size_t k) {
    return (LEADING[k] - vec3(0.0f, 0.0f, 0.218f - 0.247f * LEADING[k].x)) * mirror;
  };
  // Each segment twice, one quad for each face.
  for (size_t k = 0; k + 1 < LEADING.size(); ++k) {
    const bool tip = k + 2 == LEADING.size();
    const vec3 a = leading(k), b = leading(k + 1), c = trailing(k + 1), d = trailing(k);
    kit.sheet(a, b, c, d, tip ? TIP_TOP : WING_TOP, true);
    kit.sheet(a, b, c, d, tip ? TIP_UNDER : WING_UNDER, false);
  }
  return kit.bake();
}

float gulls::beat(double time, int i) {
  const double phi = 2.39 * i;
  // While the slow sine is below -0.28 this is 0 and the wing rests at 0.092 rad; from 0.6 up the
  // beat swings fully, between -0.458 and 0.642.
  const float glide = engine::smoothstep(-0.28f, 0.6f, static_cast<float>(std::sin(wrapped(1.52 * time + phi))));
  return 0.092f + 0.55f * static_cast<float>(std::sin(wrapped(17.6 * time + phi))) * glide;
}

void gulls::build(int birds) {
  if (birds < 1 || bodies != nullptr) return;
  count = birds;
  const size_t n = static_cast<size_t>(birds);
  const auto batch = [this, n](const char* name, engine::MeshRef mesh) {
    auto made = std::make_unique<engine::MultiMeshInstance>(name);
    made->set_mesh(std::move(mesh));
    made->setup(n, false, false);
    made->cast_shadow = engine::ShadowCasting::off;
    return static_cast<engine::MultiMeshInstance*>(add_child(std::move(made)));
  };
  bodies = batch("bodies", body_mesh());
  wings = {batch("wings", wing_mesh(false)), batch("left_wings", wing_mesh(true))};
  visible = false;  // until a camera comes near
}

void gulls::circle(const engine::Node& boat, double time, const engine::Camera* eye) {
  // 1.
  const engine::Transform3D ship = boat.global_transform();
  // Written as a negated <= so that a NaN distance hides the flock too.
  if (eye == nullptr || !(glm::distance(eye->global_position(), ship.origin) <= REACH)) {
    visible = false;
    return;
  }
  visible = true;
  // 2. The ferry's place and heading only.
  const vec3 bow = ship.basis[2];
  set_global_transform({engine::basis_from_euler(vec3(0.0f, std::atan2(bow.x, bow.z), 0.0f)), ship.origin});
  if (bodies == nullptr) return;
  // 3, 4.
  for (int i = 0; i < count; ++i) {
    const double phi = 2.39 * i;
    const double t = time * (0.47 + 0.042 * i) + phi;
    const float r = 8.6f + 1.6f * static_cast<float>(i);
    const float around = wrapped(t);
    const vec3 centre(r * std::cos(around),
                      8.0f + 1.41f * static_cast<float>(i) + 1.51f * std::sin(wrapped(0.91 * t + phi)),
                      -BEHIND + r * std::sin(around));
    // The circle's tangent is (-sin, cos) of `around` in x and z, and a yaw of -around turns local
    // +z onto it.
    const engine::mat3 b = engine::basis_from_euler(vec3(0.0f, -around, 0.29f + 0.12f * std::sin(around)));
    const float f = beat(time, i);
    const size_t k = static_cast<size_t>(i);
    bodies->set_instance_transform(k, {b, centre});
    // Multiplied on the right, the beat turns each wing about the gull's own length; opposite
    // signs raise both tips together.
    wings[0]->set_instance_transform(k, {b * about_length(f), centre});
    wings[1]->set_instance_transform(k, {b * about_length(-f), centre});
  }
}

}  // namespace city
