/*
 * Scatters grass tufts over the ground around a moving centre, a few ray casts per step. `setup`
 * has to run first: without a holder a tick returns at once. A tick turns the centre into a
 * lattice cell; when that cell changes, `refresh` evicts the cells now out of range and queues
 * those not yet probed. The loop then casts rays for queued cells and appends an instance for each
 * accepted hit. `keys`, `active`, `indices` and the batch's transforms describe one state, so a
 * change to one has to be carried through to the others.
 */
#include "scenery/roadside.h"

#include "core/drive.h"
#include "engine/core/clock.h"
#include "engine/scene/mesh_tools.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

constexpr vec3 UP{0.0f, 1.0f, 0.0f};

void corner(engine::SurfaceArrays& s, const vec3& p, const vec3& normal, vec2 uv) {
  s.positions.push_back(p);
  s.normals.push_back(normal);
  s.uv.push_back(uv);
}

}  // namespace

// ---- the tuft ----

engine::SurfaceArrays roadside::tuft_arrays() {
  engine::SurfaceArrays s;
  for (int n = 0; n < BLADES; ++n) {
    // A sunflower spiral over an ellipse 1.47 by 0.92 m, sunk a little into the ground.
    const double az = 2.399963 * n;
    // The square root spreads the roots evenly by area instead of crowding them at the centre: rho
    // runs from about 0.10 for blade 0 to 0.995 for blade 51.
    const double rho = std::sqrt((n + 0.5) / BLADES);
    const vec3 u(static_cast<float>(std::cos(az)), 0.0f, static_cast<float>(std::sin(az)));
    const vec3 across(-u.z, 0.0f, u.x);
    const vec3 root(static_cast<float>(1.47 * rho * std::cos(az)), -0.114f, static_cast<float>(0.92 * rho * std::sin(az)));
    // Tallest in the middle, leaning outward.
    const float h = static_cast<float>((0.47 + 0.17 * std::cos(2.7 * az)) * (1.35 - 0.79 * rho));
    const vec3 stem = h * UP + static_cast<float>(0.14 + 0.24 * rho) * u;
    // The extra 0.127 m lifts the middle off the straight line from root to tip, which gives the
    // blade its bend.
    const vec3 mid = root + 0.61f * stem + 0.127f * UP;
    const vec3 tip = root + stem;
    const float w = static_cast<float>(0.026 + 0.71 * 0.021 * std::sin(4.79 * az));
    const vec3 normal = glm::normalize(0.76f * UP + 0.62f * u);
    // Texture y is 0 at the root and 1 at the tip. The clamp matters for blades under about 0.33
    // m, whose lifted middle stands higher than their tip.
    const auto up_to = [&](const vec3& p) { return vec2(BLADE_U, std::clamp((p.y - root.y) / h, 0.0f, 1.0f)); };
    const vec3 a = root - w * across, b = root + w * across, c = mid + w * across, d = mid - w * across;
    for (const vec3& p : {a, b, c, a, c, d, d, c, tip}) corner(s, p, normal, up_to(p));
    // A flower on every sixth blade's tip.
    if (n % FLOWER_EVERY == 0) {
      const vec2 petal(FLOWER_U, 0.97f);
      corner(s, tip - 0.54f * w * across, normal, petal);
      corner(s, tip + 0.54f * w * across, normal, petal);
      corner(s, tip + 0.151f * UP + 0.046f * u, normal, petal);
    }
  }
  return engine::weld(s);
}

// ---- the lattice ----

int roadside::slot(cell c) {
  // Cell (-1, 22) gives 20 + 21 * 1 = 41; a plain % would leave -1 negative and index outside the
  // arrays.
  return static_cast<int>(engine::mod_pos(c.i, SIDE) + SIDE * engine::mod_pos(c.k, SIDE));
}

const std::vector<roadside::cell>& roadside::offsets() {
  static const std::vector<cell> list = [] {
    std::vector<cell> v;
    for (int dx = -10; dx <= 10; ++dx) {
      for (int dz = -10; dz <= 10; ++dz) {
        // Offsets up to 10 are enough, since 11 * 11 = 121 already exceeds 107. On the axis dx =
        // 10, dz reaches 2 (104) but not 3 (109).
        if (dx * dx + dz * dz <= REACH) v.push_back({dx, dz});
      }
    }
    // Farthest first; ties in a fixed order so every run queues the same way.
    std::stable_sort(v.begin(), v.end(),
                     [](const cell& a, const cell& b) { return a.i * a.i + a.k * a.k > b.i * b.i + b.k * b.k; });
    return v;
  }();
  return list;
}

std::optional<roadside::cell> roadside::cell_at(const vec3& point) {
  // Rounds to the nearest cell, also below zero: x = 13 gives floor(2.98) = 2, x = -2.7 gives
  // floor(-0.01) = -1.
  const double x = std::floor(static_cast<double>(point.x) / PITCH + 0.5);
  const double z = std::floor(static_cast<double>(point.z) / PITCH + 0.5);
  // Tested before the casts below, because converting a NaN or an out-of-range double to int is
  // undefined.
  if (!std::isfinite(x) || !std::isfinite(z) || std::abs(x) > LIMIT_CELLS || std::abs(z) > LIMIT_CELLS) {
    return std::nullopt;
  }
  return cell{static_cast<int>(x), static_cast<int>(z)};
}

roadside::sample roadside::sample_of(cell c) {
  const double sigma = 7.52 * c.i + 27.83 * c.k;
  sample s;
  // The shift stays under half a cell on both axes, so a sample never leaves its own cell. Cell
  // (0, 0) has sigma 0 and lands at (0, 2.15) m.
  s.point = vec2(static_cast<float>(PITCH * (c.i + 0.38 * std::sin(sigma))),
                 static_cast<float>(PITCH * (c.k + 0.41 * std::cos(1.77 * sigma))));
  s.turn = static_cast<float>(sigma);
  s.spread = static_cast<float>(0.79 + 0.28 * std::cos(2.62 * sigma));
  s.height = static_cast<float>(0.93 + 0.52 * std::sin(1.89 * sigma));
  return s;
}

engine::RayHit roadside::probe(engine::PhysicsWorld& world, vec2 point) {
  engine::RayQuery q;
  q.from = vec3(point.x, PROBE_TOP, point.y);
  q.to = vec3(point.x, PROBE_BOTTOM, point.y);
  q.mask = PROBE_MASK;
  q.hit_back_faces = true;
  return world.intersect_ray(q);
}

bool roadside::terrain(const engine::RayHit& hit) {
  return hit.hit && hit.in_group(SOIL) && hit.point.y > LOWEST;
}

engine::Transform3D roadside::placement(const engine::RayHit& hit, const sample& s) {
  const vec3 n = hit.normal;
  // The cross product vanishes only for a normal along z; `accepts` rules that out by requiring a
  // normal y above 0.75, so call this only for accepted hits.
  const vec3 a = glm::normalize(glm::cross(n, vec3(0.0f, 0.0f, -1.0f)));
  const engine::mat3 frame(a, n, glm::cross(a, n));
  const engine::mat3 turned = engine::mat3(glm::angleAxis(s.turn, n)) * frame;
  const engine::mat3 scale(vec3(s.spread, 0.0f, 0.0f), vec3(0.0f, s.height, 0.0f), vec3(0.0f, 0.0f, s.spread));
  return {turned * scale, hit.point};
}

// ---- setup and the scatter step ----

void roadside::setup(drive& game) { setup(game, game.meadow); }

void roadside::setup(engine::Node& parent, engine::MaterialRef material) {
  if (holder != nullptr) return;
  tuft = engine::make_mesh(tuft_arrays());
  if (tuft) tuft->name = "roadside_tuft";
  auto batch = std::make_unique<engine::MultiMeshInstance>("roadside");
  batch->set_mesh(tuft);
  batch->setup(COUNT, false, false);
  batch->set_visible_instance_count(0);
  batch->layers = LAYER;
  batch->material_override = std::move(material);
  batch->cast_shadow = engine::ShadowCasting::off;
  batch->extra_cull_margin = CULL_MARGIN;
  // The disc lies all around the camera: the tufts behind it or off to the sides are left out of
  // the draw one by one (their sway stays well within the margin).
  batch->cull_instances = true;
  batch->custom_aabb = engine::AABB{vec3(-BOX_HALF, BOX_BELOW, -BOX_HALF), vec3(2.0f * BOX_HALF, BOX_HEIGHT, 2.0f * BOX_HALF)};
  // The parent owns the batch from here on; `holder` is a plain pointer, valid only as long as the
  // parent keeps that child.
  holder = static_cast<engine::MultiMeshInstance*>(parent.add_child(std::move(batch)));
  offsets();
}

void roadside::tick(drive& game, const vec3& centre) { tick(game.services().physics, centre); }

void roadside::tick(engine::PhysicsWorld& world, const vec3& centre) {
  if (holder == nullptr) return;
  const std::optional<cell> at = cell_at(centre);
  if (!at) return;
  static const engine::SteadyClock steady;
  const int64_t began = steady.now_usec();
  if (*at != origin) refresh(*at);
  if (waiting.empty()) return;
  const engine::Deadline deadline(BUDGET_USEC);
  int probes = 0;
  while (probes < PROBES && !waiting.empty()) {
    const cell c = waiting.back();
    waiting.pop_back();
    const int s = slot(c);
    // Recorded before the ray's result is known, so a rejected cell is not probed again until it
    // has left the disc.
    keys[s] = c;
    const sample look = sample_of(c);
    const engine::RayHit hit = probe(world, look.point);
    ++probes;
    if (accepts(hit)) {
      const int index = static_cast<int>(active.size());
      holder->set_instance_transform(static_cast<size_t>(index), placement(hit, look));
      active.push_back(s);
      indices[s] = index;
    }
    // Checked after the probe, so even a step that is over budget settles one cell and the queue
    // keeps shrinking.
    if (deadline.passed()) break;
  }
  holder->set_visible_instance_count(static_cast<long long>(active.size()));
  seen.probed += probes;
  seen.most = std::max(seen.most, probes);
  seen.slowest_usec = std::max(seen.slowest_usec, steady.now_usec() - began);
}

// Requires a slot that holds a tuft. With `active` {5, 9, 30}, removing 5 moves 30 and its
// transform to position 0, leaving {30, 9}. The visible count is left for the caller to update.
void roadside::remove(int s) {
  const int at = indices[s];
  const int last = active.back();
  if (at != static_cast<int>(active.size()) - 1) {
    active[at] = last;
    indices[last] = at;
    holder->set_instance_transform(static_cast<size_t>(at), holder->instance_transform(active.size() - 1));
  }
  active.pop_back();
  indices[s] = -1;
}

void roadside::refresh(cell at) {
  origin = at;
  // Cells still queued for the old centre are dropped; those still in range are queued again
  // below, in the order of the new centre.
  waiting.clear();
  ++seen.recentred;
  // Cells that left the disc give up their tuft and their slot.
  for (int s = 0; s < COUNT; ++s) {
    if (!keys[s]) continue;
    // 64-bit because a jump across the permitted range can differ by 2^25 cells, whose square
    // overflows an int.
    const int64_t di = static_cast<int64_t>(keys[s]->i) - at.i, dk = static_cast<int64_t>(keys[s]->k) - at.k;
    if (di * di + dk * dk <= REACH) continue;
    if (indices[s] >= 0) remove(s);
    keys[s].reset();
  }
  if (holder != nullptr) {
    holder->set_visible_instance_count(static_cast<long long>(active.size()));
    holder->custom_aabb = engine::AABB{vec3(PITCH * static_cast<float>(at.i) - BOX_HALF, BOX_BELOW, PITCH * static_cast<float>(at.k) - BOX_HALF),
                                       vec3(2.0f * BOX_HALF, BOX_HEIGHT, 2.0f * BOX_HALF)};
  }
  // Farthest first, so the nearest unprobed cell is taken first.
  for (const cell& d : offsets()) {
    const cell c{at.i + d.i, at.k + d.k};
    // After the eviction above, an occupied slot can only hold c itself, as no two cells of one
    // disc share a slot. Queueing before evicting would let stale keys block new cells.
    if (!keys[slot(c)]) waiting.push_back(c);
  }
}

}  // namespace city
