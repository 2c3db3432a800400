// The player's car model: assembly from a small district of slot meshes, body styles and rims,
// tuning, road dirt, the hit table of dents and cracks, repairs, lamps and the per-step animation,
// read back from the materials and nodes the model makes.
#include "vehicles/fastback.h"

#include <glm/gtx/string_cast.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "core/furnish.h"
#include "engine/data/resource.h"
#include "engine/render/gl_context.h"
#include "engine/render/shader_program.h"
#include "engine/scene/mesh_tools.h"
#include "vehicles/handling.h"
#include "tests/fixtures/city_archive.h"
#include "tests/support/must_run.h"

namespace city {
namespace {

using engine::vec3;
using engine::vec4;

constexpr float STEP = 1.0f / 60.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One triangle named after its slot, so a node's mesh tells which slot it came from.
engine::MeshRef slot_mesh(int slot) {
  engine::SurfaceArrays a;
  a.positions = {vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f)};
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->surfaces.push_back(engine::Surface{a, nullptr});
  mesh->name = "slot " + std::to_string(slot);
  return mesh;
}

// A district whose `meshes` hold every car slot, except the ones listed as missing.
town district(std::initializer_list<int> missing = {}) {
  town t(std::make_shared<engine::Resource>());
  t.meshes.resize(town::DISTRICT_SLOTS);
  for (int slot = 0; slot < town::DISTRICT_SLOTS; ++slot) t.meshes[static_cast<size_t>(slot)] = slot_mesh(slot);
  for (int slot : missing) t.meshes[static_cast<size_t>(slot)] = nullptr;
  return t;
}

std::string slot_of(const engine::MeshInstance* node) {
  return node != nullptr && node->mesh ? node->mesh->name : "none";
}

std::string name(int slot) { return "slot " + std::to_string(slot); }

std::vector<vec4> param4(const engine::ShaderMaterialRef& m, const char* key) {
  const auto* v = m ? m->param_as<std::vector<vec4>>(key) : nullptr;
  return v != nullptr ? *v : std::vector<vec4>{};
}

float param_f(const engine::ShaderMaterialRef& m, const char* key) {
  const float* v = m ? m->param_as<float>(key) : nullptr;
  return v != nullptr ? *v : NaN;
}

template <class T>
std::optional<T> get(const engine::ShaderMaterialRef& m, const char* key) {
  const T* v = m ? m->param_as<T>(key) : nullptr;
  if (v == nullptr) return std::nullopt;
  return *v;
}

const std::vector<vec4> ZERO3(3, vec4(0.0f));

// A built car on a district of all slots; stderr of the build kept.
struct Built {
  fastback car;
  std::string log;
  explicit Built(const town& t = district(), int paint = 0) {
    testing::internal::CaptureStderr();
    car.build(t, paint);
    log = testing::internal::GetCapturedStderr();
  }
};

bool near(const vec4& a, const vec4& b, float eps = 1e-4f) { return glm::distance(a, b) < eps; }
bool near3(const vec3& a, const vec3& b, float eps = 1e-4f) { return glm::distance(a, b) < eps; }

// ---- assembly --------------------------------------------------------------------------------------

TEST(FastbackModelBuild, PlacesEveryPartFromTheDistrictSlots) {
  Built b(district(), 3);
  fastback& car = b.car;
  EXPECT_EQ(b.log, "");
  ASSERT_NE(car.paint, nullptr);
  EXPECT_EQ(car.paint->program(), "enamel");
  EXPECT_EQ(get<engine::ShaderColor>(car.paint, "tint"), engine::ShaderColor{furnish::color("8997ff")});

  // Panels in style 0 with their finishes; the door's hang under the hinge, offset back into place.
  ASSERT_EQ(car.panels.size(), fastback::PANEL_SLOTS.size());
  ASSERT_NE(car.hinge, nullptr);
  EXPECT_EQ(car.hinge->parent(), &car);
  EXPECT_TRUE(near3(car.hinge->position(), vec3(0.94f, 0.39f, 0.76f)));
  EXPECT_EQ(car.door_hinge, car.hinge);
  for (int slot : fastback::PANEL_SLOTS) {
    const engine::MeshInstance* panel = car.panels.at(slot);
    EXPECT_EQ(slot_of(panel), name(slot));
    const bool door = slot >= 14 && slot <= 16;
    EXPECT_EQ(panel->parent(), door ? car.hinge : static_cast<engine::Node*>(&car)) << slot;
    if (door) {
      EXPECT_TRUE(near3(panel->global_transform().origin, vec3(0.0f))) << slot;
    }
    EXPECT_EQ(panel->cast_shadow == engine::ShadowCasting::off, slot == 7 || slot == 15) << slot;
    EXPECT_EQ(panel->visible, slot != 19 && slot != 20) << slot;
  }
  EXPECT_EQ(car.panels.at(4)->material_override, car.paint);
  EXPECT_EQ(car.panels.at(14)->material_override, car.paint);
  EXPECT_EQ(car.panels.at(7)->material_override, car.windows);
  EXPECT_EQ(car.panels.at(15)->material_override, car.windows);
  EXPECT_EQ(car.panels.at(10)->material_override, car.inners[0]);
  EXPECT_EQ(car.panels.at(11)->material_override, car.inners[1]);
  EXPECT_EQ(car.panels.at(16)->material_override, car.inners[2]);
  EXPECT_EQ(car.panels.at(12)->material_override, car.rear);
  EXPECT_EQ(car.panels.at(19)->material_override, car.amber);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(get<bool>(car.inners[i], "lining"), true);
    EXPECT_EQ(get<engine::ShaderColor>(car.inners[i], "tint"),
              engine::ShaderColor{furnish::color(i == 1 ? "c3cfda" : "19202a")});
  }
  EXPECT_EQ(car.signals[0], car.panels.at(19));
  EXPECT_EQ(car.signals[1], car.panels.at(20));

  // Wheels: right rear, right front, left rear, left front; tyre and rim on each spinning axle, the
  // right wheels' parts turned to face outward.
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_NE(car.wheels[i], nullptr);
    EXPECT_TRUE(near3(car.wheels[i]->position(), vec3(fastback::WHEEL_SPOTS[i][0], 0.357f, fastback::WHEEL_SPOTS[i][1])));
    ASSERT_NE(car.rotors[i], nullptr);
    EXPECT_EQ(car.rotors[i]->parent(), car.wheels[i]);
    EXPECT_EQ(car.rims[i]->parent(), car.rotors[i]);
    EXPECT_EQ(slot_of(car.rims[i]), name(18));
    EXPECT_EQ(car.rims[i]->material_override, car.alloy);
    const bool right = i < 2;
    int tyres = 0;
    for (const auto& child : car.rotors[i]->children()) {
      const auto* mesh = dynamic_cast<const engine::MeshInstance*>(child.get());
      ASSERT_NE(mesh, nullptr);
      if (slot_of(mesh) == name(17)) ++tyres;
      // Outer face outward: the part's x axis points away from the car's centre line.
      EXPECT_NEAR(mesh->transform.basis[0].x, right ? -1.0f : 1.0f, 1e-5f) << i;
    }
    EXPECT_EQ(tyres, 1);
  }

  // Cabin: seats, steering wheel, the two needle pivots; plate; hidden floor pan and sport kit.
  ASSERT_NE(car.helm, nullptr);
  EXPECT_EQ(slot_of(car.helm), name(24));
  EXPECT_EQ(car.helm->material_override, car.trim);
  EXPECT_EQ(car.helm->visibility_range_end, 28.0f);
  EXPECT_TRUE(near3(car.helm->position(), vec3(0.36f, 0.958f, 0.418f)));
  EXPECT_EQ(car.steering_wheel, car.helm);
  bool seats = false;
  for (const auto& child : car.children()) {
    const auto* mesh = dynamic_cast<const engine::MeshInstance*>(child.get());
    if (mesh != nullptr && slot_of(mesh) == name(23)) {
      seats = mesh->material_override == car.upholstery && mesh->visibility_range_end == 32.0f;
    }
  }
  EXPECT_TRUE(seats);
  for (engine::Node* dial : car.dials) {
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->parent(), &car);
  }
  EXPECT_LT(car.dials[0]->position().x, car.dials[1]->position().x);  // speed gauge first
  ASSERT_NE(car.plate, nullptr);
  EXPECT_EQ(car.plate->text, "ZUVENTA");
  EXPECT_EQ(car.plate->font_size, 56);
  EXPECT_NEAR(car.plate->transform.basis[2].z, -1.0f, 1e-5f);  // reads from behind
  ASSERT_NE(car.floor_pan, nullptr);
  EXPECT_FALSE(car.floor_pan->visible);
  EXPECT_EQ(car.floor_pan->mesh, car.underside);
  ASSERT_NE(car.skirt, nullptr);
  EXPECT_FALSE(car.skirt->visible);
  EXPECT_EQ(car.skirt->mesh, nullptr);
  EXPECT_EQ(car.style, 0);
  EXPECT_EQ(car.rim_style, 0);
}

TEST(FastbackModelBuild, MissingSlotsAreSkippedWithOneErrorLine) {
  for (const town& t : {district({4, 7, 17, 19, 24}), town(std::make_shared<engine::Resource>())}) {
    Built b(t);
    fastback& car = b.car;
    EXPECT_EQ(std::count(b.log.begin(), b.log.end(), '\n'), 1) << b.log;
    // Every node is still there, so nothing that holds one can crash; the gaps draw nothing.
    ASSERT_NE(car.helm, nullptr);
    EXPECT_EQ(car.helm->mesh, nullptr);
    EXPECT_EQ(car.panels.at(4)->mesh, nullptr);
    EXPECT_NE(car.signals[0], nullptr);
    testing::internal::CaptureStderr();
    car.change_body(3);
    car.change_rims(1);
    car.tick(STEP, 10.0f, 0.5f, true, 1.0);
    car.hit(vec3(1.0f, 0.6f, 0.0f), 12.0f);
    const std::string later = testing::internal::GetCapturedStderr();
    EXPECT_LE(std::count(later.begin(), later.end(), '\n'), 2) << later;
    EXPECT_EQ(car.style, 3);
  }
  // Before `build` nothing that the phone or the physics step calls crashes.
  fastback bare;
  bare.change_body(2);
  bare.change_rims(2);
  bare.tune(nullptr, 1, 1, true);
  bare.spray(STEP, 20.0f, 2);
  bare.tick(STEP, 5.0f, 1.0f, false, 0.5);
  bare.hit(vec3(0.0f, 0.5f, 2.5f), 15.0f);
  bare.repair();
  bare.light_sky(vec3(0.0f, 1.0f, 0.0f), 1, 0.5f);
  bare.reflect_lamps({});
  EXPECT_EQ(bare.style, 2);
}

TEST(FastbackModelBuild, BakedSampleHasEveryPartInPlace) {
  const std::string folder = fixture::baked_folder();  // a plain ctest bakes it first
  if (folder.empty()) CITY_SKIP_MISSING("no baked sample in data/");
  const engine::ResourceResult loaded = engine::load_resource(folder + "/district");
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  Built b{town(loaded.resource)};
  EXPECT_EQ(b.log, "");
  for (int style = 0; style < fastback::STYLES; ++style) {
    b.car.change_body(style);
    for (const auto& [slot, panel] : b.car.panels) {
      ASSERT_NE(panel->mesh, nullptr) << "style " << style << " slot " << slot;
      EXPECT_FALSE(engine::mesh_aabb(*panel->mesh).is_empty()) << style << " " << slot;
    }
  }
  for (int rim = 0; rim < fastback::RIM_DESIGNS; ++rim) {
    b.car.change_rims(rim);
    for (engine::MeshInstance* r : b.car.rims) EXPECT_NE(r->mesh, nullptr);
  }
  EXPECT_NE(b.car.helm->mesh, nullptr);
}

// ---- body styles, rims, tuning ------------------------------------------------------------------

TEST(FastbackModelLooks, BodyStylesAndRimsWrapAndSwapTheirSlots) {
  Built b;
  fastback& car = b.car;
  struct Case {
    int index;
    int style;
  } bodies[] = {{-1, 5}, {6, 0}, {2, 2}, {13, 1}, {-8, 4}, {3, 3}};
  for (const Case& c : bodies) {
    car.change_body(c.index);
    ASSERT_EQ(car.style, c.style) << c.index;
    EXPECT_EQ(car.body_style, c.style);
    for (const auto& [slot, panel] : car.panels) {
      // The table agrees with the district reader's slot layout.
      EXPECT_EQ(fastback::panel_slot(c.style, slot), town::body_slot(c.style, slot)) << c.style << " " << slot;
      EXPECT_EQ(slot_of(panel), name(fastback::panel_slot(c.style, slot))) << c.style << " " << slot;
    }
  }
  car.change_body(2);
  EXPECT_EQ(slot_of(car.panels.at(4)), name(32));
  EXPECT_EQ(slot_of(car.panels.at(10)), name(33));
  EXPECT_EQ(slot_of(car.panels.at(7)), name(7));
  EXPECT_EQ(slot_of(car.panels.at(14)), name(14));  // the door skin is the same in every style
  car.change_body(1);
  EXPECT_EQ(slot_of(car.panels.at(13)), name(13));  // headlamps swap only in styles 3 to 5
  EXPECT_EQ(slot_of(car.panels.at(16)), name(31));
  EXPECT_EQ(slot_of(b.car.panels.at(19)), name(19));

  struct Rim {
    int index;
    int design;
    int slot;
  } rims[] = {{4, 1, 36}, {-1, 2, 37}, {3, 0, 18}, {2, 2, 37}};
  for (const Rim& r : rims) {
    car.change_rims(r.index);
    EXPECT_EQ(car.rim_style, r.design);
    for (engine::MeshInstance* rim : car.rims) EXPECT_EQ(slot_of(rim), name(r.slot)) << r.index;
  }
  EXPECT_EQ(car.style, 1);  // rims leave the body alone
}

TEST(FastbackModelLooks, TuneWrapsTintAndGlowAndBuildsTheSportKitOnce) {
  Built b;
  fastback& car = b.car;
  auto road = std::make_shared<engine::ShaderMaterial>("road");
  struct Case {
    int film, glow;
    int glass_id, light_id;
  } cases[] = {{5, 0, 1, 0}, {-1, -1, 3, 3}, {2, 6, 2, 2}, {4, 1, 0, 1}};
  for (const Case& c : cases) {
    car.tune(road, c.film, c.glow, false);
    EXPECT_EQ(car.glass_id, c.glass_id);
    EXPECT_EQ(car.light_id, c.light_id);
    EXPECT_FLOAT_EQ(param_f(car.windows, "tint"), 0.16f * static_cast<float>(c.glass_id));
    const auto& g = fastback::GLOW[static_cast<size_t>(c.light_id)];
    EXPECT_EQ(get<engine::ShaderColor>(road, "underbody"), (engine::ShaderColor{vec4(g[0], g[1], g[2], 1.0f)}));
  }
  EXPECT_EQ(get<engine::ShaderColor>(road, "underbody"), fastback::underglow(1));
  EXPECT_EQ(fastback::underglow(0).rgba, vec4(0.0f, 0.0f, 0.0f, 1.0f));

  EXPECT_FALSE(car.skirt->visible);
  EXPECT_EQ(car.skirt->mesh, nullptr);
  car.tune(nullptr, 0, 0, true);  // no road material: the rest still applies
  ASSERT_NE(car.skirt->mesh, nullptr);
  EXPECT_TRUE(car.skirt->visible);
  const engine::MeshRef kit = car.skirt->mesh;
  EXPECT_GT(kit->surfaces[0].arrays.triangle_count(), 0u);
  car.tune(road, 0, 0, false);
  EXPECT_FALSE(car.skirt->visible);
  car.tune(road, 0, 0, true);
  EXPECT_EQ(car.skirt->mesh, kit);  // built once, then reused
}

TEST(FastbackModelLooks, FinishesAndTheLightOfTheCity) {
  Built b;
  fastback& car = b.car;
  struct Solid {
    engine::StandardMaterialRef finish;
    const char* hex;
    float metallic, roughness, emission;
  } solids[] = {{car.trim, "19202a", 0.31f, 0.32f, 0.0f},   {car.alloy, "c3cfda", 0.69f, 0.22f, 0.0f},
                {car.rear, "ff2414", 0.13f, 0.21f, 0.9f},    {car.headlamp, "f0f8ff", 0.05f, 0.17f, 2.4f},
                {car.tyre, "171b20", 0.03f, 0.86f, 0.0f},    {car.amber, "ff972f", 0.07f, 0.27f, 2.1f}};
  for (const Solid& s : solids) {
    ASSERT_NE(s.finish, nullptr) << s.hex;
    EXPECT_EQ(s.finish->albedo, furnish::color(s.hex));
    EXPECT_FLOAT_EQ(s.finish->metallic, s.metallic);
    EXPECT_FLOAT_EQ(s.finish->roughness, s.roughness);
    EXPECT_TRUE(s.finish->double_sided);
    EXPECT_TRUE(s.finish->emission_enabled) << s.hex;  // always, on the compatibility renderer
    EXPECT_EQ(s.finish->emission, vec3(furnish::color(s.hex)));
    EXPECT_FLOAT_EQ(s.finish->emission_energy, s.emission);
  }
  ASSERT_NE(car.backing, nullptr);
  EXPECT_EQ(car.backing->emission, vec3(furnish::color("eff6ff")));
  EXPECT_EQ(car.backing->albedo, furnish::color("b7cbd7"));
  EXPECT_EQ(get<bool>(car.glass, "glass"), true);
  EXPECT_EQ(car.finishes.at(7), car.glass);
  EXPECT_EQ(car.finishes.at(21), car.trim);
  EXPECT_EQ(car.finishes.at(18), car.alloy);
  EXPECT_EQ(car.finishes.at(13), car.headlamp);
  for (size_t i = 0; i < fastback::PAINTS; ++i) {
    EXPECT_EQ(get<engine::ShaderColor>(car.peer_paints[i], "tint"),
              engine::ShaderColor{furnish::color(fastback::PALETTE[i])});
    EXPECT_EQ(get<engine::ShaderColor>(car.traffic_paints[i], "tint"),
              engine::ShaderColor{furnish::color(fastback::TRAFFIC[i])});
  }

  // Sun and clouds reach every shared enamel; the skyline and the lamps only paint and windows.
  car.light_sky(vec3(0.517f, 0.755f, -0.404f), 1, 0.86f);
  std::vector<engine::ShaderMaterialRef> lit{car.paint, car.windows, car.glass};
  lit.insert(lit.end(), car.inners.begin(), car.inners.end());
  lit.insert(lit.end(), car.peer_paints.begin(), car.peer_paints.end());
  lit.insert(lit.end(), car.traffic_paints.begin(), car.traffic_paints.end());
  for (const auto& m : lit) {
    EXPECT_FLOAT_EQ(param_f(m, "glare"), 1.0f - 0.94f * 0.86f);
    EXPECT_EQ(get<int>(m, "period"), 1);
    EXPECT_EQ(get<vec3>(m, "light_dir"), vec3(0.517f, 0.755f, -0.404f));
  }
  const auto horizon = std::make_shared<engine::Texture>();
  car.bind_skyline(horizon);
  const std::vector<vec3> pool{vec3(1, 5, 2), vec3(3, 5, 4), vec3(0, -1000, 0), vec3(7, 5, 8), vec3(9, 5, 9),
                               vec3(0, -1000, 0), vec3(0, -1000, 0), vec3(0, -1000, 0)};
  car.reflect_lamps(pool);
  for (const auto& m : {car.paint, car.windows}) {
    EXPECT_EQ(get<engine::TextureRef>(m, "city_profile"), horizon);
    EXPECT_EQ(get<bool>(m, "local_coat"), true);
    EXPECT_EQ(get<std::vector<vec3>>(m, "street_glints"), std::vector<vec3>(pool.begin(), pool.begin() + 4));
  }
  EXPECT_EQ(get<bool>(car.glass, "local_coat"), false);
  car.bind_skyline(nullptr);
  car.reflect_lamps({vec3(1, 5, 2)});
  EXPECT_EQ(get<bool>(car.paint, "local_coat"), false);
  EXPECT_EQ(get<std::vector<vec3>>(car.windows, "street_glints"),
            (std::vector<vec3>{vec3(1, 5, 2), vec3(0, -1000, 0), vec3(0, -1000, 0), vec3(0, -1000, 0)}));
}

// ---- road dirt ------------------------------------------------------------------------------------

TEST(FastbackModelFilm, SettlesAndClearsAtItsRatesAndReachesThePaintOnlyOnChange) {
  Built b;
  fastback& car = b.car;
  // Rain at 18 m/s or more settles at 0.4.
  for (int i = 0; i < 60 * 30; ++i) car.spray(STEP, 25.0f, 1);
  EXPECT_NEAR(car.road_film, 0.4f, 1e-5f);
  EXPECT_FLOAT_EQ(param_f(car.paint, "road_film"), std::round(0.4f * 32.0f) / 32.0f);
  // Snow builds a full film in about 10.8 s at full pace.
  car.repair();
  float seconds = 0.0f;
  while (car.road_film < 1.0f && seconds < 60.0f) {
    car.spray(STEP, -20.0f, 2);
    seconds += STEP;
  }
  EXPECT_NEAR(seconds, 10.75f, 0.05f);
  EXPECT_FLOAT_EQ(param_f(car.paint, "road_film"), 1.0f);
  // A dry road clears a full film in about 83 s.
  seconds = 0.0f;
  while (car.road_film > 0.0f && seconds < 200.0f) {
    car.spray(STEP, 30.0f, 0);
    seconds += STEP;
  }
  EXPECT_NEAR(seconds, 83.3f, 0.1f);
  EXPECT_EQ(param_f(car.paint, "road_film"), 0.0f);
  // Below 1 m/s nothing is thrown up, in any weather.
  for (int i = 0; i < 600; ++i) car.spray(STEP, 0.9f, 3);
  EXPECT_EQ(car.road_film, 0.0f);

  // The paint is told only when the level in 32nds changes.
  car.paint->clear_param("road_film");
  car.spray(0.1f, 18.0f, 2);  // 0.0093: still level 0
  EXPECT_EQ(car.paint->param("road_film"), nullptr);
  EXPECT_EQ(car.spray_step, 0);
  car.spray(0.1f, 18.0f, 2);  // 0.0186: level 1
  EXPECT_EQ(car.spray_step, 1);
  EXPECT_FLOAT_EQ(param_f(car.paint, "road_film"), 1.0f / 32.0f);
  car.paint->clear_param("road_film");
  car.spray(0.05f, 18.0f, 2);  // 0.0233: still level 1
  EXPECT_EQ(car.paint->param("road_film"), nullptr);
  // Nonsense input changes nothing.
  const float before = car.road_film;
  car.spray(NaN, NaN, 2);
  car.spray(STEP, 20.0f, 99);  // an unknown climate counts as dry
  EXPECT_LE(car.road_film, before);
  EXPECT_TRUE(std::isfinite(car.road_film));
}

// ---- the hit table --------------------------------------------------------------------------------

TEST(FastbackModelHits, ThresholdsSpotsAndSpringKicks) {
  // Just under the least impact: nothing at all.
  {
    Built b;
    b.car.hit(vec3(1.2f, 0.6f, 0.3f), 4.19f);
    EXPECT_EQ(param4(b.car.paint, "bruises"), ZERO3);
    EXPECT_EQ(b.car.rate, engine::vec2(0.0f));
    EXPECT_EQ(b.car.bounce, 0.0f);
  }
  struct Case {
    vec3 contact;
    float speed;
    vec4 dent;         // expected first dent
    vec4 crack;        // expected first crack (zero: none)
  } cases[] = {
      // Exactly 4.2 m/s dents by the least depth; y is clamped, a flank spot moves onto the side.
      {{1.5f, 0.1f, 0.5f}, 4.2f, {0.916f, 0.44f, 0.5f, 0.025f}, {}},
      {{-0.2f, 0.7f, -1.0f}, 10.0f, {-0.916f, 0.7f, -1.0f, 0.084f}, {}},  // 10 m/s: no crack yet
      {{-0.2f, 0.7f, -1.0f}, 10.5f, {-0.916f, 0.7f, -1.0f, 0.09f}, {-0.76f, 1.12f, -0.81f, 1.0f}},
      {{0.3f, 1.4f, 1.2f}, 14.0f, {0.916f, 0.92f, 1.2f, 0.132f}, {0.76f, 1.12f, 0.57f, 1.0f}},
      // End impacts move onto the bumper line; the crack is the windscreen or the rear window.
      {{0.8f, 0.5f, 2.6f}, 12.0f, {0.8f, 0.5f, 2.19f, 0.108f}, {0.52f, 1.14f, 1.01f, 2.0f}},
      {{-0.1f, 0.5f, -1.96f}, 30.0f, {-0.1f, 0.5f, -2.19f, 0.184f}, {-0.1f, 1.14f, -1.01f, 2.0f}},
  };
  for (const Case& c : cases) {
    Built b;
    fastback& car = b.car;
    car.hit(c.contact, c.speed);
    EXPECT_TRUE(near(car.damage[0], c.dent)) << c.speed << " " << glm::to_string(car.damage[0]);
    EXPECT_EQ(car.damage[1], vec4(0.0f));
    EXPECT_EQ(param4(car.paint, "bruises"), (std::vector<vec4>{car.damage[0], vec4(0.0f), vec4(0.0f)}));
    if (c.crack == vec4(0.0f)) {
      EXPECT_TRUE(car.cracks.empty()) << c.speed;
    } else {
      ASSERT_EQ(car.cracks.size(), 1u) << c.speed;
      EXPECT_TRUE(near(car.cracks[0], c.crack)) << glm::to_string(car.cracks[0]);
      EXPECT_EQ(param4(car.windows, "strikes"), (std::vector<vec4>{car.cracks[0], vec4(0.0f), vec4(0.0f)}));
    }
    // The springs take a kick that grows with the speed, capped.
    const float impulse = std::min(0.89f, (c.speed - 4.0f) * 0.044f);
    const vec3 spot(c.dent);
    EXPECT_NEAR(car.rate.x, std::clamp(impulse * spot.z / 2.2f, -1.2f, 1.2f), 1e-5f);
    EXPECT_NEAR(car.rate.y, std::clamp(-impulse * spot.x / 0.94f, -1.35f, 1.35f), 1e-5f);
    EXPECT_NEAR(car.bounce, std::max(-0.51f, -impulse * 0.27f), 1e-5f);
  }
  // The harder styles dent less: the off-roader at 10 m/s.
  Built off;
  off.car.change_body(3);
  off.car.hit(vec3(1.0f, 0.6f, 0.0f), 10.0f);
  EXPECT_NEAR(off.car.damage[0].w, 7.0f * 0.012f * 0.84f, 1e-5f);
  // Nonsense input leaves no trace.
  off.car.repair();
  off.car.hit(vec3(NaN, 0.5f, 0.0f), 20.0f);
  off.car.hit(vec3(1.0f, 0.5f, 0.0f), NaN);
  off.car.hit(vec3(1.0f, 0.5f, 0.0f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(off.car.damage[0], vec4(0.0f));
  EXPECT_TRUE(std::isfinite(off.car.rate.x) && std::isfinite(off.car.bounce));
}

TEST(FastbackModelHits, ContactComesInTheBodysPresentPose) {
  // The model sits under a body node that the physics step moves, turns, pitches and lifts.
  engine::Node body;
  body.set_rotation_scale(vec3(0.1f, 1.3f, -0.05f));
  body.set_position(vec3(-490.0f, 3.2f, -686.0f));
  auto* car = static_cast<fastback*>(body.add_child(std::make_unique<fastback>()));
  car->set_position(vec3(0.0f, 0.04f, 0.0f));
  testing::internal::CaptureStderr();
  car->build(district(), 0);
  testing::internal::GetCapturedStderr();
  const vec3 local(-0.95f, 0.63f, -0.4f);
  car->hit(car->global_transform() * local, 8.0f);
  EXPECT_TRUE(near(car->damage[0], vec4(-0.916f, 0.63f, -0.4f, 0.06f), 1e-3f)) << glm::to_string(car->damage[0]);
}

TEST(FastbackModelHits, DentsAndCracksMergeAndKeepTheNewestThree) {
  Built b;
  fastback& car = b.car;
  // Two hits 0.3 m apart give one deeper dent at the newer spot; more never pass 0.19 m.
  car.hit(vec3(1.0f, 0.6f, 0.0f), 9.0f);
  car.hit(vec3(1.0f, 0.6f, 0.3f), 9.0f);
  EXPECT_TRUE(near(car.damage[0], vec4(0.916f, 0.6f, 0.3f, 0.072f + 0.52f * 0.072f)));
  EXPECT_EQ(car.damage[1], vec4(0.0f));
  for (int i = 0; i < 6; ++i) car.hit(vec3(1.0f, 0.6f, 0.3f), 25.0f);
  EXPECT_FLOAT_EQ(car.damage[0].w, 0.19f);
  EXPECT_EQ(car.damage[1], vec4(0.0f));

  // Four hits far apart leave the newest three, newest first.
  car.repair();
  const vec3 spots[] = {{1.0f, 0.6f, -1.5f}, {-1.0f, 0.6f, 1.0f}, {0.0f, 0.6f, 2.5f}, {0.0f, 0.6f, -2.5f}};
  for (const vec3& p : spots) car.hit(p, 7.0f);
  EXPECT_FLOAT_EQ(car.damage[0].z, -2.19f);
  EXPECT_FLOAT_EQ(car.damage[1].z, 2.19f);
  EXPECT_FLOAT_EQ(car.damage[2].x, -0.916f);
  EXPECT_EQ(param4(car.paint, "bruises"), std::vector<vec4>(car.damage.begin(), car.damage.end()));
  for (const auto& lining : car.inners) {
    EXPECT_EQ(param4(lining, "bruises"), std::vector<vec4>(car.damage.begin(), car.damage.end()));
  }

  // Two side hits 0.1 m apart at the same window leave one crack; a side crack and a windscreen
  // crack never merge; a fourth crack drops the oldest.
  car.repair();
  car.hit(vec3(1.0f, 0.9f, 0.1f), 12.0f);
  car.hit(vec3(1.0f, 0.9f, 0.2f), 12.0f);
  ASSERT_EQ(car.cracks.size(), 1u);
  EXPECT_FLOAT_EQ(car.cracks[0].z, 0.2f);
  car.hit(vec3(0.52f, 0.9f, 2.2f), 12.0f);
  ASSERT_EQ(car.cracks.size(), 2u);
  EXPECT_EQ(car.cracks[0].w, 2.0f);
  car.hit(vec3(-1.0f, 0.9f, -0.5f), 12.0f);
  car.hit(vec3(0.0f, 0.9f, -2.5f), 12.0f);
  ASSERT_EQ(car.cracks.size(), 3u);
  EXPECT_TRUE(near(car.cracks[0], vec4(0.0f, 1.14f, -1.01f, 2.0f)));
  EXPECT_TRUE(near(car.cracks[2], vec4(0.52f, 1.14f, 1.01f, 2.0f)));
  EXPECT_EQ(param4(car.windows, "strikes"), car.cracks);

  // The closest a side crack and a windscreen crack can come (front of the flank, corner of the
  // nose), and two side cracks 0.25 m apart: all stay separate.
  car.repair();
  car.hit(vec3(1.0f, 0.9f, 1.5f), 12.0f);
  car.hit(vec3(0.9f, 0.9f, 2.3f), 12.0f);
  ASSERT_EQ(car.cracks.size(), 2u);
  car.repair();
  car.hit(vec3(1.0f, 0.9f, 0.2f), 12.0f);
  car.hit(vec3(1.0f, 0.9f, -0.05f), 12.0f);
  EXPECT_EQ(car.cracks.size(), 2u);
}

TEST(FastbackModelHits, TheOpenCarCracksOnlyItsWindscreen) {
  Built b;
  fastback& car = b.car;
  car.change_body(5);
  car.hit(vec3(1.0f, 0.9f, 0.0f), 20.0f);   // flank
  car.hit(vec3(0.0f, 0.9f, -2.4f), 20.0f);  // rear
  EXPECT_TRUE(car.cracks.empty());
  EXPECT_GT(car.damage[1].w, 0.0f);  // both dented
  car.hit(vec3(0.2f, 0.9f, 2.4f), 20.0f);   // front
  ASSERT_EQ(car.cracks.size(), 1u);
  EXPECT_TRUE(near(car.cracks[0], vec4(0.2f, 1.14f, 1.01f, 2.0f)));
}

TEST(FastbackModelHits, BodyChangeRepairAndBuildClearDentsCracksAndDirt) {
  Built b;
  fastback& car = b.car;
  // Right after build the body is clean.
  EXPECT_EQ(param4(car.paint, "bruises"), ZERO3);
  EXPECT_EQ(param_f(car.paint, "road_film"), 0.0f);
  const std::function<void(fastback&)> repairs[] = {[](fastback& c) { c.repair(); },
                                                     [](fastback& c) { c.change_body(c.style + 1); },
                                                     [](fastback& c) {
                                                       c.settle();
                                                       c.repair();
                                                     }};
  for (const auto& mend : repairs) {
    for (int i = 0; i < 600; ++i) car.spray(STEP, 20.0f, 2);
    car.hit(vec3(1.0f, 0.9f, 0.0f), 15.0f);
    car.hit(vec3(0.0f, 0.9f, 2.5f), 15.0f);
    ASSERT_FALSE(car.cracks.empty());
    ASSERT_GT(car.road_film, 0.5f);
    mend(car);
    EXPECT_TRUE(car.cracks.empty());
    EXPECT_EQ(param4(car.windows, "strikes"), ZERO3);
    for (const vec4& d : car.damage) EXPECT_EQ(d, vec4(0.0f));
    EXPECT_EQ(param4(car.paint, "bruises"), ZERO3);
    EXPECT_EQ(param4(car.inners[2], "bruises"), ZERO3);
    EXPECT_EQ(car.road_film, 0.0f);
    EXPECT_EQ(car.spray_step, 0);
    EXPECT_EQ(param_f(car.paint, "road_film"), 0.0f);
  }
}

// ---- per-step lamps and animation ---------------------------------------------------------------

TEST(FastbackModelLamps, ReversingTailAndTurnLamps) {
  Built b;
  fastback& car = b.car;
  struct Case {
    float speed;
    bool brake;
    float backing, tail;
  } cases[] = {{-0.05f, true, 4.12f, 0.87f}, {-3.0f, false, 4.12f, 0.87f}, {-0.04f, false, 0.01f, 0.87f},
               {-0.03f, true, 0.01f, 0.87f}, {0.0f, true, 0.01f, 2.8f},    {12.0f, true, 0.01f, 2.8f},
               {12.0f, false, 0.01f, 0.87f}};
  for (const Case& c : cases) {
    car.tick(STEP, c.speed, 0.0f, c.brake, 0.0);
    EXPECT_FLOAT_EQ(car.backing->emission_energy, c.backing) << c.speed;
    EXPECT_FLOAT_EQ(car.rear->emission_energy, c.tail) << c.speed << " " << c.brake;
  }

  // Turn lenses: never within ±0.31 of steering; past it the lens of that side blinks.
  for (float steer : {-0.31f, -0.2f, 0.0f, 0.31f}) {
    for (double clock = 1000.0; clock < 1002.0; clock += 0.01) {
      car.tick(STEP, 5.0f, steer, false, clock);
      ASSERT_FALSE(car.signals[0]->visible || car.signals[1]->visible) << steer;
    }
  }
  for (float steer : {0.5f, -0.5f}) {
    const size_t lit = steer > 0.0f ? 0 : 1;
    int shown = 0, flips = 0;
    bool was = false;
    for (int i = 0; i < 300; ++i) {  // 3 s
      car.tick(STEP, 5.0f, steer, false, 7200.0 + 0.01 * i);
      EXPECT_FALSE(car.signals[1 - lit]->visible);
      shown += car.signals[lit]->visible ? 1 : 0;
      if (i > 0 && car.signals[lit]->visible != was) ++flips;
      was = car.signals[lit]->visible;
    }
    EXPECT_NEAR(shown, 150, 10);
    EXPECT_NEAR(flips, 8, 1);  // a period of about 0.74 s
  }
}

TEST(FastbackModelLamps, WheelsNeedlesAndSteeringWheelFollowTheStep) {
  Built b;
  fastback& car = b.car;
  // Springs place the wheel heights; the animation only turns them.
  car.suspension(STEP, 0.0f, 0.0f, 0.0f, {0.05f, 0.0f, 0.0f, 0.0f});
  const float height = car.wheels[0]->position().y;
  car.tick(STEP, 10.0f, 1.0f, false, 0.0, NaN, 0.0f, 0.0f, 0.5f);
  EXPECT_EQ(car.wheels[0]->position().y, height);
  // Front wheels take their Ackermann angles for the rack 0.53 × steering; rear wheels stay straight.
  for (size_t i = 0; i < 4; ++i) {
    const bool front = fastback::WHEEL_SPOTS[i][1] > 0.0f;
    const float expected = front ? handling::wheel_angle(0.53f, fastback::WHEEL_SPOTS[i][0]) : 0.0f;
    const engine::vec3 ahead = car.wheels[i]->transform.basis[2];
    EXPECT_NEAR(std::atan2(ahead.x, ahead.z), expected, 1e-5f) << i;
  }
  EXPECT_GT(std::atan2(car.wheels[3]->transform.basis[2].x, car.wheels[3]->transform.basis[2].z),
            std::atan2(car.wheels[1]->transform.basis[2].x, car.wheels[1]->transform.basis[2].z));  // inner more
  EXPECT_NEAR(engine::euler_from_basis(car.helm->transform.basis).z, 0.87f, 1e-5f);
  EXPECT_NEAR(engine::euler_from_basis(car.dials[0]->transform.basis).z, 2.27f - 4.54f * 0.18f, 1e-4f);
  EXPECT_NEAR(engine::euler_from_basis(car.dials[1]->transform.basis).z, 2.27f - 4.54f * 0.5f, 1e-4f);
  car.tick(STEP, -80.0f, 0.0f, false, 0.0, 0.2f);  // full scale past 55.6 m/s; the given rack
  EXPECT_NEAR(engine::euler_from_basis(car.dials[0]->transform.basis).z, -2.27f, 1e-4f);
  const engine::vec3 ahead = car.wheels[1]->transform.basis[2];
  EXPECT_NEAR(std::atan2(ahead.x, ahead.z), handling::wheel_angle(0.2f, -0.861f), 1e-5f);

  // Rolling: the spin angle grows by speed × dt / radius and turns each axle about x; the locked
  // rear wheels stand still; on the front-drive minivan the wheelspin turns only the front pair.
  Built roll;
  fastback& c = roll.car;
  c.tick(0.1f, 3.57f, 0.0f, false, 0.0, 0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(c.wheel_spin[1], 1.0f, 1e-5f);
  EXPECT_NEAR(c.wheel_spin[3], 1.0f, 1e-5f);
  EXPECT_EQ(c.wheel_spin[0], 0.0f);
  EXPECT_EQ(c.wheel_spin[2], 0.0f);
  EXPECT_NEAR(engine::euler_from_basis(c.rotors[1]->transform.basis).x, 1.0f, 1e-5f);
  for (int i = 0; i < 100; ++i) c.tick(0.1f, 30.0f, 0.0f, false, 0.0, 0.0f, 0.3f);
  for (float spin : c.wheel_spin) {
    EXPECT_GE(spin, 0.0f);
    EXPECT_LT(spin, engine::TAU);
  }
  c.change_body(4);
  const auto before = c.wheel_spin;
  c.tick(0.1f, 0.0f, 0.0f, false, 0.0, 0.0f, 0.0f, 0.0f, 0.0f, 3.57f);
  EXPECT_EQ(c.wheel_spin[0], before[0]);
  EXPECT_EQ(c.wheel_spin[2], before[2]);
  EXPECT_NE(c.wheel_spin[1], before[1]);
}

// ---- the underside and the details --------------------------------------------------------------

TEST(FastbackModelDetails, OneUndersideForEveryCarAndNearOnlyDetails) {
  Built b;
  fastback& car = b.car;
  engine::Node traffic;
  const engine::MeshRef shared = car.underside;
  ASSERT_NE(shared, nullptr);
  for (int i = 0; i < 3; ++i) {
    engine::MeshInstance* pan = car.undercarriage(&traffic);
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->mesh, shared);
    EXPECT_FALSE(pan->visible);
    EXPECT_EQ(pan->visibility_range_end, 76.0f);
    EXPECT_EQ(pan->cast_shadow, engine::ShadowCasting::off);
  }
  EXPECT_EQ(car.underside, shared);

  // The kit-made details are drawn only near the camera and cast no shadow; the reversing-lamp
  // lenses are the only ones in a finish of their own.
  int near_parts = 0;
  std::function<void(const engine::Node&)> walk = [&](const engine::Node& n) {
    for (const auto& child : n.children()) {
      if (const auto* mesh = dynamic_cast<const engine::MeshInstance*>(child.get())) {
        if (mesh->mesh && mesh->mesh->name.rfind("slot ", 0) != 0 && mesh != car.skirt) {
          ++near_parts;
          EXPECT_GT(mesh->visibility_range_end, 0.0f);
          EXPECT_EQ(mesh->cast_shadow, engine::ShadowCasting::off);
          EXPECT_TRUE(mesh->material_override == nullptr || mesh->material_override == car.backing);
        }
      }
      walk(*child);
    }
  };
  walk(car);
  // Lamps 2, underside 1, dash 1, needles 2, buttons 1, brake and rotor details 4 + 4.
  EXPECT_EQ(near_parts, 15);
}

// ---- shader programs ----------------------------------------------------------------------------

std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FastbackModelShaders, ProgramsBuildAndTakeEveryParameterTheModelSets) {
  engine::test::GlContext gl(8, 8);
  if (!gl.ok()) CITY_SKIP_MISSING("no GLES 3 context here");
  const std::vector<std::string> shared{"city_profile", "local_coat", "street_glints", "light_dir", "glare", "period",
                                        "cloud_map"};
  struct Program {
    const char* name;
    std::vector<std::string> params;
  } programs[] = {{"enamel", {"tint", "glass", "lining", "road_film", "bruises"}},
                  {"windows", {"tint", "strikes", "wet"}},
                  {"upholstery", {}}};
  for (Program& p : programs) {
    const std::string base = std::string(CITY_SOURCE_DIR) + "/shaders/" + p.name;
    engine::ShaderProgram program;
    std::string error;
    ASSERT_TRUE(program.build(read(base + ".vert"), read(base + ".frag"), &error)) << p.name << ": " << error;
    if (std::string(p.name) != "upholstery") p.params.insert(p.params.end(), shared.begin(), shared.end());
    for (const std::string& param : p.params) EXPECT_GE(program.uniform(param), 0) << p.name << " " << param;
  }
}

}  // namespace
}  // namespace city
