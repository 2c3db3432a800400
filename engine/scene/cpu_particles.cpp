/*
 * Simulates particles in a pool of reusable slots, one step per process() call. step() fits the
 * pool to `amount`, ages and moves the living, then turns elapsed time into births, which spawn()
 * writes into slots taken in a ring. A particle's state is in world space from birth on, so moving
 * the emitter affects only later births. local_aabb() works from the settings alone and never
 * looks at the particles.
 */
#include "engine/scene/cpu_particles.h"

#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"

#include <algorithm>
#include <cmath>

namespace engine {

CpuParticles::CpuParticles(std::string name) : VisualInstance(std::move(name)) {
  BoxShape box;
  box.size = vec3(0.1f);
  mesh = make_mesh(box_arrays(box));
  material = std::make_shared<StandardMaterial>();
  material->unshaded = true;
  cast_shadow = ShadowCasting::off;
  set_process(true);
}

void CpuParticles::spawn(Particle& p, const Transform3D& emitter) {
  const vec3 local(emission_box_extents.x * (random01() * 2.0f - 1.0f),
                   emission_box_extents.y * (random01() * 2.0f - 1.0f),
                   emission_box_extents.z * (random01() * 2.0f - 1.0f));
  p.position = emitter * local;
  vec3 dir = glm::length(direction) > 1e-6f && finite(direction) ? glm::normalize(direction) : vec3(1, 0, 0);
  const float spread_rad = glm::radians(std::clamp(finite(spread) ? spread : 0.0f, 0.0f, 180.0f));
  if (spread_rad > 0.0f) {
    // A random direction within the cone: tilt by up to `spread` about a random axis around dir.
    const vec3 helper = std::fabs(dir.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0);
    // `helper` turns to x once dir is within about 26 degrees of vertical, because a cross product
    // with a nearly parallel vector has almost no length to normalise. u and v then span the plane
    // across dir.
    const vec3 u = glm::normalize(glm::cross(dir, helper)), v = glm::cross(dir, u);
    const float tilt = random01() * spread_rad, turn = random01() * TAU;
    dir = dir * std::cos(tilt) + (u * std::cos(turn) + v * std::sin(turn)) * std::sin(tilt);
  }
  // A maximum below the minimum is raised to it: 3 and 1 give a speed of exactly 3.
  const float lo = initial_velocity_min, hi = std::max(initial_velocity_min, initial_velocity_max);
  const float speed = lo + (hi - lo) * random01();
  p.velocity = emitter.basis * dir * speed;
  p.age = 0.0f;
  p.lifetime = finite(lifetime) && lifetime > 1e-3f ? lifetime : 1e-3f;
  p.alive = true;
}

void CpuParticles::step(float dt) {
  if (!finite(dt) || dt <= 0.0f) return;
  // The scaled dt drives ageing, motion and births alike, so a scale of 0 freezes all three.
  dt *= finite(speed_scale) ? std::max(0.0f, speed_scale) : 1.0f;
  const size_t n = static_cast<size_t>(std::clamp(amount, 0, MAX_AMOUNT));
  // Particles in surviving slots live on and added slots start dead. The ring restarts so that
  // next_slot_ cannot point past a shorter pool.
  if (particles_.size() != n) {
    particles_.resize(n);
    next_slot_ = 0;
  }
  if (n == 0) return;
  const float life = finite(lifetime) && lifetime > 1e-3f ? lifetime : 1e-3f;
  const vec3 g = finite(gravity) ? gravity : vec3(0.0f);
  for (Particle& p : particles_) {
    if (!p.alive) continue;
    p.age += dt;
    if (p.age >= p.lifetime) {
      p.alive = false;
      continue;
    }
    p.velocity += g * dt;
    p.position += p.velocity * dt;
  }
  // The living have already moved above, so they finish their flight after emission ends.
  if (!emitting) {
    spawn_accumulator_ = 0.0f;
    return;
  }
  // `amount` particles per lifetime, each reusing its own slot in turn.
  spawn_accumulator_ += dt * static_cast<float>(n) / life;
  const Transform3D emitter = global_transform();
  // Only whole births are taken and the fraction waits. With 8 slots and a 1 s lifetime, a step of
  // 0.2 s adds 1.6: one birth now, 0.6 carried over.
  size_t births = static_cast<size_t>(std::min(spawn_accumulator_, static_cast<float>(n)));
  spawn_accumulator_ -= static_cast<float>(births);
  if (spawn_accumulator_ > static_cast<float>(n)) spawn_accumulator_ = 0.0f;
  while (births-- > 0) {
    spawn(particles_[next_slot_], emitter);
    next_slot_ = (next_slot_ + 1) % n;
  }
}

void CpuParticles::restart() {
  for (Particle& p : particles_) p.alive = false;
  spawn_accumulator_ = 0.0f;
  next_slot_ = 0;
  emitting = true;
}

void CpuParticles::stop() {
  restart();
  emitting = false;
}

size_t CpuParticles::alive_count() const {
  return static_cast<size_t>(std::count_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.alive; }));
}

AABB CpuParticles::local_aabb() const {
  // Particles are in world space but follow the emitter: the box they can reach is the emission
  // box grown by the farthest a particle travels in its lifetime (fastest start plus gravity), so
  // rain born above the camera is not culled while it falls past it.
  const vec3 box = finite(emission_box_extents) ? glm::abs(emission_box_extents) : vec3(0.0f);
  const float life = finite(lifetime) ? std::clamp(lifetime, 0.0f, 60.0f) : 0.0f;
  const float fastest = std::max(std::fabs(finite(initial_velocity_min) ? initial_velocity_min : 0.0f),
                                 std::fabs(finite(initial_velocity_max) ? initial_velocity_max : 0.0f));
  const float pull = finite(gravity) ? glm::length(gravity) : 0.0f;
  // With the default settings this is 0.5 * 9.8 * 1 * 1 = 4.9 m, so the half extent is 5.9 m on
  // each axis.
  const float reach = std::min(fastest * life + 0.5f * pull * life * life, 10000.0f);
  const vec3 half = box + vec3(reach);
  return AABB{-half, half * 2.0f};
}

}  // namespace engine
