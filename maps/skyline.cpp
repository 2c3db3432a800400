/*
 * Builds and shows the city seen from the air, tile by tile around a moving centre, under a fixed
 * budget of cover layers and time. `setup` links the model to the running game and `load_survey`
 * makes the shared textures and binds them to the materials. After that `locate` places the camera
 * for a view and, when the centre has moved far enough, calls `replan`, which evicts far tiles and
 * queues near ones. `tick` takes the nearest queued tile, builds its houses in slices through
 * `start_page` and `roofs`, and hangs the finished tile in the scene with `finish_page`. The tile
 * id ties the state together: `tiles`, `slots`, `groves`, `names` and the other maps use it as
 * key, and `evict` must clear them together.
 */
#include "maps/skyline.h"

#include "core/drive.h"
#include "core/vlad.h"
#include "engine/data/geometry.h"
#include "engine/data/utf8.h"
#include "engine/scene/environment.h"
#include "engine/scene/primitives.h"
#include "maps/flight_cars.h"
#include "maps/flight_groves.h"
#include "maps/flight_roofs.h"
#include "maps/port.h"
#include "scenery/block_detail.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

constexpr vec3 UP{0.0f, 1.0f, 0.0f};
constexpr double ROAD_STEP = 11.0;    // road strips bend with the relief every this many metres
constexpr double ROAD_OVERRUN = 0.31;  // a strip runs on past its ends by this share of its half width

// Whole little-endian floats of a part; a trailing partial float is dropped.
std::vector<float> floats_of(std::span<const uint8_t> bytes) {
  // The bytes are put together by shifts, so the result depends neither on the alignment of the
  // part nor on the byte order of the machine.
  std::vector<float> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t u = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                       static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    std::memcpy(&out[i], &u, 4);
  }
  return out;
}

// Whole (x, y, z) triples whose values are all finite.
std::vector<vec3> points_of(std::span<const uint8_t> bytes) {
  // A triple with a bad number is left out and the rest move up, so the index of a point in the
  // result need not match its index in the part.
  const std::vector<float> f = floats_of(bytes);
  std::vector<vec3> out;
  out.reserve(f.size() / 3);
  for (size_t i = 0; i + 3 <= f.size(); i += 3) {
    const vec3 p(f[i], f[i + 1], f[i + 2]);
    if (engine::finite(p)) out.push_back(p);
  }
  return out;
}

float distance(vec2 a, vec2 b) {
  const vec2 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y);
}

// Distance that is infinite to an unset (infinite) point.
float distance_to(vec2 a, vec2 b) {
  // An unset centre thus counts as infinitely far, which makes "closer than" tests fail: the first
  // `locate` replans and trees built before a view get the distant mesh.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return engine::INF;
  return distance(a, b);
}

float snap(float v, float step) { return std::round(v / step) * step; }

// A missing texture leaves the parameter as it was, so a failed raster does not overwrite an
// earlier binding with null.
void set_if(engine::ShaderMaterial& paint, const std::string& name, const engine::TextureRef& texture) {
  if (texture) paint.set_param(name, texture);
}

}  // namespace

skyline::skyline()
    : engine::Node("skyline"),
      crown(flight_groves::crown(false)),
      distant(flight_groves::crown(true)),
      ground_paint(std::make_shared<engine::ShaderMaterial>("flight_ground")),
      roads(std::make_shared<engine::ShaderMaterial>("flight_ground")),
      walls(std::make_shared<engine::ShaderMaterial>("flight_house")),
      trees(std::make_shared<engine::ShaderMaterial>("flight_trees")),
      motors(std::make_shared<engine::ShaderMaterial>("flight_cars")) {
  // The materials are made here rather than in `load_survey`, so their pointers stay the same for
  // the life of the model and meshes may hold them before the survey is loaded.
  layers = LAYER;
  // One program draws both: every material of a program sets each of its switches, or the one
  // drawn before would leave its value behind.
  ground_paint->set_param("lane", false);
  roads->set_param("lane", true);
  // House outlines and hipped roofs come in either winding.
  walls->double_sided = true;
  trees->double_sided = true;
  // The index of a detail paint is also its shader mode, so the order of this array must follow
  // the shader's modes; `load_survey` picks paints by the same index.
  for (int k = 0; k < 4; ++k) {
    detail_paints[static_cast<size_t>(k)] = std::make_shared<engine::ShaderMaterial>("flight_detail");
    detail_paints[static_cast<size_t>(k)]->set_param("mode", k);
  }
  // The paving and the deck lanes are seen from above and below the bridges.
  detail_paints[1]->double_sided = true;
  detail_paints[2]->double_sided = true;
  // Tree batches get no override material in `grow`, so the paint has to sit in the two shared
  // meshes themselves; swapping a batch's mesh then keeps the same look.
  for (const engine::MeshRef& m : {crown, distant}) m->surfaces[0].material = trees;
  report_error = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

skyline::~skyline() = default;

// ---- set-up -----------------------------------------------------------------------------------------

void skyline::setup(drive& game) {
  // The game is kept as a plain pointer and `bay` and `vista` are used without a test, so both
  // must exist by now and the game must outlive its use here.
  game_ = &game;
  atlas = game.atlas.get();
  if (atlas != nullptr) atlas->load_relief();
  details_ = &game.scenery;
  if (game.report_error) report_error = game.report_error;
  // Without this flag `finish_page` stores no outlines, and `open_footway` then finds no building
  // and calls each point open.
  collect_outlines = game.survey_only;
  keep_lanes = game.vista->continuous_city;
  map_tab = game.map_tab;
  // What must stay shown while the model itself is hidden (the aerial traffic, the bridge cars and
  // the map tab's kept trees) hangs under the sea.
  map_layers = game.bay->add_child(std::make_unique<engine::Node>("map_layers"));
  // The sea's water and its ferries are seen from the air too.
  if (game.bay->water != nullptr) game.bay->water->layers |= LAYER;
  for (engine::MeshInstance* boat : game.bay->vessels) {
    if (boat != nullptr) boat->layers |= LAYER;
  }
  // The harbour, under the sea too: it stays there after the landing frees the model.
  auto harbour = std::make_unique<engine::MeshInstance>(city::port::build(*this), "port");
  harbour->layers = 1u | LAYER;
  harbour->cast_shadow = engine::ShadowCasting::off;
  harbour->visibility_range_end = PORT_RANGE;
  port = static_cast<engine::MeshInstance*>(game.bay->add_child(std::move(harbour)));
  // The traffic's file opens with the model.
  paths.game = &game;
  if (atlas != nullptr) paths.open(atlas->folder() + "/" + PATHS_FILE);
}

void skyline::load_survey(drive& game) {
  // 1. The survey rasters.
  if (atlas != nullptr) atlas->prepare_survey();
  // Read after `prepare_survey` has run; a null texture here is passed on to `set_if`, which skips
  // it.
  const engine::TextureRef terrain = atlas != nullptr ? atlas->overview : nullptr;
  const engine::TextureRef coast = atlas != nullptr ? atlas->coast_ink : nullptr;
  // 2. The cover array.
  prepare_pages();
  // 3. The detail paints (made with the model) take the district's atlas for their grain.
  const engine::TextureRef grain = game.town.materials();
  for (const engine::ShaderMaterialRef& paint : detail_paints) set_if(*paint, "materials", grain);
  // 4. In the map tab the harbour is drawn with the aerial detail paint.
  if (map_tab && port != nullptr) port->material_override = detail_paints[0];
  // 5. The district's paving and the two bridges' deck lanes, seen from the air.
  const std::pair<int, int> surveyed[] = {{town::SURFACE_KIND_5, 1}, {town::DECK_LANES, 2}, {town::DECK_LANES + 1, 2}};
  // Each pair is a mesh slot of the district and the index of the detail paint to draw it with.
  // The copies hang under this node, so they show and hide with the model.
  for (const auto& [slot, paint] : surveyed) {
    if (const engine::MeshRef m = game.town.mesh(slot)) {
      survey_meshes_.push_back(mesh(this, m, detail_paints[static_cast<size_t>(paint)]));
    }
  }
  // 6. The sea's shore distance.
  if (game.bay->shader && coast) game.bay->shader->set_param("coast_distance", coast);
  // 7. The street terrain shows the cover too.
  if (const auto found = game.surfaces.find(town::TERRAIN); found != game.surfaces.end() && found->second) {
    // Needs the table and the array from `prepare_pages`; before that step `bind_pages` would set
    // nothing.
    bind_pages(*found->second);
  }
  // 8. The ground.
  set_if(*ground_paint, "terrain", terrain);
  if (atlas != nullptr) {
    set_if(*ground_paint, "photo", atlas->photo);
    set_if(*ground_paint, "coast_distance", coast);
    set_if(*ground_paint, "streets", atlas->streets_ink);
    set_if(*ground_paint, "district_relief", atlas->district_ink);
  }
  set_if(*ground_paint, "grain", grain);
  bind_pages(*ground_paint);
  // The plane is made once, with the largest grid, and a repeated call only binds its paint again.
  // `locate` later picks a smaller grid and replaces the cull margin.
  if (ground == nullptr) {
    auto plane = std::make_unique<engine::MeshInstance>(grid(GRID_EXTENTS.back()), "flight_ground");
    plane->material_override = ground_paint;
    plane->layers = LAYER;
    plane->cast_shadow = engine::ShadowCasting::off;
    plane->extra_cull_margin = 6400.0f;
    ground = static_cast<engine::MeshInstance*>(add_child(std::move(plane)));
    ground_extent = GRID_EXTENTS.back();
  }
  // 9. The roads: the ground's material drawing lanes, with the street roads' junctions and approaches.
  *roads = *ground_paint;
  // The copy above brought the ground's `lane` = false with it, so the switch must be set again
  // here, or the road strips would be drawn as ground.
  roads->set_param("lane", true);
  if (game.road_material) {
    for (const char* name : {"junctions", "approaches"}) {
      if (const engine::ShaderParam* p = game.road_material->param(name)) roads->set_param(name, *p);
    }
  }
  // 10. The traffic binds its ink on the ground only, after the roads' copy.
  paths.setup(*this, *ground_paint);
  // 11, 12. Walls and trees.
  set_if(*walls, "materials", grain);
  set_if(*trees, "leaves", grain);
  set_if(*trees, "terrain", terrain);
  // 13. The bridge cars.
  set_if(*motors, "terrain", terrain);
  // The callback holds the game by reference, so it must not be called after the game is gone.
  flight_cars::attach(*this, motors, [&game](engine::vec2 p) { return game.deck_at(vec3(p.x, 0.0f, p.y)); });
}

// ---- cover array ------------------------------------------------------------------------------------

void skyline::prepare_pages() {
  // Starts from nothing: all layers are free and no tile owns one. If the array cannot be created,
  // `available` stays empty, `put_cover` returns at once and the tiles are built without covers.
  pages = std::make_shared<engine::TextureArray>();
  available.clear();
  slots.clear();
  if (pages->create(SIDE, SIDE, CAPACITY, engine::ImageFormat::rgba8)) {
    // The first cover takes layer 0; a freed layer goes back on top.
    for (int layer = CAPACITY - 1; layer >= 0; --layer) available.push_back(layer);
  } else {
    report_error(LOW_COVER);
  }
  // The lookup has one byte per tile: 0 for no cover, otherwise the layer plus one. A tile on
  // layer 0 therefore stores 1 and cannot be confused with an empty one.
  engine::Image lookup;
  lookup.width = COLUMNS;
  lookup.height = ROWS;
  lookup.format = engine::ImageFormat::l8;
  lookup.pixels.assign(static_cast<size_t>(TILES), 0);
  table = engine::Texture::from_image(std::move(lookup));
  // Smoothing would mix the numbers of neighbouring tiles, and a value halfway between layers 2
  // and 8 would name layer 5, the cover of some other tile.
  table->filter = false;
}

// The materials share the table and the array by reference, so later changes by `put_cover` and
// `evict` reach them without another binding.
void skyline::bind_pages(engine::ShaderMaterial& paint) const {
  if (table) paint.set_param("flight_table", table);
  if (pages) paint.set_param("flight_zones", pages);
}

// Returns silently when the tile has no cover or no layer is free; only a wrong size is reported.
// The tile must not hold a layer already, as `slots[id]` is overwritten and the old layer would
// not go back to `available`. `replan` keeps to this by not queueing tiles that stand.
void skyline::put_cover(int id, std::span<const uint8_t> data) {
  if (data.empty() || available.empty() || !pages || !table || id < 0 || id >= TILES) return;
  if (data.size() != COVER_BYTES) {
    report_error(BAD_COVER);
    return;
  }
  const int layer = available.back();
  available.pop_back();
  slots[id] = layer;
  paths.load_cell(id, layer);
  pages->set_layer(layer, data.data(), data.size());
  // Layer plus one has to fit in a byte, so CAPACITY may not exceed 255.
  table->image.pixels[static_cast<size_t>(id)] = static_cast<uint8_t>(layer + 1);
  // The raised version marks the changed pixels, which were written straight into the image.
  ++table->version;
  ++tally.covers;
}

// Releases what a tile holds, and accepts a tile that has only some of it. A new map keyed by tile
// id needs its line here, or its entries outlive the tile.
void skyline::evict(int id) {
  if (const auto slot = slots.find(id); slot != slots.end()) {
    available.push_back(slot->second);
    // The table's version is not raised here: `replan` does that once after it has evicted the
    // whole batch.
    if (table) table->image.pixels[static_cast<size_t>(id)] = 0;
    slots.erase(slot);
  }
  if (const auto group = tiles.find(id); group != tiles.end()) {
    group->second->queue_free();
    tiles.erase(group);
  }
  lane_data.erase(id);
  buildings.erase(id);
  names.erase(id);
  built.erase(std::remove(built.begin(), built.end(), id), built.end());
  // `groves` holds plain pointers to batches that were just queued for freeing, so the entry must
  // go too, or `review_trees` would use them afterwards.
  groves.erase(id);
  // These trees hang under `map_layers`, not under the tile's group, so freeing the group does not
  // reach them.
  if (const auto kept = understory.find(id); kept != understory.end()) {
    kept->second->queue_free();
    understory.erase(kept);
  }
  paths.forget(id);
}

// ---- geometry ---------------------------------------------------------------------------------------

vec2 skyline::middle(int id) {
  // Ids run row by row from ORIGIN, so the remainder gives the column and the quotient the row;
  // half a tile is added to reach the centre. `tile_at` is the reverse.
  const int column = id % COLUMNS, row = id / COLUMNS;
  return ORIGIN + TILE * vec2(static_cast<float>(column), static_cast<float>(row)) + vec2(TILE / 2.0f);
}

int skyline::tile_at(vec2 point) {
  // Rounding down, not towards zero, matters at the edge: a point just below ORIGIN gives column
  // -1 and is refused, where a plain cast would put it in column 0.
  const int column = engine::floor_to_int((static_cast<double>(point.x) - ORIGIN.x) / TILE);
  const int row = engine::floor_to_int((static_cast<double>(point.y) - ORIGIN.y) / TILE);
  if (column < 0 || row < 0 || column >= COLUMNS || row >= ROWS) return -1;
  return column + COLUMNS * row;
}

// Reads the relief raster, 25 m to a pixel, blending the four pixels round the point. Points
// beyond the raster take the height at its edge; a missing or short raster or an unset point gives
// 0.
float skyline::height(vec2 point) const {
  if (atlas == nullptr || !atlas->relief || !std::isfinite(point.x) || !std::isfinite(point.y)) return 0.0f;
  const engine::Image& relief = *atlas->relief;
  const int w = relief.width, h = relief.height;
  if (w < 2 || h < 2 || relief.pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return 0.0f;
  // The 0.001 keeps the right and lower neighbours inside the image: with 100 columns the largest
  // position is 98.999, so x is 98 and x + 1 is 99, the last column.
  const double qx = std::clamp((static_cast<double>(point.x) - ORIGIN.x) / 25.0, 0.0, w - 1 - 0.001);
  const double qz = std::clamp((static_cast<double>(point.y) - ORIGIN.y) / 25.0, 0.0, h - 1 - 0.001);
  const int x = static_cast<int>(qx), z = static_cast<int>(qz);
  const double fx = qx - x, fz = qz - z;
  const auto v = [&](int i, int j) {
    return static_cast<double>(relief.pixels[static_cast<size_t>(i) + static_cast<size_t>(w) * static_cast<size_t>(j)]) /
           255.0;
  };
  const double top = v(x, z) + (v(x + 1, z) - v(x, z)) * fx;
  const double bottom = v(x, z + 1) + (v(x + 1, z + 1) - v(x, z + 1)) * fx;
  const double value = top + (bottom - top) * fz;
  // Turns a pixel into metres: 1 is height 0, 76 is (76 - 1) / 0.75 = 100 m and 255 is about 339
  // m. Pixel 0 would come out below zero and is raised to 0.
  return static_cast<float>(std::max(0.0, (255.0 * value - 1.0) / 0.75));
}

// Finds the ground under a pixel by trial: it meets the ray with a level plane, reads the relief
// there, moves the plane 82% of the way to that height and tries again. It stops when the two
// heights differ by less than 0.35 m or after six rounds. The first plane is at `target.y`, so it
// starts from the last view `locate` set.
vec2 skyline::pick(const engine::Camera& eye, vec2 pixel, vec2 viewport) const {
  const vec3 dir = eye.project_ray_normal(pixel, viewport);
  const vec3 from = eye.global_position();
  float altitude = target.y;
  vec2 p(from.x, from.z);
  for (int i = 0; i < 6; ++i) {
    // A ray near the horizon meets the ground far off, never at infinity.
    const vec3 hit = from + dir * ((from.y - altitude) / std::max(0.08f, -dir.y));
    p = vec2(hit.x, hit.z);
    const float h = height(p);
    if (std::fabs(h - altitude) < 0.35f) break;
    altitude = engine::lerp(altitude, h, 0.82f);
  }
  return p;
}

vec2 skyline::project(const engine::Camera& eye, vec2 point, float scale_factor, vec2 viewport, float y) const {
  return project(eye.projector(viewport), point, scale_factor, y);
}

// A negative `y` asks for the height of the relief, so a point below zero cannot be given
// directly. A point behind the camera comes back as -10000 in both axes, far off the screen, and a
// `scale_factor` of 0 means plain pixels.
vec2 skyline::project(const engine::CameraProjector& eye, vec2 point, float scale_factor, float y) const {
  const vec3 world(point.x, y < 0.0f ? height(point) : y, point.y);
  if (eye.behind(world)) return vec2(-10000.0f);
  const vec2 pixel = eye.pixel(world);
  return scale_factor != 0.0f ? pixel / scale_factor : pixel;
}

bool skyline::open_footway(vec2 point) const {
  for (const auto& [id, outlines] : buildings) {
    // Testing the tile's distance first spares the polygon tests of far tiles. FOOTWAY_REACH has
    // to cover half a tile's diagonal plus any overhang of its houses, since outlines are sorted
    // by tile and not by position.
    if (!(distance(middle(id), point) <= FOOTWAY_REACH)) continue;
    for (const std::vector<vec2>& outline : outlines) {
      if (outline.size() >= 3 && engine::is_point_in_polygon(point, outline)) return false;
    }
  }
  return true;
}

// Bounds the part of the plane y = 0 in view, by following the rays through the four corners of
// the picture. An empty result means no bound could be found, and callers then fall back to the
// widest grid.
engine::Rect2 skyline::footprint(const engine::Camera& eye, float aspect) {
  const engine::Transform3D t = eye.global_transform();
  if (eye.projection != engine::Camera::Projection::perspective || !(t.origin.y > 0.0f)) return {};
  // `fov` is the vertical angle, so the sideways part of each corner ray is multiplied by the
  // aspect.
  const float half = std::tan(glm::radians(eye.fov) / 2.0f);
  vec2 low(t.origin.x, t.origin.z), high = low;
  for (const float sx : {-1.0f, 1.0f}) {
    for (const float sy : {-1.0f, 1.0f}) {
      const vec3 ray = t.basis * vec3(sx * aspect * half, sy * half, -1.0f);
      const float length = glm::length(ray);
      if (!(length > 0.0f)) return {};
      const vec3 d = ray / length;
      // A corner at or above the horizon sees no end of the ground.
      if (!(d.y < -0.001f)) return {};
      // The ray is followed until it has dropped the eye's height: from 100 m up with d.y = -0.5
      // that is 200 m along it. The box began at the point below the eye, so it holds that point
      // too.
      const vec3 g = t.origin + d * (t.origin.y / -d.y);
      low = glm::min(low, vec2(g.x, g.z));
      high = glm::max(high, vec2(g.x, g.z));
    }
  }
  if (!engine::finite(low.x) || !engine::finite(low.y) || !engine::finite(high.x) || !engine::finite(high.y)) return {};
  return engine::Rect2(low, high - low);
}

// Chooses the first extent that covers the view from the grid's centre with 51 m to spare, so
// GRID_EXTENTS must ascend. With a farthest corner at 1000 m the extent must be over 2102 m. Empty
// bounds and views too large for the smaller grids take the last one.
int skyline::grid_width(const engine::Rect2& bounds, vec2 origin) {
  if (bounds.empty()) return GRID_EXTENTS.back();
  float radius = 0.0f;
  for (const vec2 corner : {bounds.position, bounds.end(), vec2(bounds.position.x, bounds.end().y),
                            vec2(bounds.end().x, bounds.position.y)}) {
    radius = std::max({radius, std::fabs(corner.x - origin.x), std::fabs(corner.y - origin.y)});
  }
  for (size_t k = 0; k + 1 < GRID_EXTENTS.size(); ++k) {
    if (radius + 51.0f < static_cast<float>(GRID_EXTENTS[k]) / 2.0f) return GRID_EXTENTS[k];
  }
  return GRID_EXTENTS.back();
}

engine::MeshRef skyline::grid(int extent) {
  if (const auto found = grids.find(extent); found != grids.end()) return found->second;
  engine::PlaneShape shape;
  shape.size = vec2(static_cast<float>(extent));
  // `subdivide` counts the cuts between cells, one less than the cells: an extent of four
  // GRID_STEPs needs three cuts.
  shape.subdivide_width = shape.subdivide_depth = std::max(0, static_cast<int>(static_cast<float>(extent) / GRID_STEP) - 1);
  auto m = std::make_shared<engine::Mesh>();
  m->name = "flight_grid_" + std::to_string(extent);
  m->surfaces.push_back({engine::plane_arrays(shape), nullptr});
  // Grids are kept by extent, so `locate` can switch back and forth without building one again.
  grids[extent] = m;
  return m;
}

// ---- scene pieces -----------------------------------------------------------------------------------

engine::MeshInstance* skyline::mesh(engine::Node* parent, const engine::MeshRef& data,
                                    const engine::ShaderMaterialRef& paint) {
  if (parent == nullptr || !data) return nullptr;
  auto instance = std::make_unique<engine::MeshInstance>(data, data->name.empty() ? "flight_mesh" : data->name);
  instance->material_override = paint;
  instance->layers = LAYER;
  // Shadows come from the house walls alone; this compares the material pointer, so a copy of
  // `walls` would cast none.
  instance->cast_shadow = paint == walls ? engine::ShadowCasting::on : engine::ShadowCasting::off;
  if (paint == roads) {
    // Built at y = 0 and raised onto the relief by the shader: a box that reaches the hills.
    engine::AABB box = instance->local_aabb();
    box.position.y = -1.0f;
    box.size.y = ROAD_BOX_HEIGHT;
    instance->custom_aabb = box;
  }
  return static_cast<engine::MeshInstance*>(parent->add_child(std::move(instance)));
}

engine::MultiMeshInstance* skyline::grow(engine::Node* parent, int id, const std::vector<vec3>& plants,
                                         bool persistent) {
  // Returns null and makes no batch for an empty list. The choice of mesh uses the centre and
  // radius of the last `review_trees`, so a tile built between two reviews fits in with its
  // neighbours.
  if (parent == nullptr || plants.empty()) return nullptr;
  auto batch = std::make_unique<engine::MultiMeshInstance>("grove_" + std::to_string(id));
  batch->set_mesh(distance_to(middle(id), detailed) < tree_radius ? crown : distant);
  batch->setup(plants.size(), true, false);
  for (size_t i = 0; i < plants.size(); ++i) {
    const vec3 p = plants[i];
    const double x = p.x, z = p.z;
    // Size and tint come from the position alone, so a tile that is evicted and built again gets
    // the same trees. `f` lies in 0..1 and gives a height scale of 8.2 to 12.65 and a red value of
    // 0.18 to 0.86; `w` lies between 7.85 and 15.35.
    const float f = static_cast<float>(0.5 + 0.5 * std::sin(0.043 * x + 0.053 * z + 1.62 * std::sin(3.4 * x + z)));
    const float w = static_cast<float>(11.6 + 3.75 * std::sin(1.831 * x - 0.412 * z));
    engine::Transform3D pose;
    pose.basis = engine::mat3(vec3(w, 0.0f, 0.0f), vec3(0.0f, 8.2f + 4.45f * f, 0.0f), vec3(0.0f, 0.0f, w));
    pose.origin = p + vec3(0.0f, 2.3f, 0.0f);
    batch->set_instance_transform(i, pose);
    batch->set_instance_color(i, engine::vec4(0.18f + 0.68f * f, 0.0f, 0.0f, 1.0f));
  }
  // Persistent trees are also put on layer 1, because cameras that do not draw LAYER have to see
  // them as well.
  batch->layers = persistent ? LAYER | 1u : LAYER;
  batch->cast_shadow = engine::ShadowCasting::off;
  auto* added = static_cast<engine::MultiMeshInstance*>(parent->add_child(std::move(batch)));
  groves[id].push_back(added);
  // Remembered apart from the tile's group, as `evict` has to free this batch by itself.
  if (persistent) understory[id] = added;
  return added;
}

// Lays a flat strip for each usable row of five floats: start x and z, end x and z, kind. Rows
// with a bad kind, a bad number or no length are skipped, a trailing partial row is dropped, and
// `made` receives the number of strips laid, not of rows read.
engine::MeshRef skyline::strips(std::span<const float> rows, int* made) {
  std::vector<vec3> positions, normals;
  std::vector<vec2> uv, uv2;
  std::vector<uint32_t> indices;
  int count = 0;
  for (size_t r = 0; r + 5 <= rows.size(); r += 5) {
    const float* row = rows.data() + r;
    const std::optional<int64_t> kind = engine::round_to_int(row[4]);
    if (!kind || *kind < 0 || *kind > 3) continue;
    const double ax = row[0], az = row[1], bx = row[2], bz = row[3];
    if (!std::isfinite(ax) || !std::isfinite(az) || !std::isfinite(bx) || !std::isfinite(bz)) continue;
    const double length = std::hypot(bx - ax, bz - az);
    // A row without length has no direction to lay a strip along.
    if (!(length > 0.0) || !std::isfinite(length)) continue;
    // A 30 m row gives ceil(30 / 11) = 3 steps, hence 4 pairs of vertices and 6 triangles.
    const double steps = std::max(1.0, std::ceil(length / ROAD_STEP));
    // Compared as a double before the cast below, so an enormous length ends the mesh here instead
    // of overflowing the step count. The strips laid so far are kept.
    if (positions.size() + 2 * (steps + 1) > MOST_STRIP_VERTICES) break;
    const auto n = static_cast<uint32_t>(steps);
    const double w = LANE_HALF_WIDTH[static_cast<size_t>(*kind)];
    const double dx = (bx - ax) / length, dz = (bz - az) / length;
    // The direction turned by a quarter and scaled to half the width. For a row along +x this is
    // (0, -w), so the vertex with u = -1 lies at z + w and the one with u = 1 at z - w.
    const double sx = dz * w, sz = -dx * w;
    // With a half width of 5 m each end runs on by 1.55 m, which closes the gap where two strips
    // meet at an angle.
    const double ex = dx * ROAD_OVERRUN * w, ez = dz * ROAD_OVERRUN * w;
    const double fx = ax - ex, fz = az - ez, tx = bx + ex, tz = bz + ez;
    const vec2 extra(static_cast<float>(w), static_cast<float>(length));
    for (uint32_t j = 0; j <= n; ++j) {
      const double t = static_cast<double>(j) / n;
      const double mx = fx + (tx - fx) * t, mz = fz + (tz - fz) * t;
      const auto k = static_cast<uint32_t>(positions.size());
      positions.push_back(vec3(static_cast<float>(mx - sx), 0.0f, static_cast<float>(mz - sz)));
      positions.push_back(vec3(static_cast<float>(mx + sx), 0.0f, static_cast<float>(mz + sz)));
      // The second coordinate spans the row's own length over the lengthened strip, so it starts
      // at 0 in the overrun, slightly before the row's first point.
      uv.push_back(vec2(-1.0f, static_cast<float>(length * t)));
      uv.push_back(vec2(1.0f, static_cast<float>(length * t)));
      for (int e = 0; e < 2; ++e) {
        uv2.push_back(extra);
        normals.push_back(UP);
      }
      // Both triangles run counter-clockwise seen from above, in agreement with the upward
      // normals. The last pair starts no cell.
      if (j < n) indices.insert(indices.end(), {k, k + 2, k + 1, k + 2, k + 3, k + 1});
    }
    ++count;
  }
  if (made != nullptr) *made = count;
  return vlad::make_mesh(std::move(positions), std::move(indices), &uv, &uv2, &normals);
}

// `roads` is a copy of the ground's material, not a view of it, so a value that changes with the
// view must be set on each material in turn.
void skyline::set_everywhere(const std::string& name, const engine::ShaderParam& value) {
  for (const engine::ShaderMaterialRef& paint : {ground_paint, roads, walls, trees, motors, paths.material}) {
    paint->set_param(name, value);
  }
  for (const engine::ShaderMaterialRef& paint : detail_paints) paint->set_param(name, value);
}

// ---- view -------------------------------------------------------------------------------------------

void skyline::locate(engine::Camera& eye, vec2 centre, float width, float aspect, float zoom_out) {
  // A bad number leaves the last view standing. The widths and the aspect are tested in the
  // positive form, so a NaN fails as well.
  if (!engine::finite(centre.x) || !engine::finite(centre.y) || !(width > 0.0f) || !engine::finite(width) ||
      !(aspect > 0.0f) || !engine::finite(aspect) || !engine::finite(zoom_out)) {
    return;
  }
  const bool tab = zoom_out > 0.0f;
  // The camera.
  target = vec3(centre.x, height(centre), centre.y);
  roads->set_param("flight_span", width);
  // As `zoom_out` goes from 1.09 to 1.85 the view turns from slanted to almost straight down. The
  // 0.012 rad left at the end keeps a small horizontal part in `back`, without which `look_at`
  // would have no heading.
  const float up = engine::smoothstep(1.09f, 1.85f, zoom_out);
  // The slant is an angle from the vertical: 0.766 rad (about 44 degrees) up to a width of 195 m,
  // growing to 0.98 rad (about 56 degrees) at 1390 m.
  const float pitch = engine::lerp(0.766f, 0.98f, engine::smoothstep(195.0f, 1390.0f, width));
  const float rise = std::cos(engine::lerp(pitch, 0.012f, up));
  bearing = aspect < 1.0f ? 0.59f : 0.91f;
  // Close views use 65% of the bearing and views from 1400 m the whole of it: in portrait at 200 m
  // that is 0.59 * 0.65 = 0.38 rad. The turn fades as the camera rises to the vertical, but
  // `orbit` is added in full.
  const float a = bearing * (0.65f + 0.35f * engine::smoothstep(260.0f, 1400.0f, width)) * (1.0f - up) + orbit;
  if (tab && width < 680.0f && game_ != nullptr) {
    const float deck = game_->deck_at(target);
    // Up to 245 m the view aims at the deck itself and from 680 m at the ground; at 462.5 m it
    // aims halfway between, so zooming past a bridge does not jump.
    if (deck > target.y) target.y = engine::lerp(deck, target.y, engine::smoothstep(245.0f, 680.0f, width));
  }
  const vec3 back = vec3(std::sin(a), 0.0f, std::cos(a)) * std::sqrt(std::max(0.0f, 1.0f - rise * rise)) + vec3(0.0f, rise, 0.0f);
  const float fov = aspect < 1.0f ? 49.0f : 42.0f;
  // The near and far planes grow with the width to keep depth precision in wide views: 1000 m
  // gives 2 m and 6500 m, while below 700 m the near plane stays at 1.4 m.
  eye.set_perspective(fov, std::max(1.4f, 0.002f * width), std::max(6500.0f, 3.48f * width));
  eye.cull_mask = LAYER;
  // Full haze up to a width of 2750 m, then less in proportion: at 5500 m it is 0.5. The camera
  // stands farther back in wide views, and constant fog would hide the ground.
  const float haze = std::min(1.0f, 2750.0f / width);
  engine::Environment* environment = eye.environment.get();
  if (environment == nullptr && game_ != nullptr) environment = game_->environment->environment.get();
  if (environment != nullptr) environment->fog_density = 0.000014f * haze;
  if (tab && game_ != nullptr && game_->bay->shader) game_->bay->shader->set_param("haze_scale", haze);
  // The distance at which `width` metres at the target fill the longer side of the picture. With
  // 42 degrees, an aspect of 2 and a width of 1000 m it is about 651 m.
  vec3 position = target + back * (width / (2.0f * std::tan(glm::radians(fov) / 2.0f) * std::max(aspect, 1.0f)));
  if (tab && width < 220.0f && game_ != nullptr) {
    const float deck = game_->deck_at(position);
    // Over a deck the eye keeps a clearance that grows with the view: at a width of 200 m it is at
    // least 122 m above the deck.
    if (deck > 0.0f) position.y = std::max(position.y, deck + 0.61f * width);
  }
  if (tab && width < 160.0f && game_ != nullptr) {
    engine::RayQuery ray;
    // The ray falls from high above to 6 m below the eye, so it finds a roof over the eye as well
    // as one just beneath it. In both cases the eye is lifted to 6 m above the hit.
    ray.from = vec3(position.x, 650.0f, position.z);
    ray.to = vec3(position.x, position.y - 6.0f, position.z);
    ray.mask = 1;
    ray.hit_back_faces = true;
    if (const engine::RayHit hit = game_->services().physics.intersect_ray(ray)) {
      position.y = std::max(position.y, hit.point.y + 6.0f);
    }
  }
  engine::Transform3D placed = eye.global_transform();
  placed.origin = position;
  // The new position must be in place before `look_at`, which takes the direction from where the
  // camera stands.
  eye.set_global_transform(placed);
  eye.look_at(target);

  // The ground and the street window.
  const float wide = std::max(1.0f, width / WIDE);
  // The ground moves in whole grid steps, so while `wide` is 1 its vertices return to the same
  // places on the relief and hills do not ripple as the view slides.
  const vec2 origin(snap(centre.x, GRID_STEP), snap(centre.y, GRID_STEP));
  // Wider views skip the footprint: the empty bounds select the largest grid, which `wide` then
  // stretches.
  const engine::Rect2 bounds = width <= WIDE ? footprint(eye, aspect) : engine::Rect2();
  street_window = bounds.empty() ? engine::Rect2()
                                 : engine::Rect2(bounds.position - vec2(WINDOW_MARGIN), bounds.size + vec2(2.0f * WINDOW_MARGIN));
  if (ground != nullptr) {
    ground->transform = {engine::mat3(vec3(wide, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, wide)),
                         vec3(origin.x, 0.0f, origin.y)};
    ground->extra_cull_margin = 9400.0f * wide;
    const int extent = grid_width(bounds, origin);
    if (extent != ground_extent) {
      ground->mesh = grid(extent);
      ground_extent = extent;
    }
  }
  set_everywhere("flight_centre", centre);
  set_everywhere("haze_scale", haze);
  if (details_ != nullptr) details_->locate(*this, centre);

  review_trees(centre, width);
  // Written as a negated "less than" so that an unset `last` replans too. Smaller moves keep the
  // queue and any half-built page.
  if (!(distance_to(centre, last) < REPLAN)) replan(centre);
}

void skyline::review_trees(vec2 centre, float width) {
  // The near trees reach less far in wider views: 1625 m at a width of 500 m, 1470 m at 1000 m,
  // and not below 635 m.
  const float reach = std::clamp(1780.0f - 0.31f * width, 635.0f, 1660.0f);
  // The radius and centre are stored only when a review runs, so small moves add up until one is
  // due.
  if (!(distance_to(centre, detailed) > LOD_MOVE) && !(std::fabs(reach - tree_radius) > LOD_REACH)) return;
  tree_radius = reach;
  detailed = centre;
  for (const auto& [id, batches] : groves) {
    const float d = distance(middle(id), centre);
    for (engine::MultiMeshInstance* batch : batches) {
      const bool near = batch->mesh() == crown;
      // A near batch turns distant only beyond the reach plus the margin, and a distant one turns
      // near only within the reach less the margin. A tile close to the limit thus does not flip
      // between meshes as the view sways.
      const float threshold = near ? reach + LOD_HYSTERESIS : reach - LOD_HYSTERESIS;
      const engine::MeshRef& want = d < threshold ? crown : distant;
      if (batch->mesh() != want) batch->set_mesh(want);
    }
  }
}

// Starts the queue afresh for the new centre. Finished tiles stay until they are farther than
// KEEP; what was queued but not built is simply judged again.
void skyline::replan(vec2 centre) {
  last = centre;
  queue.clear();
  // The ids are gathered first, because `evict` erases from `tiles` and would invalidate the
  // iterator of this loop.
  std::vector<int> far;
  for (const auto& [id, node] : tiles) {
    if (distance(middle(id), centre) > KEEP) far.push_back(id);
  }
  for (const int id : far) evict(id);
  if (table) ++table->version;
  const int column = engine::floor_to_int((static_cast<double>(centre.x) - ORIGIN.x) / TILE);
  const int row = engine::floor_to_int((static_cast<double>(centre.y) - ORIGIN.y) / TILE);
  // Looks at 9 by 9 tiles round the centre, so DISTANCE must not reach past four tiles, or tiles
  // beyond them would be missed.
  for (int dr = -4; dr <= 4; ++dr) {
    for (int dc = -4; dc <= 4; ++dc) {
      // Widened to 64 bits, so a centre far outside the city cannot overflow when the offset is
      // added.
      const int64_t c = static_cast<int64_t>(column) + dc, r = static_cast<int64_t>(row) + dr;
      if (c < 0 || r < 0 || c >= COLUMNS || r >= ROWS) continue;
      const int id = static_cast<int>(c + COLUMNS * r);
      if (tiles.count(id) != 0 || atlas == nullptr || !atlas->present(FIRST_ENTRY + id)) continue;
      if (!(distance(middle(id), centre) < DISTANCE)) continue;
      queue.push_back(id);
      // A tile counts once in the tally, however often later plans queue it again.
      if (!ever_queued_[id]) {
        ever_queued_[id] = true;
        ++tally.queued;
      }
    }
  }
  // Farthest first, so the nearest is taken from the back.
  std::sort(queue.begin(), queue.end(), [&](int x, int y) {
    const float dx = distance(middle(x), centre), dy = distance(middle(y), centre);
    // Equal distances are settled by id, which gives the sort a fixed order; the lower id ends up
    // nearer the back and is built first.
    return dx != dy ? dx > dy : x > y;
  });
  // A half-built page is kept while its tile is still the nearest one missing; otherwise its work
  // is dropped and starts over when its turn comes.
  if (page_id >= 0 && (queue.empty() || queue.back() != page_id)) drop_page();
}

bool skyline::near_ready(vec2 centre) const {
  // The nearest missing tile is at the back, so one test is enough. An empty queue counts as
  // ready, even before the first plan.
  return queue.empty() || distance(middle(queue.back()), centre) > NEAR_READY;
}

// ---- building tiles ---------------------------------------------------------------------------------

bool skyline::tick(int64_t until) {
  const auto late = [&] {
    if (until > 0) tally.late_usec = std::max(tally.late_usec, engine::ticks_usec() - until);
  };
  // One pending detail page a call while the model is shown, once the nearest tiles stand.
  if (visible && details_ != nullptr && (queue.empty() || tiles.size() >= 4)) details_->stream(*this);
  if (queue.empty()) return false;
  // The id is only read here and taken off the queue once its houses are done, so the next call
  // finds the same tile and carries on.
  const int id = queue.back();
  if (id != page_id) start_page(id);
  // Only the houses are built in slices. A page without houses has no `roofs` and goes straight
  // on, and `finish_page` runs in one piece even if it passes `until`, which is what `late`
  // measures.
  if (roofs && !roofs->advance(until)) {
    late();
    return false;
  }
  queue.pop_back();
  finish_page(id);
  drop_page();
  late();
  return true;
}

void skyline::start_page(int id) {
  // Clears the parts first, so without an atlas the page is empty rather than filled with the last
  // tile's data.
  drop_page();
  page_id = id;
  if (atlas != nullptr) page_parts = atlas->tile_parts(id);
  if (page_parts[0].empty()) return;
  // The callback writes to this object's counters, which is sound because `roofs` is a member and
  // is reset in `drop_page`.
  roofs.emplace(floats_of(page_parts[0]), true, collect_outlines,
                [this](const std::vector<vec2>& outline, uint32_t first, float roof, float seed, std::vector<vec3>& positions,
                       std::vector<vec3>& normals, std::vector<vec2>& uv, std::vector<vec2>& uv2,
                       std::vector<uint32_t>& indices, float profile) {
                  // `append` takes an int, and a larger index would turn negative in the cast.
                  if (first > static_cast<uint32_t>(INT_MAX)) return;
                  flight_roofs::append(outline, static_cast<int>(first), roof, seed, positions, normals, uv, uv2, indices,
                                       profile);
                  ++page_houses_;
                  // The roof type is read back from the first vertex the house was given; the size
                  // test covers an outline that added no vertices.
                  if (first < uv2.size() && uv2[first].x >= flight_roofs::HIPPED) ++page_hipped_;
                });
}

void skyline::finish_page(int id) {
  // (a) The tile's group.
  engine::Node* group = add_child(std::make_unique<engine::Node>("tile_" + std::to_string(id)));
  group->layers = LAYER;
  // From here on the tile counts as standing, so `replan` does not queue it again, and a tile with
  // no content at all is not retried.
  tiles[id] = group;
  // (b) The cover.
  put_cover(id, page_parts[4]);
  // (c) The houses.
  if (roofs) {
    if (const engine::MeshRef houses = vlad::house_mesh(*roofs)) mesh(group, houses, walls);
    if (collect_outlines) buildings[id] = roofs->outlines;
    tally.houses += page_houses_;
    tally.hipped += page_hipped_;
  }
  // (d) The tile's trees.
  const std::vector<vec3> planted = points_of(page_parts[1]);
  grow(group, id, planted);
  // (e) The extra trees: part 5 and the scatter from the cover.
  std::vector<vec3> extra = points_of(page_parts[5]);
  // Noted before `scatter` appends to the same list, so the tally can tell listed trees from
  // scattered ones.
  const size_t listed = extra.size();
  flight_groves::scatter(*this, id, extra, page_parts[4]);
  tally.trees += static_cast<int>(planted.size() + listed);
  tally.scattered += static_cast<int>(extra.size() - listed);
  if (map_tab) {
    // In the map tab the extra trees hang outside the group, so they stay in view when the model
    // is hidden.
    grow(map_layers, id, extra, true);
  } else {
    grow(group, id, extra);
  }
  // (f) The road strips.
  if (!page_parts[2].empty()) {
    const std::vector<float> lanes = floats_of(page_parts[2]);
    int made = 0;
    if (const engine::MeshRef road = strips(lanes, &made)) mesh(group, road, roads);
    tally.strips += made;
    if (keep_lanes) lane_data[id] = lanes;
  }
  // (g) The labels.
  // A broken byte in one name would fail the whole array: the text is repaired first.
  const std::string text = engine::utf8_repair(
      std::string_view(reinterpret_cast<const char*>(page_parts[3].data()), page_parts[3].size()));
  // Text that does not parse, or is not an array, leaves the tile without labels and does not stop
  // the rest of it.
  if (std::optional<engine::Json> parsed = engine::json_parse(text); parsed && parsed->is_array()) {
    tally.labels += static_cast<int>(parsed->size());
    names[id] = std::move(*parsed);
  }
  // Removed before it is added, so an id stands in the list once, with the newest tile last.
  built.erase(std::remove(built.begin(), built.end(), id), built.end());
  built.push_back(id);
  ++tally.built;
}

// Leaves the state of "no page": an id of -1 matches no tile, so the next `tick` with a queue
// starts a page. The counters must be reset with it, or the houses of a dropped page would be
// added to the next tile's tally.
void skyline::drop_page() {
  page_id = -1;
  for (std::vector<uint8_t>& part : page_parts) part.clear();
  roofs.reset();
  page_houses_ = page_hipped_ = 0;
}

}  // namespace city
