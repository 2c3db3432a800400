// The wardrobe page drawn through the desktop backend with the baked figures, in the phone's own
// frame on a portrait window: the mirror's off-screen picture of the avatar inside the page, full
// length, close up and from behind, and the saved-looks page. The pictures are written to the
// test's scratch folder for looking at.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "characters/wardrobe.h"
#include "core/drive_fixture.h"
#include "engine/data/image_codec.h"
#include "engine/render/controls.h"
#include "figure_fixture.h"
#include "phone/handset.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/scratch.h"

namespace {

using engine::vec2;

constexpr int W = 700, H = 1000;

struct Rgb {
  int r, g, b;
};

// The picture's pixel at a point of the phone's face, as the phone is laid out.
Rgb pixel(const engine::Image& img, const city::handset& phone, vec2 phone_units) {
  const vec2 p = phone.global_transform2d() * phone_units;
  const uint8_t* c =
      &img.pixels[(static_cast<size_t>(p.y) * static_cast<size_t>(img.width) + static_cast<size_t>(p.x)) * 4];
  return {c[0], c[1], c[2]};
}

int gap(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(WardrobePicture, TheMirrorShowsTheAvatarInThePage) {
  if (!figure_test::have_sample()) CITY_SKIP_MISSING("no baked sample in data/");
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);

  city_test::BackendWorld world(*backend, figure_test::district_only());
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  city::walker& avatar = *game.person->avatar;
  if (!avatar.built()) avatar.build(game.town, 0);
  city::wardrobe::wear(avatar, game.town, 2174);  // "Шторм", black trousers, glasses, ponytail

  city::handset& phone = *game.handset;
  phone.open();
  ASSERT_TRUE(phone.laid());
  EXPECT_NEAR(phone.k, (H - 185.0f) / 470.0f, 1e-5f);

  const auto shoot = [&](const char* name) {
    backend->draw(world.tree);
    engine::Image image = backend->renderer()->read_pixels();
    backend->present();
    const std::string path = test::scratch_dir() + "/" + name + ".png";
    EXPECT_TRUE(engine::save_png(image, path));
    std::printf("picture: %s\n", path.c_str());
    return image;
  };

  phone.trigger("page2");
  ASSERT_NE(phone.wardrobe.mirror, nullptr);
  const engine::Image full = shoot("wardrobe_full");
  // The mirror's background is transparent: the panel's own colour shows above the head and
  // beside the legs, while the middle of the picture holds the figure's jacket and trousers.
  const Rgb panel = pixel(full, phone, vec2(30, 90));
  EXPECT_LT(gap(panel, {0x0d, 0x20, 0x32}), 40);
  EXPECT_LT(gap(pixel(full, phone, vec2(146, 300)), panel), 40);
  const Rgb chest = pixel(full, phone, vec2(86, 170));
  EXPECT_GT(gap(chest, panel), 60) << "the jacket";
  EXPECT_GT(chest.b, chest.r) << "the blue-grey of the jacket";
  EXPECT_GT(gap(pixel(full, phone, vec2(80, 260)), panel), 30) << "the left leg";
  const Rgb head = pixel(full, phone, vec2(86, 122));
  EXPECT_GT(head.r, head.b + 20) << "the face, upright at the top of the mirror";

  phone.trigger("zoom");
  const engine::Image close = shoot("wardrobe_close");
  const Rgb face = pixel(close, phone, vec2(100, 140));
  EXPECT_GT(face.r, face.b + 20) << "skin fills the middle of the close-up";

  phone.trigger("zoom");
  phone.trigger("rotate");
  phone.trigger("rotate");
  const engine::Image back = shoot("wardrobe_back");
  EXPECT_GT(gap(pixel(back, phone, vec2(86, 170)), panel), 60) << "the figure from behind";

  phone.trigger("page27");
  EXPECT_EQ(phone.wardrobe.mirror, nullptr);
  phone.trigger("save0");
  shoot("wardrobe_saved");
}

}  // namespace
