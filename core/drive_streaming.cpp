// Quarter streaming of the main object: the streaming pass that drops far quarters and picks the
// next one to decode, the assembly queue that builds a decoded quarter step by step under a time
// budget, the frontage batches, the district surfaces with their bodies and the bridges.
#include "core/drive.h"

#include "engine/core/clock.h"
#include "engine/physics/static_body.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace city {

using engine::vec2;
using engine::vec3;

namespace {

// Collision layers of the surfaces and the bridges.
constexpr uint32_t SOLID_LAYER = 1;
constexpr uint32_t GROUND_LAYER = 2;
constexpr uint32_t DECK_LAYER = 8;
constexpr uint32_t GROUND_RENDER_LAYER = 4;
constexpr const char* SOIL_GROUP = "city_soil";

// Railing faces reach from 0.49 m below the rail points to 0.68 m above them.
constexpr float RAIL_DROP = 0.49f;
constexpr float RAIL_HEIGHT = 1.17f;

// The program of each surface kind, and on an Android browser the one shared district program.
struct KindStyle {
  int kind;
  const char* program;
  bool takes_kind;  // the program tells the kinds apart by "kind"
  const char* phone_program;
  bool phone_takes_kind;
};
constexpr std::array<KindStyle, 6> KIND_STYLES{{
    {0, "terrain", false, "district_shared", true},
    {1, "facade", false, "district_shared", true},
    {2, "road", false, "road", false},
    {3, "city", true, "district_shared", true},
    {5, "city", true, "district_shared", true},
    {6, "city", true, "district_shared", true},
}};

const KindStyle* style_of(int kind) {
  for (const KindStyle& s : KIND_STYLES) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

vec2 cell_centre(glm::ivec2 cell) { return vlad::corner(cell) + vec2(0.5f * vlad::CELL); }

float chebyshev(vec2 a, vec2 b) { return std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)); }

std::vector<float> copy_of(std::span<const float> values) { return {values.begin(), values.end()}; }

}  // namespace

// ---- the streaming pass -----------------------------------------------------------------------

vec2 drive::look_ahead(vec2 place, const vec3& direction) {
  vec2 flat(direction.x, direction.z);
  if (!engine::finite(flat.x) || !engine::finite(flat.y)) return place;
  const float length = glm::length(flat);
  if (length > AHEAD_SPEED) flat *= AHEAD_SPEED / length;
  return place + flat * AHEAD_TIME;
}

std::vector<std::vector<vec3>> drive::tree_cells(std::span<const vec3> points) {
  return city::grove::plant_cells(points);
}

city::grove::stock drive::tree_stock() const {
  return {timber, foliage, clusters, tuft, canopy, twig_material, meadow, vista.get() != nullptr && vista->shown()};
}

void drive::plant(std::span<const vec3> points, engine::Node* parent, bool ground) {
  city::grove::plant(tree_stock(), points, parent != nullptr ? parent : this, ground);
}

void drive::plant_cell(std::span<const vec3> points, engine::Node* parent) {
  city::grove::plant_cell(tree_stock(), points, parent);
}

void drive::understory(std::span<const vec3> points, engine::Node* parent, bool planted, float angle) {
  city::grove::understory(tree_stock(), points, parent, planted, angle);
}

float drive::ground_reach(vec2 place) const {
  if (!atlas || !engine::finite(place.x) || !engine::finite(place.y)) return 0.0f;
  const glm::ivec2 current = vlad::cell_of(place.x, place.y);
  const bool ground_to_come =
      assembling >= 0 && std::any_of(parts.begin(), parts.end(), [](const Part& p) { return p.kind == AssemblyStep::ground; });
  float reach = 2.0f * vlad::CELL;  // the 5 x 5's edge is no nearer
  for (int x = -2; x <= 2; ++x) {
    for (int z = -2; z <= 2; ++z) {
      const glm::ivec2 cell = current + glm::ivec2(x, z);
      const int id = atlas->key(cell.x, cell.y);
      if (id < 0 || (quarters.count(id) != 0 && !(id == assembling && ground_to_come))) continue;
      const vec2 lo = vlad::corner(cell), hi = lo + vec2(vlad::CELL);
      const float dx = std::max({lo.x - place.x, place.x - hi.x, 0.0f});
      const float dz = std::max({lo.y - place.y, place.y - hi.y, 0.0f});
      reach = std::min(reach, std::hypot(dx, dz));
    }
  }
  return reach;
}

bool drive::stream_city(const vec3& position, const vec3& direction) {
  ++stream_passes;
  streamed_at = position;
  if (!engine::finite(position)) return false;
  // 1. The shore models follow the player wherever there is city data or not.
  coast.stream(*this, position.x, position.z);
  // Without the archive only the core quarters exist (its reader has said so once).
  if (!atlas) return false;

  // 2, 3.
  const vec2 place(position.x, position.z);
  const vec2 ahead = look_ahead(place, direction);
  const StreamRadii& radii = tight_streaming() ? TIGHT_RADII : NORMAL_RADII;

  // 4. Quarters far behind go.
  std::vector<int> leaving;
  for (const auto& [id, centre] : centres) {
    if (far_behind(radii, glm::distance(place, centre), glm::distance(ahead, centre))) leaving.push_back(id);
  }
  for (int id : leaving) unload_quarter(id);

  // 5.
  const glm::ivec2 current = vlad::cell_of(place.x, place.y);
  const int here = atlas->key(current.x, current.y);

  // 6. One quarter at a time; the player's own missing cell finishes the queue first.
  if (assembling >= 0) {
    const bool floor_missing = here >= 0 && quarters.count(here) == 0;
    const auto centre = centres.find(assembling);
    const bool near = centre != centres.end() && chebyshev(place, centre->second) < URGENT_REACH;
    assemble(floor_missing || near, floor_missing);
    if (!floor_missing) return true;
  }

  // 7. The most useful missing quarter of the 5 x 5 cells around the player. One whose files could
  // not be read is passed over while it stays in reach: the same files would fail again.
  int chosen = -1;
  glm::ivec2 chosen_cell{0, 0};
  float best = engine::INF;
  bool own_cell = false;
  std::set<int> in_reach;
  for (int x = -2; x <= 2; ++x) {
    for (int z = -2; z <= 2; ++z) {
      const glm::ivec2 cell = current + glm::ivec2(x, z);
      const int id = atlas->key(cell.x, cell.y);
      if (id < 0 || quarters.count(id) != 0) continue;
      const vec2 m = cell_centre(cell);
      const float a = glm::distance(ahead, m);
      const float d = glm::distance(place, m);
      if (!worth_loading(radii, d, a)) continue;
      in_reach.insert(id);
      if (own_cell || unreadable.count(id) != 0) continue;
      if (x == 0 && z == 0) {
        chosen = id;
        chosen_cell = cell;
        own_cell = true;
        continue;
      }
      const float priority = id == atlas->pending_id ? std::max(0.0f, a - PENDING_BONUS) : a;
      if (priority < best) {
        best = priority;
        chosen = id;
        chosen_cell = cell;
      }
    }
  }

  // A quarter that has gone out of reach is tried again when it comes back.
  for (auto it = unreadable.begin(); it != unreadable.end();) {
    it = in_reach.count(*it) != 0 ? std::next(it) : unreadable.erase(it);
  }

  // 8. Nothing to do: nothing half-decoded is kept.
  if (chosen < 0) {
    atlas->discard_pending();
    atlas->collect_core(false);
    return false;
  }

  // 9, 10.
  const vec2 centre = cell_centre(chosen_cell);
  const bool urgent = chebyshev(place, centre) < URGENT_REACH;
  std::optional<city::town> packet;
  if (chosen >= vlad::FIRST_SECTOR) {
    atlas->collect_core(false);
    packet = atlas->read_sector(chosen, chosen_cell, urgent ? 0 : SECTOR_BUDGET_US);
  } else {
    packet = atlas->read_core(chosen, urgent);
  }

  // 11. A quarter that cannot be read is reported once until it loads.
  if (!packet) {
    if (atlas->pending_id == chosen) return true;
    unreadable.insert(chosen);
    if (reported_missing.insert(chosen).second) {
      // The fixed line, then where the game looked and the reader's reason.
      report_error("Missing quarter " + std::to_string(chosen));
      if (!atlas->failure.empty()) report_error(engine::looked_in(services_.data, atlas->failure));
    }
    return false;
  }
  reported_missing.erase(chosen);

  // 12. Resident from now on; its steps go into the queue.
  centres[chosen] = centre;
  engine::Node* node = add_child(std::make_unique<engine::Node>("quarter_" + std::to_string(chosen)));
  node->connect_exit([this](engine::Node& gone) { facade_shade.retire(&gone); });
  quarters[chosen] = node;
  assembling = chosen;

  const auto shared = std::make_shared<const city::town>(std::move(*packet));
  const bool outer = chosen >= vlad::FIRST_SECTOR;
  const int id = chosen;
  const int page = chosen_cell.x + vlad::COLUMNS * chosen_cell.y;
  std::vector<std::vector<vec3>> groves;
  forest_tail = 0;
  for (const AssemblyStep step : assembly_plan(id, chosen_cell, *shared)) {
    std::function<void()> call;
    switch (step) {
      case AssemblyStep::ground:
        call = [this, shared, node] { surface(0, shared.get(), city::town::GROUND, node); };
        break;
      case AssemblyStep::buildings:
      case AssemblyStep::roads:
      case AssemblyStep::paths: {
        const int slot = static_cast<int>(step) - static_cast<int>(AssemblyStep::buildings);
        call = [this, shared, node, slot] { surface(slot + 1, shared.get(), slot, node); };
        break;
      }
      case AssemblyStep::shore:
        call = [this, shared, node] { ridge.stream(node, shared->resource()); };
        break;
      case AssemblyStep::terraces:
        call = [this, shared, node] { districts.terrain_features(services_.physics, node, shared->floats("terraces")); };
        break;
      case AssemblyStep::lamp_posts:
        call = [this, shared, node, id] { verge.include(id, copy_of(shared->floats("posts")), node, halo); };
        break;
      case AssemblyStep::frontage:
        call = [this, shared, node, id] { frontage(id, *shared, node); };
        break;
      case AssemblyStep::details:
        call = [this, node, page] { scenery.place(*this, node, page); };
        break;
      case AssemblyStep::entrances: {
        // The homes dresser's pieces: the fronts, then each yard's path, cars and colliders.
        std::shared_ptr<neighbourhood::Job> job = districts.begin(shared->resource(), node);
        call = [this, job] { run_piece(AssemblyStep::entrances, [this, job] { return districts.advance(*this, *job); }); };
        break;
      }
      case AssemblyStep::gardens:
        call = [this, shared, node] { districts.small_gardens(*this, copy_of(shared->floats("pockets")), node); };
        break;
      case AssemblyStep::porches:
        call = [this, shared, node, outer] {
          districts.porches(*this, node, copy_of(shared->floats(outer ? "entries" : "porches")), outer);
        };
        break;
      case AssemblyStep::trees: {
        if (groves.empty()) groves = tree_cells(shared->forest());
        const size_t cell = static_cast<size_t>(forest_tail);
        // One 80 m tree cell: its trees and their meadow tufts.
        call = [this, node, points = cell < groves.size() ? std::move(groves[cell]) : std::vector<vec3>{}] {
          city::grove::vegetation(tree_stock(), points, node, true);
        };
        ++forest_tail;
        break;
      }
    }
    parts.emplace_back(step, std::move(call));
  }

  // 13.
  if (urgent) assemble(true);
  return true;
}

std::vector<drive::AssemblyStep> drive::assembly_plan(int id, glm::ivec2 cell, const city::town& packet) const {
  const bool outer = id >= vlad::FIRST_SECTOR;
  std::vector<AssemblyStep> plan;
  if (outer) plan.push_back(AssemblyStep::ground);
  static constexpr std::array<AssemblyStep, 3> SLOT_STEPS{AssemblyStep::buildings, AssemblyStep::roads,
                                                          AssemblyStep::paths};
  for (int slot = 0; slot < static_cast<int>(SLOT_STEPS.size()); ++slot) {
    if (packet.mesh(slot)) plan.push_back(SLOT_STEPS[static_cast<size_t>(slot)]);
  }
  plan.push_back(AssemblyStep::shore);
  if (!packet.terraces().empty()) plan.push_back(AssemblyStep::terraces);
  if (outer) plan.push_back(AssemblyStep::lamp_posts);
  plan.push_back(AssemblyStep::frontage);
  const int page = cell.x + vlad::COLUMNS * cell.y;
  if (atlas && cell.x >= 0 && cell.y >= 0 && cell.x < vlad::COLUMNS && cell.y < vlad::ROWS &&
      atlas->has_details(page)) {
    plan.push_back(AssemblyStep::details);
  }
  if (!packet.entries().empty() || !packet.yards().empty()) plan.push_back(AssemblyStep::entrances);
  if (!packet.pockets().empty()) plan.push_back(AssemblyStep::gardens);
  if (!packet.porches().empty() || !packet.entries().empty()) plan.push_back(AssemblyStep::porches);
  if (!live_map_tab()) {
    const size_t cells = tree_cells(packet.forest()).size();
    plan.insert(plan.end(), cells, AssemblyStep::trees);
  }
  return plan;
}

void drive::assemble(bool urgent, bool finish) {
  // 1. Steps are never cut: the deadline is looked at between them.
  const engine::Deadline deadline(ASSEMBLY_BUDGET_US);
  // 2.
  while (!parts.empty()) {
    Part step = std::move(parts.front());
    parts.pop_front();
    if (step.call) {
      if (step_runner) {
        step_runner(step.kind, step.call);
      } else {
        step.call();
      }
    }
    const bool only_trees = parts.size() <= static_cast<size_t>(std::max(forest_tail, 0));
    if (!finish && (!urgent || only_trees) && deadline.passed()) break;
  }
  // 3.
  if (parts.empty()) assembling = -1;
}

void drive::run_piece(AssemblyStep kind, std::function<bool()> piece) {
  if (!piece || !piece()) return;
  parts.emplace_front(kind, [this, kind, rest = std::move(piece)]() mutable { run_piece(kind, std::move(rest)); });
}

void drive::unload_quarter(int id) {
  if (id == assembling) {
    parts.clear();
    forest_tail = 0;
    assembling = -1;
  }
  const auto found = quarters.find(id);
  if (found != quarters.end() && found->second != nullptr) found->second->queue_free();
  quarters.erase(id);
  centres.erase(id);
  if (atlas) atlas->active_roads.erase(id);
  verge.bulbs.erase(id);
  radar->walk.blocks.erase(id);
}

// ---- the frontage batches ---------------------------------------------------------------------

void drive::frontage(int id, const city::town& packet, engine::Node* node) {
  if (node == nullptr) return;
  // 1. Trim boxes: the baked records are the batch's instance data as they are.
  const Records<TrimBox> trim = packet.trim();
  if (!trim.empty()) {
    auto batch = std::make_unique<engine::MultiMeshInstance>("trim");
    batch->set_mesh(trim_mesh);
    batch->setup(trim.size(), true, false);
    if (!batch->set_buffer(trim.data().data(), trim.data().size())) batch->set_visible_instance_count(0);
    batch->visibility_range_end = BATCH_RANGE;
    if (power.enabled) {
      // Budgeted devices draw the boxes without shadows; the facade shadow job gives the large
      // ones theirs back.
      batch->cast_shadow = engine::ShadowCasting::off;
      if (low_memory_seconds <= 0.0) {
        facade_shade.add(node, std::make_shared<const std::vector<float>>(copy_of(trim.data())));
      }
    }
    node->add_child(std::move(batch));
  }
  // 2. Shop windows: their doors go to the walk job, their panes into one batch.
  const Records<ShopWindow> shops = packet.shops();
  if (!shops.empty()) {
    radar->walk.include_block(id, copy_of(shops.data()));
    auto batch = std::make_unique<engine::MultiMeshInstance>("shops");
    batch->set_mesh(shop_mesh);
    batch->setup(shops.size(), false, true);
    if (!batch->set_buffer(shops.data().data(), shops.data().size())) batch->set_visible_instance_count(0);
    batch->cast_shadow = engine::ShadowCasting::off;
    batch->visibility_range_end = BATCH_RANGE;
    node->add_child(std::move(batch));
  }
}

// ---- surfaces ---------------------------------------------------------------------------------

engine::ShaderMaterialRef drive::surface_material(int kind) {
  const auto cached = surfaces.find(kind);
  if (cached != surfaces.end() && cached->second) return cached->second;
  const KindStyle* style = style_of(kind);
  if (style == nullptr) return nullptr;
  auto material = std::make_shared<engine::ShaderMaterial>(android_browser ? style->phone_program : style->program);
  if (android_browser ? style->phone_takes_kind : style->takes_kind) material->set_param("kind", kind);
  // Baked surfaces do not agree on their winding (the core terrain faces down), so both faces draw;
  // the programs turn the normal towards the viewer.
  material->double_sided = true;
  // The ground lies under the streets, paths and houses: drawn after them, it is shaded only where
  // nothing covers it.
  if (kind == 0) material->render_priority = 1;
  // The programs sample the atlas unconditionally, so it is never left unbound.
  const engine::TextureRef materials = town.materials();
  material->set_param("materials", materials ? materials : std::make_shared<engine::Texture>());
  material->set_param("weather", climate);
  material->set_param("night_lights", night_lights);
  vec3 light_dir = sun->global_transform().basis[2];
  if (!engine::finite(light_dir)) light_dir = vec3(0.0f, 1.0f, 0.0f);
  material->set_param("light_dir", light_dir);
  surfaces[kind] = material;
  if (kind == 2 && !road_material) road_material = material;
  return material;
}

engine::Node* drive::surface(int kind, const city::town* data, int slot, engine::Node* parent) {
  // 1.
  const bool district = data == nullptr;
  if (district) {
    data = &town;
    slot = kind;
    parent = this;
  }
  if (slot < 0) slot = kind;
  if (parent == nullptr) parent = this;
  // 2.
  engine::ShaderMaterialRef material = kind == 2 && road_material ? road_material : surface_material(kind);
  engine::MeshRef mesh = data->mesh(slot);
  if (!material || !mesh) return nullptr;
  auto instance = std::make_unique<engine::MeshInstance>(mesh, "surface_" + std::to_string(kind));
  instance->material_override = material;
  // The houses' walls and roofs hide what stands behind them (a yard and its cars behind a row of
  // houses): the renderer leaves that out.
  instance->occluder = kind == 1;
  if (kind == 0 || kind == 2) {
    instance->layers = GROUND_RENDER_LAYER;
    // Ground and roads lie flat under everything else: they take shadows but cast none worth the
    // cost of drawing them into every cascade.
    instance->cast_shadow = engine::ShadowCasting::off;
  }
  // 3. Kinds 5 and 6 are seen, never touched.
  if (kind == 5 || kind == 6) {
    instance->cast_shadow = engine::ShadowCasting::off;
    if (kind == 6) instance->visibility_range_end = BATCH_RANGE;
    return add_child(std::move(instance));
  }
  // 4. The body beside it.
  engine::Node* placed = parent->add_child(std::move(instance));
  auto solid = std::make_unique<engine::StaticBody>(services_.physics, "body_" + std::to_string(kind),
                                                    kind == 1 ? SOLID_LAYER : GROUND_LAYER);
  if (kind == 0) solid->add_to_group(SOIL_GROUP);
  if (district) {
    const auto shapes = data->colliders();
    if (slot < static_cast<int>(shapes.size()) && shapes[static_cast<size_t>(slot)]) {
      solid->add_triangles(*shapes[static_cast<size_t>(slot)]);
    }
  } else if (slot < static_cast<int>(data->hulls.size())) {
    // The pieces were made ready while the packet was decoded: adding them costs little.
    for (const auto& piece : data->hulls[static_cast<size_t>(slot)]) solid->add_mesh(piece);
  }
  parent->add_child(std::move(solid));
  return placed;
}

void drive::bridges() {
  // 1. The railings: one two-sided triangle shape for all of them.
  engine::TriangleShape railings;
  railings.backface_collision = true;
  const vec3 up(0.0f, 1.0f, 0.0f);
  for (const RailSegment rail : town.rails()) {
    const vec3 a = rail.a() - RAIL_DROP * up, b = rail.b() - RAIL_DROP * up;
    if (!engine::finite(a) || !engine::finite(b)) continue;
    const vec3 c = a + RAIL_HEIGHT * up, d = b + RAIL_HEIGHT * up;
    railings.faces.insert(railings.faces.end(), {a, c, b, c, d, b});
  }
  // 2. Two decks with their lanes, then the railings.
  const auto colliders = town.colliders();
  for (int k = 0; k < 2; ++k) {
    auto deck = std::make_unique<engine::StaticBody>(services_.physics, "deck_" + std::to_string(k), DECK_LAYER);
    const size_t shape = static_cast<size_t>(city::town::DECK_COLLIDERS + k);
    if (shape < colliders.size() && colliders[shape]) deck->add_triangles(*colliders[shape]);
    const engine::MeshRef lanes = town.mesh(city::town::DECK_LANES + k);
    for (size_t part = 0; lanes && part < lanes->surfaces.size(); ++part) {
      // The baked ribbon's triangles run along its length, so runs of them are pieces of it.
      const engine::SurfaceArrays& ribbon = lanes->surfaces[part].arrays;
      const size_t pieces = ribbon.indices.empty() ? 1 : DECK_PIECES;  // a plain list is taken whole
      const size_t run = (ribbon.triangle_count() + pieces - 1) / pieces;
      const size_t step = std::max<size_t>(run, 1);
      for (size_t first = 0; first < ribbon.triangle_count() || first == 0; first += step) {
        const engine::MeshRef piece = engine::make_mesh(engine::triangle_range(ribbon, first, run),
                                                        lanes->surfaces[part].material);
        if (!piece) break;
        float begin = 0.0f, end = DECK_NEAR;
        for (size_t form = 0; form <= DECK_FAR.size(); ++form) {
          engine::MeshRef drawn = form == 0 ? piece : engine::skirted_form(*piece, PIXEL_SLOPE * end);
          auto instance = std::make_unique<engine::MeshInstance>(std::move(drawn), "deck_lanes");
          instance->material_override = road_material ? road_material : surface_material(2);
          instance->layers = GROUND_RENDER_LAYER;
          instance->cast_shadow = engine::ShadowCasting::off;
          instance->visibility_range_begin = begin;
          instance->visibility_range_end = form < DECK_FAR.size() ? end : 0.0f;
          deck->add_child(std::move(instance));
          if (form < DECK_FAR.size()) begin = std::exchange(end, DECK_FAR[form]);
        }
      }
    }
    add_child(std::move(deck));
  }
  auto rails = std::make_unique<engine::StaticBody>(services_.physics, "railings", SOLID_LAYER);
  if (!railings.faces.empty()) rails->add_triangles(railings);
  add_child(std::move(rails));
}

}  // namespace city
