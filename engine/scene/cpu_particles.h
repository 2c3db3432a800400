// A particle emitter simulated on the CPU: particles are born in a box around the emitter, fly
// along a direction with a spread and gravity, and die after their lifetime. Each is drawn as a
// small mesh (by default an unshaded one-colour box). Particles live in world space.
#pragma once

#include "engine/core/rng.h"
#include "engine/scene/mesh.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/visual_instance.h"

#include <cstdint>
#include <vector>

namespace engine {

class CpuParticles : public VisualInstance {
 public:
  static constexpr int MAX_AMOUNT = 100000;

  struct Particle {
    vec3 position{0.0f};
    vec3 velocity{0.0f};
    float age = 0.0f;
    float lifetime = 1.0f;
    bool alive = false;
  };

  explicit CpuParticles(std::string name = {});

  bool emitting = true;
  int amount = 8;                          // particles alive at most (one per slot)
  float lifetime = 1.0f;                   // seconds
  vec3 emission_box_extents{1.0f};         // half extents, local to the emitter
  vec3 direction{1.0f, 0.0f, 0.0f};        // local
  float spread = 45.0f;                    // degrees around the direction
  vec3 gravity{0.0f, -9.8f, 0.0f};         // world
  float initial_velocity_min = 0.0f;
  float initial_velocity_max = 0.0f;
  float speed_scale = 1.0f;
  MeshRef mesh;                            // drawn per particle (null: a 0.1 m box)
  StandardMaterialRef material;            // unshaded one colour by default

  // Advances the simulation; spawns evenly over the lifetime while emitting.
  void step(float dt);
  // Kills every particle and starts emitting again from a fresh cycle.
  void restart();
  // Kills every particle and stops emitting: nothing is left in the air.
  void stop();
  void set_seed(uint64_t seed) { rng_.reseed(seed); }

  const std::vector<Particle>& particles() const { return particles_; }
  size_t alive_count() const;
  AABB local_aabb() const override;

  void process(double dt) override { step(static_cast<float>(dt)); }

 private:
  float random01() { return rng_.randf(); }
  void spawn(Particle& p, const Transform3D& emitter);

  std::vector<Particle> particles_;
  Rng rng_{0x5eed};
  float spawn_accumulator_ = 0.0f;
  size_t next_slot_ = 0;
};

}  // namespace engine
