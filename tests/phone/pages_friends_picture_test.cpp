// The friends page and the meeting card drawn through the desktop backend on a landscape window:
// out of the room, alone in it, with a friend, with a seat offer pending, and the card of that
// friend. Each picture is written to the test's scratch folder for looking at; the active buttons'
// plates show in their colour where the page puts them.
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

using engine::Json;
using engine::vec2;

Json friend_at(int64_t id, const char* name, float x, float z, bool car) {
  return Json{{"id", id},     {"east", x + 491.0}, {"south", z + 684.0}, {"angle", 0.0},  {"car", car},
              {"speed", 0.0}, {"name", name},      {"tint", 2},          {"kit", 17715}, {"details", 960},
              {"riding", false}, {"music", true},  {"rides", true}};
}

int gap(const engine::Image& img, vec2 p, engine::Color b) {
  const uint8_t* c =
      &img.pixels[(static_cast<size_t>(p.y) * static_cast<size_t>(img.width) + static_cast<size_t>(p.x)) * 4];
  return std::abs(c[0] - static_cast<int>(b.r * 255.0f + 0.5f)) +
         std::abs(c[1] - static_cast<int>(b.g * 255.0f + 0.5f)) +
         std::abs(c[2] - static_cast<int>(b.b * 255.0f + 0.5f));
}

TEST(FriendsPagesPicture, EachStateOfTheRoomShowsItsActiveButtons) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(1280, 720, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  if (backend->viewport_width() != 1280 || backend->viewport_height() != 720)
    CITY_SKIP_MISSING("window size refused");
  city_test::BackendWorld world(*backend, city_test::district_folder());
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  game.radar->here = vec2(0.0f, 0.0f);
  city::party& room = game.party;
  room.command = [](const std::string&) {};
  city::handset& phone = *game.handset;
  phone.open();
  ASSERT_TRUE(phone.laid());
  const engine::Color active = engine::Color::hex("23615e");
  // Each state: its page and a point (phone units) on an active plate clear of text.
  struct Shot {
    const char* file;
    int page;
    vec2 plate;
  };
  const auto picture = [&](const Shot& s) {
    phone.open_page(s.page);
    phone.queue_redraw();
    backend->draw(world.tree);
    const engine::Image image = backend->renderer()->read_pixels();
    backend->present();
    const std::string path = test::scratch_dir() + "/" + s.file;
    EXPECT_TRUE(engine::save_png(image, path));
    std::printf("picture: %s\n", path.c_str());
    EXPECT_LT(gap(image, phone.global_transform2d() * s.plate, active), 40) << s.file;
  };
  const auto state = [&room](Json people, Json extra = Json::object()) {
    extra["op"] = "state";
    extra["people"] = std::move(people);
    room.receive(engine::json_write(extra));
    room.message.clear();
  };
  picture({"friends_out.png", city::handset::FRIENDS, vec2(25.0f, 292.0f + 25.0f)});
  room.action("join");
  state(Json::array());
  picture({"friends_alone.png", city::handset::FRIENDS, vec2(170.0f, 389.0f + 40.0f)});
  state(Json::array({friend_at(2, "Борис", 6.0f, 8.0f, false), friend_at(3, "Аня", 300.0f, 40.0f, true)}));
  room.broadcast = true;
  picture({"friends_friend.png", city::handset::FRIENDS, vec2(25.0f, 142.0f + 40.0f)});
  state(Json::array({friend_at(2, "Борис", 6.0f, 8.0f, false), friend_at(3, "Аня", 300.0f, 40.0f, true)}),
        Json{{"ride", {{"peer", 2}, {"ticket", 4}, {"host", false}}}});
  picture({"friends_offer.png", city::handset::FRIENDS, vec2(25.0f, 151.0f + 40.0f)});
  picture({"meeting.png", city::handset::MEETING, vec2(25.0f, 156.0f + 40.0f)});
}

}  // namespace
