// The dashboard model: its sections as the cockpit reads them, the pieces' turns and faces, and the
// optional file (the baked sample's, an in-memory one, and damaged ones that fall back to the build
// in code with one line).
#include "vehicles/dashboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/mesh_tools.h"
#include "tests/support/must_run.h"
#include "tests/support/scratch.h"

namespace city {
namespace {

using engine::vec3;

// Baked once, on the first call, and shared by the tests below as the reference model. It is
// handed out const, and a change to one of its meshes would alter what later tests compare
// against.
const dashboard& coded() {
  static const dashboard model = [] {
    dashboard d;
    d.bake();
    return d;
  }();
  return model;
}

// An entry's geometry is taken from its first surface. The mesh must be non-null, and `at(0)`
// throws for a mesh with no surface, so callers check the surface count first where it is in
// doubt.
const engine::SurfaceArrays& arrays_of(const dashboard::Entry& e) {
  return e.mesh->surfaces.at(0).arrays;
}

// Colour alone is not enough to pick an entry: the wheel has "6cf6d6" both glowing and plain. The
// result points into `section` and lives only as long as it does. It is null when nothing matches,
// and the tests below dereference it directly.
const dashboard::Entry* find(const dashboard::Section& section, std::string_view colour, bool glow) {
  for (const dashboard::Entry& e : section) {
    if (e.colour == colour && e.glow == glow) return &e;
  }
  return nullptr;
}

::testing::AssertionResult same(const dashboard& a, const dashboard& b) {
  // Counts are compared before contents, here and for each section, so the indices used further
  // down are valid in both models.
  if (a.panels.size() != b.panels.size())
    return ::testing::AssertionFailure() << a.panels.size() << " against " << b.panels.size() << " sections";
  for (size_t s = 0; s < a.panels.size(); ++s) {
    if (a.panels[s].size() != b.panels[s].size())
      return ::testing::AssertionFailure() << "section " << s << ": " << a.panels[s].size() << " against "
                                           << b.panels[s].size() << " entries";
    for (size_t k = 0; k < a.panels[s].size(); ++k) {
      const dashboard::Entry &x = a.panels[s][k], &y = b.panels[s][k];
      // The order matters: both surface counts are known to be 1 before `arrays_of` runs. Geometry
      // is compared by content, not by mesh pointer, because a model read from a file's bytes need
      // not share its meshes with the baked one.
      if (x.colour != y.colour || x.glow != y.glow || x.mesh->surfaces.size() != 1 ||
          y.mesh->surfaces.size() != 1 || !(arrays_of(x) == arrays_of(y)))
        return ::testing::AssertionFailure() << "section " << s << " entry " << k << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = test::scratch_dir() + "/" + name;
  // Binary mode keeps bytes that look like line ends unchanged. An existing file of that name is
  // replaced, an empty vector leaves a file of zero length, and the stream closes on return, so
  // the caller can load the path at once.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Loads `path`, answering the model and what it printed.
std::pair<dashboard, std::string> load_noting(const std::string& path) {
  ::testing::internal::CaptureStderr();
  // The load has to finish between starting the capture and collecting it, otherwise its message
  // would be missed or would leak into the test output.
  dashboard model = dashboard::load(path);
  return {std::move(model), ::testing::internal::GetCapturedStderr()};
}

TEST(DashboardModel, SectionsHoldOnePairEachInTheOrderTheyFirstAppear) {
  using Pair = std::pair<std::string, bool>;
  // The outer index is the section number and the inner order is the order of entries.
  const std::vector<std::vector<Pair>> expected = {
      {{"162333", false},
       {"96a8b7", false},
       {"6cf6d6", true},
       {"0d141b", false},
       {"ff835c", true},
       {"382f30", false},
       {"503e36", false}},
      {{"162333", false},
       {"96a8b7", false},
       {"0d141b", false},
       {"6cf6d6", true},
       {"223449", false},
       {"cb896d", false},
       {"db9a79", false},
       {"e7ac88", false},
       {"f1b08a", false},
       {"503e36", false},
       {"6cf6d6", false}},  // the wheel's top marker: cyan without glow
      {{"96a8b7", false}, {"6cf6d6", true}},
      {{"0d141b", false}},
  };
  // Fatal on a mismatch, because the loop below indexes `panels` by the positions in `expected`.
  ASSERT_EQ(coded().panels.size(), dashboard::SECTIONS);
  for (size_t s = 0; s < expected.size(); ++s) {
    std::vector<Pair> got;
    for (const dashboard::Entry& e : coded().panels[s]) {
      got.emplace_back(e.colour, e.glow);
      ASSERT_TRUE(e.mesh);
      ASSERT_EQ(e.mesh->surfaces.size(), 1u);
      EXPECT_TRUE(engine::surface_is_valid(arrays_of(e)));
      EXPECT_FALSE(arrays_of(e).indices.empty());
    }
    // Comparing whole lists checks order and uniqueness together: a colour and glow pair split
    // over two entries would make `got` longer than expected.
    EXPECT_EQ(got, expected[s]) << "section " << s;
  }
  // The cockpit finds its leather by colour: exactly one unlit entry of it.
  const dashboard::Section& dash = coded().panels[dashboard::DASH];
  EXPECT_EQ(
      std::count_if(dash.begin(), dash.end(),
                    [](const dashboard::Entry& e) { return e.colour == dashboard::LEATHER && !e.glow; }),
      1);
}

TEST(DashboardModel, PiecesFaceTheDriverAndTurnAsLaidOut) {
  const auto bounds = [](const dashboard::Entry* e) { return engine::surface_aabb(arrays_of(*e)); };
  // The pointer's ring faces the driver: 78 mm across in x and y, only its tube's 2 mm deep in z.
  const engine::AABB ring = bounds(find(coded().panels[dashboard::POINTER], dashboard::SILVER, false));
  EXPECT_NEAR(ring.size.x, 0.078f, 1e-4f);
  EXPECT_NEAR(ring.size.y, 0.078f, 1e-4f);
  EXPECT_NEAR(ring.size.z, 0.002f, 1e-4f);
  // The wiper reaches to the left of its pivot: arm from just right of it, blade out to -0.577 m.
  const engine::AABB wiper = bounds(find(coded().panels[dashboard::WIPER], dashboard::INK, false));
  // `position` is the box's lowest corner, so its x is the blade's far left end. Adding the size
  // gives the right edge, which may pass the pivot by less than 1 cm.
  EXPECT_NEAR(wiper.position.x, -0.577f, 1e-3f);
  EXPECT_LT(wiper.position.x + wiper.size.x, 0.01f);
  // The chevron's strokes lean toward each other at the top: it points up.
  const engine::SurfaceArrays& chevron =
      arrays_of(*find(coded().panels[dashboard::POINTER], dashboard::CYAN, true));
  // The highest vertex stands for the tip. It may belong to either stroke, so its distance from x
  // = 0 is taken without sign.
  const auto top = std::max_element(chevron.positions.begin(), chevron.positions.end(),
                                    [](const vec3& a, const vec3& b) { return a.y < b.y; });
  EXPECT_LT(std::fabs(top->x), 0.012f);

  // The warning marks (the last three of each gauge) stand radially around their gauge's centre,
  // 73 mm out: each box's long side points away from the centre. Pieces keep their vertex ranges.
  const engine::SurfaceArrays& marks = arrays_of(*find(coded().panels[dashboard::DASH], "ff835c", true));
  // Both gauges' marks share one surface: three boxes each, six in all, with equal vertex counts.
  // If there were 144 positions, each box would have 24 and box 2 would hold 48 to 71.
  ASSERT_EQ(marks.positions.size() % 6, 0u);
  const size_t per_box = marks.positions.size() / 6;
  for (size_t b = 0; b < 6; ++b) {
    SCOPED_TRACE(b);
    vec3 mid(0.0f);
    for (size_t i = 0; i < per_box; ++i) mid += marks.positions[b * per_box + i];
    mid /= static_cast<float>(per_box);
    // Boxes 0 to 2 belong to the gauge on the left and 3 to 5 to the one on the right, so this
    // relies on the order in which the pieces were baked. Only x is mirrored between the gauges.
    const float s = b < 3 ? -1.0f : 1.0f;
    const vec3 centre(dashboard::GAUGE.x * s, dashboard::GAUGE.y, dashboard::GAUGE.z + 0.002f);
    const vec3 out = mid - centre;
    EXPECT_NEAR(glm::length(out), 0.073f, 1e-4f);
    // `across` is `radial` turned a quarter in the x-y plane: (0.6, 0.8) gives (-0.8, 0.6), whose
    // dot product with it is zero.
    const vec3 radial = glm::normalize(out), across(-radial.y, radial.x, 0.0f);
    float along = 0.0f, side = 0.0f;
    for (size_t i = 0; i < per_box; ++i) {
      const vec3 d = marks.positions[b * per_box + i] - mid;
      // These maxima are half the box's length and half its width, measured from its middle. A
      // mark laid along the gauge's circle would swap the two and fail the ratio below.
      along = std::max(along, std::fabs(glm::dot(d, radial)));
      side = std::max(side, std::fabs(glm::dot(d, across)));
    }
    EXPECT_GT(along, 2.5f * side);
  }
}

TEST(DashboardFile, AnInMemoryResourceReadsBackAsTheCodeBuild) {
  const engine::Resource written = coded().resource();
  dashboard direct;
  std::string why;
  ASSERT_TRUE(direct.read(written, &why)) << why;
  EXPECT_TRUE(same(direct, coded()));
  // Through the container's bytes, as the file is read.
  const engine::ResourceResult parsed = engine::read_resource(engine::write_resource(written));
  // Fatal, since `parsed.resource` is dereferenced next.
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  dashboard bytes;
  ASSERT_TRUE(bytes.read(*parsed.resource, &why)) << why;
  EXPECT_TRUE(same(bytes, coded()));
}

TEST(DashboardFile, TheBakedSampleEqualsTheCodeBuild) {
  const std::string path = std::string(CITY_SOURCE_DIR "/data/") + std::string(dashboard::FILE);
  // Without this check a missing sample would pass unnoticed: `load` would build the model in code
  // without a word, and the code build would be compared with itself.
  if (!std::filesystem::exists(path)) CITY_SKIP_MISSING("no baked sample in data/");
  auto [model, said] = load_noting(path);
  // Silence shows that the file itself was accepted, because falling back from an unusable file
  // prints a line.
  EXPECT_EQ(said, "");
  EXPECT_TRUE(same(model, coded()));
}

TEST(DashboardFile, AMissingFileIsBuiltInCodeWithoutAWord) {
  auto [model, said] = load_noting(test::scratch_dir() + "/no_dashboard");
  EXPECT_EQ(said, "");
  EXPECT_TRUE(same(model, coded()));
}

// Every way a file can be unusable: read in memory it is refused with `panels` untouched; loaded
// from a file the model is built in code and one line says why.
TEST(DashboardFile, ADamagedFileFallsBackToTheCodeBuildWithOneLine) {
  using engine::ResourceList;
  using engine::ResourceValue;
  // Walks from the list of sections to one section to one entry, whose fields are 0 the mesh, 1
  // the colour and 2 the glow. It returns a reference, so edits land in the caller's list.
  const auto entry = [](ResourceList& panels, size_t s, size_t e) -> ResourceList& {
    return std::get<ResourceList>(std::get<ResourceList>(panels[s].value)[e].value);
  };
  // A copy of an entry's mesh, so that damaging it leaves the shared model alone.
  const auto mesh_copy = [](ResourceValue& v) -> engine::Mesh& {
    // The copy replaces the reference held in `v`, which then keeps it alive for the returned
    // reference. A value without a mesh gets an empty one.
    const engine::MeshRef* m = v.get<engine::MeshRef>();
    auto copy = m != nullptr && *m ? std::make_shared<engine::Mesh>(**m) : std::make_shared<engine::Mesh>();
    v = engine::MeshRef(copy);
    return *copy;
  };
  struct Damage {
    const char* what;
    std::function<void(ResourceList& panels)> apply;
  };
  // Each case spoils one thing and leaves the rest sound, so a refusal can be put down to that one
  // rule. The lambdas capture `entry` and `mesh_copy` by reference and must run within this test.
  const std::vector<Damage> damages = {
      {"three sections", [](ResourceList& p) { p.pop_back(); }},
      {"five sections", [](ResourceList& p) { p.push_back(p[3]); }},
      {"a section not a list", [](ResourceList& p) { p[1] = std::string("wheel"); }},
      {"an entry not a list",
       [](ResourceList& p) { std::get<ResourceList>(p[2].value)[0] = std::string("mesh"); }},
      {"an entry of two fields", [&](ResourceList& p) { entry(p, 0, 1).pop_back(); }},
      {"an entry of four fields", [&](ResourceList& p) { entry(p, 0, 1).push_back(int64_t{0}); }},
      {"no mesh", [&](ResourceList& p) { entry(p, 3, 0)[0] = ResourceValue(); }},
      {"a mesh of no surface", [&](ResourceList& p) { mesh_copy(entry(p, 1, 0)[0]).surfaces.clear(); }},
      {"a mesh of two surfaces",
       [&](ResourceList& p) {
         engine::Mesh& m = mesh_copy(entry(p, 1, 2)[0]);
         m.surfaces.push_back(m.surfaces[0]);
       }},
      {"a mesh without positions",
       [&](ResourceList& p) { mesh_copy(entry(p, 2, 1)[0]).surfaces[0].arrays = engine::SurfaceArrays{}; }},
      {"a mesh without indices",
       [&](ResourceList& p) { mesh_copy(entry(p, 0, 0)[0]).surfaces[0].arrays.indices.clear(); }},
      {"an index past the vertices",
       [&](ResourceList& p) {
         engine::SurfaceArrays& a = mesh_copy(entry(p, 0, 3)[0]).surfaces[0].arrays;
         // The smallest index that is out of range: with 24 vertices the valid ones are 0 to 23,
         // and this writes 24. It catches a bound check that is off by one.
         a.indices[4] = static_cast<uint32_t>(a.positions.size());
       }},
      {"a colour as a number", [&](ResourceList& p) { entry(p, 0, 5)[1] = int64_t{0x382f30}; }},
      {"a colour not in hex", [&](ResourceList& p) { entry(p, 0, 5)[1] = std::string("38zf30"); }},
      {"a short colour", [&](ResourceList& p) { entry(p, 0, 5)[1] = std::string("382f3"); }},
      {"a glow as text", [&](ResourceList& p) { entry(p, 0, 2)[2] = std::string("true"); }},
      {"a glow as a real", [&](ResourceList& p) { entry(p, 0, 2)[2] = 1.0; }},
      {"a glow of 2", [&](ResourceList& p) { entry(p, 0, 2)[2] = int64_t{2}; }},
  };
  const engine::Resource good = coded().resource();
  // Points into `good`, which therefore has to outlive the loop that copies from it.
  const ResourceList* sound =
      good.find("panels") != nullptr ? good.find("panels")->get<ResourceList>() : nullptr;
  ASSERT_NE(sound, nullptr);
  std::vector<std::pair<std::string, engine::Resource>> files;
  for (const Damage& d : damages) {
    // A fresh copy for each case, so damages do not pile up. The lists are copied but the meshes
    // are still shared, which is why mesh damage goes through `mesh_copy`.
    ResourceList panels = *sound;
    d.apply(panels);
    files.emplace_back(d.what, engine::Resource());
    files.back().second.set("panels", std::move(panels));
  }
  files.emplace_back("no panels", engine::Resource());
  files.emplace_back("panels not a list", engine::Resource());
  files.back().second.set("panels", int64_t{4});
  // Numbers the files, so each case has its own path and the message can be matched to it.
  int n = 0;
  for (const auto& [what, file] : files) {
    SCOPED_TRACE(what);
    dashboard untouched;
    std::string why;
    EXPECT_FALSE(untouched.read(file, &why));
    EXPECT_FALSE(why.empty());
    // Nothing read before the fault may remain. "No mesh" spoils the last section, after three
    // sound ones, and "a glow of 2" the third entry of the first.
    EXPECT_TRUE(untouched.panels.empty());

    const std::string path = write_file("damaged_" + std::to_string(n++), engine::write_resource(file));
    auto [model, said] = load_noting(path);
    EXPECT_TRUE(same(model, coded()));
    // Counting line ends requires exactly one finished line: a silent fallback gives 0 and a
    // second message gives 2.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(path), std::string::npos) << said;
  }
  // Bytes that are no container at all, or a container cut short.
  const std::vector<uint8_t> bytes = engine::write_resource(good);
  // These bytes are tried only through `load`, as there is no resource to hand to `read`. The
  // empty case also separates a file that exists but holds nothing, which is reported, from a
  // missing one, which is not.
  for (const auto& [name, cut] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
           {"garbage", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e'}},
           {"truncated",
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2))},
           {"empty", {}}}) {
    SCOPED_TRACE(name);
    auto [model, said] = load_noting(write_file(name, cut));
    EXPECT_TRUE(same(model, coded()));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

}  // namespace
}  // namespace city
