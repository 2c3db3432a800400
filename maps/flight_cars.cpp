/*
 * Builds one batch of cars for each bridge and leaves their movement to the shader program. attach
 * packs the deck heights into a texture, hands it to the material, then hangs the batches from
 * cars_of under the aerial model's layers. The heights are read only during that call, so a deck
 * that changes later is not picked up.
 */
#include "maps/flight_cars.h"

#include "engine/core/rng.h"
#include "engine/scene/texture.h"
#include "maps/skyline.h"
#include "scenery/coachwork.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

constexpr vec3 UP{0.0f, 1.0f, 0.0f};

}  // namespace

engine::MeshRef flight_cars::model() { return coachwork::build(false); }

std::unique_ptr<engine::MultiMeshInstance> flight_cars::cars_of(int bridge, const engine::ShaderMaterialRef& material) {
  const Bridge& b = BRIDGES[static_cast<size_t>(bridge)];
  auto batch = std::make_unique<engine::MultiMeshInstance>("bridge_cars_" + std::to_string(bridge));
  const engine::MeshRef car = model();
  for (engine::Surface& s : car->surfaces) s.material = material;
  batch->set_mesh(car);
  batch->setup(CARS, true, true);
  engine::Rng draw(SEED + static_cast<uint64_t>(bridge));
  for (int i = 0; i < CARS; ++i) {
    // Lanes 0 and 1 run along the axis, 2 and 3 against it, each offset to its own right by 3.28 m
    // or 9.16 m. Car 6 falls in lane 2: against the axis, 3.28 m out.
    const int lane = i % 4;
    const vec3 along = lane < 2 ? b.axis : -b.axis;
    const vec3 right = glm::cross(along, UP);
    engine::Transform3D pose;
    pose.basis = glm::mat3(right, UP, -along);
    pose.origin = b.origin + right * (3.28f + 5.88f * static_cast<float>(lane % 2));
    // Sixteen cars share a lane, each in its own sixteenth of the phase range; the draw stays
    // within 0.04 to 0.91 of it, so neighbours cannot coincide. Car 6 gets between 1.04 / 16 and
    // 1.91 / 16.
    const float phase = (static_cast<float>(i / 4) + draw.randf_range(0.04f, 0.91f)) / 16.0f;
    const float random = draw.randf_range(0.0f, 1.0f);
    batch->set_instance_transform(static_cast<size_t>(i), pose);
    batch->set_instance_color(static_cast<size_t>(i), engine::vec4(1.0f));
    batch->set_instance_custom_data(static_cast<size_t>(i),
                                    engine::vec4(phase, random, static_cast<float>(lane % 2), static_cast<float>(bridge)));
  }
  // The instances stand beside the bridge's origin while the program moves them, so bounds taken
  // from their transforms would miss the run. For the first bridge rx is 0.015 * 713 + 14, about
  // 24.7 m.
  const float rx = std::fabs(b.axis.x) * b.span + 14.0f, rz = std::fabs(b.axis.z) * b.span + 14.0f;
  batch->custom_aabb = engine::AABB{vec3(b.origin.x - rx, BOX_LOW, b.origin.z - rz), vec3(2.0f * rx, BOX_HIGH - BOX_LOW, 2.0f * rz)};
  batch->layers = skyline::LAYER | 1u;
  batch->cast_shadow = engine::ShadowCasting::off;
  return batch;
}

void flight_cars::attach(skyline& sky, const engine::ShaderMaterialRef& material,
                         const std::function<float(vec2)>& deck) {
  if (sky.map_layers == nullptr || !material) return;
  // The decks' heights along each bridge's axis, from one end of the cars' run to the other.
  engine::Image heights;
  heights.width = DECK_SAMPLES;
  heights.height = static_cast<int>(BRIDGES.size());
  heights.format = engine::ImageFormat::rgba8;
  heights.pixels.assign(static_cast<size_t>(heights.width * heights.height) * 4, 0);
  for (size_t k = 0; k < BRIDGES.size(); ++k) {
    const Bridge& b = BRIDGES[k];
    for (int j = 0; j < DECK_SAMPLES; ++j) {
      const float s = (2.0f * static_cast<float>(j) / static_cast<float>(DECK_SAMPLES - 1) - 1.0f) * b.span;
      const vec3 p = b.origin + b.axis * s;
      float y = deck ? deck(vec2(p.x, p.z)) : 0.0f;
      if (!std::isfinite(y)) y = sky.height(vec2(p.x, p.z));
      // Sixteen bits of centimetres reach 655.35 m; 67.3 m becomes 6730, stored as red 26 and
      // green 74.
      const auto cm = static_cast<int>(std::clamp(std::lround(std::max(0.0f, y) * 100.0f), 0L, 65535L));
      uint8_t* px = &heights.pixels[(k * static_cast<size_t>(DECK_SAMPLES) + static_cast<size_t>(j)) * 4];
      px[0] = static_cast<uint8_t>(cm >> 8);
      px[1] = static_cast<uint8_t>(cm & 0xff);
      px[3] = 255;
    }
  }
  engine::TextureRef decks = engine::Texture::from_image(std::move(heights));
  // Unfiltered, a lookup returns one stored height, never a blend with the other bridge's row.
  decks->filter = false;
  material->set_param("decks", decks);
  for (int bridge = 0; bridge < static_cast<int>(BRIDGES.size()); ++bridge) sky.map_layers->add_child(cars_of(bridge, material));
}

}  // namespace city
