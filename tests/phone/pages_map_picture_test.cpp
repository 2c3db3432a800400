// The phone's map page drawn through the desktop backend on a landscape window, with a host's mark
// and a friend of the room beside the player: each shows in its own colour where the page puts it,
// the area's fill shows where the district has no relief picture, and a friend far off the map is
// left out. The picture is written to the test's scratch folder for looking at.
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

int gap(Rgb a, engine::Color b) {
  return std::abs(a.r - static_cast<int>(b.r * 255.0f + 0.5f)) +
         std::abs(a.g - static_cast<int>(b.g * 255.0f + 0.5f)) +
         std::abs(a.b - static_cast<int>(b.b * 255.0f + 0.5f));
}

TEST(MapPagePicture, MarksFriendsAndThePlayerShowInTheirColours) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(1280, 720, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  if (backend->viewport_width() != 1280 || backend->viewport_height() != 720)
    CITY_SKIP_MISSING("window size refused");
  city_test::BackendWorld world(*backend, city_test::district_folder());
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  city::radar& minimap = *game.radar;
  minimap.here = vec2(100.0f, 50.0f);
  minimap.replace_marks("[[280,50,1]]");  // 20 units east
  city::person near;
  near.id = 3;
  near.spot = vec2(100.0f, 230.0f);  // 20 units south
  city::person far;
  far.id = 4;
  far.spot = vec2(100.0f, 4000.0f);
  game.party.peers.put(near);
  game.party.peers.put(far);
  city::handset& phone = *game.handset;
  phone.open();
  phone.open_page(city::handset::MAP);
  ASSERT_TRUE(phone.laid());
  backend->draw(world.tree);
  const engine::Image image = backend->renderer()->read_pixels();
  backend->present();
  const std::string path = test::scratch_dir() + "/phone_map_page.png";
  EXPECT_TRUE(engine::save_png(image, path));
  std::printf("picture: %s\n", path.c_str());

  const auto at = [&phone](vec2 units) { return phone.global_transform2d() * units; };
  // Inside the panel the page's colours come through as drawn (the rim, 2.4 units wide, is blended
  // at its edges).
  EXPECT_LT(gap(pixel(image, at(vec2(161.0f + 20.0f, 212.0f))), city::radar::tint(1)), 40) << "the mark";
  EXPECT_LT(gap(pixel(image, at(vec2(161.0f, 212.0f + 20.0f))), engine::Color::hex(city::party::COLOR)), 40)
      << "the friend";
  EXPECT_LT(gap(pixel(image, at(vec2(161.0f, 212.0f))), engine::Color::hex("137277")), 40) << "the player";
  EXPECT_LT(gap(pixel(image, at(vec2(161.0f + 5.8f, 212.0f))), engine::Color::hex("ffffff")), 100)
      << "the player's white rim";
  // No relief picture in this district: the area's own fill, also where the far friend would be.
  EXPECT_LT(gap(pixel(image, at(vec2(60.0f, 100.0f))), engine::Color::hex("082138")), 30);
  EXPECT_LT(gap(pixel(image, at(vec2(161.0f, 350.0f))), engine::Color::hex("082138")), 30);
}

}  // namespace
