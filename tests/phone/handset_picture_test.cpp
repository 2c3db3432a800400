// The phone drawn through the desktop backend, on a portrait phone window and a landscape one: the
// dimmed screen around the panel, the panel's body where the page draws nothing, the tiles' colours
// on the home page, and in landscape the panel's right edge 43 px from the screen's. The pictures
// are written to the test's scratch folder for looking at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/drive_fixture.h"
#include "engine/data/image_codec.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/scratch.h"

namespace {

using engine::vec2;

struct Rgb {
  int r, g, b;
};

Rgb pixel(const engine::Image& img, vec2 p) {
  const uint8_t* c =
      &img.pixels[(static_cast<size_t>(p.y) * static_cast<size_t>(img.width) + static_cast<size_t>(p.x)) * 4];
  return {c[0], c[1], c[2]};
}

int gap(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
int brightness(Rgb a) { return a.r + a.g + a.b; }

constexpr Rgb BODY{0x11, 0x25, 0x39};

TEST(HandsetPicture, TheFrameDimsTheScreenAndSitsWhereItsLayoutSays) {
  struct Window {
    int w, h;
    const char* name;
  };
  for (const Window win : {Window{540, 1170, "phone_home_tall"}, Window{1280, 720, "phone_home_wide"}}) {
    SCOPED_TRACE(win.name);
    std::string why;
    std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(win.w, win.h, &why);
    if (!backend) CITY_SKIP_MISSING(why);
    if (backend->viewport_width() != win.w || backend->viewport_height() != win.h)
      CITY_SKIP_MISSING("window size refused");
    city_test::BackendWorld world(*backend, city_test::district_folder());
    city::drive& game = *world.game;
    game.report_error = [](const std::string&) {};
    city::handset& phone = *game.handset;
    const auto shoot = [&] {
      backend->draw(world.tree);
      engine::Image image = backend->renderer()->read_pixels();
      backend->present();
      return image;
    };
    const engine::Image closed = shoot();
    phone.open();
    ASSERT_TRUE(phone.laid());
    const engine::Image open = shoot();
    const std::string path = test::scratch_dir() + "/" + win.name + ".png";
    EXPECT_TRUE(engine::save_png(open, path));
    std::printf("picture: %s\n", path.c_str());

    const auto at = [&phone](vec2 units) { return phone.global_transform2d() * units; };
    // Outside the panel the scene shows dimmed; inside, where the page draws nothing, the body.
    const vec2 beside = win.h > win.w ? vec2(270, 100) : vec2(20, 360);  // sky, away from any control
    EXPECT_LT(brightness(pixel(open, beside)), brightness(pixel(closed, beside)) * 3 / 4 + 4);
    EXPECT_GT(brightness(pixel(closed, beside)), 60) << "something to dim";
    EXPECT_LT(gap(pixel(open, at(vec2(10, 240))), BODY), 30);
    EXPECT_LT(gap(pixel(open, at(vec2(161, 430))), BODY), 30) << "between the halves and the footer";
    // The map tile's square in its colour, the garage's in its own.
    EXPECT_LT(gap(pixel(open, at(vec2(18 + 27, 75 + 30))), Rgb{0x68, 0xd9, 0xc1}), 40);
    EXPECT_LT(gap(pixel(open, at(vec2(115 + 27, 75 + 30))), Rgb{0xff, 0xb5, 0x81}), 40);
    if (win.w > win.h) {
      // In landscape the panel ends 43 px from the right edge.
      const float edge = static_cast<float>(win.w) - city::handset::RIGHT_INSET;
      EXPECT_NEAR((phone.global_transform2d() * vec2(322, 0)).x, edge, 0.01f);
      EXPECT_LT(gap(pixel(open, vec2(edge - 4.0f, 360)), BODY), 30);
      EXPECT_GT(gap(pixel(open, vec2(edge + 4.0f, 360)), BODY), 30);
    }
  }
}

}  // namespace
