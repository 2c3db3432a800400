// A road for the vehicle tests: the main object on the small district, with ground slabs (the
// height probes' layer) and walls (the car's solid obstacles) built by code, and the car driven
// straight through the integration or through whole physics steps.
#pragma once

#include "tests/core/drive_fixture.h"

#include "engine/physics/static_body.h"

#include <cmath>

namespace city_test {

struct Road {
  static constexpr double STEP = 1.0 / 60.0;
  static constexpr uint32_t GROUND = city::drive::GROUND_MASK;
  static constexpr uint32_t SOLID = 1;

  World world;
  city::drive& game;

  // Flat ground at `height` for 1 km around the start, the car parked on it.
  // `save_frame`: the desktop's picture service the game is given.
  explicit Road(float height = 1.0f, std::vector<std::string> args = {}, bool web = false,
                std::function<bool(const std::string& path)> save_frame = {})
      : world(std::move(save_frame)), game(world.start(std::move(args), district_folder(), web)) {
    slab(city::drive::START + engine::vec3(0.0f, height, 0.0f), {2000.0f, 2000.0f}, GROUND);
    game.respawn();
    game.respawns = 0;  // counted from here
  }

  // A box whose top face lies at `top` (y), `size` wide in x and z, on collision layer `layer`.
  engine::StaticBody* slab(const engine::vec3& top, engine::vec2 size, uint32_t layer, float depth = 2.0f,
                           float yaw = 0.0f) {
    auto body = std::make_unique<engine::StaticBody>(world.physics, "slab", layer);
    engine::Transform3D placed;
    placed.basis = engine::basis_from_euler(engine::vec3(0.0f, yaw, 0.0f));
    placed.origin = top - engine::vec3(0.0f, depth * 0.5f, 0.0f);
    body->transform = placed;
    body->add_box(engine::vec3(size.x, depth, size.y));
    return static_cast<engine::StaticBody*>(game.add_child(std::move(body)));
  }

  // A wall across the car's path: its face `gap` metres in front of the car's front bumper.
  void wall_ahead(float gap) {
    const engine::vec3 at = game.vehicle->global_position();
    const engine::vec3 f(std::sin(game.heading), 0.0f, std::cos(game.heading));
    slab(at + f * (city::drive::CAR_BOX.z * 0.5f + gap + 0.5f) + engine::vec3(0.0f, 5.0f, 0.0f), {1.0f, 40.0f},
         SOLID, 10.0f, game.heading + engine::PI * 0.5f);
  }

  // Parks the car at the start heading `angle` off the line of a wall that runs along z on the
  // car's +x side, 0.3 m from its nearest corner.
  void park_beside_wall(float angle) {
    park(0.0f, 0.0f, angle);
    const engine::vec3 at = game.vehicle->global_position();
    const float half_w = city::drive::CAR_BOX.x * 0.5f, half_l = city::drive::CAR_BOX.z * 0.5f;
    const float reach = half_l * std::sin(angle) + half_w * std::cos(angle);
    slab(at + engine::vec3(reach + 0.3f + 0.5f, 5.0f, 0.0f), {1.0f, 400.0f}, SOLID, 10.0f);
  }

  // Parks the car at (x, z) of the start street heading `yaw`, settled on the ground.
  void park(float dx, float dz, float yaw) {
    game.reset_drive(city::drive::START + engine::vec3(dx, 0.0f, dz), yaw);
  }

  // `seconds` of the integration with the same controls every step.
  void drive(double seconds, const city::drive::Controls& controls) {
    const int steps = static_cast<int>(std::lround(seconds / STEP));
    for (int i = 0; i < steps; ++i) {
      city::drive::Controls c = controls;
      game.integrate(STEP, c);
    }
  }

  static city::drive::Controls gas() {
    city::drive::Controls c;
    c.throttle = true;
    return c;
  }
  static city::drive::Controls brake(bool handbrake = false) {
    city::drive::Controls c;
    c.brake = true;
    c.slide = handbrake;
    return c;
  }
};

}  // namespace city_test
