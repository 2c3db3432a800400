// The touch pad drawn through the desktop backend on a portrait phone: the wheel held at its lock
// shows its top marker turned with it, and the joystick's puck follows the finger. The pictures are
// saved as /tmp/pad_wheel.png and /tmp/pad_stick.png.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/drive_fixture.h"
#include "engine/data/image_codec.h"
#include "support/offscreen_window.h"

namespace {

using city::touch_pad;
using engine::vec2;

struct Picture {
  engine::Image image;
  vec2 centre{0.0f};
  float radius = 0.0f;
  float angle = 0.0f;

  // The 78f1cc of the held rim, the top marker and the held puck.
  bool mint(vec2 p) const {
    const size_t x = static_cast<size_t>(p.x), y = static_cast<size_t>(p.y);
    const uint8_t* px = &image.pixels[(y * image.width + x) * 4];
    return px[1] > 200 && px[0] < 170 && px[2] > 160 && px[2] < 240;
  }
};

// Draws the game with the pad held by a finger that went down at `from` and moved to `to`.
Picture draw(bool on_foot, vec2 from_share, vec2 to_share, const char* png) {
  Picture out;
  std::string why;
  auto backend = test::offscreen_window(1080, 2340, &why);
  if (!backend) {
    ADD_FAILURE() << why;
    return out;
  }
  {
    city_test::BackendWorld world(*backend, city_test::district_folder());
    city::drive& game = *world.game;
    game.report_error = [](const std::string&) {};
    game.handset->on_foot = on_foot;
    game.resize();
    game.pad->refresh();
    touch_pad& pad = *game.pad;
    pad.down(1, pad.rest + from_share * pad.radius);
    // 15 degrees at a time, so that the wheel follows the finger round.
    const int n = 12;
    for (int i = 1; i <= n; ++i) {
      const float t = static_cast<float>(i) / n;
      const vec2 share = on_foot ? to_share * t : vec2(std::sin(t * engine::PI), -std::cos(t * engine::PI)) * 0.6f;
      pad.move(1, pad.centre + share * pad.radius);
    }
    out.centre = pad.centre;
    out.radius = pad.radius;
    out.angle = pad.angle;
    backend->draw(world.tree);
    out.image = backend->renderer()->read_pixels();
    backend->present();
  }
  engine::save_png(out.image, png);
  return out;
}

TEST(TouchPadPicture, TheWheelsMarkerTurnsWithItAndThePuckFollowsTheFinger) {
  {
    const Picture wheel = draw(false, vec2(0.0f, -0.6f), vec2(0.0f), "/tmp/pad_wheel.png");
    if (wheel.image.pixels.empty()) return;
    ASSERT_FLOAT_EQ(wheel.angle, touch_pad::LOCK);
    const float u = wheel.radius / touch_pad::RADIUS;
    const float marker = -0.5f * engine::PI + wheel.angle;  // 12 o'clock turned by the wheel
    EXPECT_TRUE(wheel.mint(wheel.centre + vec2(std::cos(marker), std::sin(marker)) * (82.0f * u)));
    EXPECT_FALSE(wheel.mint(wheel.centre + vec2(0.0f, -82.0f * u)));  // no longer at 12 o'clock
    EXPECT_TRUE(wheel.mint(wheel.centre + vec2(-90.0f * u, 0.0f)));   // the held rim
  }
  const Picture stick = draw(true, vec2(0.0f), vec2(1.0f, 0.0f), "/tmp/pad_stick.png");
  if (stick.image.pixels.empty()) return;
  EXPECT_TRUE(
      stick.mint(stick.centre + vec2(0.61f * stick.radius + 34.0f * stick.radius / touch_pad::RADIUS, 0.0f)));
  EXPECT_FALSE(stick.mint(stick.centre - vec2(0.3f * stick.radius, 0.0f)));
}

}  // namespace
