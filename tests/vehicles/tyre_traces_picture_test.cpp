// Skid marks on a real renderer: the shader warm-up waits for one drawn frame before any mark is
// laid, and a handbrake slide then shows two dark trails on a grey ground, darker where fresh and
// gone once their life is over. The picture goes to the test's scratch folder for looking at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/data/image_codec.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/primitives.h"
#include "engine/scene/standard_material.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/picture_pixels.h"
#include "support/scratch.h"
#include "tests/core/drive_fixture.h"
#include "vehicles/tyre_traces.h"

namespace {

using engine::vec2;
using engine::vec3;

constexpr int W = 640, H = 480;

int brightness(const test::Rgb& c) { return c.r + c.g + c.b; }

TEST(TyreTracesPicture, WarmsUpOnOneFrameThenDrawsTwoFadingTrails) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  city_test::BackendWorld world(*backend, city_test::district_folder());
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  ASSERT_TRUE(game.traces.attached());
  city::tyre_traces& traces = *game.traces;
  ASSERT_NE(traces.field, nullptr);

  // A flat grey ground under the car, with nothing else in sight.
  game.park_vehicle(vec3(0.0f, 0.0f, 0.0f), 0.0f);
  game.rear = 0.0f;
  auto ground_mesh = std::make_shared<engine::Mesh>();
  engine::PlaneShape plane;
  plane.size = vec2(60.0f);
  ground_mesh->surfaces.push_back({engine::plane_arrays(plane), nullptr});
  auto ground = std::make_unique<engine::MeshInstance>(ground_mesh, "ground");
  auto grey = std::make_shared<engine::StandardMaterial>();
  grey->albedo = engine::vec4(0.62f, 0.62f, 0.6f, 1.0f);
  grey->unshaded = true;
  ground->material_override = grey;
  game.add_child(std::move(ground));
  game.vehicle->visible = false;
  game.bay->visible = false;  // the sea would lie over this ground
  for (engine::Node* n : {static_cast<engine::Node*>(game.person.get())}) n->visible = false;
  game.camera->set_global_transform(engine::Transform3D::translated(vec3(0.0f, 14.0f, 4.0f)));
  game.camera->look_at(vec3(0.0f, 0.0f, 4.5f), vec3(0.0f, 0.0f, 1.0f));

  const auto draw = [&]() {
    backend->draw(world.tree);
    engine::Image image = backend->renderer()->read_pixels();
    backend->present();
    ++world.tree.frames_drawn;  // as the main loop counts a drawn frame
    return image;
  };

  // 1. The warm-up: one tiny blank mark at the car, nothing laid until a frame has been drawn.
  game.speed = 12.0f;
  game.handling.rear_lock = 1.0f;
  game.road_time = 10.0;
  traces.tick(game, true);
  EXPECT_TRUE(traces.prewarming);
  EXPECT_FALSE(traces.warm);
  EXPECT_TRUE(traces.field->visible);
  EXPECT_EQ(traces.field->drawn_instance_count(), 1u);
  EXPECT_NEAR(glm::length(traces.field->instance_transform(0).basis[0]), city::tyre_traces::WARM_SIZE, 1e-5f);
  EXPECT_EQ(traces.field->instance_custom_data(0), engine::vec4(0.0f));
  traces.tick(game, true);  // no frame yet
  EXPECT_TRUE(traces.prewarming);
  EXPECT_EQ(traces.count, 0);
  draw();
  traces.tick(game, true);
  EXPECT_TRUE(traces.warm);
  EXPECT_FALSE(traces.prewarming);

  // 2. A 9 m slide along +z from the origin, dry.
  const auto slide = [&](int ticks) {
    for (int i = 0; i < ticks; ++i) {
      game.vehicle->set_position(game.vehicle->position() + vec3(0.0f, 0.0f, 0.5f));
      game.road_time += 1.0 / 60.0;
      traces.tick(game, true);
    }
  };
  slide(18);
  ASSERT_EQ(traces.count, 36);  // the point was taken on the tick that ended the warm-up
  const engine::Image fresh = draw();
  const std::string path = test::scratch_dir() + "/tyre_traces_fresh.png";
  EXPECT_TRUE(engine::save_png(fresh, path));
  std::printf("picture: %s\n", path.c_str());

  const vec2 view(W, H);
  const vec2 right_trail = game.camera->unproject_position(vec3(-0.861f, 0.0f, 5.0f), view);
  const vec2 left_trail = game.camera->unproject_position(vec3(0.861f, 0.0f, 5.0f), view);
  const vec2 between = game.camera->unproject_position(vec3(0.0f, 0.0f, 5.0f), view);
  const vec2 outside = game.camera->unproject_position(vec3(2.5f, 0.0f, 5.0f), view);
  const int bare = brightness(test::pixel(fresh, between));
  EXPECT_NEAR(bare, brightness(test::pixel(fresh, outside)), 12);
  EXPECT_LT(brightness(test::pixel(fresh, right_trail)), bare - 120) << "the right trail is dark";
  EXPECT_LT(brightness(test::pixel(fresh, left_trail)), bare - 120) << "the left trail is dark";

  // 3. Three seconds on: fainter; past their life: gone.
  game.road_time += 3.0;
  traces.tick(game, false);
  const engine::Image older = draw();
  EXPECT_GT(brightness(test::pixel(older, right_trail)), brightness(test::pixel(fresh, right_trail)) + 30);
  EXPECT_LT(brightness(test::pixel(older, right_trail)), bare - 10);
  EXPECT_TRUE(engine::save_png(older, test::scratch_dir() + "/tyre_traces_older.png"));
  game.road_time += 1.7;
  traces.tick(game, false);
  EXPECT_EQ(traces.count, 0);
  const engine::Image gone = draw();
  EXPECT_NEAR(brightness(test::pixel(gone, right_trail)), bare, 12);
}

}  // namespace
