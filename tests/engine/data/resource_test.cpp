/*
 * Exercises the binary resource container from writing through reading to loading in the
 * background. One resource holding many field types is written to bytes, read back and compared,
 * then cut short and bit-flipped to show that damage ends in an error message. A tiny container
 * with known offsets serves for precise damage, and an allocation meter bounds what hostile counts
 * may cost. The file tests go through disk and the loader, whose cycle is request, wait, collect.
 */
#include "engine/data/resource.h"

#include "engine/data/gzip.h"

#include <gtest/gtest.h>

#define CITY_ALLOCATION_METER_HERE  // this suite's one definition of the meter
#include "support/allocation_meter.h"
#include "support/scratch.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace engine {
namespace {

// Four vertices and two triangles that share the 0-2 edge. The corruption cases rely on these
// sizes: 3 is the highest valid index, and removing one normal leaves 3 against 4 positions.
SurfaceArrays quad_surface() {
  SurfaceArrays s;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  s.normals.assign(4, vec3(0, 1, 0));
  s.colors.assign(4, vec4(1, 0.5f, 0.25f, 1));
  s.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  s.indices = {0, 1, 2, 0, 2, 3};
  return s;
}

// One field of every type the baked files carry, nested the way the district resource nests them.
Resource every_type() {
  // Several tests depend on these names and values: the round trip compares them one by one, and
  // the file test expects two points in "forest" and four floats in "benches". The truncation and
  // flip tests reread the container for each byte, so large additions here slow them down.
  Resource r;
  r.set("count", int64_t{-42});
  r.set("scale", 0.48);
  // Six letters but twelve bytes in UTF-8, so a length counted in characters would cut it.
  r.set("label", std::string("Каскад"));
  // Infinity equals itself, so the arrays can be compared whole; a NaN here would make that
  // comparison fail.
  r.set("benches", std::vector<float>{1.5f, -2.0f, INF, 0.25f});
  r.set("forest", std::vector<vec3>{{-490.25f, 4.0f, -686.75f}, {1, 2, 3}});
  r.set("slots", std::vector<int32_t>{0, -1, 24});
  r.set("sector_surface", quad_surface());
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "terrain";
  mesh->surfaces.push_back({quad_surface(), nullptr});
  // Three vertices with the other arrays left empty: a surface without indices, normals or colours
  // is still valid.
  mesh->surfaces.push_back({SurfaceArrays{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {}, {}, {}, {}, {}}, nullptr});
  // The nil in the middle checks that a missing mesh keeps its place in the list instead of
  // shifting the one after it.
  r.set("meshes", ResourceList{MeshRef(mesh), ResourceValue(), MeshRef(mesh)});
  auto shape = std::make_shared<TriangleShape>();
  shape->faces = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  shape->backface_collision = true;
  r.set("colliders", ResourceList{shape});
  r.set("hulls", ResourceList{ResourceList{shape, shape}, ResourceList{}});
  auto img = std::make_shared<Image>();
  img->width = 2;
  img->height = 2;
  img->format = ImageFormat::rg8;
  // Two bytes per rg8 pixel, so 2 x 2 pixels need exactly these 8 bytes.
  img->pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  img->mipmaps = {{4, 5}};
  r.set("hills", ImageRef(img));
  r.set("walkers", ResourceList{ResourceDict{{"bones", std::vector<float>{1, 2}}, {"name", std::string("a")}},
                                ResourceDict{}});
  return r;
}

// The field's value when it has type T; a test failure and an empty value otherwise.
template <class T>
T field(const Resource& r, const char* name) {
  const ResourceValue* v = r.find(name);
  // A missing field and a field of another type both end as a null pointer here, so one check
  // covers them. ADD_FAILURE records the failure without returning, which lets a function with a
  // return value use it; the ASSERT macros need a void function.
  const T* x = v ? v->get<T>() : nullptr;
  if (!x) {
    ADD_FAILURE() << "field " << name << " missing or of another type";
    return T{};
  }
  return *x;
}

// Does the same as field() for values inside lists and dictionaries, which are reached by position
// or key and not through a Resource.
template <class T>
T entry(const ResourceValue& v) {
  const T* x = v.get<T>();
  if (!x) {
    ADD_FAILURE() << "entry of another type";
    return T{};
  }
  return *x;
}

TEST(Resource, EveryFieldTypeRoundTrips) {
  const Resource original = every_type();
  const std::vector<uint8_t> bytes = write_resource(original);
  const ResourceResult read = read_resource(bytes);
  // Stops here on failure, since the next line dereferences the resource.
  ASSERT_TRUE(read.ok()) << read.error;
  const Resource& r = *read.resource;

  // Equal counts must be certain before the loop indexes both field tables; the loop then checks
  // that the names come back in the order they were set.
  ASSERT_EQ(r.fields().size(), original.fields().size());
  for (size_t i = 0; i < r.fields().size(); ++i) EXPECT_EQ(r.fields()[i].first, original.fields()[i].first);
  EXPECT_EQ(field<int64_t>(r, "count"), -42);
  EXPECT_EQ(field<double>(r, "scale"), 0.48);
  EXPECT_EQ(field<std::string>(r, "label"), "Каскад");
  EXPECT_EQ(r.floats("benches"), original.floats("benches"));
  EXPECT_EQ(r.points("forest"), original.points("forest"));
  EXPECT_EQ(field<std::vector<int32_t>>(r, "slots"), (std::vector<int32_t>{0, -1, 24}));
  EXPECT_EQ(field<SurfaceArrays>(r, "sector_surface"), quad_surface());

  const std::vector<MeshRef> meshes = r.meshes("meshes");
  ASSERT_EQ(meshes.size(), 3u);
  ASSERT_TRUE(meshes[0] && meshes[2]);
  EXPECT_EQ(meshes[1], nullptr);
  EXPECT_EQ(meshes[0]->name, "terrain");
  ASSERT_EQ(meshes[0]->surfaces.size(), 2u);
  EXPECT_EQ(meshes[0]->surfaces[0].arrays, quad_surface());
  // Without indices the vertices are taken in threes, so 3 vertices make 1 triangle.
  EXPECT_EQ(meshes[0]->surfaces[1].arrays.triangle_count(), 1u);

  const auto shapes = r.shapes("colliders");
  ASSERT_EQ(shapes.size(), 1u);
  // Compared by value, because reading builds a new shape and the pointers differ.
  EXPECT_EQ(*shapes[0], *original.shapes("colliders")[0]);
  const ResourceList& hulls = r.list("hulls");
  ASSERT_EQ(hulls.size(), 2u);
  EXPECT_EQ(entry<ResourceList>(hulls[0]).size(), 2u);
  EXPECT_TRUE(entry<ResourceList>(hulls[1]).empty());

  const ImageRef img = r.image("hills");
  ASSERT_TRUE(img);
  EXPECT_EQ(*img, *original.image("hills"));
  EXPECT_EQ(img->mipmaps, original.image("hills")->mipmaps);

  ASSERT_EQ(r.list("walkers").size(), 2u);
  const ResourceDict walker = entry<ResourceDict>(r.list("walkers")[0]);
  ASSERT_EQ(walker.size(), 2u);
  EXPECT_EQ(entry<std::string>(walker.at("name")), "a");
  EXPECT_EQ(entry<std::vector<float>>(walker.at("bones")), (std::vector<float>{1, 2}));

  // Writing what was read gives the same bytes: nothing is lost or reordered.
  EXPECT_EQ(write_resource(r), bytes);
}

TEST(Resource, TypedReadsOfMissingOrOtherTypesAreEmpty) {
  Resource r;
  r.set("trim", std::vector<float>{1, 2});
  r.set("trim", std::vector<float>{3});  // replaces, keeps its place
  r.set("path", std::string("not points"));
  // Three calls to set leave two fields, because the second "trim" took over the first one's
  // entry.
  EXPECT_EQ(r.fields().size(), 2u);
  EXPECT_EQ(r.floats("trim"), std::vector<float>{3});
  EXPECT_TRUE(r.points("path").empty());
  EXPECT_TRUE(r.floats("absent").empty());
  EXPECT_TRUE(r.meshes("trim").empty());
  // A typed read of the wrong kind answers null or an empty container, so callers cannot tell it
  // from an absent field.
  EXPECT_EQ(r.image("trim"), nullptr);
}

// Offsets into the container written for `field` = one float array of 3 entries:
// 0 magic, 4 version, 8 field count, 12 name length, 16 name "f", 17 tag, 18 count, 22 floats.
std::vector<uint8_t> small_container() {
  Resource r;
  r.set("f", std::vector<float>{1, 2, 3});
  return write_resource(r);
}

// Overwrites four bytes in the host's byte order, which matches the container's low-byte-first
// integers on a little-endian machine. The range at to at + 3 must lie inside b. memcpy allows
// unaligned offsets such as 18.
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Each case pairs damaged bytes with a part of the message the reader must give, so a container
// refused for the wrong reason also fails the test.
TEST(Resource, CorruptContainersAnswerAClearError) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* expect;
  };
  std::vector<Case> cases;
  // Every change starts from a fresh 34-byte container, so the cases do not add up. The offsets
  // used below are those listed above small_container and move if its field or name changes.
  auto patched = [](auto change) {
    std::vector<uint8_t> b = small_container();
    change(b);
    return b;
  };
  cases.push_back({"empty", {}, "not a resource container"});
  cases.push_back({"wrong magic", patched([](auto& b) { b[0] = 'X'; }), "not a resource container"});
  cases.push_back({"wrong version", patched([](auto& b) { put_u32(b, 4, 7); }), "version 7"});
  cases.push_back({"field count past the end", patched([](auto& b) { put_u32(b, 8, 1000000); }), "runs past the end"});
  // In 32 bits, 16 + 0xFFFFFFF0 wraps to 0, so a bounds check that adds the length to the position
  // in that width would let this name through.
  cases.push_back({"name past the end", patched([](auto& b) { put_u32(b, 12, 0xFFFFFFF0u); }), "runs past the end"});
  // 0x40000000 floats of 4 bytes are 2^32 bytes, which becomes 0 in 32-bit arithmetic; the size
  // has to be computed wider or checked by division.
  cases.push_back({"array past the end", patched([](auto& b) { put_u32(b, 18, 0x40000000u); }), "runs past the end"});
  cases.push_back({"unknown tag", patched([](auto& b) { b[17] = 99; }), "unknown type tag 99"});
  cases.push_back({"wrong type for its bytes", patched([](auto& b) { b[17] = 8; }), "field 'f'"});  // now a mesh
  cases.push_back({"trailing bytes", patched([](auto& b) { b.push_back(0); }), "1 trailing bytes"});
  // A field count off by one is the table's fault, not the last field's.
  cases.push_back({"one field more than the file holds", patched([](auto& b) { put_u32(b, 8, 2); }),
                   "corrupt resource: the field table counts 2 fields, the file ends after 1 at byte 34 of 34"});
  // With no fields to read, the reader stops right after the count at byte 12, and 34 - 12 leaves
  // 22 bytes over.
  cases.push_back({"one field fewer", patched([](auto& b) { put_u32(b, 8, 0); }),
                   "corrupt resource: 22 trailing bytes after the 0 fields the table counts at byte 12 of 34"});
  // The second field would begin with a four-byte name length, but a single byte follows the first
  // field.
  cases.push_back({"a second field's name cut short", patched([](auto& b) {
                     put_u32(b, 8, 2);
                     b.push_back(9);
                   }),
                   "(the name of field 2 of 2)"});
  cases.push_back({"truncated array", patched([](auto& b) { b.resize(b.size() - 1); }), "runs past the end"});
  // The array's count starts at byte 18 and needs four bytes; a 20-byte file holds two of them.
  cases.push_back({"truncated count", patched([](auto& b) { b.resize(20); }), "truncated at byte 18"});

  Resource bad_surface;
  SurfaceArrays s = quad_surface();
  s.indices.back() = 4;  // one past the last vertex
  bad_surface.set("s", s);
  cases.push_back({"index past the vertices", write_resource(bad_surface), "surface index 4"});
  SurfaceArrays uneven = quad_surface();
  uneven.normals.pop_back();
  // Replaces the earlier "s". The previous case is unaffected because its container was already
  // written to bytes.
  bad_surface.set("s", uneven);
  cases.push_back({"arrays of different lengths", write_resource(bad_surface), "different lengths"});

  Resource bad_image;
  auto img = std::make_shared<Image>();
  img->width = 3;
  img->height = 3;
  img->format = ImageFormat::rgba8;
  // 3 x 3 pixels of 4 bytes need 36, so this is one byte short.
  img->pixels.resize(35);
  bad_image.set("materials", ImageRef(img));
  cases.push_back({"image bytes do not match its size", write_resource(bad_image), "image pixel bytes"});

  ResourceValue deep = std::vector<float>{};
  // Wraps the value in one more list each time, ending 40 lists deep. The writer accepts this; the
  // limit is enforced when reading.
  for (int i = 0; i < 40; ++i) deep = ResourceList{deep};
  Resource nested;
  nested.set("deep", deep);
  cases.push_back({"nesting too deep", write_resource(nested), "nesting too deep"});

  for (const Case& c : cases) {
    const ResourceResult r = read_resource(c.bytes);
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error.find(c.expect), std::string::npos) << c.name << ": " << r.error;
  }
}

TEST(Resource, EveryTruncationOfARealContainerIsRefused) {
  const std::vector<uint8_t> bytes = write_resource(every_type());
  // Starts at the empty file and stops one byte short of the whole, the one length that must
  // succeed. The span views the first n bytes without copying them.
  for (size_t n = 0; n < bytes.size(); ++n) {
    const ResourceResult r = read_resource(std::span<const uint8_t>(bytes.data(), n));
    ASSERT_FALSE(r.ok()) << n;
    ASSERT_FALSE(r.error.empty()) << n;
  }
}

TEST(Resource, FlippedBytesNeverCrash) {
  const std::vector<uint8_t> original = write_resource(every_type());
  for (size_t i = 0; i < original.size(); ++i) {
    // The three masks flip the lowest bit, the highest bit and all bits: a byte of 2 becomes 3,
    // 130 and 253, so counts come out slightly wrong as well as hugely wrong.
    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      std::vector<uint8_t> bytes = original;
      bytes[i] ^= flip;
      const ResourceResult r = read_resource(bytes);
      // A flip inside plain data, such as a float, can still leave a readable container, so
      // success is allowed and just a refusal is checked for its message.
      if (!r.ok()) {
        EXPECT_FALSE(r.error.empty());
      }
    }
  }
}

// "CRES", version 1, one field "x", then `value` and `pad` nil entries.
std::vector<uint8_t> one_field(const std::vector<uint8_t>& value, size_t pad) {
  static constexpr uint8_t HEAD[17] = {'C', 'R', 'E', 'S', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'x'};
  // The zero fill doubles as the padding, since a zero byte is the tag of a nil entry.
  std::vector<uint8_t> b(sizeof(HEAD) + value.size() + pad, 0);
  for (size_t i = 0; i < sizeof(HEAD); ++i) b[i] = HEAD[i];
  for (size_t i = 0; i < value.size(); ++i) b[sizeof(HEAD) + i] = value[i];
  return b;
}

TEST(Resource, CountsAskForMemoryInProportionToTheFile) {
  constexpr size_t FILE = 64 * 1024;
  // Lists inside lists, each claiming as many entries as bytes are left: a reader that made room
  // for the counts up front would hold 16 lists of 64 K entries before finding out.
  std::vector<uint8_t> nested;
  // The 17 bytes of the fixed head plus 16 list headers, each a tag byte and a four-byte count: 97
  // bytes.
  const size_t header = 17 + 16 * 5;
  for (int depth = 0; depth < 16; ++depth) {
    nested.push_back(11);  // list
    // Exactly the bytes that follow this list's own header, so a check of the count against the
    // bytes left passes. At depth 0 that is 65536 - 97 + 75 = 65514, which is 65536 - 17 - 5.
    const auto left = static_cast<uint32_t>(FILE - header + 5 * (15 - depth));
    // Written low byte first: 65514 is 0xFFEA and becomes EA FF 00 00.
    for (int k = 0; k < 4; ++k) nested.push_back(static_cast<uint8_t>(left >> (8 * k)));
  }
  const std::vector<uint8_t> lists = one_field(nested, FILE - header);
  ASSERT_EQ(lists.size(), FILE);
  // One flat list of 60,000 nil entries: a byte each, far more entries than a file this size holds.
  std::vector<uint8_t> flat = {11, 0x60, 0xEA, 0, 0};
  // 0xEA60 is 60000 and the padding supplies that many entries, so the list is complete in form;
  // what must refuse it is the limit on entries for the file's size.
  const std::vector<uint8_t> nils = one_field(flat, 60000);
  for (const std::vector<uint8_t>* bytes : {&lists, &nils}) {
    // Marked after the inputs are built, so that the peak reflects the read and not the test's own
    // vectors.
    city::testing::allocation_meter::mark();
    const ResourceResult r = read_resource(*bytes);
    // The bound is 3 MiB. The nested counts add up to 1,047,624 entries, so reserving for them all
    // would break it at little more than three bytes an entry.
    EXPECT_LT(city::testing::allocation_meter::peak_since_mark(), int64_t(48 * FILE));
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.empty());
  }
  // The budget leaves room for what baked files hold: a list of 400 entries in a few kilobytes.
  ResourceList many(400, ResourceValue(int64_t{1}));
  Resource r;
  r.set("many", many);
  EXPECT_TRUE(read_resource(write_resource(r)).ok());
}

class ResourceFiles : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return test::scratch_dir() + "/resource_test_" + name; }
  // Removes files by name, so a test that writes under a new name must add it here. Removing a
  // file that a test never made fails without effect.
  void TearDown() override {
    for (const char* n : {"district", "broken"}) std::remove(path(n).c_str());
  }
};

TEST_F(ResourceFiles, SaveLoadAndBackgroundLoad) {
  ASSERT_TRUE(save_resource(every_type(), path("district")));
  const ResourceResult blocking = load_resource(path("district"));
  ASSERT_TRUE(blocking.ok()) << blocking.error;
  EXPECT_EQ(blocking.resource->points("forest").size(), 2u);

  const ResourceResult missing = load_resource(path("absent"));
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("resource_test_absent"), std::string::npos);

  ResourceLoader loader;
  EXPECT_EQ(loader.status(), ResourceLoader::Status::idle);
  // Collecting with no request made answers a failure and does not wait.
  EXPECT_FALSE(loader.collect().ok());
  ASSERT_TRUE(loader.request(path("district")));
  EXPECT_EQ(loader.path(), path("district"));
  // Gives the background load about two seconds at the least, so a stuck loader fails the next
  // check and does not hang here.
  for (int i = 0; i < 2000 && loader.status() == ResourceLoader::Status::loading; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(loader.status(), ResourceLoader::Status::loaded);
  const ResourceResult collected = loader.collect();
  ASSERT_TRUE(collected.ok()) << collected.error;
  EXPECT_EQ(collected.resource->floats("benches").size(), 4u);
  // Collecting hands the result over and returns the loader to idle, which is what lets the next
  // request be accepted.
  EXPECT_EQ(loader.status(), ResourceLoader::Status::idle);

  // A broken file fails in the background too; collect waits for the request itself.
  std::FILE* f = std::fopen(path("broken").c_str(), "wb");
  ASSERT_TRUE(f);
  // Writes the four magic bytes without a terminating zero, so the file ends where the version
  // should start.
  std::fputs("CRES", f);
  std::fclose(f);
  ASSERT_TRUE(loader.request(path("broken")));
  const ResourceResult broken = loader.collect();
  EXPECT_FALSE(broken.ok());
  EXPECT_NE(broken.error.find("truncated"), std::string::npos) << broken.error;
}

TEST_F(ResourceFiles, SecondRequestIsRefusedWhileOneIsInFlight) {
  // A large file keeps the first request busy long enough to ask again.
  Resource big;
  big.set("forest", std::vector<vec3>(4'000'000, vec3(1, 2, 3)));
  ASSERT_TRUE(save_resource(big, path("district")));
  ResourceLoader loader;
  ASSERT_TRUE(loader.request(path("district")));
  // A fast disk may finish the load before this line, so the refusal is checked when the load is
  // still seen running.
  if (loader.status() == ResourceLoader::Status::loading) {
    EXPECT_FALSE(loader.request(path("other")));
    // The refused request must not replace the path of the load in progress.
    EXPECT_EQ(loader.path(), path("district"));
  }
  const ResourceResult r = loader.collect();
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.resource->points("forest").size(), 4'000'000u);
}

}  // namespace
}  // namespace engine
