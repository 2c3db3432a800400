// The rooms on a real renderer: the coffee shop from its door with a cup on the counter, the
// bookshop, the flower shop, the studio's living room, and the loft with every decor item in its
// synthesizer and workshop layouts in each scheme. Each picture is saved in the build folder
// (room_*.png) for looking at; the checks read pixels where the room's parts must show.
#include <gtest/gtest.h>

#include <string>

#include "core/drive.h"
#include "engine/data/image_codec.h"
#include "friends/interior.h"
#include "tests/core/drive_fixture.h"
#include "tests/support/must_run.h"
#include "tests/support/offscreen_window.h"
#include "tests/support/picture_pixels.h"

namespace {

using engine::vec2;
using engine::vec3;

constexpr int W = 640, H = 400;

int brightness(const test::Rgb& c) {
  return c.r + c.g + c.b;
}

TEST(RoomPictures, ShopsStudioAndLoftsAreLitAndWhole) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  city_test::BackendWorld world(*backend, city_test::district_folder());
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  ASSERT_TRUE(game.started);
  city::interior& room = *game.room;
  game.hud->visible = false;  // the pictures are of the room
  const vec2 view(W, H);
  const auto picture = [&](const std::string& name) {
    backend->draw(world.tree);
    engine::Image img = backend->renderer()->read_pixels();
    backend->present();
    ++world.tree.frames_drawn;
    world.tree.run_after_frame_callbacks();
    EXPECT_TRUE(engine::save_png(img, std::string(CITY_BINARY_DIR "/room_") + name + ".png")) << name;
    return img;
  };
  const auto at = [&](const engine::Image& img, const vec3& room_point) {
    const vec3 p = room_point + vec3(0.0f, city::interior::HEIGHT, 0.0f);
    EXPECT_FALSE(game.camera->is_position_behind(p));
    return ::test::pixel(img, game.camera->unproject_position(p, view));
  };
  // Nowhere in a room does the picture show the dark background: walls close every view.
  const auto closed = [&](const engine::Image& img, const std::string& name) {
    int dark = 0;
    for (int y = 0; y < img.height; y += 4) {
      for (int x = 0; x < img.width; x += 4) dark += brightness(::test::pixel(img, vec2(x, y))) < 40 ? 1 : 0;
    }
    EXPECT_LT(dark, img.width * img.height / 16 / 50) << name << ": gaps or unlit walls";
  };

  // The coffee shop from the door, the first order on the counter.
  room.enter(game, 0);
  game.tapped["drift"] = 1;
  room.tick(1.0 / 60.0, 0.0f, 0.0f);
  {
    const engine::Image img = picture("coffee");
    closed(img, "coffee");
    const test::Rgb cup = at(img, vec3(0.0f, 1.27f, -3.0f));
    EXPECT_GT(cup.r, cup.b + 20) << "the espresso cup's orange";
    const test::Rgb back = at(img, vec3(-4.0f, 2.6f, -5.95f));
    EXPECT_GT(back.g, back.r) << "the back wall in the shop's teal";
  }
  room.leave();
  world.tree.flush_deletions();

  struct Shot {
    const char* name;
    int kind, mask, design;
    vec2 feet;
    float yaw, tilt;
  };
  const Shot shots[] = {
      {"bookshop", 1, -1, 0, {0.0f, 4.87f}, 0.0f, -0.078f},
      {"flowers", 2, -1, 0, {0.0f, 4.87f}, 0.0f, -0.078f},
      {"studio", 3, -1, 0, {1.2f, 4.6f}, 0.55f, -0.2f},
  };
  for (const Shot& s : shots) {
    room.enter(game, s.kind, s.mask, s.design);
    room.feet = s.feet;
    room.yaw = s.yaw;
    room.tilt = s.tilt;
    room.tick(0.0, 0.0f, 0.0f);
    const engine::Image img = picture(s.name);
    closed(img, s.name);
    room.leave();
    world.tree.flush_deletions();
  }
  // The loft with every decor item, layouts 1 and 2, in each scheme, from the front left corner.
  for (int layout : {1, 2}) {
    for (int scheme = 0; scheme < 3; ++scheme) {
      const std::string name = "loft" + std::to_string(layout) + std::to_string(scheme);
      room.enter(game, 3, 7, layout * 3 + scheme);
      room.feet = vec2(-1.6f, 4.4f);
      room.yaw = -1.2f;
      room.tilt = -0.22f;
      room.tick(0.0, 0.0f, 0.0f);
      const engine::Image img = picture(name);
      closed(img, name);
      const test::Rgb desk = at(img, vec3(2.64f, 0.8f, 4.5f));
      EXPECT_GT(desk.r, desk.b) << name << ": the walnut desk";
      room.leave();
      world.tree.flush_deletions();
    }
  }
}

}  // namespace
