/*
 * Turns a map cell's rows of details into instanced batches and, for the driving view, also into
 * colliders and lamp halos. `place` fetches the rows and hands them to `dress`, or to `survey`
 * when there is an aerial model. Both sort the poses by kind and handedness before making batches,
 * since a batch is sized once. Tints, empty stalls and verandas are computed from the position, so
 * the two views agree without sharing state. Meshes are cached, and the far ones serve both views.
 * `locate` plans the aerial pages and `stream` then builds one a call.
 */
#include "scenery/block_detail.h"

#include "core/drive.h"
#include "engine/physics/static_body.h"
#include "maps/skyline.h"
#include "scenery/block_models.h"
#include "scenery/coachwork.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>

namespace city {

namespace {

using engine::Transform3D;
using engine::vec3;
using engine::vec4;

constexpr uint32_t SOLID_LAYER = 1;
constexpr uint32_t GROUND_LAYER = 2;
// Floats in a row: x, y, z, yaw in radians, kind, stretch. A partial row at the end is ignored, so
// 13 floats give two rows.
constexpr size_t ROW = 6;

// The island's lamp: its halo point above the row and the post's collider.
constexpr float ISLAND_LAMP = 3.732f;
constexpr vec3 POST_SIZE{0.191f, 3.8f, 0.191f};
// Boxes are placed by their centre, so this is about half the height: 1.89 with 1.9 either way
// runs from -0.01 to 3.79, just past the halo point at 3.732.
constexpr float POST_LIFT = 1.89f;
// The two court lamps in the court's own frame (x mirrored for the second).
constexpr vec3 COURT_LAMP{2.737f, 2.585f, 2.319f};

// The pad colliders: the ground slab, a parked car's box, and a court's planters and posts.
constexpr vec3 SLAB_SIZE{8.0f, 0.43f, 5.6f};
// Half the slab's height is 0.215, so its top lies at 0.001, level with the row's origin, and its
// thickness goes below.
constexpr float SLAB_LIFT = -0.214f;
constexpr vec3 CAR_BOX{2.0f, 1.44f, 4.69f};
constexpr float CAR_BOX_LIFT = 0.724f;
constexpr vec3 PLANTER_BOX{1.81f, 1.125f, 4.78f};
constexpr vec3 PLANTER_AT{3.114f, 0.562f, 0.0f};
constexpr vec3 COURT_POST{0.155f, 3.271f, 0.155f};
// `pad` uses this with both signs of x and of z, which makes four posts.
constexpr vec3 COURT_POST_AT{2.72f, 1.692f, 2.19f};

// The remainder is never negative, so positions west or north of the origin work too: -0.3 gives
// 0.7. The sum comes in as a double to keep its fraction at large coordinates.
float fract(double v) { return static_cast<float>(engine::fmod_pos(v, 1.0)); }

// The same mesh seen in a mirror along its x axis, wound the other way so it still faces out.
engine::MeshRef mirrored_copy(const engine::Mesh& mesh) {
  // A deep enough copy to edit: the plain mesh stays in the cache and must keep its own arrays.
  auto copy = std::make_shared<engine::Mesh>(mesh);
  for (engine::Surface& s : copy->surfaces) {
    for (vec3& p : s.arrays.positions) p.x = -p.x;
    for (vec3& n : s.arrays.normals) n.x = -n.x;
    // Negating x alone reverses the turn of a triangle, so (0, 1, 2) is stored as (0, 2, 1) to
    // undo that.
    for (size_t i = 0; i + 2 < s.arrays.indices.size(); i += 3) std::swap(s.arrays.indices[i + 1], s.arrays.indices[i + 2]);
  }
  copy->changed();
  return copy;
}

// A row's pose without its stretch (what bodies take) and the stretch along its own x axis.
struct Placement {
  Transform3D rigid;
  // Signed: negative for a mirrored row.
  float stretch = 1.0f;
};

// A box of `size` centred at `at` in the row's stretched frame, on a body posed rigidly.
void stretched_box(engine::StaticBody& body, const Placement& where, vec3 at, vec3 size) {
  // The offset takes the sign and the size does not: at stretch -1.2 a box 2 wide at x = 3 moves
  // to -3.6 and becomes 2.4 wide.
  at.x *= where.stretch;
  size.x *= std::fabs(where.stretch);
  body.add_box(size, Transform3D::translated(at));
}

}  // namespace

block_detail::block_detail()
    : finish(std::make_shared<engine::ShaderMaterial>("block_finish")),
      parking_paint(std::make_shared<engine::ShaderMaterial>("parked")) {}

// A stable number from 0 to 1 for a place, ignoring height: x = 10, z = 10 gives 6.9, so 0.9.
// Height must stay out of it because the aerial view puts the same row at another y.
float block_detail::seed(const vec3& p) { return fract(0.231 * static_cast<double>(p.x) + 0.459 * static_cast<double>(p.z)); }

// Turns roughly 37 in 100 loggias into verandas by place: x = 10, z = 0 gives 0.19 and a veranda,
// x = 10, z = 10 gives 0.92 and stays a loggia.
bool block_detail::shown_as_veranda(float x, float z) {
  return fract(0.219 * static_cast<double>(x) + 0.373 * static_cast<double>(z)) < 0.37f;
}

// Leaves one of three stalls empty and may turn one car round. For x = 10, z = 4 the sum is 122,
// so q = 2: stall 2 is empty and stall 1 is turned, as (2 + 1) % 3 is 0. Drawing and colliders
// call this separately, so it must depend on nothing but its arguments.
block_detail::Stalls block_detail::stalls(float x, float z) {
  const std::optional<int64_t> rounded = engine::round_to_int(7.0 * static_cast<double>(x) + 13.0 * static_cast<double>(z));
  const int q = static_cast<int>(engine::mod_pos(rounded.value_or(0), 6));
  Stalls s;
  s.empty = q % 3;
  for (int j = 0; j < 3; ++j) s.turned[static_cast<size_t>(j)] = j != s.empty && (q + j) % 3 == 0;
  return s;
}

// The distance at which the near model hands over to the far one; `dress` uses it as the end of
// one range and the start of the other.
float block_detail::split(int kind) {
  if (kind == COURT || kind == PARKING) return 271.0f;
  if (kind == TREES) return 184.0f;
  return 143.0f;
}

bool block_detail::two_layers(int kind) {
  return std::find(TWO_LAYERS.begin(), TWO_LAYERS.end(), kind) != TWO_LAYERS.end();
}

// Kinds are stored as floats, hence the rounding. -1 tells the callers to skip the row.
int block_detail::row_kind(float value) {
  const std::optional<int64_t> k = engine::round_to_int(value);
  // The parked car is made by the placer from its pads, never read from a row.
  if (!k || *k < HEDGE || *k > VERANDA || *k == PARKED) return -1;
  return static_cast<int>(*k);
}

// Builds a mesh on first request and shares it afterwards. A mirrored request first gets the plain
// mesh through this same method, which caches that one as well.
engine::MeshRef block_detail::model(int kind, bool simple, bool mirrored) {
  std::map<int, engine::MeshRef>& cache = simple ? far_models : near_models;
  // The offset keeps both handednesses of a kind in one map.
  const int key = mirrored ? kind + MIRRORED : kind;
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  engine::MeshRef mesh;
  if (mirrored) {
    const engine::MeshRef plain = model(kind, simple, false);
    if (plain) mesh = mirrored_copy(*plain);
  } else {
    mesh = kind == PARKED ? coachwork::build(!simple) : block_models::build(kind, simple);
  }
  // A failed build is not remembered, so the next request tries again.
  if (mesh) cache[key] = mesh;
  return mesh;
}

engine::MultiMeshInstance* block_detail::instance_group(engine::Node* parent, int kind, const std::vector<Transform3D>& poses,
                                                        bool simple, bool mirrored, float begin, float limit) {
  const engine::MeshRef mesh = model(kind, simple, mirrored);
  if (parent == nullptr || !mesh || poses.empty()) return nullptr;
  const bool parked = kind == PARKED;
  const bool white = parked || kind == PARKING || kind == COURT || kind == ISLAND;
  auto batch = std::make_unique<engine::MultiMeshInstance>("detail_" + std::to_string(kind) + (simple ? "_far" : "_near"));
  batch->set_mesh(mesh);
  // Custom data is asked for parked cars alone, matching the one case that writes it in the loop
  // below.
  batch->setup(poses.size(), true, parked);
  for (size_t i = 0; i < poses.size(); ++i) {
    batch->set_instance_transform(i, poses[i]);
    const float s = seed(poses[i].origin);
    // Tints run from 0.846 to 1 so that neighbours of a kind differ slightly; a seed of 0.9 gives
    // about 0.985. The kinds in `white` keep their own colours.
    const float t = 0.846f + 0.154f * s;
    batch->set_instance_color(i, white ? vec4(1.0f) : vec4(t, t, t, 1.0f));
    if (parked) batch->set_instance_custom_data(i, vec4(s, 0.0f, 0.0f, 1.0f));
  }
  batch->layers = STREET_LAYER;
  batch->cull_instances = true;
  batch->visibility_range_begin = begin;
  batch->visibility_range_end = limit;
  batch->material_override = parked ? parking_paint : finish;
  // Shadows come from the near models and the shells; the far models of other kinds cast none but
  // the tree pair's, and the eaves never.
  bool shadow = simple ? (kind == TREES || two_layers(kind)) : !two_layers(kind);
  // A two-layer kind draws its simple shell at near range too, so the shell casts and the model
  // over it does not. Trees cast from both models.
  if (kind == EAVES) shadow = false;
  batch->cast_shadow = shadow ? engine::ShadowCasting::on : engine::ShadowCasting::off;
  // The parent owns the batch; the returned pointer is for adjusting it while the parent keeps it.
  return static_cast<engine::MultiMeshInstance*>(parent->add_child(std::move(batch)));
}

// Makes the colliders of a parking or court row: a slab on the ground layer, and cars or planters
// and posts on the solid layer. Any kind other than PARKING is built as a court.
void block_detail::pad(drive& game, engine::Node* area, const Transform3D& pose, int kind, const Stalls& occupied) {
  // The row's stretch is the length of its x axis, its sign the pose's handedness.
  const float scale = glm::length(pose.basis[0]);
  // A mirrored row has a negative determinant, which the length of the axis cannot show.
  const float stretch = glm::determinant(pose.basis) < 0.0f ? -scale : scale;
  Placement where{{engine::mat3(1.0f), pose.origin}, stretch};
  // Dividing by the signed stretch gives a unit axis and takes out the mirroring too, leaving a
  // pure rotation for the body. A zero axis keeps the identity's column instead of dividing by
  // zero.
  if (scale > 0.0f) where.rigid.basis[0] = pose.basis[0] / stretch;
  where.rigid.basis[1] = pose.basis[1];
  where.rigid.basis[2] = pose.basis[2];

  auto ground = std::make_unique<engine::StaticBody>(game.services().physics, "detail_ground", GROUND_LAYER);
  ground->transform = where.rigid;
  stretched_box(*ground, where, vec3(0.0f, SLAB_LIFT, 0.0f), SLAB_SIZE);
  area->add_child(std::move(ground));

  auto solid = std::make_unique<engine::StaticBody>(game.services().physics, "detail_solid", SOLID_LAYER);
  solid->transform = where.rigid;
  if (kind == PARKING) {
    for (int j = 0; j < 3; ++j) {
      // Must skip the same stall as the drawn cars. A turned car needs no case of its own, since
      // half a turn leaves its box unchanged.
      if (j == occupied.empty) continue;
      stretched_box(*solid, where, vec3(static_cast<float>(j - 1) * STALL, CAR_BOX_LIFT, CAR_AT.z), CAR_BOX);
    }
  } else {
    for (const float side : {-1.0f, 1.0f}) {
      stretched_box(*solid, where, vec3(PLANTER_AT.x * side, PLANTER_AT.y, PLANTER_AT.z), PLANTER_BOX);
      for (const float end : {-1.0f, 1.0f}) {
        stretched_box(*solid, where, vec3(COURT_POST_AT.x * side, COURT_POST_AT.y, COURT_POST_AT.z * end), COURT_POST);
      }
    }
  }
  area->add_child(std::move(solid));
}

void block_detail::place(drive& game, engine::Node* area, int cell, skyline* aerial) {
  if (area == nullptr) return;
  // An aerial model without an atlas places nothing; it does not fall back to the driving view.
  if (aerial != nullptr) {
    if (aerial->atlas != nullptr) survey(*aerial, area, aerial->atlas->details(cell));
    return;
  }
  if (!game.atlas) return;
  dress(game, area, game.atlas->details(cell));
}

void block_detail::dress(drive& game, engine::Node* area, const std::vector<float>& rows) {
  if (area == nullptr || rows.size() < ROW) return;

  // Group key: kind, cell column, cell row, mirrored.
  using Key = std::tuple<int, int64_t, int64_t, bool>;
  // Poses are gathered first because a batch needs its instance count at `setup`.
  std::map<Key, std::vector<Transform3D>> groups;
  std::vector<vec3> lamps;
  for (size_t r = 0; r + ROW <= rows.size(); r += ROW) {
    const float* row = rows.data() + r;
    const vec3 p(row[0], row[1], row[2]);
    const float yaw = row[3], stretch = row[5];
    int kind = row_kind(row[4]);
    // A zero stretch would flatten the model and leave `pad` no axis to normalise; a non-finite
    // value would spoil the whole batch's transforms.
    if (kind < 0 || !engine::finite(p) || !std::isfinite(yaw) || !std::isfinite(stretch) || stretch == 0.0f) continue;
    if (kind == LOGGIA && shown_as_veranda(p.x, p.z)) kind = VERANDA;
    Transform3D pose{glm::mat3_cast(glm::angleAxis(yaw, vec3(0.0f, 1.0f, 0.0f))), p};
    // Scales the row's own x axis, after the yaw, so a row lengthens along itself whichever way it
    // faces.
    pose.basis[0] *= stretch;
    const bool mirrored = stretch < 0.0f;
    // Every batch culls its instances one by one (each keeps its range and is culled where it
    // stands), so a batch may hold the whole page: one group a kind and handedness.
    const Key key{kind, 0, 0, mirrored};
    groups[key].push_back(pose);

    if (kind == COURT) {
      for (const float side : {-1.0f, 1.0f}) lamps.push_back(pose * vec3(COURT_LAMP.x * side, COURT_LAMP.y, COURT_LAMP.z));
    } else if (kind == ISLAND) {
      lamps.push_back(p + vec3(0.0f, ISLAND_LAMP, 0.0f));
      const float scale = std::fabs(stretch);
      auto post = std::make_unique<engine::StaticBody>(game.services().physics, "detail_lamp_post", SOLID_LAYER);
      post->transform = {glm::mat3_cast(glm::angleAxis(yaw, vec3(0.0f, 1.0f, 0.0f))), p};
      // The post stands on the row's axis, so mirroring cannot move it and the width alone is
      // scaled.
      post->add_box(vec3(POST_SIZE.x * scale, POST_SIZE.y, POST_SIZE.z), Transform3D::translated(vec3(0.0f, POST_LIFT, 0.0f)));
      area->add_child(std::move(post));
    }
    if (kind == PARKING) {
      const Stalls occupied = stalls(p.x, p.z);
      for (int j = 0; j < 3; ++j) {
        if (j == occupied.empty) continue;
        Transform3D stall{engine::mat3(1.0f), vec3(static_cast<float>(j - 1) * STALL, CAR_AT.y, CAR_AT.z)};
        if (occupied.turned[static_cast<size_t>(j)]) stall.basis = engine::mat3(glm::angleAxis(3.14159265f, vec3(0.0f, 1.0f, 0.0f)));
        // The stall is set in the row's frame, so the car inherits the row's yaw, stretch and
        // handedness and must join the group of the same handedness.
        groups[Key{PARKED, 0, 0, mirrored}].push_back(pose * stall);
      }
    }
    if (kind == PARKING || kind == COURT) pad(game, area, pose, kind, stalls(p.x, p.z));
  }

  if (!lamps.empty()) {
    if (engine::MultiMeshInstance* halos = game.verge.batch(area, game.verge.glow, static_cast<int>(lamps.size()), HALO_RANGE)) {
      halos->set_name("detail_halos");
      halos->material_override = game.halo;
      halos->extra_cull_margin = HALO_SIZE;  // the sprite turns toward the camera
      halos->cull_instances = true;
      for (size_t i = 0; i < lamps.size(); ++i) halos->set_instance_transform(i, {engine::mat3(HALO_SIZE), lamps[i]});
    }
  }

  for (const auto& [key, poses] : groups) {
    const auto [kind, column, row, mirrored] = key;
    // These have no far model in this view and simply end at NEAR_ONLY_END.
    if (kind == EAVES || kind == PARKED) {
      instance_group(area, kind, poses, false, mirrored, 0.0f, NEAR_ONLY_END);
      continue;
    }
    const float at = split(kind);
    // The far model normally starts where the near one stops, at 271 for a court. A two-layer kind
    // starts it at 0, so that up close both are drawn together.
    instance_group(area, kind, poses, true, mirrored, two_layers(kind) ? 0.0f : at, FAR_END);
    instance_group(area, kind, poses, false, mirrored, 0.0f, at);
  }
}

// ---- the aerial view --------------------------------------------------------------------------

engine::MultiMeshInstance* block_detail::survey_group(skyline& sky, engine::Node* parent, int kind,
                                                      const std::vector<Transform3D>& poses, bool mirrored) {
  // The aerial view uses the simple model at every distance.
  const engine::MeshRef mesh = model(kind, true, mirrored);
  if (parent == nullptr || !mesh || poses.empty()) return nullptr;
  const bool parked = kind == PARKED;
  const bool white = parked || kind == PARKING || kind == COURT || kind == ISLAND;
  auto batch = std::make_unique<engine::MultiMeshInstance>("aerial_detail_" + std::to_string(kind));
  batch->set_mesh(mesh);
  batch->setup(poses.size(), true, parked);
  for (size_t i = 0; i < poses.size(); ++i) {
    batch->set_instance_transform(i, poses[i]);
    const float s = seed(poses[i].origin);
    const float t = 0.846f + 0.154f * s;
    batch->set_instance_color(i, white ? vec4(1.0f) : vec4(t, t, t, 1.0f));
    if (parked) batch->set_instance_custom_data(i, vec4(s, 0.0f, 0.0f, 1.0f));
  }
  batch->layers = skyline::LAYER;
  // The larger kinds show from any height; the small ones only nearer than AERIAL_END.
  const bool large = kind == TREES || kind == COURT || kind == PARKING || kind == PARKED;
  batch->visibility_range_begin = 0.0f;
  // An end of 0 means no limit.
  batch->visibility_range_end = large ? 0.0f : AERIAL_END;
  batch->material_override = sky.detail_paints[parked ? 3 : 0];
  batch->cast_shadow = engine::ShadowCasting::off;
  return static_cast<engine::MultiMeshInstance*>(parent->add_child(std::move(batch)));
}

// The aerial counterpart of `dress`: the same rows and choices, but no colliders, halos or near
// models.
void block_detail::survey(skyline& sky, engine::Node* area, const std::vector<float>& rows) {
  if (area == nullptr || rows.size() < ROW) return;
  // One group per kind (and mirrored rows apart).
  std::map<std::pair<int, bool>, std::vector<Transform3D>> groups;
  for (size_t r = 0; r + ROW <= rows.size(); r += ROW) {
    const float* row = rows.data() + r;
    vec3 p(row[0], row[1], row[2]);
    const float yaw = row[3], stretch = row[5];
    const int stored = row_kind(row[4]);
    if (stored < 0 || !engine::finite(p) || !std::isfinite(yaw) || !std::isfinite(stretch) || stretch == 0.0f) continue;
    // Ground kinds stand on the aerial relief; the facade kinds keep their stored height. The test
    // is on the stored kind, so a loggia drawn as a veranda stays on its facade.
    if (stored != LOGGIA && stored != EAVES && stored != AWNING) p.y = sky.height(engine::vec2(p.x, p.z)) + AERIAL_LIFT;
    // Chosen from x and z, which the relief leaves alone, so the same loggias become verandas as
    // in the driving view.
    const int kind = stored == LOGGIA && shown_as_veranda(p.x, p.z) ? VERANDA : stored;
    Transform3D pose{glm::mat3_cast(glm::angleAxis(yaw, vec3(0.0f, 1.0f, 0.0f))), p};
    pose.basis[0] *= stretch;
    const bool mirrored = stretch < 0.0f;
    groups[{kind, mirrored}].push_back(pose);
    if (kind == PARKING) {
      const Stalls occupied = stalls(p.x, p.z);
      for (int j = 0; j < 3; ++j) {
        if (j == occupied.empty) continue;
        Transform3D stall{engine::mat3(1.0f), vec3(static_cast<float>(j - 1) * STALL, CAR_AT.y, CAR_AT.z)};
        if (occupied.turned[static_cast<size_t>(j)]) stall.basis = engine::mat3(glm::angleAxis(3.14159265f, vec3(0.0f, 1.0f, 0.0f)));
        groups[{PARKED, mirrored}].push_back(pose * stall);
      }
    }
  }
  for (const auto& [key, poses] : groups) survey_group(sky, area, key.first, poses, key.second);
}

void block_detail::locate(skyline& sky, engine::vec2 centre) {
  if (!engine::finite(centre.x) || !engine::finite(centre.y)) return;
  // Measured from the last plan, not the last call, so small steps add up until they trigger a new
  // one.
  if (engine::finite(planned.x) && glm::length(centre - planned) < REPLAN) return;
  planned = centre;
  // The grid point at which a cell's (column, row) is its centre.
  const engine::vec2 g = (centre - vlad::ORIGIN) / vlad::CELL - engine::vec2(0.5f);
  // Distance in cells from the view's centre to a page. Ids run along the columns first, so the
  // remainder is the column and the quotient the row.
  const auto away = [&](int id) {
    return glm::length(engine::vec2(static_cast<float>(id % vlad::COLUMNS), static_cast<float>(id / vlad::COLUMNS)) - g);
  };
  for (auto it = pages.begin(); it != pages.end();) {
    if (!(away(it->first) > KEEP_CELLS)) {
      ++it;
      continue;
    }
    // Only a node still under this aerial model is freed (a page of an earlier model is gone).
    for (const auto& child : sky.children()) {
      // Compares addresses and never follows the stored pointer, which may outlive its node.
      if (child.get() == it->second) {
        child->queue_free();
        break;
      }
    }
    it = pages.erase(it);
  }
  pending.clear();
  const int c0 = engine::floor_to_int(std::round(static_cast<double>(g.x)));
  const int r0 = engine::floor_to_int(std::round(static_cast<double>(g.y)));
  for (int dr = -3; dr <= 3; ++dr) {
    for (int dc = -3; dc <= 3; ++dc) {
      // Added in 64 bits so that stepping three cells out cannot overflow before the bounds test.
      const int64_t c = static_cast<int64_t>(c0) + dc, r = static_cast<int64_t>(r0) + dr;
      if (c < 0 || r < 0 || c >= vlad::COLUMNS || r >= vlad::ROWS) continue;
      const int id = static_cast<int>(c + vlad::COLUMNS * r);
      // Pages already built are left out, so a new plan never builds one twice.
      if (!(away(id) <= QUEUE_CELLS) || pages.count(id) != 0) continue;
      if (sky.atlas == nullptr || !sky.atlas->has_details(id)) continue;
      pending.push_back(id);
    }
  }
  // Farthest first: the nearest is taken from the back.
  std::sort(pending.begin(), pending.end(), [&](int a, int b) {
    const float da = away(a), db = away(b);
    // Equal distances fall back to the id, which fixes the order: the lower id ends nearer the
    // back and is built first.
    return da != db ? da > db : a > b;
  });
}

// Builds one page a call, spreading the cost over several calls. Does nothing once the queue is
// empty.
void block_detail::stream(skyline& sky) {
  if (pending.empty()) return;
  const int id = pending.back();
  pending.pop_back();
  engine::Node* node = sky.add_child(std::make_unique<engine::Node>("detail_page_" + std::to_string(id)));
  node->layers = skyline::LAYER;
  // Recorded even if its rows yield no batch, so `locate` does not queue the page again.
  pages[id] = node;
  if (sky.atlas != nullptr) survey(sky, node, sky.atlas->details(id));
}

// Forgets the pages without freeing their nodes, which belong to the aerial model. The infinite
// `planned` fails the finite test in `locate`, so the next call plans at once.
void block_detail::clear_survey() {
  pages.clear();
  pending.clear();
  planned = engine::vec2(engine::INF, engine::INF);
}

void block_detail::prime(engine::Camera& camera, bool compatibility) {
  if (!compatibility) return;
  auto holder = std::make_unique<engine::Node>("detail_prime");
  // Shrinks the models to a speck, so the frame that draws them shows next to nothing.
  holder->transform = {engine::mat3(0.0003f), vec3(0.0f, 0.0f, -12.0f)};
  engine::Node* node = camera.add_child(std::move(holder));
  const std::vector<Transform3D> one{Transform3D{}};
  // These two kinds cover both materials, the finish and the parking paint, and leave their far
  // models in the cache.
  for (const int kind : {PARKING, PARKED}) {
    if (engine::MultiMeshInstance* b = instance_group(node, kind, one, true, false, 0.0f, 0.0f)) {
      // Replaces the street layer with the camera's own mask, so the batch is drawn whatever
      // layers this camera shows.
      b->layers = camera.cull_mask;
      b->cast_shadow = engine::ShadowCasting::off;
    }
  }
  // Unless the camera goes first, taking the holder along.
  engine::SceneTree::free_after_next_frame(node);
}

}  // namespace city
