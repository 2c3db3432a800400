// The shore places' coast models: loading within reach, freeing 145 m beyond it, the boats afloat,
// missing entries, the places without models and files that cannot be used.
#include "scenery/coast.h"

#include "engine/physics/static_body.h"
#include "engine/scene/mesh_instance.h"
#include "tests/core/drive_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using city::coast;
using engine::vec2;
using engine::vec3;

// A mesh of one quad at `y` around `c`.
engine::MeshRef quad(vec2 c, float y) {
  engine::SurfaceArrays s;
  s.positions = {{c.x - 5, y, c.y - 5}, {c.x + 5, y, c.y - 5}, {c.x - 5, y, c.y + 5}, {c.x + 5, y, c.y + 5}};
  s.normals.assign(4, vec3(0, 1, 0));
  s.indices = {0, 2, 1, 1, 2, 3};
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->surfaces.push_back({s, nullptr});
  return mesh;
}

// A level 40 m square centred on `c`, as a plain triangle list with three points per triangle and
// no indices. Both triangles wind the same way, so both face up: (d - a) x (b - a) points along
// +y.
std::shared_ptr<engine::TriangleShape> ground(vec2 c, float y) {
  auto t = std::make_shared<engine::TriangleShape>();
  const vec3 a(c.x - 20, y, c.y - 20), b(c.x + 20, y, c.y - 20), d(c.x - 20, y, c.y + 20), e(c.x + 20, y, c.y + 20);
  t->faces = {a, d, b, b, d, e};
  return t;
}

// A coast model at a place's viewpoint: the quay 2 m up, furniture, landmark and boats, as the baker
// writes them; `without` leaves one mesh entry empty.
engine::Resource model(int id, int without = -1) {
  const vec2 c = coast::SPOTS[static_cast<size_t>(id)];
  engine::ResourceList meshes;
  for (int i = 0; i < 4; ++i) {
    // The gap keeps its place in the list, so the later entries keep their index. Entry 3 is still
    // the boats when entry 1 is empty.
    if (i == without) {
      meshes.emplace_back();
    } else {
      meshes.emplace_back(quad(c, 2.0f + 0.1f * static_cast<float>(i)));
    }
  }
  engine::Resource r;
  r.set("meshes", meshes);
  // The first shape reaches 20 m to each side of the viewpoint, the second covers x + 40 to x +
  // 80. They never overlap, so a height probe at x or at x + 60 has just one of them below it.
  r.set("colliders", engine::ResourceList{ground(c, 2.0f), ground(c + vec2(60, 0), 3.0f)});
  return r;
}

// A data folder with the small district and, per place, the given file bytes (none: no file).
std::string folder(const std::string& name, const std::map<int, std::vector<uint8_t>>& files) {
  // The process id keeps test processes running side by side out of each other's folders; `name`
  // separates the cases within one process.
  const std::string dir = testing::TempDir() + "/coast_" + name + "." + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(city_test::district_folder() + "/district", dir + "/district",
                             std::filesystem::copy_options::overwrite_existing);
  for (const auto& [id, bytes] : files) {
    // The stream is a temporary: it closes at the end of the statement, so the bytes are on disk
    // before a game reads them.
    std::ofstream(coast::file(dir, id), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return dir;
}

// Places 3 and 4 get valid files too, so a test that sees them stay away cannot owe that to a
// missing file.
std::string every_place() {
  std::map<int, std::vector<uint8_t>> files;
  for (int id = 0; id < 5; ++id) files[id] = engine::write_resource(model(id));
  return folder("all", files);
}

// Counts the messages that begin with the prefix, whatever place they name; other errors of the
// world are left out.
int coast_errors(const std::vector<std::string>& errors) {
  return static_cast<int>(
      std::count_if(errors.begin(), errors.end(), [](const std::string& e) { return e.rfind("Missing coast", 0) == 0; }));
}

// A point `d` metres from place `id`'s viewpoint, away from the other places.
vec2 from_spot(int id, float d) { return coast::SPOTS[static_cast<size_t>(id)] + vec2(0.0f, -d); }

// The steps share one game, so their order matters. 700 m is loaded only because 589 m came before
// it, while 600 m after 736 m is not: the model went beyond 590 + 145 = 735 m and has to come
// within 590 m again. For the lighthouse the limits are 1600 m and 1600 + 145 = 1745 m.
TEST(Coast, LoadsWithinReachAndFreesOnly145MetresBeyond) {
  city_test::World world;
  city::drive& game = world.start({}, every_place());
  struct Step {
    float metres;
    bool loaded;
  };
  // From outside in and back out: 590 m loads, 735 m keeps.
  const Step steps[] = {{600, false}, {589, true}, {700, true}, {734, true}, {736, false}, {600, false}, {589, true}};
  for (const Step& s : steps) {
    const vec2 p = from_spot(1, s.metres);
    game.coast.stream(game, p.x, p.y);
    EXPECT_EQ(game.coast.visible.count(1), s.loaded ? 1u : 0u) << s.metres << " m";
    // This loop draws no frames, so nodes queued for deletion are flushed by hand.
    world.tree.flush_deletions();
  }
  // The lighthouse from 1600 m.
  for (const auto& [metres, loaded] : std::vector<std::pair<float, bool>>{{1601, false}, {1599, true}, {1744, true}, {1746, false}}) {
    const vec2 p = from_spot(0, metres);
    game.coast.stream(game, p.x, p.y);
    EXPECT_EQ(game.coast.visible.count(0), loaded ? 1u : 0u) << metres << " m";
  }
  EXPECT_EQ(coast_errors(world.errors), 0);
}

TEST(Coast, MeshesWithTheirMaterialsAndBodiesOnTheirLayers) {
  city_test::World world;
  city::drive& game = world.start({}, every_place());
  const vec2 s = coast::SPOTS[1];
  game.coast.stream(game, s.x, s.y);
  ASSERT_EQ(game.coast.visible.count(1), 1u);
  // `[]` on the map would insert a null node for an absent place, hence the assertion before it.
  engine::Node* root = game.coast.visible[1];
  EXPECT_EQ(root->parent(), &game);
  std::vector<const engine::MeshInstance*> meshes;
  std::vector<const engine::StaticBody*> bodies;
  // Children are sorted by type but keep their order, so index i below stands for mesh entry i and
  // the bodies follow the order of the colliders.
  for (const auto& child : root->children()) {
    if (auto* m = dynamic_cast<const engine::MeshInstance*>(child.get())) meshes.push_back(m);
    if (auto* b = dynamic_cast<const engine::StaticBody*>(child.get())) bodies.push_back(b);
  }
  ASSERT_EQ(meshes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(meshes[i]->material_override, i == 3 ? game.coast.boats : game.coast.paint) << i;
  }
  const bool* afloat = game.coast.boats->param_as<bool>("afloat");
  ASSERT_NE(afloat, nullptr);
  EXPECT_TRUE(*afloat);
  // The shore paint has no such parameter at all, which is different from having it set to false.
  EXPECT_EQ(game.coast.paint->param_as<bool>("afloat"), nullptr);
  EXPECT_EQ(game.coast.paint->program(), "coast");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]->collision_layer(), 2u);
  EXPECT_EQ(bodies[1]->collision_layer(), 1u);
  // The quay is walkable ground; the solid is not.
  EXPECT_NEAR(game.height_at(vec3(s.x, 10.0f, s.y)), 2.0f, 1e-3f);
  // The second collider lies here at 3 m, yet the answer is 0: a body on layer 1 does not count as
  // ground.
  EXPECT_NEAR(game.height_at(vec3(s.x + 60.0f, 10.0f, s.y)), 0.0f, 1e-3f);
}

TEST(Coast, AMissingEntryIsSkippedAndWithoutEntry3ThereAreNoBoats) {
  // Without entry 3 there are three painted meshes and no boats. Without entry 1 there are two and
  // the boats, which shows that the boats' material goes by the entry's index and not by how many
  // meshes were built before it.
  for (const int without : {3, 1}) {
    city_test::World world;
    city::drive& game = world.start({}, folder("without" + std::to_string(without),
                                                {{1, engine::write_resource(model(1, without))}}));
    game.coast.stream(game, coast::SPOTS[1].x, coast::SPOTS[1].y);
    ASSERT_EQ(game.coast.visible.count(1), 1u);
    int boats = 0, paint = 0;
    for (const auto& child : game.coast.visible[1]->children()) {
      if (auto* m = dynamic_cast<const engine::MeshInstance*>(child.get())) {
        (m->material_override == game.coast.boats ? boats : paint) += 1;
      }
    }
    EXPECT_EQ(boats, without == 3 ? 0 : 1) << without;
    EXPECT_EQ(paint, without == 3 ? 3 : 2) << without;  // the others all stay
  }
}

TEST(Coast, PlacesThreeAndFourNeverLoad) {
  city_test::World world;
  city::drive& game = world.start({}, every_place());
  for (const int id : {3, 4}) {
    // Even standing on the viewpoint itself loads nothing, and no error is reported either.
    for (const float d : {0.0f, 10.0f, 100.0f}) {
      const vec2 p = from_spot(id, d);
      game.coast.stream(game, p.x, p.y);
    }
  }
  EXPECT_TRUE(game.coast.visible.empty());
  EXPECT_EQ(coast_errors(world.errors), 0);
}

TEST(Coast, AnUnusableFileIsReportedOnceAndTheVisitStillWorks) {
  std::vector<uint8_t> whole = engine::write_resource(model(1));
  std::vector<uint8_t> truncated(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  std::vector<uint8_t> damaged = whole;
  // Leaves the first eight bytes alone, then changes bytes 8, 15, 22 and so on. XOR with a
  // non-zero value alters each byte it touches.
  for (size_t i = 8; i < damaged.size(); i += 7) damaged[i] ^= 0x5a;
  engine::Resource empty;
  // This one reads as a proper resource but holds neither `meshes` nor `colliders`.
  empty.set("title", std::string("no lists"));
  struct Case {
    const char* name;
    std::map<int, std::vector<uint8_t>> files;
  };
  const Case cases[] = {{"missing", {}},
                        {"truncated", {{1, truncated}}},
                        {"damaged", {{1, damaged}}},
                        {"no_lists", {{1, engine::write_resource(empty)}}}};
  for (const Case& c : cases) {
    city_test::World world;
    city::drive& game = world.start({}, folder(c.name, c.files));
    // In reach, out beyond the 735 m limit, then in reach twice more. A single error after all
    // four calls means the failure is remembered even after leaving the place.
    for (const float d : {0.0f, 800.0f, 10.0f, 0.0f}) {
      const vec2 p = from_spot(1, d);
      game.coast.stream(game, p.x, p.y);
    }
    EXPECT_TRUE(game.coast.visible.empty()) << c.name;
    EXPECT_EQ(std::count(world.errors.begin(), world.errors.end(), "Missing coast 1"), 1) << c.name;
    game.visit_shore(1);
    const vec3 car = game.vehicle->global_position();
    const vec3 body = game.person->global_position();
    // Only x and z are compared; the height of the car and the walker is left open.
    EXPECT_NEAR(glm::length(vec2(car.x, car.z) - coast::PARKING[1]), 0.0f, 1e-3f) << c.name;
    EXPECT_NEAR(glm::length(vec2(body.x, body.z) - coast::SPOTS[1]), 0.0f, 1e-3f) << c.name;
    EXPECT_TRUE(game.person->walking) << c.name;
  }
}

}  // namespace
