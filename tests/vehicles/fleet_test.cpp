// The city's other vehicles: the number-to-keys table of `street`, ordinary cars of `traffic` with
// their merged slot meshes, paints and friends' tints, markers, the caches that build each mesh once,
// and the service meshes of `fleet` measured as the drawings give them.
#include "vehicles/fleet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "core/furnish.h"
#include "engine/data/resource.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "vehicles/actor_keys.h"
#include "vehicles/fastback.h"

namespace city {
namespace {

using engine::vec3;
using engine::vec4;

// One triangle per slot whose first corner lies at x = slot, so a merged mesh tells which slots it
// took (and with which placement).
engine::MeshRef slot_mesh(int slot) {
  engine::SurfaceArrays a;
  const float x = static_cast<float>(slot);
  a.positions = {vec3(x, 0.5f, 0.0f), vec3(x, 1.0f, 0.0f), vec3(x, 0.5f, 1.0f)};
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->surfaces.push_back(engine::Surface{a, nullptr});
  mesh->name = "slot " + std::to_string(slot);
  return mesh;
}

town district() {
  town t(std::make_shared<engine::Resource>());
  t.meshes.resize(town::DISTRICT_SLOTS);
  for (int slot = 0; slot < town::DISTRICT_SLOTS; ++slot) t.meshes[static_cast<size_t>(slot)] = slot_mesh(slot);
  return t;
}

struct Model {
  town data = district();
  fastback car;
  Model() { car.build(data, 0); }
};

// The slots a merged mesh holds: the first corner of each of its triangles, wheels excluded.
std::set<int> slots_in(const engine::MeshRef& mesh, std::vector<vec3>* wheels = nullptr) {
  std::set<int> out;
  if (!mesh) return out;
  const engine::SurfaceArrays& a = mesh->surfaces[0].arrays;
  const std::vector<uint32_t> idx = a.indices;
  for (size_t t = 0; t + 2 < (idx.empty() ? a.positions.size() : idx.size()); t += 3) {
    const vec3 p = a.positions[idx.empty() ? t : idx[t]];
    if (std::fabs(p.y - 0.5f) < 1e-4f && std::fabs(p.z) < 1e-4f) {
      out.insert(static_cast<int>(std::lround(p.x)));
    } else if (wheels != nullptr) {
      wheels->push_back(p);
    }
  }
  return out;
}

// Child i of an actor as a mesh node (a failure, and an empty node, when it is none).
const engine::MeshInstance& mesh_child(const engine::Node& actor, size_t i) {
  static const engine::MeshInstance none;
  const auto* mesh = dynamic_cast<const engine::MeshInstance*>(actor.child(i));
  EXPECT_NE(mesh, nullptr) << actor.name() << " child " << i;
  return mesh != nullptr ? *mesh : none;
}

engine::ShaderColor tint_of(const engine::MaterialRef& m) {
  const auto* enamel = dynamic_cast<const engine::ShaderMaterial*>(m.get());
  const auto* c = enamel != nullptr ? enamel->param_as<engine::ShaderColor>("tint") : nullptr;
  return c != nullptr ? *c : engine::ShaderColor{};
}

engine::ShaderColor hex(std::string_view h) { return engine::ShaderColor{furnish::color(h)}; }

// ---- the number-to-keys table ------------------------------------------------------------------

TEST(VehicleActors, NumbersGiveTheirTypesAndKeys) {
  Model m;
  struct Row {
    int number;
    int service;
    bool coach;
    int shell;  // -1: no "shell"
    const char* tail;
    float glow;
    size_t children;
  };
  // Ordinary car: floor pan + 6 finishes; taxi: + the sign; van and bike: body + tail lamps; bus:
  // body, windows, two leaves, tail lamps.
  const Row rows[] = {
      {0, 0, false, 0, "e83a27", 0.63f, 7},  {1, 1, false, 0, "e83a27", 0.63f, 8},
      {2, 0, false, 2, "e83a27", 0.63f, 7},  {3, 2, true, -1, "fc3221", 0.56f, 5},
      {4, 0, false, 4, "e83a27", 0.63f, 7},  {5, 1, false, 0, "e83a27", 0.63f, 8},
      {6, 3, false, -1, "fc3221", 0.56f, 2}, {7, 0, false, 1, "e83a27", 0.63f, 7},
      {8, 4, false, -1, "fc3221", 0.56f, 2}, {9, 2, false, -1, "fc3221", 0.56f, 2},
      {10, 0, false, 4, "e83a27", 0.63f, 7}, {12, 0, false, 0, "e83a27", 0.63f, 7},
      {17, 0, false, 5, "e83a27", 0.63f, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("number " + std::to_string(r.number));
    std::unique_ptr<engine::Node> actor = m.car.street(m.data, r.number);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor_keys::service(*actor), r.service);
    EXPECT_EQ(actor->has_meta("service"), r.service != 0);  // ordinary cars carry none
    EXPECT_EQ(actor_keys::coach(*actor), r.coach);
    EXPECT_EQ(actor->has_meta("coach"), r.coach);
    EXPECT_EQ(actor->has_meta("shell"), r.shell >= 0);
    if (r.shell >= 0) {
      EXPECT_EQ(actor_keys::shell(*actor), r.shell);
    }
    EXPECT_EQ(actor->has_meta("leaves"), r.coach);
    engine::StandardMaterial* tail = actor_keys::brake_lights(*actor);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->albedo, furnish::color(r.tail));
    EXPECT_FLOAT_EQ(tail->emission_energy, r.glow);
    EXPECT_FLOAT_EQ(tail->metallic, 0.13f);
    EXPECT_FLOAT_EQ(tail->roughness, 0.21f);
    EXPECT_EQ(actor->child_count(), r.children);
    EXPECT_FALSE(actor->has_meta("road_speed"));  // traffic sets it when it moves the vehicle
  }
  // Every actor has a tail finish of its own.
  auto a = m.car.street(m.data, 0), b = m.car.street(m.data, 0);
  EXPECT_NE(actor_keys::brake_lights(*a), actor_keys::brake_lights(*b));
}

TEST(VehicleActors, OrdinaryCarsByVariantPaintAndFriendsTint) {
  Model m;
  struct Row {
    int number, tint, variant;
    const char* paint;
  };
  const Row rows[] = {{10, -1, 4, "61726e"}, {12, -1, 0, "913043"}, {7, -1, 1, "314360"}, {3, -1, 3, "ce6633"},
                      {5, 3, 5, "8997ff"},   {0, 2, 0, "ffc859"},   {2, 6, 2, "f0e5cd"},  {2, -2, 2, "f0e5cd"},
                      {8, 1000, 2, "f0e5cd"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.number) + " tint " + std::to_string(r.tint));
    std::unique_ptr<engine::Node> car = m.car.traffic(m.data, r.number, r.tint);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(actor_keys::shell(*car), r.variant);
    EXPECT_FALSE(car->has_meta("service"));
    ASSERT_EQ(car->child_count(), 7u);
    // The floor pan first, hidden, then one node per finish.
    const engine::MeshInstance& pan = mesh_child(*car, 0);
    EXPECT_TRUE(actor_keys::flag(pan, "undertray"));
    EXPECT_FALSE(pan.visible);
    EXPECT_EQ(pan.mesh, m.car.underside);
    EXPECT_EQ(pan.visibility_range_end, 76.0f);
    const engine::MeshInstance& body = mesh_child(*car, 1);
    EXPECT_TRUE(actor_keys::flag(body, "coachwork"));
    EXPECT_EQ(tint_of(body.material_override), hex(r.paint));
    for (size_t i = 2; i < 7; ++i) EXPECT_FALSE(mesh_child(*car, i).has_meta("coachwork"));
  }
  // The friends' and the traffic paints are the car model's own, shared by every car.
  EXPECT_EQ(mesh_child(*m.car.traffic(m.data, 5, 3), 1).material_override, m.car.peer_paints[3]);
  EXPECT_EQ(mesh_child(*m.car.traffic(m.data, 11), 1).material_override, m.car.traffic_paints[5]);
  // No car for a negative number, from either operation.
  EXPECT_EQ(m.car.traffic(m.data, -1), nullptr);
  EXPECT_EQ(m.car.traffic(m.data, -7, 2), nullptr);
  EXPECT_EQ(m.car.street(m.data, -3), nullptr);
  EXPECT_EQ(m.car.street(m.data, -3, true), nullptr);
}

TEST(VehicleActors, OrdinaryCarPartsMergedSlotsFinishesAndRanges) {
  Model m;
  for (int variant = 0; variant < fastback::STYLES; ++variant) {
    SCOPED_TRACE("variant " + std::to_string(variant));
    std::unique_ptr<engine::Node> car = m.car.traffic(m.data, variant + 6);
    auto slot = [&](int s) { return fastback::panel_slot(variant, s); };
    std::vector<vec3> wheels;
    const std::set<int> seats = variant == 5 ? std::set<int>{town::SEATS} : std::set<int>{};
    std::set<int> trim{slot(10), slot(16), 21};
    trim.insert(seats.begin(), seats.end());
    EXPECT_EQ(slots_in(mesh_child(*car, 1).mesh), (std::set<int>{slot(4), 14}));
    EXPECT_EQ(slots_in(mesh_child(*car, 2).mesh), (std::set<int>{slot(7), slot(15)}));
    EXPECT_EQ(slots_in(mesh_child(*car, 3).mesh), trim);  // a friend's open car shows its seats
    EXPECT_EQ(slots_in(mesh_child(*car, 4).mesh, &wheels), (std::set<int>{slot(11)}));
    EXPECT_EQ(mesh_child(*car, 5).mesh, m.data.mesh(slot(12)));  // lamps as the variant has them
    EXPECT_EQ(mesh_child(*car, 6).mesh, m.data.mesh(slot(13)));

    // Four rims of design 0 at the wheels, the right-hand pair (negative x) turned half a turn: the
    // corner (18, 0.5, 0) lands at (x ∓ 18, 0.857, z).
    ASSERT_EQ(wheels.size(), 4u);
    std::set<std::pair<int, int>> spots;
    for (const vec3& p : wheels) {
      EXPECT_NEAR(p.y, 0.857f, 1e-4f);
      const float x = p.x < 0.0f ? p.x + 18.0f : p.x - 18.0f;
      spots.insert({static_cast<int>(std::lround(x * 1000.0f)), static_cast<int>(std::lround(p.z * 1000.0f))});
    }
    EXPECT_EQ(spots, (std::set<std::pair<int, int>>{{-869, -1400}, {-869, 1400}, {869, -1400}, {869, 1400}}));

    // Finishes, ranges and shadows of the six nodes.
    const engine::MaterialRef finishes[] = {nullptr, m.car.glass, m.car.trim, m.car.alloy, nullptr, m.car.headlamp};
    for (size_t i = 1; i < 7; ++i) {
      const engine::MeshInstance& node = mesh_child(*car, i);
      if (finishes[i - 1]) {
        EXPECT_EQ(node.material_override, finishes[i - 1]) << i;
      }
      EXPECT_EQ(node.visibility_range_end, i == 4 ? 100.0f : 470.0f) << i;
      EXPECT_EQ(node.cast_shadow == engine::ShadowCasting::off, i >= 4) << i;
    }
    EXPECT_EQ(mesh_child(*car, 5).material_override.get(), actor_keys::brake_lights(*car));
  }
}

TEST(VehicleActors, ServiceVehiclePartsAndTheBusLeaves) {
  Model m;
  // The taxi: the ordinary car of variant 0 in friends' paint 2 with the roof sign as its last child.
  std::unique_ptr<engine::Node> taxi = m.car.street(m.data, 1);
  EXPECT_EQ(actor_keys::shell(*taxi), 0);
  EXPECT_TRUE(actor_keys::flag(mesh_child(*taxi, 0), "undertray"));
  EXPECT_TRUE(actor_keys::flag(mesh_child(*taxi, 1), "coachwork"));
  EXPECT_EQ(tint_of(mesh_child(*taxi, 1).material_override), hex("ffc859"));
  EXPECT_EQ(mesh_child(*taxi, 7).mesh, m.car.commercial.at(fleet::TAXI_SIGN));
  EXPECT_EQ(mesh_child(*taxi, 7).visibility_range_end, 470.0f);
  EXPECT_EQ(taxi->name(), "street_1");

  // The bus: body, windows in the glass enamel, the two leaves (the one at z = -0.322 first), lamps.
  std::unique_ptr<engine::Node> bus = m.car.street(m.data, 3);
  EXPECT_EQ(mesh_child(*bus, 0).mesh, m.car.commercial.at(fleet::BUS_BODY));
  EXPECT_EQ(mesh_child(*bus, 0).material_override, nullptr);
  EXPECT_EQ(mesh_child(*bus, 1).mesh, m.car.commercial.at(fleet::BUS_WINDOWS));
  EXPECT_EQ(mesh_child(*bus, 1).material_override, m.car.glass);
  const std::vector<engine::Node*> leaves = actor_keys::nodes(*bus, "leaves");
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0], bus->child(2));
  EXPECT_EQ(leaves[1], bus->child(3));
  EXPECT_EQ(leaves[0]->position(), vec3(-1.11f, 0.0f, -0.322f));
  EXPECT_EQ(leaves[1]->position(), vec3(-1.11f, 0.0f, 0.322f));
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(mesh_child(*bus, i).visibility_range_end, 144.0f);
  EXPECT_EQ(mesh_child(*bus, 2).mesh, m.car.commercial.at(fleet::BUS_LEAF));

  // Tail lamps in the vehicle's own finish within 130 m: two on the vans and the bus, one on the bike.
  struct Lamps {
    int number;
    size_t child;
    std::vector<vec3> centres;
  };
  const Lamps rows[] = {{3, 4, {vec3(-0.858f, 0.858f, -4.06f), vec3(0.858f, 0.858f, -4.06f)}},
                        {6, 1, {vec3(-0.858f, 0.681f, -2.548f), vec3(0.858f, 0.681f, -2.548f)}},
                        {9, 1, {vec3(-0.858f, 0.681f, -2.548f), vec3(0.858f, 0.681f, -2.548f)}},
                        {8, 1, {vec3(0.0f, 0.801f, -0.753f)}}};
  for (const Lamps& r : rows) {
    SCOPED_TRACE("number " + std::to_string(r.number));
    std::unique_ptr<engine::Node> v = m.car.street(m.data, r.number);
    const engine::MeshInstance& lamps = mesh_child(*v, r.child);
    ASSERT_NE(lamps.mesh, nullptr);
    EXPECT_EQ(lamps.material_override.get(), actor_keys::brake_lights(*v));
    EXPECT_EQ(lamps.visibility_range_end, 130.0f);
    const engine::AABB box = engine::mesh_aabb(*lamps.mesh);
    const float width = r.centres.size() == 1 ? 0.28f : 0.214f;
    EXPECT_NEAR(box.size.x, r.centres.size() == 1 ? width : 2.0f * 0.858f + width, 1e-4f);
    EXPECT_NEAR(box.position.y + 0.5f * box.size.y, r.centres[0].y, 1e-4f);
    EXPECT_NEAR(box.position.z + 0.5f * box.size.z, r.centres[0].z, 1e-4f);
    EXPECT_EQ(mesh_child(*v, 0).visibility_range_end, 470.0f);
  }
}

TEST(VehicleActors, MarkersCarryOnlyTheirKeys) {
  fastback bare;  // the live map tab never builds the car model
  const town empty(std::make_shared<engine::Resource>());
  for (int number = 0; number < 10; ++number) {
    SCOPED_TRACE("number " + std::to_string(number));
    std::unique_ptr<engine::Node> marker = bare.street(empty, number, true);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->child_count(), 0u);
    ASSERT_TRUE(marker->has_meta("service"));  // 0 too, on an ordinary car
    EXPECT_EQ(actor_keys::service(*marker), fastback::service_of(number));
    EXPECT_EQ(marker->has_meta("coach"), number == 3);
    engine::StandardMaterial* blank = actor_keys::brake_lights(*marker);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->albedo, vec4(1.0f));
    EXPECT_FALSE(marker->has_meta("shell"));
  }
  EXPECT_EQ(actor_keys::service(*bare.street(empty, 8, true)), 4);
  EXPECT_TRUE(bare.commercial.empty());
  EXPECT_TRUE(bare.traffic_meshes.empty());
}

// ---- caches ------------------------------------------------------------------------------------

TEST(VehicleActors, EachMeshIsBuiltOnceAndShared) {
  Model m;
  EXPECT_TRUE(m.car.commercial.empty());
  EXPECT_TRUE(m.car.traffic_meshes.empty());

  // A second car of a variant builds nothing and shares the first one's meshes.
  std::unique_ptr<engine::Node> a = m.car.street(m.data, 4);
  ASSERT_EQ(m.car.traffic_meshes.size(), 1u);
  const std::map<int, engine::MeshRef> merged = m.car.traffic_meshes.at(4);
  EXPECT_EQ(merged.size(), 4u);
  for (int slot : {4, 7, 10, 11}) EXPECT_NE(merged.at(slot), nullptr) << slot;
  std::unique_ptr<engine::Node> b = m.car.traffic(m.data, 10, 1);  // variant 4 in a friend's paint
  EXPECT_EQ(m.car.traffic_meshes.size(), 1u);
  EXPECT_EQ(m.car.traffic_meshes.at(4), merged);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(mesh_child(*a, i).mesh, mesh_child(*b, i).mesh) << i;

  // The taxi merges variant 0 once; a second taxi, and a second bus, build no mesh.
  auto taxi = m.car.street(m.data, 1);
  auto bus = m.car.street(m.data, 3);
  const std::map<int, engine::MeshRef> kinds = m.car.commercial;
  EXPECT_EQ(kinds.size(), 4u);  // sign, bus body, leaf, windows
  const auto lamps = m.car.service_lamps;
  auto taxi2 = m.car.street(m.data, 5);
  auto bus2 = m.car.street(m.data, 3);
  EXPECT_EQ(m.car.commercial, kinds);
  EXPECT_EQ(m.car.service_lamps, lamps);
  EXPECT_EQ(m.car.traffic_meshes.size(), 2u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(mesh_child(*bus, i).mesh, mesh_child(*bus2, i).mesh) << i;
  EXPECT_EQ(mesh_child(*bus2, 2).mesh, mesh_child(*bus2, 3).mesh);  // both leaves, one mesh

  // The side streets' first six (numbers 5..10) add the box truck, bike and minibus once each.
  for (int n = 5; n <= 10; ++n) m.car.street(m.data, n);
  for (int n = 5; n <= 10; ++n) m.car.street(m.data, n);
  EXPECT_EQ(m.car.commercial.size(), 7u);
  std::set<const engine::Mesh*> distinct;
  for (const auto& [kind, mesh] : m.car.commercial) {
    ASSERT_NE(mesh, nullptr) << kind;
    distinct.insert(mesh.get());
  }
  EXPECT_EQ(distinct.size(), 7u);
}

TEST(VehicleActors, MissingSlotsAreReportedOncePerVariant) {
  Model m;
  m.data.meshes[13] = nullptr;
  m.data.meshes[21] = nullptr;
  testing::internal::CaptureStderr();
  std::unique_ptr<engine::Node> first = m.car.traffic(m.data, 0), second = m.car.traffic(m.data, 6);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "car model: traffic variant 0 without mesh slots 21 13\n");
  // The gaps draw nothing; the rest of the car is there.
  EXPECT_EQ(mesh_child(*second, 6).mesh, nullptr);
  EXPECT_EQ(slots_in(mesh_child(*second, 3).mesh), (std::set<int>{10, 16}));
}

// ---- the service meshes ------------------------------------------------------------------------

struct Bounds {
  vec3 low, high;
};
Bounds bounds(const engine::MeshRef& mesh) {
  const engine::AABB b = engine::mesh_aabb(*mesh);
  return {b.position, b.position + b.size};
}

TEST(FleetMeshes, OutlinesOfEveryKind) {
  struct Row {
    const char* what;
    engine::MeshRef mesh;
    vec3 low, high;  // expected bounds, within 2 cm
  };
  // The bus's mirrors and the vans' mirrors reach out past the bodies; the bike's bar is its widest part.
  const Row rows[] = {
      {"taxi sign", fleet().create(1), vec3(-0.3105f, 1.38f, -0.137f), vec3(0.3105f, 1.6355f, 0.137f)},
      {"minibus", fleet().create(2), vec3(-1.187f, 0.0f, -2.615f), vec3(1.187f, 2.674f, 2.615f)},
      {"box truck", fleet().create(3), vec3(-1.187f, 0.0f, -2.615f), vec3(1.187f, 2.731f, 2.615f)},
      {"courier bike", fleet().create(4), vec3(-0.4195f, 0.0f, -1.052f), vec3(0.4195f, 1.8f, 1.046f)},
      {"city bus", fleet().coach(), vec3(-1.373f, 0.0f, -4.065f), vec3(1.373f, 2.7875f, 4.103f)},
      {"bus leaf", fleet().coach_leaf(), vec3(-0.06f, 0.469f, -0.3185f), vec3(0.025f, 2.381f, 0.3185f)},
      {"bus windows", fleet().coach_windows(), vec3(-1.1145f, 1.256f, -4.0545f), vec3(1.1145f, 2.396f, 4.02f)},
      {"map bus", fleet().survey_coach(), vec3(-1.174f, -0.01f, -4.056f), vec3(1.174f, 2.763f, 4.056f)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(r.mesh, nullptr);
    const Bounds b = bounds(r.mesh);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.low[k], r.low[k], 0.02f) << "low " << k;
      EXPECT_NEAR(b.high[k], r.high[k], 0.02f) << "high " << k;
    }
  }
}

TEST(FleetMeshes, WheelsSitOnTheGroundAndTurnAboutTheirAxle) {
  for (bool bike : {false, true}) {
    fleet kit;
    kit.wheel(0.951f, 1.54f, bike);
    const Bounds b = bounds(kit.bake());
    const float r = bike ? fleet::BIKE_R : fleet::WHEEL_R;
    EXPECT_NEAR(b.low.y, 0.0f, 1e-4f);
    EXPECT_NEAR(b.high.y, 2.0f * r, 1e-4f);
    EXPECT_NEAR(b.high.z - b.low.z, 2.0f * r, 1e-4f);
    EXPECT_NEAR(b.high.x - b.low.x, 0.209f, 1e-4f);  // the hub is the widest of the three discs
    EXPECT_NEAR(0.5f * (b.low.x + b.high.x), 0.951f, 1e-4f);
  }
}

TEST(FleetMeshes, ColoursOfTheBodiesAndTheMapBusDoors) {
  auto count = [](const engine::MeshRef& mesh, std::string_view colour) {
    const vec4 c = furnish::color(colour);
    const auto& cs = mesh->surfaces[0].arrays.colors;
    return std::count(cs.begin(), cs.end(), c);
  };
  // The lower body (its corner at (0.99, 0.33, 2.54)) is teal on the minibus, white on the box
  // truck; only the truck has the ribs.
  const engine::MeshRef minibus = fleet().create(2), truck = fleet().create(3);
  auto colour_at = [](const engine::MeshRef& mesh, const vec3& p) {
    const auto& a = mesh->surfaces[0].arrays;
    for (size_t i = 0; i < a.positions.size(); ++i) {
      if (glm::distance(a.positions[i], p) < 1e-4f) return a.colors[i];
    }
    return vec4(-1.0f);
  };
  EXPECT_EQ(colour_at(minibus, vec3(0.99f, 0.33f, 2.54f)), furnish::color(fleet::TEAL));
  EXPECT_EQ(colour_at(truck, vec3(0.99f, 0.33f, 2.54f)), furnish::color(fleet::WHITE));
  EXPECT_EQ(count(minibus, "c4c6bf"), 0);
  EXPECT_EQ(count(truck, "c4c6bf"), 17 * 24);  // 17 ribs of 24 box corners
  // The map bus: magenta on the two door panels on the right (x -1.145..-1.085) and nowhere else.
  const engine::MeshRef map_bus = fleet().survey_coach();
  const auto& a = map_bus->surfaces[0].arrays;
  const vec4 magenta = furnish::color(fleet::MAGENTA);
  size_t on_doors = 0;
  for (size_t i = 0; i < a.positions.size(); ++i) {
    if (a.colors[i] != magenta) continue;
    const vec3& p = a.positions[i];
    EXPECT_NEAR(p.x, -1.115f, 0.031f);
    EXPECT_LE(std::fabs(p.z), 0.32f + 0.312f + 1e-4f);
    ++on_doors;
  }
  EXPECT_EQ(on_doors, 2u * 24u);
  for (const engine::MeshRef& other : {fleet().coach(), fleet().create(2), fleet().coach_leaf()}) {
    EXPECT_EQ(count(other, fleet::MAGENTA), 0);
  }
}

}  // namespace
}  // namespace city
