// Tufts of grass with a few flowers on open ground around the player. The ground is divided into a
// fixed lattice of 5.25 m cells; every cell within about 54 m (the disc, √107 cells) is probed once
// by a downward ray while it stays in range, and gets a tuft only where that ray first meets gently
// sloping terrain (the quarters' soil, group "city_soil") higher than 3.1 m. A cell's sample point,
// turn and size come from a sine hash of the cell, so a cell always looks the same.
//
// All tufts are instances of one 52-blade mesh in one batch of 441 (the holder), drawn by the
// shared grass material with texture x −4 (blades) and −5 (flowers). Each cell owns the slot
// (i mod 21) + 21 (k mod 21), non-negative remainders: two cells of one slot lie 21 cells apart and
// the disc is at most 20.7 cells across, so the slots are a ring buffer over the lattice. `active`
// lists the slots holding a tuft in batch order (instance n is the tuft of `active`[n]); a tuft
// that leaves the disc is removed by moving the last one into its place.
//
// Each `tick` probes at most 12 cells, nearest first, and stops once 370 µs of the engine clock
// have passed after a probe, so the scatter trails the player by a few steps. The batch's bounding
// box is set by hand at each re-centring and never recomputed from the instances.
#pragma once

#include "engine/core/math.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/multi_mesh_instance.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace city {

class drive;

class roadside {
 public:
  static constexpr float PITCH = 5.25f;  // metres between lattice cells
  static constexpr int SIDE = 21;
  static constexpr int COUNT = SIDE * SIDE;  // the batch's capacity, one instance per slot
  static constexpr int REACH = 107;          // squared cell distance of the disc's edge
  static constexpr int DISC = 341;           // cells in the disc
  static constexpr int PROBES = 12;          // rays per step at most
  static constexpr int64_t BUDGET_USEC = 370;
  static constexpr int BLADES = 52;
  static constexpr int FLOWER_EVERY = 6;
  static constexpr float BLADE_U = -4.0f;  // texture x of the blades in the grass material
  static constexpr float FLOWER_U = -5.0f;
  static constexpr uint32_t PROBE_MASK = 11;  // solids, walkable ground and bridge decks
  static constexpr float PROBE_TOP = 600.0f;
  static constexpr float PROBE_BOTTOM = -2.0f;
  static constexpr float LOWEST = 3.1f;       // no tuft at or below this height (beaches)
  static constexpr float STEEPEST = 0.75f;    // the normal's y must exceed it (about 41°)
  static constexpr uint32_t LAYER = 4;        // ground, roads and grass
  static constexpr float CULL_MARGIN = 3.0f;
  static constexpr float BOX_HALF = 61.0f;    // the bounding box: 122 m across, from 4 m below 0
  static constexpr float BOX_BELOW = -4.0f;
  static constexpr float BOX_HEIGHT = 610.0f;
  static constexpr int FAR_AWAY = 99999;      // the first origin, so the first tick re-centres
  // Centres beyond this many cells (far outside any world) are refused like non-finite ones.
  static constexpr double LIMIT_CELLS = 1 << 24;
  static constexpr const char* SOIL = "city_soil";

  struct cell {
    int i = 0;
    int k = 0;
    bool operator==(const cell&) const = default;
  };

  // What the scatter has done so far, for the run harness's summary.
  struct tally {
    int64_t probed = 0;        // rays cast
    int most = 0;              // most rays in one step
    int64_t slowest_usec = 0;  // the slowest step, on the steady clock (diagnostic only)
    int64_t recentred = 0;     // re-centrings, the first one included
  };

  engine::MultiMeshInstance* holder = nullptr;  // under the main object; the main object shows or hides it
  engine::MeshRef tuft;
  cell origin{FAR_AWAY, FAR_AWAY};
  std::array<std::optional<cell>, COUNT> keys{};  // slot -> the cell last probed there
  std::vector<int> active;                        // slots holding a tuft, in batch order
  std::array<int, COUNT> indices{};               // slot -> its position in `active`, or -1
  std::vector<cell> waiting;                      // cells in range not yet probed, nearest last
  tally seen;

  roadside() { indices.fill(-1); }

  // Builds the tuft mesh, the batch (441 instances, none shown), the offsets and the holder, and
  // adds the holder under the main object drawn with its grass material `meadow`. Once.
  void setup(drive& game);
  // The same under any parent with any material (tests, benchmarks).
  void setup(engine::Node& parent, engine::MaterialRef material);
  // One scatter step around the world point `centre`. A centre that is not finite (or lies
  // absurdly far out) does nothing.
  void tick(drive& game, const engine::vec3& centre);
  void tick(engine::PhysicsWorld& world, const engine::vec3& centre);

  // ---- inner operations ----
  static int slot(cell c);
  void refresh(cell at);
  // The disc's offsets, farthest first (taking from the end yields the nearest cells first).
  static const std::vector<cell>& offsets();
  // The lattice cell nearest to (x, z) / PITCH; nullopt for a point that is not finite or too far.
  static std::optional<cell> cell_at(const engine::vec3& point);
  // A cell's fixed sample point (x, z), turn (radians) and size (spread across, height).
  struct sample {
    engine::vec2 point{0.0f};
    float turn = 0.0f;
    float spread = 1.0f;
    float height = 1.0f;
  };
  static sample sample_of(cell c);
  // The downward probe at (x, z) and whether its hit is open, gently sloping terrain high enough.
  static engine::RayHit probe(engine::PhysicsWorld& world, engine::vec2 point);
  static bool terrain(const engine::RayHit& hit);
  static bool accepts(const engine::RayHit& hit) { return terrain(hit) && hit.normal.y > STEEPEST; }
  // The tuft's placement on a hit: the normal's frame turned by the sample, scaled by its size.
  static engine::Transform3D placement(const engine::RayHit& hit, const sample& s);
  // The 52-blade tuft in its own frame, indexed.
  static engine::SurfaceArrays tuft_arrays();

 private:
  void remove(int slot_index);
};

}  // namespace city
