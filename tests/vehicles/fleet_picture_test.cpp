// Offscreen pictures of every vehicle kind that the vehicle numbers make, from the baked sample's
// car slots: the six ordinary body variants in their traffic paints, then the taxi, minibus, box
// truck, courier bike and city bus from the front and from behind with their brake lamps lit, and
// the bus from its door side beside the aerial map's bus. Checked by geometry (every wheel on the
// ground) and by regions (each vehicle drawn, lamps lit where they belong); the pictures are written
// to the test's scratch folder for looking at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/data/resource.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/open_air_stage.h"
#include "tests/fixtures/city_archive.h"
#include "vehicles/actor_keys.h"
#include "vehicles/fastback.h"
#include "vehicles/fleet.h"

namespace {

using city::actor_keys;
using city::fastback;
using engine::vec2;
using engine::vec3;

constexpr int W = 1280, H = 720;

using test::Frame;
using test::gap;
using test::pixel;
using test::Rgb;
using test::shoot;

// The reddest and the brightest pixel within `radius` pixels of p.
Rgb reddest(const engine::Image& img, vec2 p, int radius) {
  Rgb best{0, 0, 0};
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const Rgb c = pixel(img, p + vec2(static_cast<float>(dx), static_cast<float>(dy)));
      if (c.r - c.g > best.r - best.g) best = c;
    }
  }
  return best;
}
int brightest(const engine::Image& img, vec2 p, int radius) {
  int best = 0;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const Rgb c = pixel(img, p + vec2(static_cast<float>(dx), static_cast<float>(dy)));
      best = std::max(best, c.r + c.g + c.b);
    }
  }
  return best;
}

// Lowest point of everything an actor draws within `reach` metres (horizontally, in the actor's frame)
// of `spot`, in world space; hidden parts, like the floor pan, are skipped.
float lowest_near(const engine::Node& actor, vec2 spot, float reach) {
  float low = 1e9f;
  const engine::Transform3D to_actor = actor.global_transform().inverse();
  std::function<void(const engine::Node&)> visit = [&](const engine::Node& n) {
    if (!n.visible) return;
    if (const auto* m = dynamic_cast<const engine::MeshInstance*>(&n); m != nullptr && m->mesh) {
      const engine::Transform3D t = m->global_transform();
      for (const engine::Surface& s : m->mesh->surfaces) {
        for (const vec3& p : s.arrays.positions) {
          const vec3 world = t * p, local = to_actor * world;
          if (glm::distance(vec2(local.x, local.z), spot) <= reach) low = std::min(low, world.y);
        }
      }
    }
    for (const auto& c : n.children()) visit(*c);
  };
  visit(actor);
  return low;
}

// Every wheel of the actor touches the ground under its axle: (x, z) of the wheels in its frame.
void expect_on_wheels(const engine::Node& actor, std::initializer_list<vec2> wheels) {
  for (vec2 w : wheels) EXPECT_NEAR(lowest_near(actor, w, 0.12f), 0.0f, 0.012f) << actor.name() << " wheel " << w.x << "," << w.y;
}
void expect_on_four(const engine::Node& actor, float x, float rear, float front) {
  expect_on_wheels(actor, {vec2(x, rear), vec2(-x, rear), vec2(x, front), vec2(-x, front)});
}

// The middle of the vertices of a mesh's right-hand half (x < 0), nudged 2 cm outward along z.
vec3 middle_of_right(const engine::MeshRef& mesh) {
  vec3 sum(0.0f);
  int n = 0;
  if (mesh) {
    for (const vec3& p : mesh->surfaces[0].arrays.positions) {
      if (p.x < 0.0f) {
        sum += p;
        ++n;
      }
    }
  }
  if (n == 0) return vec3(0.0f);
  const vec3 m = sum / static_cast<float>(n);
  return m + vec3(0.0f, 0.0f, m.z > 0.0f ? 0.02f : -0.02f);
}

// Toward the sun, which the enamel finishes are told too.
const vec3 SUN = glm::normalize(vec3(-0.5f, 0.8f, 0.45f));

test::StageLook look() { return test::street_look(SUN); }

struct Stage : test::OpenAirStage {
  Stage() : OpenAirStage(vec2(W, H), look()) {}

  engine::Node* add(std::unique_ptr<engine::Node> actor, float x, float z, float yaw) {
    EXPECT_NE(actor, nullptr);
    if (!actor) return nullptr;
    actor->set_position(vec3(x, 0.0f, z));
    actor->set_rotation_scale(vec3(0.0f, yaw, 0.0f));
    return world->add_child(std::move(actor));
  }
};

// Shoots the stage with and without the actors; every actor must show at its body's middle.
void expect_drawn(engine::SdlBackend& backend, Stage& stage, const std::vector<engine::Node*>& actors,
                  const Frame& full, float height, const char* name) {
  for (engine::Node* a : actors) a->visible = false;
  const Frame empty = shoot(backend, stage, name);
  for (engine::Node* a : actors) a->visible = true;
  for (engine::Node* a : actors) {
    const vec2 p = stage.at(a->global_transform() * vec3(0.0f, height, 0.0f));
    EXPECT_GT(gap(pixel(full.image, p), pixel(empty.image, p)), 40) << a->name() << " at " << p.x << "," << p.y;
  }
}

TEST(FleetPicture, EveryKindOfVehicleLinedUp) {
  const std::string folder = city::fixture::baked_folder();
  if (folder.empty()) CITY_SKIP_MISSING("no baked sample in data/");
  const engine::ResourceResult loaded = engine::load_resource(folder + "/district");
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  const city::town district(loaded.resource);
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);

  fastback model;
  model.build(district, 0);
  constexpr float YAW_FRONT = 0.55f;  // turned toward the camera's right: the front and right flank show
  constexpr float SIDE_ON = engine::PI * 0.5f;  // heading +x: the right flank faces the camera (+z)

  // ---- the six ordinary body variants: numbers 0, 7, 2, 15, 4 and 11 ----
  {
    Stage stage;
    model.light_sky(SUN, 1, 0.0f);
    std::vector<engine::Node*> cars;
    const int numbers[] = {0, 7, 2, 15, 4, 11};
    for (int i = 0; i < 6; ++i) {
      cars.push_back(stage.add(model.street(district, numbers[i]), -8.75f + 3.5f * static_cast<float>(i), 0.0f, YAW_FRONT));
      EXPECT_EQ(actor_keys::shell(*cars.back()), i);
      EXPECT_EQ(actor_keys::service(*cars.back()), 0);
      expect_on_four(*cars.back(), fastback::TRAFFIC_WHEEL[0], -fastback::TRAFFIC_WHEEL[2], fastback::TRAFFIC_WHEEL[2]);
    }
    stage.camera->set_position(vec3(0.5f, 4.6f, 15.5f));
    stage.camera->look_at(vec3(0.0f, 0.7f, 0.0f));
    const Frame full = shoot(*backend, stage, "fleet_ordinary");
    expect_drawn(*backend, stage, cars, full, 0.75f, "fleet_ordinary_empty");
    // Each body in its own traffic paint: variant 0 wine red, 3 orange.
    const Rgb wine = pixel(full.image, stage.at(cars[0]->global_transform() * vec3(-0.93f, 0.6f, -0.4f)));
    const Rgb orange = pixel(full.image, stage.at(cars[3]->global_transform() * vec3(-0.93f, 0.6f, -0.4f)));
    EXPECT_GT(wine.r, wine.g + 25);
    EXPECT_GT(orange.r, orange.b + 50);
    // Headlamps glow at the front corners: the right-hand lamp's middle, from the variant's own mesh.
    for (int i = 0; i < 6; ++i) {
      const vec3 lamp = middle_of_right(district.mesh(fastback::panel_slot(i, city::town::HEADLAMPS)));
      EXPECT_GT(brightest(full.image, stage.at(cars[static_cast<size_t>(i)]->global_transform() * lamp), 4), 600)
          << "variant " << i;
    }
  }

  // ---- taxi, minibus, box truck, courier bike and bus, from the front and from behind ----
  {
    Stage stage;
    model.light_sky(SUN, 1, 0.0f);
    const int numbers[] = {1, 9, 6, 8, 3};
    const float xs[] = {-10.5f, -5.8f, -1.0f, 3.4f, 8.6f};
    const float yaw = YAW_FRONT * 0.5f;
    std::vector<engine::Node*> vans;
    for (int i = 0; i < 5; ++i) vans.push_back(stage.add(model.street(district, numbers[i]), xs[i], 0.0f, yaw));
    expect_on_four(*vans[0], fastback::TRAFFIC_WHEEL[0], -fastback::TRAFFIC_WHEEL[2], fastback::TRAFFIC_WHEEL[2]);
    expect_on_four(*vans[1], 0.951f, -1.58f, 1.54f);
    expect_on_four(*vans[2], 0.951f, -1.58f, 1.54f);
    expect_on_wheels(*vans[3], {vec2(0.0f, -0.734f), vec2(0.0f, 0.728f)});
    expect_on_four(*vans[4], 1.073f, -2.48f, 2.48f);
    EXPECT_EQ(actor_keys::service(*vans[0]), 1);
    EXPECT_TRUE(actor_keys::coach(*vans[4]));
    stage.camera->set_position(vec3(-0.5f, 5.5f, 22.0f));
    stage.camera->look_at(vec3(-0.5f, 1.1f, 0.0f));
    const Frame front = shoot(*backend, stage, "fleet_service_front");
    expect_drawn(*backend, stage, vans, front, 1.2f, "fleet_service_empty");
    // The taxi's amber roof sign beside its chequers, and the pale headlamps of the vans and the bus.
    const Rgb sign = pixel(front.image, stage.at(vans[0]->global_transform() * vec3(-0.29f, 1.55f, 0.14f)));
    EXPECT_GT(sign.r, sign.b + 60) << "taxi sign";
    for (const auto& [van, lamp] : {std::pair{vans[1], vec3(-0.74f, 0.744f, 2.59f)},
                                    std::pair{vans[2], vec3(-0.74f, 0.744f, 2.59f)},
                                    std::pair{vans[4], vec3(-0.828f, 0.764f, 4.055f)}}) {
      EXPECT_GT(brightest(front.image, stage.at(van->global_transform() * lamp), 2), 450) << van->name();
    }

    // From behind, braking: every tail lamp lights red.
    for (engine::Node* v : vans) actor_keys::brake_lights(*v)->emission_energy = 3.1f;
    for (engine::Node* v : vans) v->set_rotation_scale(vec3(0.0f, engine::PI + yaw, 0.0f));
    const Frame rear = shoot(*backend, stage, "fleet_service_rear");
    const std::pair<engine::Node*, vec3> tails[] = {{vans[1], vec3(0.858f, 0.681f, -2.6f)},
                                                    {vans[2], vec3(0.858f, 0.681f, -2.6f)},
                                                    {vans[3], vec3(0.0f, 0.801f, -0.79f)},
                                                    {vans[4], vec3(0.858f, 0.858f, -4.11f)}};
    for (const auto& [van, lamp] : tails) {
      const Rgb red = reddest(rear.image, stage.at(van->global_transform() * lamp), 3);
      EXPECT_GT(red.r, 170) << van->name();
      EXPECT_GT(red.r, red.g + 80) << van->name();
    }
  }

  // ---- side on: the minibus, the box truck and the bike, then the bus with its doors open beside the
  // aerial map's bus ----
  {
    Stage stage;
    model.light_sky(SUN, 1, 0.0f);
    const std::vector<engine::Node*> row{stage.add(model.street(district, 9), -6.6f, 0.0f, SIDE_ON),
                                         stage.add(model.street(district, 6), -0.6f, 0.0f, SIDE_ON),
                                         stage.add(model.street(district, 8), 4.6f, 0.0f, SIDE_ON)};
    stage.camera->set_position(vec3(-1.0f, 2.6f, 15.0f));
    stage.camera->look_at(vec3(-1.0f, 1.1f, 0.0f));
    const Frame side = shoot(*backend, stage, "fleet_vans_side");
    expect_drawn(*backend, stage, row, side, 1.0f, "fleet_vans_side_empty");
    // The rider's helmet tops out at about 1.8 m.
    const Rgb helmet = pixel(side.image, stage.at(row[2]->global_transform() * vec3(0.0f, 1.72f, 0.1f)));
    EXPECT_GT(helmet.r + helmet.g + helmet.b, 500) << "helmet";
    // Close up, the bike's pale headlamp stands out of its red fairing (both in the shade here).
    stage.camera->set_position(vec3(7.5f, 1.6f, 3.5f));
    stage.camera->look_at(vec3(4.6f, 0.9f, 0.0f));
    const Frame close = shoot(*backend, stage, "fleet_bike_close");
    const Rgb lamp = pixel(close.image, stage.at(row[2]->global_transform() * vec3(0.0f, 0.86f, 0.66f)));
    const Rgb fairing = pixel(close.image, stage.at(row[2]->global_transform() * vec3(-0.2f, 0.8f, 0.45f)));
    EXPECT_GT(lamp.b, 2 * fairing.b) << "headlamp";
    EXPECT_GT(fairing.r, fairing.b + 60) << "fairing";
  }
  {
    Stage stage;
    model.light_sky(SUN, 1, 0.0f);
    engine::Node* bus = stage.add(model.street(district, 3), -5.0f, 0.0f, SIDE_ON);
    const std::vector<engine::Node*> leaves = actor_keys::nodes(*bus, actor_keys::LEAVES);
    ASSERT_EQ(leaves.size(), 2u);
    // The leaves slide outward and apart, as the bus logic opens them at a stop.
    leaves[0]->set_position(leaves[0]->position() + vec3(-0.079f, 0.0f, -0.626f));
    leaves[1]->set_position(leaves[1]->position() + vec3(-0.079f, 0.0f, 0.626f));
    city::fleet kit;
    auto* map_bus = stage.world->add<engine::MeshInstance>(kit.survey_coach(), "survey_coach");
    map_bus->set_position(vec3(5.0f, 0.0f, 0.0f));
    map_bus->set_rotation_scale(vec3(0.0f, SIDE_ON, 0.0f));
    expect_on_four(*map_bus, 1.064f, -2.48f, 2.48f);
    stage.camera->set_position(vec3(0.0f, 3.0f, 20.0f));
    stage.camera->look_at(vec3(0.0f, 1.3f, 0.0f));
    const Frame side = shoot(*backend, stage, "fleet_bus_side");
    // The open doorway shows the lit step; the map bus's doors are magenta.
    const Rgb step = pixel(side.image, stage.at(bus->global_transform() * vec3(-1.05f, 0.51f, 0.0f)));
    EXPECT_GT(step.r + step.g, 2 * step.b + 100) << "step light";
    const Rgb door = pixel(side.image, stage.at(map_bus->global_transform() * vec3(-1.15f, 1.4f, 0.32f)));
    EXPECT_GT(door.r, door.g + 100);
    EXPECT_GT(door.b, door.g + 100);
  }
}

}  // namespace
