// An offscreen picture of the city bus standing in its bay with its doors open, beside the stop's
// pole and sign, built from the baked sample's car slots and placed as the ring places it. Checked
// by regions (the open doorway against the shut doors, the sign's blue plate and the dark bus on its
// panel); the picture is written to the test's scratch folder for looking at.
#include <gtest/gtest.h>

#include <memory>

#include "engine/data/resource.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/open_air_stage.h"
#include "tests/fixtures/city_archive.h"
#include "vehicles/actor_keys.h"
#include "vehicles/boulevard.h"
#include "vehicles/fastback.h"
#include "vehicles/transit.h"

namespace {

using engine::vec2;
using engine::vec3;
using test::Frame;
using test::pixel;
using test::Rgb;

constexpr int W = 1280, H = 720;

test::StageLook look() { return test::street_look(glm::normalize(vec3(-0.5f, 0.8f, 0.45f))); }

TEST(TransitPicture, BusStandsInItsBayWithOpenDoorsBesideTheSign) {
  const std::string folder = city::fixture::baked_folder();
  if (folder.empty()) CITY_SKIP_MISSING("no baked sample in data/");
  const engine::ResourceResult loaded = engine::load_resource(folder + "/district");
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  const city::town district(loaded.resource);
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);

  test::OpenAirStage stage(vec2(W, H), look());
  // A straight road along +x whose boarding stop lies at the origin; the bus travels toward -x, so
  // its bay and the pavement lie toward -z.
  engine::Curve3D path(city::boulevard::SPACING);
  for (int k = 0; k <= 60; ++k) path.add_point(vec3(-city::transit::PICKUP + 10.0f * static_cast<float>(k), 0.0f, 0.0f));
  auto* ring = static_cast<city::boulevard*>(stage.world->add_child(std::make_unique<city::boulevard>()));
  ring->lay_out(path, {}, {}, {}, nullptr);
  ASSERT_NE(ring->transit.signs, nullptr);

  city::fastback model;
  model.build(district, 0);
  std::unique_ptr<engine::Node> made = model.street(district, 3);
  ASSERT_NE(made, nullptr);
  engine::Node* bus = stage.world->add_child(std::move(made));
  bus->set_position(city::transit::lane(path, city::transit::PICKUP));
  bus->set_rotation_scale(vec3(0.0f, -engine::PI * 0.5f, 0.0f));
  ring->transit.coach = bus;
  ring->transit.animate(1.0f);
  EXPECT_NEAR(bus->global_position().z, -city::transit::BAY, 1e-4f);

  // From the pavement ahead of the bus: its door side, the open doorway and the sign's face.
  stage.camera->set_position(vec3(-13.0f, 2.4f, -13.5f));
  stage.camera->look_at(vec3(-1.5f, 1.3f, -6.0f));
  const Frame shot = shoot(*backend, stage, "transit_bus_at_stop");
  // The doorway between the slid-apart leaves, against the same spot with the doors shut.
  const vec2 doorway = stage.at(bus->global_transform() * vec3(-1.2f, 1.2f, 0.0f));
  ring->transit.animate(0.0f);
  const Frame shut = shoot(*backend, stage, "transit_bus_doors_shut");
  EXPECT_GT(test::gap(pixel(shot.image, doorway), pixel(shut.image, doorway)), 30) << "the doorway opened";
  const vec3 sign = vec3(-2.85f, 2.24f, -(city::transit::BAY + 3.61f));
  const Rgb plate = pixel(shot.image, stage.at(sign + vec3(-0.05f, 0.33f, 0.0f)));
  EXPECT_GT(plate.b, plate.r + 40) << "the sign's blue plate";
  const Rgb picture = pixel(shot.image, stage.at(sign + vec3(-0.07f, -0.05f, 0.0f)));
  EXPECT_LT(picture.r + picture.g + picture.b, 300) << "the dark bus on the sign's panel";
}

}  // namespace
