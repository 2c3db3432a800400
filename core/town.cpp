/*
 * Reads and checks the packed arrays, meshes and textures of one shared, read-only resource. The
 * raw readers `floats()` and `points()` answer spans into that resource, the record types decode
 * them in place, and `record_kind` guards the kinds and themes that later serve as table indexes.
 * Textures are built on first request and kept in a cache that copies of a `town` share, so const
 * methods may still fill it. The checks build on each other: `unsound()` feeds both `survey()` and
 * `faults()`, and `core_faults()` adds up the surveys of several quarters.
 */
#include "core/town.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/data/file.h"
#include "engine/data/image_codec.h"

namespace city {

using engine::vec3;

// The range is tested on the rounded value before it is narrowed to int, so a huge float cannot
// wrap into the range. With 0..2, an input of 1.9 gives 2 and 2.9 gives -1.
int record_kind(float value, int lo, int hi) {
  const auto k = engine::round_to_int(static_cast<double>(value));
  if (!k || *k < lo || *k > hi) return -1;
  return static_cast<int>(*k);
}

// Compares the signed area, so a mirrored window at -8.4 fails too. The tolerance is relative:
// 1e-5 of 8.4 allows a deviation of 0.000084.
bool ShopWindow::square() const {
  const double c = ground_cross();
  return std::isfinite(c) && std::fabs(c - CROSS) <= CROSS_TOLERANCE * CROSS;
}

// Clamps where `record_kind` would reject: 70 gives 64 and -3 gives 0. The clamp runs on the
// 64-bit value, before the cast to int.
int Entry::storeys() const {
  const auto n = engine::round_to_int(static_cast<double>(f[4]));
  if (!n) return 0;
  return static_cast<int>(std::clamp<int64_t>(*n, 0, MAX_STOREYS));
}

// Kind and lane count must agree, because `offset` picks its table by kind and indexes it by lane.
// A 10-float row has 4 lanes and passes only as kind 0; the same row with kind 2 gives -1.
int StripRow::kind() const {
  const int k = record_kind(f[5], 0, 3);
  if (k < 0) return -1;
  return lanes == (k == 0 ? PATH_LANES : ROAD_LANES) ? k : -1;
}

// Once `kind()` has matched the lane count, `j < lanes` also keeps j inside the chosen table. Road
// kinds start at 1, hence `k - 1`.
float StripRow::offset(int j) const {
  const int k = kind();
  if (k < 0 || j < 0 || j >= lanes) return 0.0f;
  if (k == 0) return PATH_OFFSETS[static_cast<size_t>(j)];
  return ROAD_OFFSETS[static_cast<size_t>(k - 1)][static_cast<size_t>(j)];
}

// Walks from header to header. With n = 2 at index 0 the route takes points 1 and 2, and the next
// header is at 3. A header with n = 0 yields a route without points and still advances by one. The
// routes hold spans into `stream`, so its storage must outlive them.
std::vector<DriveRoute> drive_routes(std::span<const vec3> stream) {
  std::vector<DriveRoute> routes;
  size_t i = 0;
  while (i < stream.size()) {
    const vec3 header = stream[i];
    const double n = header.x;
    const double left = static_cast<double>(stream.size() - i - 1);
    // Positive acceptance: NaN fails every one of these.
    if (!(std::isfinite(n) && n >= 0.0 && n == std::floor(n) && n <= left)) break;
    const auto count = static_cast<size_t>(n);
    DriveRoute route;
    route.key = i;
    route.route_class = header.y;
    route.bay = header.z;
    route.points = stream.subspan(i + 1, count);
    routes.push_back(route);
    i += 1 + count;
  }
  return routes;
}

town::town() : resource_(std::make_shared<engine::Resource>()), caches_(std::make_shared<Caches>()) {}

// A null resource is replaced by an empty one, because the readers dereference `resource_` without
// a check.
town::town(std::shared_ptr<const engine::Resource> resource)
    : resource_(resource ? std::move(resource) : std::make_shared<engine::Resource>()),
      caches_(std::make_shared<Caches>()),
      loaded_(true) {
  // The list is this object's own, so replacing an entry leaves the resource and other copies as
  // they were.
  meshes = resource_->meshes("meshes");
}

// Pads to two digits: quarter 7 gives "quarter_07", and its layer 2 in `layer_file` gives
// "quarter_07_2".
std::string town::quarter_file(int quarter) {
  char name[32];
  std::snprintf(name, sizeof name, "quarter_%02d", quarter);
  return name;
}

std::string town::layer_file(int quarter, int layer) {
  char name[40];
  std::snprintf(name, sizeof name, "quarter_%02d_%d", quarter, layer);
  return name;
}

std::span<const float> town::floats(std::string_view field) const {
  return resource_->floats(field);
}

std::span<const vec3> town::points(std::string_view field) const {
  return resource_->points(field);
}

// Answers a reference, so the fallback is a static empty surface that outlives the call. A stored
// surface lives only as long as the resource.
const engine::SurfaceArrays& town::sector_surface() const {
  static const engine::SurfaceArrays none;
  const engine::ResourceValue* v = resource_->find("sector_surface");
  const engine::SurfaceArrays* s = v ? v->get<engine::SurfaceArrays>() : nullptr;
  return s ? *s : none;
}

// All or nothing: one entry that is not a dictionary empties the whole answer, so a caller never
// meets a partial set. The pointers lead into the resource and are valid only while it lives.
std::vector<const engine::ResourceDict*> town::walkers() const {
  std::vector<const engine::ResourceDict*> out;
  const engine::ResourceList& list = resource_->list("walkers");
  if (list.size() != WALKER_PATTERNS) return out;
  for (const auto& entry : list) {
    const auto* d = entry.get<engine::ResourceDict>();
    if (!d) return {};
    out.push_back(d);
  }
  return out;
}

// Looks in the run-time `meshes` list, not in the resource. One surface with a triangle is enough;
// a mesh whose surfaces have none answers null like an empty slot.
engine::MeshRef town::mesh(int slot) const {
  if (slot < 0 || static_cast<size_t>(slot) >= meshes.size()) return nullptr;
  const engine::MeshRef& m = meshes[static_cast<size_t>(slot)];
  if (!m) return nullptr;
  for (const auto& s : m->surfaces) {
    if (s.arrays.triangle_count() > 0) return m;
  }
  return nullptr;
}

// The position of `slot` in the style's replacement list is added to the style's first slot. Style
// 1 with slot 10 finds index 2 and gives 25 + 2 = 27. Styles 3 to 5 share one list and differ only
// in the first slot, so the order of a list must match the order of the replacement meshes.
int town::body_slot(int style, int slot) {
  if (style <= 0 || style >= BODY_STYLES) return slot;
  auto find = [&](auto& slots) -> int {
    for (size_t i = 0; i < slots.size(); ++i) {
      if (slots[i] == slot) return STYLE_FIRST[static_cast<size_t>(style)] + static_cast<int>(i);
    }
    return slot;
  };
  if (style == 1) return find(STYLE_1_SLOTS);
  if (style == 2) return find(STYLE_2_SLOTS);
  return find(STYLE_3_SLOTS);
}

// Styles 1 and 2 give slots 36 and 37.
int town::rim_slot(int style) {
  if (style == 1 || style == 2) return RIM_STYLES + style - 1;
  return WHEEL_RIM;
}

// Searches the shared cache by name before building. A missing or empty image is not remembered,
// so a later call looks again. The name is copied into the cache because `field` is only a view.
engine::TextureRef town::stored_texture(std::string_view field) const {
  for (const auto& [name, texture] : caches_->stored) {
    if (name == field) return texture;
  }
  const engine::ImageRef image = resource_->image(field);
  if (!image || image->empty()) return nullptr;
  auto texture = engine::Texture::from_image(*image);
  texture->mipmaps = true;
  caches_->stored.emplace_back(std::string(field), texture);
  return texture;
}

engine::TextureRef town::cloud_texture(const std::string& path) const {
  // Once a texture is cached, `path` is no longer looked at.
  if (caches_->cloud) return caches_->cloud;
  constexpr size_t BYTES = static_cast<size_t>(CLOUD_SIZE) * CLOUD_SIZE;
  engine::File file;
  std::string why;
  std::optional<std::vector<uint8_t>> bytes;
  if (file.open(path, &why)) {
    // The size must match exactly, 512 x 512 = 262144 bytes, since without a header nothing else
    // tells the dimensions.
    bytes = file.size() == BYTES ? file.read_at(0, BYTES) : std::nullopt;
    if (!bytes) why = std::to_string(file.size()) + " bytes, not " + std::to_string(BYTES) + " (512 x 512)";
  }
  const engine::ImageRef image =
      bytes ? engine::image_from_raw(CLOUD_SIZE, CLOUD_SIZE, engine::ImageFormat::l8, *bytes) : nullptr;
  if (!image) {
    // The sky then has no clouds; the next call tries again.
    std::fprintf(stderr, "Missing cloud map %s: %s\n", path.c_str(), why.c_str());
    return nullptr;
  }
  // The mip levels must be made before the next line moves the image's contents into the texture.
  engine::generate_mipmaps(*image);
  auto texture = engine::Texture::from_image(std::move(*image));
  texture->mipmaps = true;
  caches_->cloud = texture;
  return texture;
}

// Loops over whole records only; a ragged array is reported through `whole` and `ragged`, with
// `shops` named first if both are ragged. Windows that fail are left out of the theme counts.
town::QuarterSurvey town::survey() const {
  QuarterSurvey out;
  const auto windows = shops();
  const auto boxes = trim();
  out.whole = windows.whole() && boxes.whole();
  if (!windows.whole()) {
    out.ragged = "shops";
    out.ragged_length = floats("shops").size();
  } else if (!boxes.whole()) {
    out.ragged = "trim";
    out.ragged_length = floats("trim").size();
  }
  out.trim_boxes = static_cast<int>(std::min<size_t>(boxes.size(), INT32_MAX));
  for (size_t i = 0; i < windows.size(); ++i) {
    const ShopWindow w = windows[i];
    const int theme = w.theme();
    if (theme < 0 || !w.square()) {
      // `shops_ok` is still true only at the first failure, so it must be tested before it is
      // cleared; otherwise `bad_window` would not keep the first index.
      if (out.shops_ok) out.bad_window = i;
      out.shops_ok = false;
      continue;
    }
    ++out.themes[static_cast<size_t>(theme)];
  }
  out.unsound = unsound();
  return out;
}

namespace {

template <class T>
bool finite_element(const T& v) {
  if constexpr (std::is_same_v<T, float>) {
    return std::isfinite(v);
  } else {
    return engine::finite(v);
  }
}

// Counts a record once however many of its elements are bad. The division drops a trailing partial
// record: 35 floats at stride 16 are 2 records, and the last 3 floats are not examined. `stride`
// must not be 0.
template <class T>
town::Unsound count_unsound(std::string_view field, std::span<const T> data, size_t stride) {
  town::Unsound out{field, 0, data.size() / stride};
  for (size_t r = 0; r < out.records; ++r) {
    const std::span<const T> record = data.subspan(r * stride, stride);
    if (!std::all_of(record.begin(), record.end(), [](const T& v) { return finite_element(v); })) ++out.bad;
  }
  return out;
}

}  // namespace

std::vector<town::Unsound> town::unsound() const {
  std::vector<Unsound> out;
  for (const Field& f : FIELDS) {
    // `drives` has stride 0 in the table because its routes vary in length; here each point,
    // header or not, counts as one record.
    const bool stream = f.name == "drives";
    if (!f.stored || (f.stride == 0 && !stream)) continue;
    const size_t stride = stream ? 1 : f.stride;
    Unsound u;
    if (f.type == Type::floats) {
      u = count_unsound(f.name, floats(f.name), stride);
    } else if (f.type == Type::points) {
      u = count_unsound(f.name, points(f.name), stride);
    } else {
      continue;
    }
    if (u.bad > 0) out.push_back(u);
  }
  return out;
}

namespace {

// A nil entry passes only in a mesh list, where it holds an empty slot and keeps the numbers of
// those after it. An empty list passes for each of the three list types.
bool list_of(const engine::ResourceValue& v, town::Type type) {
  const auto* list = v.get<engine::ResourceList>();
  if (!list) return false;
  for (const auto& e : *list) {
    const bool ok = (type == town::Type::meshes && (e.is_nil() || e.get<engine::MeshRef>())) ||
                    (type == town::Type::shapes && e.get<std::shared_ptr<engine::TriangleShape>>()) ||
                    (type == town::Type::dicts && e.get<engine::ResourceDict>());
    if (!ok) return false;
  }
  return true;
}

bool has_type(const engine::ResourceValue& v, town::Type type) {
  switch (type) {
    case town::Type::texture:
      return v.get<engine::ImageRef>() != nullptr;
    case town::Type::floats:
      return v.get<std::vector<float>>() != nullptr;
    case town::Type::points:
      return v.get<std::vector<vec3>>() != nullptr;
    case town::Type::surface:
      return v.get<engine::SurfaceArrays>() != nullptr;
    case town::Type::meshes:
    case town::Type::shapes:
    case town::Type::dicts:
      return list_of(v, type);
    case town::Type::hull_lists:
      return true;
  }
  return false;
}

std::string field_line(std::string_view name, const char* what) {
  std::string line(name);
  line += ": ";
  line += what;
  return line;
}

}  // namespace

std::vector<std::string> town::faults(Holder kind) const {
  std::vector<std::string> out;
  for (const Field& f : FIELDS) {
    if (!f.stored || !(f.in & kind)) continue;
    const engine::ResourceValue* v = resource_->find(f.name);
    if (!v) continue;  // an absent field reads as empty
    if (!has_type(*v, f.type)) {
      out.push_back(field_line(f.name, "wrong type"));
      // A field of the wrong type reads as empty, so a length check on it would prove nothing.
      continue;
    }
    if (f.stride == 0) continue;
    const size_t n = f.type == Type::floats ? floats(f.name).size() : points(f.name).size();
    if (n % f.stride != 0) out.push_back(field_line(f.name, "partial record"));
  }
  for (const Unsound& u : unsound()) out.push_back(field_line(u.field, "records with a non-finite value"));
  // Counts first and reports after, so many bad windows still give one line per kind of fault. A
  // window can fail both tests.
  if (kind & Q) {
    int bad_theme = 0, bad_cross = 0;
    for (const ShopWindow w : shops()) {
      if (w.theme() < 0) ++bad_theme;
      if (!w.square()) ++bad_cross;
    }
    if (bad_theme > 0) out.push_back(field_line("shops", "theme outside 0..2"));
    if (bad_cross > 0) out.push_back(field_line("shops", "window cross product is not 8.4"));
    // Asks the resource rather than the member `meshes`, which may be filled at run time.
    if (!resource_->list("meshes").empty())
      out.push_back(field_line("meshes", "not empty in a core quarter"));
  }
  if (kind & D) {
    // Each route accounts for its header and its points. `drive_routes` stops at the first bad
    // header, so the sum then falls short: of 10 points, a header of 3 followed by a header of 9
    // counts only 4.
    size_t counted = 0;
    for (const DriveRoute& r : drives()) counted += 1 + r.points.size();
    if (counted != points("drives").size())
      out.push_back(field_line("drives", "headers do not count their points"));
    const engine::ImageRef atlas = resource_->image("shop_atlas");
    // Unlike the fields in the loop above, an absent atlas is a fault here and gives the same line
    // as a wrong size.
    if (!atlas || atlas->width != SHOP_ATLAS_SIZE || atlas->height != SHOP_ATLAS_SIZE) {
      out.push_back(field_line("shop_atlas", "not 1024 x 1024"));
    }
  }
  return out;
}

// Sums over all quarters before judging, so a single quarter may lack a theme or have few boxes.
// Since `survey()` counts only windows that pass, a theme found only on failing windows is
// reported as absent.
std::vector<std::string> town::core_faults(std::span<const town> quarters) {
  std::vector<std::string> out;
  int64_t trim_boxes = 0;
  std::array<int64_t, ShopWindow::THEMES> themes{};
  for (const town& q : quarters) {
    const QuarterSurvey s = q.survey();
    trim_boxes += s.trim_boxes;
    for (size_t t = 0; t < themes.size(); ++t) themes[t] += s.themes[t];
  }
  if (quarters.size() != CORE_QUARTERS) out.emplace_back("quarters: not 25 core quarters");
  if (trim_boxes < MIN_CORE_TRIM) out.emplace_back("trim: fewer than 5000 boxes in the core quarters");
  for (size_t t = 0; t < themes.size(); ++t) {
    if (themes[t] == 0) out.push_back("shops: no window of theme " + std::to_string(t));
  }
  return out;
}

}  // namespace city
