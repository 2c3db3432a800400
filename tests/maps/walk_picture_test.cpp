// The guided walk drawn through the desktop backend on the baked sample, in landscape and on an
// upright phone: the player stands still at the coffee shop's door at the end of its trail, and the
// minimap shows the door pin over the 3D door with the hold's arc growing round it. The pictures
// are written to the build folder (walk_hold_wide.png, walk_hold_tall.png) for looking at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/drive_fixture.h"
#include "engine/data/image_codec.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"

namespace {

using engine::vec2;
using engine::vec3;

const std::string SAMPLE = CITY_SOURCE_DIR "/data";

bool have_sample() {
  return std::filesystem::exists(SAMPLE + "/vlad.bin") && std::filesystem::exists(SAMPLE + "/quarter_12");
}

TEST(WalkPicture, TheDoorPinStandsOverTheCoffeeShopWithTheHoldArcRoundIt) {
  if (!have_sample()) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  struct Window {
    int w, h;
    const char* name;
  };
  for (const Window win : {Window{1280, 720, "walk_hold_wide"}, Window{1080, 2340, "walk_hold_tall"}}) {
    SCOPED_TRACE(win.name);
    std::string why;
    std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(win.w, win.h, &why);
    if (!backend) CITY_SKIP_MISSING(why);
    city_test::BackendWorld world(*backend, SAMPLE);
    city::drive& game = *world.game;
    ASSERT_TRUE(game.started);
    city::radar& map = *game.radar;
    // The coffee shop's guided door: its landing point, and where the player stands facing it.
    const vec2 end = city::stroll::trail_point(0, city::stroll::TRAIL[0].count - 1);
    const vec3 landing(end.x, city::stroll::HEIGHTS[0], end.y);
    game.person->walking = true;
    game.person->set_position(landing + vec3(0.0f, 0.0f, 0.6f));
    game.person->set_yaw(engine::PI);  // towards the door, which faces south
    game.walk_view = 1.0f;
    map.toggle_walk(true);
    ASSERT_TRUE(map.walk.active && map.walk.course);
    // Half a second standing still: the hold has grown over six minimap updates.
    for (int i = 0; i < 120 && map.walk.hold < 0.45; ++i) {
      world.loop.iterate(world.clock.now_seconds());
      world.clock.advance_usec(16667);
    }
    ASSERT_EQ(map.walk.kind, 0);
    EXPECT_TRUE(map.walk.at_door);
    EXPECT_GT(map.walk.hold, 0.4);
    EXPECT_LT(map.walk.hold, 0.6);
    EXPECT_EQ(map.walk.directions, "Заказ  ·  " + std::to_string(std::lround(100.0 * map.walk.hold)) + "%");
    ASSERT_TRUE(std::isfinite(map.entrance.x));

    backend->draw(world.tree);
    const engine::Image image = backend->renderer()->read_pixels();
    backend->present();
    const std::string path = std::string(CITY_BINARY_DIR "/") + win.name + ".png";
    EXPECT_TRUE(engine::save_png(image, path));
    std::printf("picture: %s\n", path.c_str());

    // The pin's gold ring, and the arc's mint at its start straight above the pin.
    const auto pixel = [&image](vec2 p) {
      const size_t x = static_cast<size_t>(std::lround(p.x)), y = static_cast<size_t>(std::lround(p.y));
      const uint8_t* c = &image.pixels[(y * static_cast<size_t>(image.width) + x) * 4];
      return engine::vec3(c[0], c[1], c[2]);
    };
    const engine::Transform2D to_screen = map.global_transform2d();
    const vec3 ring = pixel(to_screen * (map.entrance + vec2(8.0f, 0.0f)));
    EXPECT_GT(ring.x, 180.0f) << "gold";
    EXPECT_GT(ring.y, 150.0f) << "gold";
    EXPECT_LT(ring.z, ring.x - 40.0f) << "gold";
    const vec3 arc = pixel(to_screen * (map.entrance + vec2(1.0f, -13.0f)));
    EXPECT_GT(arc.y, 170.0f) << "mint";
    EXPECT_GT(arc.y, arc.x + 40.0f) << "mint";
  }
}

}  // namespace
