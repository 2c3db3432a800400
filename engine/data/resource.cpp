// The container: "CRES", uint32 version, uint32 field count, then the fields in order. A field is
// its name (uint32 byte length + UTF-8 bytes) and a value; a value is a one-byte type tag and its
// payload. Counts are uint32 and precede their elements; numbers are little-endian.
#include "engine/data/resource.h"

#include "engine/data/file.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <set>
#ifndef __EMSCRIPTEN__
#include <thread>
#endif

namespace engine {

// Both Writer and Reader copy numbers as they lie in memory, so the host's byte order is the
// file's. On a big-endian host a stored count of 1 would read as 16777216.
static_assert(std::endian::native == std::endian::little, "the container is read by memcpy");
// array() copies vectors of these in one block, sizeof(T) bytes per element. A padded vec3 of 16
// bytes would change the file layout and the size checks.
static_assert(sizeof(vec2) == 8 && sizeof(vec3) == 12 && sizeof(vec4) == 16, "packed GLM vectors");

namespace {

constexpr uint8_t MAGIC[4] = {'C', 'R', 'E', 'S'};
// Lists inside lists: the deepest baked nesting is a list of lists of shapes.
constexpr int MAX_DEPTH = 16;
// With both sides held to this, width * height is at most 2^28, which fits even a 32-bit size_t.
constexpr int32_t MAX_IMAGE_SIDE = 16384;
// Lists, dictionaries, mesh surfaces and fields are the container's elements. Each costs at least a
// byte of file but well over a hundred bytes of memory, so a file may hold no more than this base
// plus one element per ELEMENT_BYTES of its size: memory stays in proportion to the file's size.
constexpr size_t ELEMENT_BASE = 4096;
// A 1600-byte file may hold 4096 + 1600 / 16 = 4196 elements.
constexpr size_t ELEMENT_BYTES = 16;
constexpr uint32_t MAX_MIPMAPS = 32;

// These numbers are stored in files, so renumbering one changes what existing files mean. A new
// kind needs a tag here, a Writer::one overload and a case in Reader::value.
enum class Tag : uint8_t {
  nil = 0,
  integer = 1,
  real = 2,
  text = 3,
  floats = 4,
  points = 5,
  ints = 6,
  surface = 7,
  mesh = 8,
  shape = 9,
  image = 10,
  list = 11,
  dict = 12,
};

// ---- writing -------------------------------------------------------------------------------------

class Writer {
 public:
  std::vector<uint8_t> out;

  void u8(uint8_t v) { out.push_back(v); }
  void u32(uint32_t v) { raw(&v, 4); }
  void i32(int32_t v) { raw(&v, 4); }
  void i64(int64_t v) { raw(&v, 8); }
  void f64(double v) { raw(&v, 8); }
  void raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  // The length counts bytes and no terminator is written, so text with embedded zero bytes
  // survives.
  void text(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    raw(s.data(), s.size());
  }
  // The count is in elements, not bytes: two vec3 take 4 + 24 = 28 bytes. T must be plain data
  // without pointers, since its memory goes out unchanged.
  template <class T>
  void array(const std::vector<T>& v) {
    u32(static_cast<uint32_t>(v.size()));
    if (!v.empty()) raw(v.data(), v.size() * sizeof(T));
  }
  // The order must match Reader::surface. Empty arrays still write their count, so a surface is
  // never shorter than 6 * 4 = 24 bytes, the minimum the reader assumes for a mesh.
  void surface(const SurfaceArrays& s) {
    array(s.positions);
    array(s.normals);
    array(s.colors);
    array(s.uv);
    array(s.uv2);
    array(s.indices);
  }
  void image(const Image& img) {
    i32(img.width);
    i32(img.height);
    u8(static_cast<uint8_t>(img.format));
    array(img.pixels);
    u32(static_cast<uint32_t>(img.mipmaps.size()));
    for (const auto& level : img.mipmaps) array(level);
  }
  void tag(Tag t) { u8(static_cast<uint8_t>(t)); }

  // The type held by the variant picks the one() overload. Lists and dictionaries call back into
  // value(), so nested data is written depth first.
  void value(const ResourceValue& v) {
    std::visit([this](const auto& x) { one(x); }, v.value);
  }

 private:
  void one(const std::monostate&) { tag(Tag::nil); }
  void one(int64_t x) { tag(Tag::integer); i64(x); }
  void one(double x) { tag(Tag::real); f64(x); }
  void one(const std::string& x) { tag(Tag::text); text(x); }
  void one(const std::vector<float>& x) { tag(Tag::floats); array(x); }
  void one(const std::vector<vec3>& x) { tag(Tag::points); array(x); }
  void one(const std::vector<int32_t>& x) { tag(Tag::ints); array(x); }
  void one(const SurfaceArrays& x) { tag(Tag::surface); surface(x); }
  void one(const MeshRef& x) {
    // A null pointer is stored as nil, not skipped, so the entries after it in a list keep their
    // positions.
    if (!x) return tag(Tag::nil);
    tag(Tag::mesh);
    text(x->name);
    u32(static_cast<uint32_t>(x->surfaces.size()));
    for (const auto& s : x->surfaces) surface(s.arrays);  // materials are made at run time
  }
  void one(const std::shared_ptr<TriangleShape>& x) {
    if (!x) return tag(Tag::nil);
    tag(Tag::shape);
    u8(x->backface_collision ? 1 : 0);
    array(x->faces);
  }
  void one(const ImageRef& x) {
    if (!x) return tag(Tag::nil);
    tag(Tag::image);
    image(*x);
  }
  void one(const ResourceList& x) {
    tag(Tag::list);
    u32(static_cast<uint32_t>(x.size()));
    for (const auto& e : x) value(e);
  }
  void one(const ResourceDict& x) {
    tag(Tag::dict);
    u32(static_cast<uint32_t>(x.size()));
    for (const auto& [k, e] : x) {
      text(k);
      value(e);
    }
  }
};

// ---- reading -------------------------------------------------------------------------------------

class Reader {
 public:
  // Only a view is kept: the bytes must outlive the Reader. The element budget is set once here
  // and shared by the whole file, however deeply its values nest.
  explicit Reader(std::span<const uint8_t> bytes)
      : bytes_(bytes), elements_left_(ELEMENT_BASE + bytes.size() / ELEMENT_BYTES) {}

  std::string error;
  std::string where;  // what is being read ("field 'trim'"), for the error text

  bool failed() const { return !error.empty(); }
  size_t left() const { return bytes_.size() - pos_; }
  size_t pos() const { return pos_; }

  // Keeps only the first error, which is the closest to the cause, and returns false so that
  // callers can write `return fail(...)`. The position is that of the cursor, which a refused
  // raw() has not moved.
  bool fail(const std::string& what) {
    if (error.empty()) {
      error = what + " at byte " + std::to_string(pos_) + " of " + std::to_string(bytes_.size());
      if (!where.empty()) error += " (" + where + ")";
    }
    return false;
  }

  bool raw(void* p, size_t n) {
    // Comparing with left() instead of adding n to pos_ cannot overflow, because pos_ never passes
    // the end.
    if (n > left()) return fail("truncated");
    // An empty vector may hand in a null pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(p, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool u8(uint8_t& v) { return raw(&v, 1); }
  bool u32(uint32_t& v) { return raw(&v, 4); }
  bool i32(int32_t& v) { return raw(&v, 4); }
  bool i64(int64_t& v) { return raw(&v, 8); }
  bool f64(double& v) { return raw(&v, 8); }

  // A count of elements of `size` bytes each that must fit in what is left.
  bool count(uint32_t& n, size_t size, const char* what) {
    if (!u32(n)) return false;
    // Multiplied in 64 bits, as a 32-bit size_t could wrap: 0x40000000 entries of 4 bytes would
    // come to 0 and pass.
    if (static_cast<uint64_t>(n) * size > left()) {
      return fail(std::string(what) + " of " + std::to_string(n) + " entries runs past the end");
    }
    return true;
  }

  // Takes one element of the file's budget.
  bool element() {
    // Charged once per field, mesh surface, list entry and dictionary entry, and never given back.
    // Numbers inside arrays are not charged, since they take about as much memory as file.
    if (elements_left_ == 0) return fail("more lists, dictionaries and surfaces than the file's size allows");
    --elements_left_;
    return true;
  }

  bool text(std::string& s) {
    uint32_t n = 0;
    if (!count(n, 1, "text")) return false;
    // count() has already shown that n bytes remain, so the copy and the step forward need no
    // further check.
    s.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return true;
  }

  template <class T>
  bool array(std::vector<T>& v, const char* what) {
    uint32_t n = 0;
    if (!count(n, sizeof(T), what)) return false;
    // The resize comes after count(), so a false count cannot allocate more than the bytes left in
    // the file.
    v.resize(n);
    return raw(v.data(), size_t(n) * sizeof(T));
  }

  // Accepts per-vertex arrays that are empty or match the positions in length, and indices that
  // form whole triangles. With 3 positions the indices may be 0 to 2; with none, the index list
  // must be empty.
  bool surface(SurfaceArrays& s) {
    if (!array(s.positions, "positions") || !array(s.normals, "normals") || !array(s.colors, "colours") ||
        !array(s.uv, "uv") || !array(s.uv2, "uv2") || !array(s.indices, "indices")) {
      return false;
    }
    const size_t n = s.positions.size();
    auto fits = [n](size_t m) { return m == 0 || m == n; };
    if (!fits(s.normals.size()) || !fits(s.colors.size()) || !fits(s.uv.size()) || !fits(s.uv2.size())) {
      return fail("surface arrays of different lengths");
    }
    if (s.indices.size() % 3 != 0) return fail("surface index count not a multiple of 3");
    for (uint32_t i : s.indices) {
      if (i >= n) return fail("surface index " + std::to_string(i) + " past " + std::to_string(n) + " vertices");
    }
    return true;
  }

  bool image(Image& img) {
    uint8_t format = 0;
    if (!i32(img.width) || !i32(img.height) || !u8(format)) return false;
    // Checked before the cast, so that bytes_per_pixel() only gets a value within the enum's
    // range.
    if (format > static_cast<uint8_t>(ImageFormat::rgba8)) return fail("unknown image format");
    img.format = static_cast<ImageFormat>(format);
    // Negative sides must go before the size_t casts below, where -1 would become a huge number.
    // Zero is allowed and then calls for zero pixel bytes.
    if (img.width < 0 || img.height < 0 || img.width > MAX_IMAGE_SIDE || img.height > MAX_IMAGE_SIDE) {
      return fail("image size out of range");
    }
    if (!array(img.pixels, "image pixels")) return false;
    const auto bpp = static_cast<size_t>(bytes_per_pixel(img.format));
    if (img.pixels.size() != size_t(img.width) * size_t(img.height) * bpp) {
      return fail("image pixel bytes do not match its size");
    }
    uint32_t levels = 0;
    if (!u32(levels)) return false;
    // This count is not measured against the bytes left, so the cap is what bounds the resize
    // below.
    if (levels > MAX_MIPMAPS) return fail("too many mipmap levels");
    img.mipmaps.resize(levels);
    size_t w = size_t(img.width), h = size_t(img.height);
    for (auto& level : img.mipmaps) {
      // Each level halves the one before, rounding down but not below 1: a 5x2 image has levels
      // 2x1, 1x1, 1x1. The chain may stop early, but a level that is present must have exactly its
      // size.
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
      if (!array(level, "mipmap")) return false;
      if (level.size() != w * h * bpp) return fail("mipmap bytes do not match its level");
    }
    return true;
  }

  // Reads one tagged value and assigns `v` only once the payload has been read and checked. A
  // field's value starts at depth 0 and entries add 1, so a value at depth 16 is read and one at
  // 17 is refused, which bounds the recursion.
  bool value(ResourceValue& v, int depth) {
    if (depth > MAX_DEPTH) return fail("nesting too deep");
    uint8_t t = 0;
    if (!u8(t)) return false;
    switch (static_cast<Tag>(t)) {
      case Tag::nil: v = ResourceValue(); return true;
      case Tag::integer: { int64_t x = 0; if (!i64(x)) return false; v = x; return true; }
      case Tag::real: { double x = 0; if (!f64(x)) return false; v = x; return true; }
      case Tag::text: { std::string x; if (!text(x)) return false; v = std::move(x); return true; }
      case Tag::floats: { std::vector<float> x; if (!array(x, "float array")) return false; v = std::move(x); return true; }
      case Tag::points: { std::vector<vec3> x; if (!array(x, "point array")) return false; v = std::move(x); return true; }
      case Tag::ints: { std::vector<int32_t> x; if (!array(x, "integer array")) return false; v = std::move(x); return true; }
      case Tag::surface: { SurfaceArrays x; if (!surface(x)) return false; v = std::move(x); return true; }
      case Tag::mesh: {
        auto m = std::make_shared<Mesh>();
        uint32_t n = 0;
        // Each surface is at least its six counts.
        if (!text(m->name) || !count(n, 24, "mesh surfaces")) return false;
        // Lists grow as their entries are read, never from the count alone.
        for (uint32_t i = 0; i < n; ++i) {
          if (!element()) return false;
          if (!surface(m->surfaces.emplace_back().arrays)) return false;
        }
        v = MeshRef(std::move(m));
        return true;
      }
      case Tag::shape: {
        auto s = std::make_shared<TriangleShape>();
        uint8_t back = 0;
        if (!u8(back) || !array(s->faces, "shape faces")) return false;
        if (back > 1) return fail("bad shape flag");
        // Faces are a flat run of points, three to a triangle, with no index list.
        if (s->faces.size() % 3 != 0) return fail("shape vertex count not a multiple of 3");
        s->backface_collision = back == 1;
        v = std::move(s);
        return true;
      }
      case Tag::image: {
        auto img = std::make_shared<Image>();
        if (!image(*img)) return false;
        v = ImageRef(std::move(img));
        return true;
      }
      case Tag::list: {
        uint32_t n = 0;
        // The smallest entry is a lone nil tag, one byte.
        if (!count(n, 1, "list")) return false;
        ResourceList list;
        for (uint32_t i = 0; i < n; ++i) {
          // The budget is charged before emplace_back(), so an entry over the limit is refused
          // before it takes memory.
          if (!element() || !value(list.emplace_back(), depth + 1)) return false;
        }
        v = std::move(list);
        return true;
      }
      case Tag::dict: {
        uint32_t n = 0;
        // The smallest entry is an empty key (4 bytes of length) and a nil tag: 5 bytes.
        if (!count(n, 5, "dictionary")) return false;
        ResourceDict dict;
        for (uint32_t i = 0; i < n; ++i) {
          std::string key;
          ResourceValue e;
          if (!element() || !text(key) || !value(e, depth + 1)) return false;
          // emplace() leaves an existing key alone, so a repeat is reported here instead of being
          // dropped silently.
          if (!dict.emplace(std::move(key), std::move(e)).second) return fail("duplicate dictionary key");
        }
        v = std::move(dict);
        return true;
      }
    }
    // Steps back over the tag so that the error names its own byte: a bad tag at byte 20 is
    // reported at 20, not 21.
    --pos_;
    return fail("unknown type tag " + std::to_string(t));
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  size_t elements_left_;
};

// A missing field and a field of another type both give the one static empty value. Being static,
// it can be returned by reference.
template <class T>
const T& field_or_empty(const Resource& r, std::string_view name) {
  static const T empty{};
  const ResourceValue* v = r.find(name);
  const T* x = v ? v->get<T>() : nullptr;
  return x ? *x : empty;
}

}  // namespace

// ---- Resource ------------------------------------------------------------------------------------

void Resource::set(std::string name, ResourceValue v) {
  for (auto& [n, value] : fields_) {
    if (n == name) {
      value = std::move(v);
      return;
    }
  }
  fields_.emplace_back(std::move(name), std::move(v));
}

// Points into the resource itself, so a later set() of the same name changes the value behind the
// pointer.
const ResourceValue* Resource::find(std::string_view name) const {
  for (const auto& [n, value] : fields_) {
    if (n == name) return &value;
  }
  return nullptr;
}

const std::vector<float>& Resource::floats(std::string_view name) const {
  return field_or_empty<std::vector<float>>(*this, name);
}
const std::vector<vec3>& Resource::points(std::string_view name) const {
  return field_or_empty<std::vector<vec3>>(*this, name);
}
const ResourceList& Resource::list(std::string_view name) const { return field_or_empty<ResourceList>(*this, name); }
ImageRef Resource::image(std::string_view name) const { return field_or_empty<ImageRef>(*this, name); }

// Gives one result per list entry, null where the entry is not a mesh, so indices still match the
// list. A missing field gives an empty vector.
std::vector<MeshRef> Resource::meshes(std::string_view name) const {
  std::vector<MeshRef> out;
  for (const auto& e : list(name)) {
    const MeshRef* m = e.get<MeshRef>();
    out.push_back(m ? *m : nullptr);
  }
  return out;
}

std::vector<std::shared_ptr<TriangleShape>> Resource::shapes(std::string_view name) const {
  std::vector<std::shared_ptr<TriangleShape>> out;
  for (const auto& e : list(name)) {
    const auto* s = e.get<std::shared_ptr<TriangleShape>>();
    out.push_back(s ? *s : nullptr);
  }
  return out;
}

// ---- files ---------------------------------------------------------------------------------------

std::vector<uint8_t> write_resource(const Resource& resource) {
  Writer w;
  w.raw(MAGIC, sizeof(MAGIC));
  w.u32(Resource::FORMAT_VERSION);
  w.u32(static_cast<uint32_t>(resource.fields().size()));
  for (const auto& [name, value] : resource.fields()) {
    w.text(name);
    w.value(value);
  }
  // A member is not moved implicitly on return; without std::move the whole buffer would be
  // copied.
  return std::move(w.out);
}

bool save_resource(const Resource& resource, const std::string& path, std::string* error) {
  const std::vector<uint8_t> bytes = write_resource(resource);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr;
  if (ok) ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only at fclose(), so a full disk can first show here. It
  // also closes the file before the remove below.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    if (f) std::remove(path.c_str());  // never leave a half-written container behind
    if (error) *error = "cannot write " + path;
  }
  return ok;
}

// Returns either a complete resource or an error, never a partly filled resource.
ResourceResult read_resource(std::span<const uint8_t> bytes) {
  ResourceResult result;
  Reader r(bytes);
  uint8_t magic[4] = {};
  uint32_t version = 0;
  uint32_t count = 0;
  // Input too short for the four bytes gets the same message as wrong bytes, in place of the
  // reader's "truncated".
  if (!r.raw(magic, 4) || std::memcmp(magic, MAGIC, 4) != 0) {
    result.error = "not a resource container";
    return result;
  }
  if (!r.u32(version)) {
    result.error = r.error;
    return result;
  }
  // Tested before the field count is read, because the layout that follows is only known for this
  // version.
  if (version != Resource::FORMAT_VERSION) {
    result.error = "unsupported resource version " + std::to_string(version) + " (expected " +
                   std::to_string(Resource::FORMAT_VERSION) + ")";
    return result;
  }
  auto res = std::make_shared<Resource>();
  // Resource::set() would overwrite a repeated name without notice, so names are tracked here to
  // refuse it.
  std::set<std::string, std::less<>> seen;
  // Each field is at least a name length and a tag.
  if (r.count(count, 5, "field table")) {
    for (uint32_t i = 0; i < count && !r.failed(); ++i) {
      std::string name;
      ResourceValue v;
      // What goes wrong between two fields belongs to neither: a count that promises more fields
      // than the file holds is the table's fault, not the last field's.
      r.where.clear();
      if (r.left() == 0) {
        r.fail("the field table counts " + std::to_string(count) + " fields, the file ends after " + std::to_string(i));
        break;
      }
      r.where = "the name of field " + std::to_string(i + 1) + " of " + std::to_string(count);
      if (!r.element() || !r.text(name)) break;
      // Set once the name is known, so errors anywhere inside the value, however deep, name this
      // field.
      r.where = "field '" + name + "'";
      if (!seen.insert(name).second) {
        r.fail("duplicate field");
        break;
      }
      if (!r.value(v, 0)) break;
      res->set(std::move(name), std::move(v));
    }
  }
  r.where.clear();
  if (!r.failed() && r.left() != 0)
    r.fail(std::to_string(r.left()) + " trailing bytes after the " + std::to_string(count) + " fields the table counts");
  if (r.failed()) {
    result.error = "corrupt resource: " + r.error;
    return result;
  }
  result.resource = std::move(res);
  return result;
}

ResourceResult load_resource(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = read_whole_file(path);
  if (!bytes) {
    ResourceResult result;
    result.error = "cannot read " + path;
    return result;
  }
  ResourceResult result = read_resource(*bytes);
  if (!result.ok()) result.error = path + ": " + result.error;
  return result;
}

// ---- background loader ---------------------------------------------------------------------------

struct ResourceLoader::State {
  // Atomic because status() may poll it while the worker runs. The worker stores it last, after
  // `result` is in place.
  std::atomic<Status> status{Status::idle};
  // Written only by request() after the join. The worker uses its own copy.
  std::string path;
  std::mutex mutex;  // guards `result` between the loading thread and collect()
  ResourceResult result;
#ifndef __EMSCRIPTEN__
  std::thread worker;
  // Can be called repeatedly, as a joined thread is no longer joinable. It must run before
  // `worker` is reassigned or destroyed, since std::thread terminates the program if still
  // joinable then.
  void join() {
    if (worker.joinable()) worker.join();
  }
#else
  void join() {}
#endif
};

// State lives on the heap, so its address stays fixed for the worker, which holds a reference to
// it.
ResourceLoader::ResourceLoader() : state_(std::make_unique<State>()) {}

// Blocks until a load in progress ends, because the worker still writes into State.
ResourceLoader::~ResourceLoader() { state_->join(); }

// Refused only while a load is running. The status test and the later store are separate steps, so
// request() and collect() must not run at the same time.
bool ResourceLoader::request(const std::string& path) {
  State& s = *state_;
  if (s.status.load() == Status::loading) return false;
  s.join();  // a finished, uncollected request is replaced
  s.path = path;
  s.result = {};
  // Set before the thread starts; set afterwards, it could overwrite the worker's final status and
  // leave the loader stuck at loading.
  s.status = Status::loading;
#ifndef __EMSCRIPTEN__
  s.worker = std::thread([&s, path] {
    ResourceResult r = load_resource(path);
    // Taken before `r` is moved from. The slow load above runs outside the lock.
    const bool ok = r.ok();
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.result = std::move(r);
    }
    s.status = ok ? Status::loaded : Status::failed;
  });
#else
  // Without threads the load finishes inside request(), so the caller waits here and finds the
  // status already settled on return.
  s.result = load_resource(path);
  s.status = s.result.ok() ? Status::loaded : Status::failed;
#endif
  return true;
}

ResourceLoader::Status ResourceLoader::status() const { return state_->status.load(); }

// Still names the last request after collect(); only the next accepted request() changes it.
const std::string& ResourceLoader::path() const { return state_->path; }

// Hands over the result once and returns to idle; a second call gets the "no resource request"
// error. Called while loading, it waits for the worker. A failed load comes back with its error
// text.
ResourceResult ResourceLoader::collect() {
  State& s = *state_;
  if (s.status.load() == Status::idle) {
    ResourceResult none;
    none.error = "no resource request";
    return none;
  }
  // Once joined, the worker has made its last status store, so the idle set below cannot be
  // overwritten.
  s.join();
  ResourceResult out;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    out = std::move(s.result);
    s.result = {};
  }
  s.status = Status::idle;
  return out;
}

}  // namespace engine
