// Time of day, season and weather: what each setter pushes into the sun, the sky, the fog, the
// materials and the rain and snow, and who calls them (start-up, the weather button, the phone's
// world page, the map screen hiding the particles).
#include "tests/core/drive_fixture.h"
#include "tests/core/vehicle_road.h"
#include "engine/scene/mesh_tools.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace city_test {
namespace {

using engine::vec3;
using engine::vec4;

vec3 rgb(uint32_t hex) {
  return vec3(static_cast<float>((hex >> 16) & 0xff), static_cast<float>((hex >> 8) & 0xff),
              static_cast<float>(hex & 0xff)) /
         255.0f;
}

void expect_near(const vec3& a, const vec3& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

template <class T>
T value_of(const engine::ShaderMaterialRef& m, const std::string& name) {
  EXPECT_TRUE(m != nullptr) << name;
  if (!m) return T{};
  const T* v = m->param_as<T>(name);
  EXPECT_TRUE(v != nullptr) << name << " not set (or not of its type)";
  return v ? *v : T{};
}

// The period table and the per-climate values, as the game should show them.
struct PeriodRow {
  vec3 toward;  // direction toward the sun
  float sun_level;
  uint32_t tint, haze, ambient;
  float ambient_energy, fill;
  std::array<float, 4> night_lights;  // by climate dry, rain, snow, ice
};
const std::array<PeriodRow, 4> ROWS{{
    {{-0.981f, 0.139f, -0.138f}, 0.64f, 0xffcea2, 0xffc3a0, 0xb1c6ed, 0.37f, 1.01f, {0.45f, 0.611f, 0.626f, 0.536f}},
    {{0.517f, 0.755f, -0.404f}, 0.96f, 0xfff3dc, 0xcbe4fa, 0xc9e2ff, 0.44f, 1.19f, {0.05f, 0.328f, 0.354f, 0.199f}},
    {{0.967f, 0.174f, 0.188f}, 0.66f, 0xffbb91, 0xf6c6ab, 0xa0b7e5, 0.34f, 0.96f, {0.77f, 0.837f, 0.844f, 0.806f}},
    {{-0.653f, 0.559f, 0.510f}, 0.17f, 0x9fbdf8, 0x243d67, 0x829fd2, 0.19f, 0.49f, {1.0f, 1.0f, 1.0f, 1.0f}},
}};
constexpr std::array<float, 4> CLOUDS{0.0f, 0.86f, 0.94f, 0.46f};
constexpr std::array<float, 4> FOG{0.00078f, 0.00277f, 0.00474f, 0.00138f};

TEST(Climate, EveryPeriodInEveryClimateLightsTheWorldByItsTables) {
  World world;
  city::drive& game = world.start({}, textured_folder());
  ASSERT_TRUE(game.started);
  engine::Environment& env = *game.environment->environment;
  ASSERT_TRUE(env.sky_material != nullptr);
  ASSERT_TRUE(game.bay->shader != nullptr);
  ASSERT_FALSE(game.surfaces.empty());
  for (int climate = 0; climate < 4; ++climate) {
    for (int period = 0; period < 4; ++period) {
      game.set_weather(climate);
      game.set_period(period);
      const PeriodRow& row = ROWS[static_cast<size_t>(period)];
      const float clouds = CLOUDS[static_cast<size_t>(climate)];
      const std::string at = "period " + std::to_string(period) + " climate " + std::to_string(climate);
      EXPECT_EQ(game.period, period);
      EXPECT_EQ(game.climate, climate);

      // Lamps: the period's lamp level mixed toward 1 by 0.34 x cloudiness.
      EXPECT_NEAR(game.night_lights, row.night_lights[static_cast<size_t>(climate)], 5e-4f) << at;
      EXPECT_FLOAT_EQ(value_of<float>(game.halo, "strength"), game.night_lights) << at;
      EXPECT_FLOAT_EQ(value_of<float>(game.districts.street_paint, "lamps"), game.night_lights) << at;
      EXPECT_FLOAT_EQ(value_of<float>(game.scenery.finish, "lamps"), game.night_lights) << at;
      EXPECT_FLOAT_EQ(value_of<float>(game.scenery.parking_paint, "lamps"), game.night_lights) << at;

      // The sun: its backward axis points at the sun; clouds dim and whiten it.
      const vec3 toward = game.sun->global_transform().basis[2];
      expect_near(toward, row.toward, 2e-3f, at + " sun direction");
      expect_near(game.sun->direction(), -row.toward, 2e-3f, at + " light travel");
      EXPECT_NEAR(game.sun->energy, row.sun_level * (1.0f - 0.61f * clouds), 1e-5f) << at;
      expect_near(game.sun->color, glm::mix(rgb(row.tint), rgb(0xbed6f9), clouds), 1e-5f, at + " sun colour");
      expect_near(env.ambient_color, rgb(row.ambient), 1e-5f, at + " ambient colour");
      EXPECT_FLOAT_EQ(env.ambient_energy, row.ambient_energy) << at;

      // Fog: the haze moves toward the cloud colour, at night only by 0.18 x cloudiness.
      const float toward_clouds = period == 3 ? 0.18f * clouds : clouds;
      expect_near(env.fog_color, glm::mix(rgb(row.haze), rgb(0xaec9e1), toward_clouds), 1e-5f, at + " fog colour");
      const float density = climate == 0 ? (period == 1 ? 0.00062f : 0.00078f) : FOG[static_cast<size_t>(climate)];
      EXPECT_FLOAT_EQ(env.fog_density, density) << at;

      // Sky, sea, hills, trees, shore and every district surface.
      EXPECT_FLOAT_EQ(value_of<float>(env.sky_material, "cloudiness"), clouds) << at;
      EXPECT_EQ(value_of<int>(env.sky_material, "period"), period) << at;
      expect_near(value_of<vec3>(env.sky_material, "light_dir"), row.toward, 2e-3f, at + " sky");
      EXPECT_EQ(value_of<int>(game.bay->shader, "period"), period) << at;
      EXPECT_NEAR(value_of<float>(game.bay->shader, "glare"), 1.0f - 0.93f * clouds, 1e-6f) << at;
      expect_near(value_of<vec3>(game.bay->shader, "light_dir"), row.toward, 2e-3f, at + " sea");
      EXPECT_EQ(value_of<bool>(game.bay->hills_material, "night"), period == 3) << at;
      expect_near(value_of<vec3>(game.scenery.parking_paint, "sunlight"), row.toward, 2e-3f, at + " parking");
      const float energy = game.sun->energy;
      expect_near(value_of<vec3>(game.canopy, "sunlight"), row.toward, 2e-3f, at + " canopy");
      EXPECT_FLOAT_EQ(value_of<float>(game.canopy, "daylight"), std::clamp(energy * 1.35f, 0.0f, 1.0f)) << at;
      EXPECT_FLOAT_EQ(value_of<float>(game.ridge.wash, "daylight"), std::clamp(energy * 1.14f, 0.0f, 1.0f)) << at;
      for (const auto& [kind, material] : game.surfaces) {
        const std::string which = at + " surface " + std::to_string(kind);
        expect_near(value_of<vec3>(material, "light_dir"), row.toward, 2e-3f, which);
        EXPECT_FLOAT_EQ(value_of<float>(material, "night_lights"), game.night_lights) << which;
        EXPECT_EQ(value_of<int>(material, "weather"), climate) << which;
      }

      // The car through its sky lighting.
      expect_near(value_of<vec3>(game.coupe->paint, "light_dir"), row.toward, 2e-3f, at + " paint");
      EXPECT_EQ(value_of<int>(game.coupe->paint, "period"), period) << at;
      EXPECT_NEAR(value_of<float>(game.coupe->windows, "glare"), 1.0f - 0.94f * clouds, 1e-6f) << at;

      // The compatibility renderer's globals carry the same sun.
      const engine::ShaderParam* sun = world.tree.shader_globals.get("street_sun");
      const engine::ShaderParam* tint = world.tree.shader_globals.get("street_tint");
      ASSERT_TRUE(sun != nullptr && std::holds_alternative<vec4>(*sun));
      ASSERT_TRUE(tint != nullptr && std::holds_alternative<vec4>(*tint));
      expect_near(vec3(std::get<vec4>(*sun)), row.toward, 2e-3f, at + " street_sun");
      EXPECT_FLOAT_EQ(std::get<vec4>(*sun).w, energy) << at;
      expect_near(vec3(std::get<vec4>(*tint)), game.sun->color, 1e-6f, at + " street_tint");
      EXPECT_FLOAT_EQ(std::get<vec4>(*tint).w, row.fill) << at;
    }
  }
  // A surface material made later starts from the current weather, lamps and sun.
  game.set_weather(2);
  game.set_period(0);
  const int later = game.surfaces.begin()->first;
  game.surfaces.erase(later);
  const engine::ShaderMaterialRef fresh = game.surface_material(later);
  ASSERT_TRUE(fresh != nullptr);
  EXPECT_EQ(value_of<int>(fresh, "weather"), 2);
  EXPECT_FLOAT_EQ(value_of<float>(fresh, "night_lights"), game.night_lights);
  expect_near(value_of<vec3>(fresh, "light_dir"), ROWS[0].toward, 2e-3f, "later surface");

  // In snow the sun keeps 0.4266 of its level; night rain keeps its dark blue haze.
  game.set_weather(2);
  game.set_period(1);
  EXPECT_NEAR(game.sun->energy, 0.96f * 0.4266f, 1e-5f);
  game.set_weather(1);
  game.set_period(3);
  EXPECT_LT(glm::length(env.fog_color - rgb(0x243d67)), 0.2f * glm::length(env.fog_color - rgb(0xaec9e1)));
  game.set_period(1);
  EXPECT_LT(glm::length(env.fog_color - rgb(0xaec9e1)), 0.03f);  // by day rain moves it 0.86 of the way
}

TEST(Climate, StartUpIsADrySummerSunsetAndIndexesWrap) {
  World world;
  city::drive& game = world.start();
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.period, 2);
  EXPECT_EQ(game.season, 0);
  EXPECT_EQ(game.climate, 0);
  EXPECT_FLOAT_EQ(game.night_lights, 0.77f);
  EXPECT_FALSE(game.drops->emitting);
  EXPECT_TRUE(game.drops->is_inside_tree());
  // Nothing sends "season" at start-up: the materials read a missing value as summer.
  EXPECT_EQ(game.meadow->param("season"), nullptr);
  EXPECT_FLOAT_EQ(game.environment->environment->fog_density, 0.00078f);

  struct Wrap {
    int asked, period, season;
  };
  for (const Wrap& w : {Wrap{-1, 3, 2}, Wrap{4, 0, 1}, Wrap{3, 3, 0}, Wrap{-5, 3, 1}, Wrap{7, 3, 1}}) {
    game.set_period(w.asked);
    game.set_season(w.asked);
    EXPECT_EQ(game.period, w.period) << w.asked;
    EXPECT_EQ(game.season, w.season) << w.asked;
  }
  for (int season = 0; season < 3; ++season) {
    game.set_season(season);
    for (const engine::ShaderMaterialRef& m : {game.canopy, game.meadow, game.ridge.grass, game.districts.street_paint,
                                               game.scenery.finish}) {
      EXPECT_EQ(value_of<int>(m, "season"), season);
    }
  }
}

TEST(Climate, WeatherReachesItsMaterialsAndItsParticles) {
  World world;
  city::drive& game = world.start();
  ASSERT_TRUE(game.started);
  struct Fall {
    int climate;
    bool falls;
    int amount;
    float lifetime, spread;
    vec3 gravity;
    float low, high;
    uint32_t colour;
  };
  const Fall falls[] = {
      {0, false, 0, 0, 0, {}, 0, 0, 0},
      {1, true, 624, 0.95f, 4.0f, {0.0f, -6.0f, 0.0f}, 14.0f, 17.0f, 0x8596ab},
      {2, true, 364, 3.15f, 16.0f, {0.44f, -0.58f, 0.0f}, 2.0f, 3.2f, 0xdde9f1},
      {3, false, 0, 0, 0, {}, 0, 0, 0},
  };
  for (const Fall& f : falls) {
    game.set_weather(f.climate);
    const std::string at = "climate " + std::to_string(f.climate);
    for (const engine::ShaderMaterialRef& m : {game.ridge.stone, game.districts.concrete, game.districts.street_paint,
                                               game.districts.courtyard, game.scenery.parking_paint,
                                               game.scenery.finish, game.shop_glass}) {
      EXPECT_EQ(value_of<int>(m, "weather"), f.climate) << at;
    }
    EXPECT_EQ(value_of<bool>(game.coupe->windows, "wet"), f.climate == 1) << at;
    EXPECT_EQ(value_of<bool>(game.canopy, "snow"), f.climate == 2) << at;
    EXPECT_EQ(value_of<bool>(game.meadow, "snow"), f.climate == 2) << at;
    EXPECT_EQ(game.drops->emitting, f.falls) << at;
    if (!f.falls) continue;
    EXPECT_EQ(game.drops->amount, f.amount) << at;
    EXPECT_FLOAT_EQ(game.drops->lifetime, f.lifetime) << at;
    EXPECT_FLOAT_EQ(game.drops->spread, f.spread) << at;
    expect_near(game.drops->gravity, f.gravity, 1e-6f, at);
    EXPECT_FLOAT_EQ(game.drops->initial_velocity_min, f.low) << at;
    EXPECT_FLOAT_EQ(game.drops->initial_velocity_max, f.high) << at;
    expect_near(game.drops->emission_box_extents, vec3(14.0f, 3.0f, 14.0f), 1e-6f, at);
    expect_near(game.drops->direction, vec3(0.061f, -1.0f, -0.12f), 1e-6f, at);
    ASSERT_TRUE(game.drops->material != nullptr);
    EXPECT_TRUE(game.drops->material->unshaded);
    expect_near(vec3(game.drops->material->albedo), rgb(f.colour), 1e-6f, at);
    ASSERT_TRUE(game.drops->mesh != nullptr);
    const engine::AABB box = engine::mesh_aabb(*game.drops->mesh);
    EXPECT_NEAR(box.size.y, f.climate == 1 ? 0.289f : 0.042f, 1e-5f) << at;
    EXPECT_NEAR(box.size.x, f.climate == 1 ? 0.009f : 0.042f, 1e-5f) << at;

    // A few seconds of falling fill the sky up to the amount, never beyond it.
    for (int i = 0; i < 300; ++i) game.drops->step(1.0f / 60.0f);
    EXPECT_GT(game.drops->alive_count(), static_cast<size_t>(f.amount * 9 / 10)) << at;
    EXPECT_LE(game.drops->alive_count(), static_cast<size_t>(f.amount)) << at;
  }
  // Dry weather and ice leave nothing falling, not even the drops and flakes in the air.
  for (const int after : {0, 3}) {
    for (const int before : {1, 2}) {
      game.set_weather(before);
      for (int i = 0; i < 60; ++i) game.drops->step(1.0f / 60.0f);
      ASSERT_GT(game.drops->alive_count(), 0u);
      game.set_weather(after);
      EXPECT_EQ(game.drops->alive_count(), 0u) << before << " to " << after;
      game.drops->step(1.0f / 60.0f);
      EXPECT_EQ(game.drops->alive_count(), 0u) << before << " to " << after;
    }
  }
  // Choosing the same weather again starts the fall afresh.
  game.set_weather(2);
  for (int i = 0; i < 120; ++i) game.drops->step(1.0f / 60.0f);
  const size_t falling = game.drops->alive_count();
  ASSERT_GT(falling, 0u);
  game.set_weather(2);
  EXPECT_EQ(game.drops->alive_count(), 0u);
  EXPECT_TRUE(game.drops->emitting);
}

TEST(Climate, LiveMapTabSkipsTheCarAndOtherRenderersGetNoGlobals) {
  World world;
  city::drive& game = world.start({"--arrival", "--map-tab", "--live-city"});
  ASSERT_TRUE(game.started);
  ASSERT_TRUE(game.survey_only);
  // No car model is built here; even materials standing in for one take nothing, while
  // everything else does.
  game.coupe->paint = std::make_shared<engine::ShaderMaterial>("enamel");
  game.coupe->windows = std::make_shared<engine::ShaderMaterial>("windows");
  game.set_weather(1);
  game.set_period(1);
  for (const engine::ShaderMaterialRef& m : {game.coupe->paint, game.coupe->windows}) {
    EXPECT_EQ(m->param("light_dir"), nullptr);
    EXPECT_EQ(m->param("period"), nullptr);
    EXPECT_EQ(m->param("wet"), nullptr);
  }
  EXPECT_EQ(value_of<int>(game.shop_glass, "weather"), 1);
  EXPECT_EQ(value_of<int>(game.environment->environment->sky_material, "period"), 1);
  EXPECT_TRUE(game.drops->emitting);

  // Under another renderer the two globals exist but the time of day leaves them alone.
  World other;
  city::drive& elsewhere = other.start();
  ASSERT_TRUE(elsewhere.started);
  elsewhere.compatibility = false;
  ASSERT_TRUE(other.tree.shader_globals.set("street_sun", vec4(0.0f)));
  ASSERT_TRUE(other.tree.shader_globals.set("street_tint", vec4(0.0f)));
  const uint64_t version = other.tree.shader_globals.version();
  elsewhere.set_weather(2);
  elsewhere.set_period(0);
  EXPECT_EQ(other.tree.shader_globals.version(), version);
  EXPECT_EQ(std::get<vec4>(*other.tree.shader_globals.get("street_sun")), vec4(0.0f));
  EXPECT_EQ(std::get<vec4>(*other.tree.shader_globals.get("street_tint")), vec4(0.0f));
}

TEST(Climate, ThePhoneWorldPageSetsWeatherTimeAndFoliage) {
  World world;
  city::drive& game = world.start();
  ASSERT_TRUE(game.started);
  city::handset& phone = *game.handset;
  phone.open_page(city::handset::WORLD);
  for (int i : {1, 2, 3, 0}) {
    phone.trigger("pick" + std::to_string(i));
    EXPECT_EQ(game.climate, i);
  }
  phone.trigger("pick4");  // no such row
  EXPECT_EQ(game.climate, 0);
  for (int expected : {3, 0, 1, 2}) {
    phone.trigger("time");
    EXPECT_EQ(game.period, expected);
  }
  for (int expected : {1, 2, 0}) {
    phone.trigger("season");
    EXPECT_EQ(game.season, expected);
  }
  // The same names on another page are not the world page's.
  phone.open_page(city::handset::GARAGE);
  phone.trigger("time");
  EXPECT_EQ(game.period, 2);
}

TEST(Climate, TheStepPlacesTheFallAndReadsTheClimate) {
  Road road;
  city::drive& game = road.game;
  // Rain and snow fall 7 m above the camera and 6 m ahead of the vehicle.
  game.set_weather(1);
  road.world.clock.advance_seconds(Road::STEP);
  game.physics_step(Road::STEP);
  const vec3 ahead(std::sin(game.heading), 0.0f, std::cos(game.heading));
  expect_near(game.drops->global_position(), game.camera->global_position() + vec3(0.0f, 7.0f, 0.0f) + ahead * 6.0f,
              1e-3f, "emitter");
  // Brake lamps light the road more in rain, fully while braking forward.
  struct Glow {
    int climate;
    bool brake;
    float glow;
  };
  for (const Glow& g : {Glow{0, false, 0.054f}, Glow{1, false, 0.26f}, Glow{2, false, 0.054f}, Glow{3, false, 0.054f},
                        Glow{1, true, 1.0f}}) {
    game.set_weather(g.climate);
    road.drive(Road::STEP, g.brake ? Road::brake() : city::drive::Controls{});
    EXPECT_FLOAT_EQ(value_of<float>(game.road_material, "brake_glow"), g.glow) << g.climate;
    EXPECT_FLOAT_EQ(game.grip, city::drive::weather_grip(g.climate, game.speed)) << g.climate;
  }
  // The map screen hides the fall without stopping it, and shows it again on closing.
  game.set_weather(2);
  game.vista->open(engine::vec2(0.0f));
  EXPECT_FALSE(game.drops->visible);
  EXPECT_TRUE(game.drops->emitting);
  game.vista->close();
  EXPECT_TRUE(game.drops->visible);
}

}  // namespace
}  // namespace city_test
