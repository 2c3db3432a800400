#include "scenery/neighbourhood.h"

#include "characters/driver.h"
#include "core/drive.h"
#include "core/furnish.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "scenery/courtyard.h"
#include "vehicles/actor_keys.h"

#include <cmath>
#include <memory>
#include <tuple>

namespace city {

using engine::Transform3D;
using engine::vec3;

namespace {

int rounded(double v) {
  const std::optional<int64_t> r = engine::round_to_int(v);
  return r ? static_cast<int>(std::clamp<int64_t>(*r, -(int64_t(1) << 30), int64_t(1) << 30)) : 0;
}

bool finite_row(std::span<const float> row) {
  for (const float f : row) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

engine::DictionaryRef parked_tag(engine::Node* car) {
  auto tag = std::make_shared<engine::Dictionary>();
  tag->set(actor_keys::PARKED, car);
  return tag;
}

engine::StaticBody* add_body(engine::Node& parent, drive& game, const char* name, uint32_t layer) {
  return parent.add<engine::StaticBody>(game.services().physics, name, layer, 0u);
}

}  // namespace

neighbourhood::neighbourhood()
    : material(std::make_shared<engine::ShaderMaterial>("coast")),
      street_paint(std::make_shared<engine::ShaderMaterial>("garden")),
      courtyard(std::make_shared<engine::ShaderMaterial>("coast")),
      concrete(std::make_shared<engine::ShaderMaterial>("concrete")) {
  courtyard->set_param("yard", true);
  engine::StandardMaterialRef stone = furnish::detail_material();
  stone->albedo = furnish::color(PAVER_COLOUR);
  stone->roughness = PAVER_ROUGHNESS;
  paver = engine::make_mesh(engine::box_arrays(), stone);
  window_boxes = {balcony_garden(0), balcony_garden(1)};
  terrain_models();
}

// ---- the rules ------------------------------------------------------------------------------

Transform3D neighbourhood::pose(const vec3& at, float yaw) {
  return {engine::basis_from_euler(vec3(0.0f, yaw, 0.0f)), at};
}

int neighbourhood::garden_variant(float x, float z, int storey) {
  return static_cast<int>(engine::mod_pos(rounded(3.0 * x + 7.0 * z) + 3 * storey, GARDEN_CHANCES));
}

int neighbourhood::porch_colour(float x, float z) {
  return static_cast<int>(engine::mod_pos(rounded(0.31 * x + 0.89 * z), 3));
}

int neighbourhood::detail_variant(float x, float z) {
  return static_cast<int>(engine::mod_pos(rounded(1.43 * x + 2.53 * z), courtyard::VARIANTS));
}

int neighbourhood::car_number(float x, float z, int side) {
  return static_cast<int>(engine::mod_pos(rounded(static_cast<double>(x) + z) + side, CAR_CHOICES));
}

std::optional<neighbourhood::Path> neighbourhood::access_path(const Transform3D& yard,
                                                               std::span<const float> entries) {
  const Transform3D into = yard.inverse();
  for (size_t k = 0; k + 5 <= entries.size(); k += 5) {
    const vec3 d = into * vec3(entries[k], entries[k + 1], entries[k + 2]);
    if (!engine::finite(d)) continue;
    // The limits themselves qualify, within the rounding of turning a world point into the frame.
    if (std::fabs(d.x) <= DOOR_ASIDE + DOOR_SLACK && d.z >= -DOOR_FAR - DOOR_SLACK && d.z <= -DOOR_NEAR + DOOR_SLACK) {
      const float length = -d.z - PATH_SHORT;
      const int n = static_cast<int>(std::ceil(length / TILE));
      return Path{n, length / static_cast<float>(n)};
    }
  }
  return std::nullopt;
}

// ---- shared routines ------------------------------------------------------------------------

int neighbourhood::box(engine::StaticBody& body, const vec3& centre, const vec3& size, engine::Variant meta) {
  return body.add_box(size, Transform3D::translated(centre), std::move(meta));
}

engine::MultiMeshInstance* neighbourhood::batch(engine::Node* node, const engine::MeshRef& model,
                                                const std::vector<Transform3D>& poses, float range, bool tinted,
                                                const engine::MaterialRef& finish) {
  if (node == nullptr || !model || poses.empty()) return nullptr;
  auto made = std::make_unique<engine::MultiMeshInstance>("homes_batch");
  made->set_mesh(model);
  made->setup(poses.size(), false, false);
  for (size_t i = 0; i < poses.size(); ++i) made->set_instance_transform(i, poses[i]);
  if (tinted) {
    made->material_override = material;
  } else if (finish) {
    made->material_override = finish;
  }
  made->visibility_range_end = range;
  made->cast_shadow = engine::ShadowCasting::off;
  return static_cast<engine::MultiMeshInstance*>(node->add_child(std::move(made)));
}

const engine::MeshRef& neighbourhood::detail(int variant) {
  engine::MeshRef& slot = extra[static_cast<size_t>(engine::mod_pos(variant, courtyard::VARIANTS))];
  if (!slot) slot = courtyard::layout(variant);
  return slot;
}

// ---- entrances and yards --------------------------------------------------------------------

void neighbourhood::include(drive& game, const engine::Resource& packet, engine::Node* area) {
  if (area == nullptr) return;
  const std::vector<engine::MeshRef> models = game.town.streetscape();
  const bool modelled = models.size() >= 3;
  const std::vector<float>& entries = packet.floats("entries");
  std::vector<Transform3D> fronts, balconies;
  std::map<std::tuple<int, int, int>, std::vector<Transform3D>> gardens;
  for (size_t k = 0; k + 5 <= entries.size(); k += 5) {
    const std::span<const float> row(entries.data() + k, 5);
    if (!finite_row(row)) continue;
    const int storeys = Entry(row).storeys();
    const vec3 at(row[0], row[1], row[2]);
    const Transform3D front = pose(at, row[3]);
    fronts.push_back(front);
    for (int j = 0; j < storeys; ++j) {
      Transform3D balcony = front;
      balcony.origin.y += FIRST_BALCONY + STOREY * static_cast<float>(j);
      balconies.push_back(balcony);
      if (j + 1 >= storeys) continue;  // the topmost balcony has none
      const int variant = garden_variant(at.x, at.z, j);
      if (variant > 1) continue;
      gardens[{engine::floor_to_int(at.x / GARDEN_CELL), variant, engine::floor_to_int(at.z / GARDEN_CELL)}]
          .push_back(balcony);
    }
  }
  for (const auto& [key, poses] : gardens) {
    batch(area, window_boxes[static_cast<size_t>(std::get<1>(key))], poses, WINDOW_BOX_RANGE, false);
  }
  if (!fronts.empty()) {
    homes[area] = fronts;
    area->connect_exit([this](engine::Node& gone) { homes.erase(&gone); });
  }
  if (modelled) {
    batch(area, models[0], fronts, FRONT_RANGE);
    batch(area, models[1], balconies, BALCONY_RANGE);
  }
  const std::vector<float>& yards = packet.floats("yards");
  for (size_t k = 0; k + 4 <= yards.size(); k += 4) {
    const std::span<const float> row(yards.data() + k, 4);
    if (!finite_row(row)) continue;
    yard(game, pose(vec3(row[0], row[1], row[2]), row[3]), row[3], entries, area);
  }
}

void neighbourhood::yard(drive& game, const Transform3D& at, float yaw, std::span<const float> entries,
                         engine::Node* area) {
  // 1. The access path, under the quarter node in world placement.
  if (const std::optional<Path> path = access_path(at, entries)) {
    std::vector<Transform3D> tiles;
    for (int i = 0; i < path->tiles; ++i) {
      const float t = path->stride, fi = static_cast<float>(i);
      vec3 a = at * vec3(PATH_OFFSET, 0.0f, -PATH_START - t * fi);
      vec3 b = at * vec3(PATH_OFFSET, 0.0f, -PATH_START - t * (fi + 1.0f));
      a.y = game.height_at(a);
      b.y = game.height_at(b);
      const float tilt = std::atan2(b.y - a.y, t);
      const float span = glm::length(b - a) - TILE_GAP;
      Transform3D tile;
      tile.basis = at.basis * engine::basis_from_euler(vec3(tilt, 0.0f, 0.0f)) *
                   engine::mat3(vec3(TILE_WIDTH, 0.0f, 0.0f), vec3(0.0f, TILE_THICK, 0.0f), vec3(0.0f, 0.0f, span));
      tile.origin = (a + b) * 0.5f - vec3(0.0f, PATH_SINK, 0.0f);
      tiles.push_back(tile);
    }
    batch(area, paver, tiles, PATH_RANGE, false);
  }
  auto node = std::make_unique<engine::Node>("yard");
  node->transform = at;
  const std::vector<engine::MeshRef> models = game.town.streetscape();
  // 2. Paving.
  if (models.size() >= 3 && models[2]) {
    auto* paving = node->add<engine::MeshInstance>(models[2], "yard_paving");
    paving->material_override = courtyard;
    paving->visibility_range_end = PAVING_RANGE;
    paving->cast_shadow = engine::ShadowCasting::off;
  }
  // 3. Ground.
  box(*add_body(*node, game, "yard_ground", GROUND_LAYER), YARD_GROUND.centre, YARD_GROUND.size);
  // 4. Wheel stops: only the player's vehicle meets them.
  engine::StaticBody* stops = add_body(*node, game, "wheel_stops", WHEEL_STOP_LAYER);
  for (int j = 0; j < 3; ++j) {
    box(*stops, vec3(WHEEL_STOP_X, WHEEL_STOP_Y, courtyard::STALL_FIRST + courtyard::STALL_STEP * static_cast<float>(j)),
        WHEEL_STOP_SIZE);
  }
  // 5. Detail.
  auto* set = node->add<engine::MeshInstance>(detail(detail_variant(at.origin.x, at.origin.z)), "yard_detail");
  set->visibility_range_end = DETAIL_RANGE;
  set->cast_shadow = engine::ShadowCasting::off;
  // 6. Obstacles, the cars, trees and seats.
  engine::StaticBody* solid = add_body(*node, game, "yard_obstacles", SOLID_LAYER);
  box(*solid, YARD_ITEM.centre, YARD_ITEM.size);
  const std::array<float, 3> key{at.origin.x, at.origin.y, at.origin.z};
  const bool seated = furnished.count(key) != 0;
  std::vector<vec3> trees;
  for (const int s : {-1, 1}) {
    const float fs = static_cast<float>(s);
    const vec3 spot(CAR_SPOT.x, CAR_SPOT.y, CAR_SPOT.z * fs);
    if (std::unique_ptr<engine::Node> car = game.coupe->traffic(game.town, car_number(at.origin.x, at.origin.z, s))) {
      car->transform = pose(spot, fs * engine::PI / 2.0f);
      engine::Node* placed = node->add_child(std::move(car));
      box(*solid, spot + vec3(0.0f, CAR_LIFT, 0.0f), CAR_BOX, parked_tag(placed));
    }
    box(*solid, vec3(PLANTER.centre.x, PLANTER.centre.y, PLANTER.centre.z * fs), PLANTER.size);
    for (const Box& post : POSTS) box(*solid, vec3(post.centre.x, post.centre.y, post.centre.z * fs), post.size);
    trees.push_back(at * vec3(YARD_TREE.x, YARD_TREE.y, YARD_TREE.z * fs));
    if (!seated) {
      const vec3 seat = at * vec3(YARD_SEAT.x, YARD_SEAT.y, YARD_SEAT.z * fs);
      std::vector<float>& list = game.person->benches;
      list.insert(list.end(), {seat.x, seat.y, seat.z, yaw - engine::PI / 2.0f});
    }
  }
  area->add_child(std::move(node));
  // 7.
  furnished.insert(key);
  game.plant_cell(trees, area);
  game.understory(trees, area, true, yaw);
}

// ---- pocket gardens -------------------------------------------------------------------------

void neighbourhood::small_gardens(drive& game, const std::vector<float>& pockets, engine::Node* area) {
  if (area == nullptr) return;
  const std::vector<engine::MeshRef> models = game.town.street_models();
  if (models.size() < 9) return;
  std::vector<vec3> trees;
  std::vector<size_t> slots;
  for (size_t k = 0; k + 5 <= pockets.size(); k += 5) {
    const std::span<const float> row(pockets.data() + k, 5);
    if (!finite_row(row)) continue;
    const int kind = Pocket(row).kind();
    if (kind < 0 || kind >= POCKET_KINDS || !models[static_cast<size_t>(kind)]) continue;  // no other kind
    const float yaw = row[3];
    const Transform3D at = pose(vec3(row[0], row[1], row[2]), yaw);
    // 1.
    if (kind != 2) trees.push_back(at * POCKET_TREE);
    // 2.
    auto plot = std::make_unique<engine::MeshInstance>(models[static_cast<size_t>(kind)], "pocket_garden");
    plot->transform = at;
    plot->material_override = street_paint;
    plot->visibility_range_end = POCKET_RANGE;
    plot->cast_shadow = engine::ShadowCasting::off;
    box(*add_body(*plot, game, "pocket_ground", GROUND_LAYER), POCKET_GROUND.centre, POCKET_GROUND.size);
    engine::StaticBody* fixtures = add_body(*plot, game, "pocket_fixtures", SOLID_LAYER);
    for (const Box& b : POCKET_COMMON) box(*fixtures, b.centre, b.size);
    switch (kind) {
      case 0:
        box(*fixtures, {1.748f, 0.55f, -0.25f}, {1.24f, 1.08f, 4.76f});
        break;
      case 1:
        box(*fixtures, {1.56f, 0.414f, 0.0f}, {1.59f, 0.817f, 2.74f});
        break;
      default:
        for (const float x : {0.46f, 3.0f}) {
          for (const float z : {-1.98f, 1.98f}) box(*fixtures, {x, 1.36f, z}, {0.145f, 2.71f, 0.145f});
        }
        box(*fixtures, {3.21f, 0.203f, 0.0f}, {0.421f, 0.424f, 3.73f});
        break;
    }
    area->add_child(std::move(plot));
    // 3. The seat faces the fixture; a released slot is reused before the list grows.
    const vec3 seat = at * POCKET_SEAT;
    std::vector<float>& list = game.person->benches;
    size_t slot = list.size();
    if (!vacant.empty()) {
      slot = vacant.back();
      vacant.pop_back();
    }
    if (slot + 4 > list.size()) {
      slot = list.size();
      list.resize(list.size() + 4);
    }
    list[slot] = seat.x;
    list[slot + 1] = seat.y;
    list[slot + 2] = seat.z;
    list[slot + 3] = yaw + engine::PI / 2.0f;
    slots.push_back(slot);
  }
  // 4.
  if (!trees.empty()) game.plant(trees, area, false);
  if (!slots.empty()) {
    driver* body = game.person.get();
    area->connect_exit([this, body, slots](engine::Node&) { release_seats(body, slots); });
  }
}

void neighbourhood::release_seats(driver* body, const std::vector<size_t>& slots) {
  if (body == nullptr) return;
  for (const size_t slot : slots) {
    if (slot + 4 > body->benches.size()) continue;
    body->benches[slot] = engine::INF;
    vacant.push_back(slot);
  }
}

// ---- porches --------------------------------------------------------------------------------

void neighbourhood::porches(drive& game, engine::Node* area, const std::vector<float>& rows, bool outer) {
  if (area == nullptr) return;
  const std::vector<engine::MeshRef> models = game.town.street_models();
  if (models.size() < 9) return;
  const size_t stride = outer ? 5 : 4;
  std::map<std::tuple<int, int, int>, std::vector<Transform3D>> groups;
  for (size_t k = 0; k + stride <= rows.size(); k += stride) {
    const std::span<const float> row(rows.data() + k, 4);
    if (!finite_row(row)) continue;
    const int c = porch_colour(row[0], row[2]);
    groups[{engine::floor_to_int(row[0] / PORCH_CELL), c, engine::floor_to_int(row[2] / PORCH_CELL)}].push_back(
        pose(vec3(row[0], row[1], row[2]), row[3]));
  }
  for (const auto& [key, poses] : groups) {
    const size_t slot = static_cast<size_t>((outer ? 6 : 3) + std::get<1>(key));
    batch(area, models[slot], poses, PORCH_RANGE, false, street_paint);
  }
}

// ---- the balcony garden ---------------------------------------------------------------------

engine::MeshRef neighbourhood::balcony_garden(int variant) {
  const char* cloth = AWNINGS[static_cast<size_t>(engine::mod_pos(variant, 2))];
  furnish kit;
  const engine::quat tilt = glm::angleAxis(0.32f, vec3(1.0f, 0.0f, 0.0f));
  for (int i = 0; i < 9; ++i) {
    const float x = static_cast<float>(i - 4) * 0.319f;
    const std::string_view colour = i % 2 == 0 ? std::string_view(cloth) : std::string_view("ffebc5");
    kit.piece(kit.cube, {x, 2.526f, 0.611f}, {0.32f, 0.048f, 1.281f}, colour, tilt);
    kit.box(x, 2.261f, 1.212f, 0.32f, 0.16f, 0.02f, colour);
  }
  constexpr std::array<const char*, 2> PLANTS{"436e42", "789946"};
  constexpr std::array<const char*, 3> BLOOMS{"ffd788", "fb806b", "fff0e2"};
  constexpr std::array<const char*, 2> CLIMBER{"4c7744", "8cab58"};
  for (const float s : {-1.0f, 1.0f}) {
    kit.stem({1.35f * s, 1.78f, 0.07f}, {1.35f * s, 2.31f, 1.17f}, 0.03f, "495259");
    kit.box(0.68f * s, 0.965f, 1.284f, 1.12f, 0.241f, 0.205f, "945638");
    for (int j = 0; j < 6; ++j) {
      const float x = (0.268f + 0.169f * static_cast<float>(j)) * s;
      kit.piece(kit.ball, {x, 1.15f, 1.284f}, {0.15f, 0.2f, 0.14f}, PLANTS[static_cast<size_t>(j % 2)]);
      kit.piece(kit.ball, {x + 0.03f * s, 1.26f, 1.3f}, {0.06f, 0.05f, 0.06f}, BLOOMS[static_cast<size_t>(j % 3)]);
    }
    kit.stem({1.35f * s, 2.25f, 1.12f}, {1.35f * s, 1.05f, 1.12f}, 0.02f, "63483d");
    for (int l = 0; l < 5; ++l) {
      const float fl = static_cast<float>(l);
      kit.piece(kit.ball, {(1.24f + 0.02f * fl) * s, 0.82f - 0.1f * fl, 1.36f}, {0.08f, 0.16f, 0.07f},
                CLIMBER[static_cast<size_t>(l % 2)]);
    }
  }
  // The glazed door and the bars beside it.
  kit.box(-0.61f, 1.109f, 0.02f, 0.982f, 2.218f, 0.04f, "385064");
  kit.box(-0.61f, 1.5f, 0.045f, 0.82f, 1.1f, 0.01f, "79939a");
  kit.box(-0.61f, 0.5f, 0.045f, 0.82f, 0.75f, 0.01f, "a6bbb8");
  kit.box(-0.266f, 1.055f, 0.07f, 0.03f, 0.14f, 0.04f, "dcaa73");
  for (int j = 0; j < 4; ++j) kit.box(0.136f + 0.345f * static_cast<float>(j), 0.748f, 0.04f, 0.04f, 1.495f, 0.04f, "526677");
  return kit.bake();
}

}  // namespace city
