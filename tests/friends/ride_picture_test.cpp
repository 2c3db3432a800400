// The friend's car that carries the player, drawn through the desktop backend on the baked sample:
// seen from its front corner, both seated figures (the friend at the wheel, the player beside him)
// show through its panes, each changing the picture. The picture goes to the build
// folder (ride_seated.png) for looking at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "characters/walker.h"
#include "core/drive_fixture.h"
#include "engine/data/image_codec.h"
#include "engine/scene/camera.h"
#include "friends/party.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/picture_pixels.h"

namespace {

using engine::vec2;
using engine::vec3;

const std::string SAMPLE = CITY_SOURCE_DIR "/data";

bool have_sample() {
  return std::filesystem::exists(SAMPLE + "/vlad.bin") && std::filesystem::exists(SAMPLE + "/quarter_12");
}

// The pixels that differ clearly between two pictures of one view.
int changed(const engine::Image& a, const engine::Image& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const vec2 p(static_cast<float>(x), static_cast<float>(y));
      const test::Rgb c = test::pixel(a, p), d = test::pixel(b, p);
      n += std::abs(c.r - d.r) + std::abs(c.g - d.g) + std::abs(c.b - d.b) > 45 ? 1 : 0;
    }
  }
  return n;
}

TEST(RidePictures, BothSeatedFiguresShowThroughTheCarryingCarsPanes) {
  if (!have_sample()) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  constexpr int W = 640, H = 360;
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  city_test::BackendWorld world(*backend, SAMPLE);
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  game.party.command = [](const std::string&) {};
  ASSERT_TRUE(game.started);

  // The player on foot beside the start street; his friend's car stands 12 m on.
  const vec3 start = city::drive::START;
  ASSERT_TRUE(city_test::stream_until_done(game, start));
  const vec3 car_at(start.x + 12.0f, 0.0f, start.z + 6.0f);
  game.stand_on_foot(vec3(start.x + 9.0f, game.height_at(start + vec3(9.0f, 3.0f, 0.0f)), start.z), 0.0f);
  game.party.action("join");
  const engine::Json friend_car{{"id", 7},
                                {"east", car_at.x + 491.0},
                                {"south", car_at.z + 684.0},
                                {"angle", 0.0},
                                {"car", true},
                                {"speed", 0.0},
                                {"name", "Аня"},
                                {"tint", 1},
                                {"kit", 17715},
                                {"details", 960},
                                {"riding", false},
                                {"music", false},
                                {"rides", true}};
  const std::string snapshot =
      engine::json_write(engine::Json{{"op", "state"}, {"people", {friend_car}}, {"driver", 7}});
  for (int i = 0; i < 30; ++i) {
    game.party.receive(snapshot);
    world.loop.iterate(world.clock.now_seconds());
    world.clock.advance_usec(16667);
  }
  ASSERT_EQ(game.party.driver, 7) << game.party.joined << game.party.ready << game.person->walking
                                  << game.party.message << game.party.peers.size();
  ASSERT_EQ(game.party.actors.count(7), 1u);
  const city::party::actor& car = game.party.actors.at(7);
  ASSERT_NE(car.figure, nullptr);
  ASSERT_NE(car.passenger, nullptr);

  // From the car's front corner on the driver's side, a little above the roof.
  game.hud->visible = false;
  const engine::Transform3D frame = car.node->global_transform();
  game.camera->set_global_transform(engine::Transform3D::translated((frame * vec3(1.5f, 1.8f, 3.3f))));
  game.camera->look_at((frame * vec3(0.0f, 0.55f, -0.2f)));
  const auto shoot = [&] {
    backend->draw(world.tree);
    engine::Image image = backend->renderer()->read_pixels();
    backend->present();
    ++world.tree.frames_drawn;
    world.tree.run_after_frame_callbacks();
    return image;
  };
  const engine::Image both = shoot();
  const std::string path = CITY_BINARY_DIR "/ride_seated.png";
  EXPECT_TRUE(engine::save_png(both, path));
  std::printf("picture: %s\n", path.c_str());

  // Each figure, taken away alone, changes the picture where it sits (closed panes: not at all).
  struct Seat {
    const char* who;
    city::walker* figure;
  };
  for (const Seat& s :
       {Seat{"the friend at the wheel", car.figure}, Seat{"the player beside him", car.passenger}}) {
    s.figure->visible = false;
    const engine::Image without = shoot();
    s.figure->visible = true;
    const int n = changed(both, without);
    std::printf("%s: %d pixels\n", s.who, n);
    EXPECT_GT(n, 250) << s.who;
  }
}

}  // namespace
