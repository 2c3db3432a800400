/*
 * Keeps three real lights for the street and moves them to where they are seen, instead of giving
 * every lamp its own. `setup` has to come first: it creates the lights hidden and hands them to
 * the scene tree, so the pointers kept here do not own them. Each `refresh` then either calls
 * `dark` or places the lights anew, carrying nothing over from the previous placement. One
 * strength, taken from the night light level, scales the beam and both lanterns.
 */
#include "core/street_light.h"

#include "core/drive.h"
#include "core/furnish.h"

namespace city {
namespace {

using engine::vec3;

constexpr float LANTERN_RANGE = 15.0f;
constexpr float LANTERN_ATTENUATION = 0.64f;
constexpr float LANTERN_SPECULAR = 0.86f;
constexpr float BEAM_SPECULAR = 0.53f;
constexpr float BEAM_CONE = 33.0f;  // degrees from the axis
constexpr float BEAM_CONE_ATTENUATION = 0.72f;
constexpr float BEAM_ATTENUATION = 0.52f;
constexpr float BEAM_RANGE_RAIN = 21.0f;
constexpr float BEAM_RANGE = 28.0f;
constexpr float BEAM_ENERGY_MOTO = 1.46f;
constexpr float BEAM_ENERGY_CAR = 2.16f;
// With the curve in `strength` this is reached at a night light level of about 0.49.
constexpr float DIM = 0.08f;  // below this strength the lights stay off
constexpr uint32_t WORLD_LAYER = 1;

vec3 rgb(std::string_view hex) { return vec3(furnish::color(hex)); }

// A basis whose -z axis (the way a spot light shines) is the unit vector `d`.
engine::mat3 shining_along(const vec3& d) {
  const vec3 z = -d;
  const vec3 x = glm::normalize(glm::cross(vec3(0.0f, 1.0f, 0.0f), z));
  return engine::mat3(x, glm::cross(z, x), z);
}

}  // namespace

float street_light::strength(float night_lights) { return engine::smoothstep(0.39f, 0.98f, night_lights); }

// Depends on the lamp's place alone, so a lamp keeps its colour whichever lantern serves it. For
// x=40, z=0 the band is 3, giving AMBER; for x=20, z=10 it is 2, giving WARM.
std::string_view street_light::tint(const vec3& lamp) {
  const int band = engine::floor_to_int(0.08 * double(lamp.x) + 0.05 * double(lamp.z));
  return engine::mod_pos(band, 3) == 0 ? AMBER : WARM;
}

// Can be called again: only missing lights are made, so a null `vehicle` just leaves the beam for
// a later call.
void street_light::setup(drive& city, engine::Node* vehicle) {
  road_only = city.renderer() == COMPATIBILITY;
  if (lanterns.empty()) {
    for (int i = 0; i < 2; ++i) {
      auto lantern = std::make_unique<engine::PointLight>("lantern");
      lantern->range = LANTERN_RANGE;
      lantern->attenuation = LANTERN_ATTENUATION;
      lantern->specular = LANTERN_SPECULAR;
      lantern->cull_mask = WORLD_LAYER;
      lantern->visible = false;
      lanterns.push_back(static_cast<engine::PointLight*>(city.add_child(std::move(lantern))));
    }
  }
  if (beam == nullptr && vehicle != nullptr) {
    auto spot = std::make_unique<engine::SpotLight>("beam");
    spot->color = rgb(BEAM_COLOR);
    spot->specular = BEAM_SPECULAR;
    spot->spot_angle = BEAM_CONE;
    spot->spot_attenuation = BEAM_CONE_ATTENUATION;
    spot->attenuation = BEAM_ATTENUATION;
    spot->range = BEAM_RANGE;
    spot->cull_mask = WORLD_LAYER;
    spot->transform.basis = shining_along(vec3(0.0f, -std::sin(BEAM_TILT), std::cos(BEAM_TILT)));
    spot->transform.origin = BEAM_CAR;
    spot->visible = false;
    beam = static_cast<engine::SpotLight*>(vehicle->add_child(std::move(spot)));
  }
}

void street_light::refresh(drive& city, const std::vector<vec3>& candidates) {
  if (road_only) return;
  const float level = strength(city.night_lights);
  const bool dark_hours = city.period == 3 || city.climate != 0;
  if (!dark_hours || level < DIM || city.room->active || city.vista->shown() || city.low_memory_seconds > 0.0) {
    dark();
    return;
  }
  if (beam != nullptr) {
    const bool moto = city.riding();
    beam->visible = !city.person->walking && city.party.driver == 0;
    beam->transform.origin = moto ? BEAM_MOTO : BEAM_CAR;
    beam->range = city.climate == 1 ? BEAM_RANGE_RAIN : BEAM_RANGE;
    beam->energy = level * (moto ? BEAM_ENERGY_MOTO : BEAM_ENERGY_CAR);
  }
  const vec3 eye = city.camera->global_position();
  const engine::Transform3D to_local = city.global_transform().inverse();
  size_t used = 0;
  for (const vec3& lamp : candidates) {
    if (used >= lanterns.size()) break;
    if (!engine::finite(lamp)) continue;
    const float distance = glm::distance(lamp, eye);
    // Written as a negation so that a NaN distance is skipped too.
    if (!(distance <= LANTERN_REACH)) continue;
    engine::PointLight* lantern = lanterns[used++];
    // Lanterns are children of `city`, so the lowered world position is brought into its space.
    lantern->transform.origin = to_local * (lamp - vec3(0.0f, LANTERN_DROP, 0.0f));
    lantern->color = rgb(tint(lamp));
    // At 25 m the fade is half done, leaving 1.825 at full strength; at the reach it is zero, so a
    // lantern changes lamps without a visible jump.
    lantern->energy = LANTERN_ENERGY * level * (1.0f - engine::smoothstep(LANTERN_FADE, LANTERN_REACH, distance));
    lantern->visible = true;
  }
  // Lanterns without a lamp this time would otherwise stay lit at their former place.
  for (size_t i = used; i < lanterns.size(); ++i) lanterns[i]->visible = false;
}

void street_light::dark() {
  for (engine::PointLight* lantern : lanterns) lantern->visible = false;
  if (beam != nullptr) beam->visible = false;
}

}  // namespace city
