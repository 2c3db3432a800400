// The shop's cars on a real renderer: the player's car wearing "Север" in the street of the baked
// sample, and the phone's car tiles and purchase-question view drawn on the panel. The pictures
// go to the build folder (collection_*.png) for looking at; the checks read the pixels where the
// parts must show.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/drive_fixture.h"
#include "engine/data/image_codec.h"
#include "phone/collection_cars.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/picture_pixels.h"

namespace {

using city::collection_cars;
using engine::vec2;
using engine::vec3;

const std::string SAMPLE = CITY_SOURCE_DIR "/data";

int gap(test::Rgb a, test::Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}
int brightness(test::Rgb a) {
  return a.r + a.g + a.b;
}

engine::Image shoot(engine::SdlBackend& backend, engine::SceneTree& tree, const std::string& name) {
  backend.draw(tree);
  engine::Image image = backend.renderer()->read_pixels();
  backend.present();
  ++tree.frames_drawn;
  tree.run_after_frame_callbacks();
  const std::string path = std::string(CITY_BINARY_DIR "/collection_") + name + ".png";
  EXPECT_TRUE(engine::save_png(image, path)) << path;
  std::printf("picture: %s\n", path.c_str());
  return image;
}

TEST(CollectionCarsPicture, TheCarWearsSeverInTheStreet) {
  if (!std::filesystem::exists(SAMPLE + "/quarter_12")) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  constexpr int W = 640, H = 360;
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  city_test::BackendWorld world(*backend, SAMPLE);
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  ASSERT_TRUE(game.started);
  ASSERT_TRUE(city_test::stream_until_done(game, city::drive::START));
  game.hud->visible = false;  // the picture is of the street
  engine::Camera& camera = *game.camera;
  camera.fov = 50.0f;
  const engine::Transform3D car = game.vehicle->global_transform();
  const vec3 side = glm::normalize(car.basis[0]);
  const vec3 centre = car.origin + vec3(0.0f, 0.75f, 0.0f);
  const auto look = [&](const char* name) {
    camera.set_global_transform(
        engine::Transform3D::translated(centre + side * 6.5f + vec3(0.0f, 0.9f, 0.0f)));
    camera.look_at(centre);
    return shoot(*backend, world.tree, name);
  };
  const engine::Image before = look("street_plain");
  collection_cars::apply(game, 1);
  const engine::Image after = look("street_sever");
  ASSERT_EQ(game.coupe->body_style, 3);
  // The taller body stands where the plain fastback's roof was open sky or street behind it.
  const vec2 view(W, H);
  const vec2 roof = camera.unproject_position(car.origin + vec3(0.0f, 1.75f, 0.0f), view);
  EXPECT_GT(gap(test::pixel(after, roof), test::pixel(before, roof)), 30) << "the off-roader's roof";
  // Its pale paint on the door, lighter than the fastback's teal there.
  const vec2 door = camera.unproject_position(centre + side * 0.9f, view);
  const test::Rgb paint = test::pixel(after, door);
  EXPECT_GT(brightness(paint), 300) << paint.r << " " << paint.g << " " << paint.b;
}

// Draws the wallet's car parts over the phone's page as the wallet's page would.
class overlay final : public engine::CanvasItem {
 public:
  overlay(city::handset& phone, std::function<void(city::handset&)> body)
      : engine::CanvasItem("cars"), phone_(phone), body_(std::move(body)) {}
  void draw(engine::Canvas& canvas) override {
    phone_.pen = &canvas;
    body_(phone_);
    phone_.pen = nullptr;
  }

 private:
  city::handset& phone_;
  std::function<void(city::handset&)> body_;
};

TEST(CollectionCarsPicture, TheShopTilesAndTheLargeViewOnThePhone) {
  constexpr int W = 540, H = 1170;
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  city_test::BackendWorld world(*backend, city_test::district_folder());
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  city::handset& phone = *game.handset;
  phone.open();
  phone.open_page(15);
  ASSERT_TRUE(phone.laid());
  const auto at = [&phone](vec2 units) { return phone.global_transform2d() * units; };

  engine::Node* tiles = phone.add<overlay>(phone, [](city::handset& p) {
    collection_cars::entry(p, 0, "Каскад", 300, false, true);
    collection_cars::entry(p, 1, "Север", 550, true, true);
    collection_cars::entry(p, 2, "Форсаж", 850, false, false);
  });
  const engine::Image shop = shoot(*backend, world.tree, "tiles");
  // The owned tile's dark green plate beside its price column, the others faint.
  const test::Rgb owned = test::pixel(shop, at(vec2(300, 167 + 81 + 8)));
  EXPECT_LT(gap(owned, test::Rgb{0x18, 0x48, 0x47}), 30);
  const test::Rgb plain = test::pixel(shop, at(vec2(300, 167 + 8)));
  EXPECT_GT(gap(plain, test::Rgb{0x18, 0x48, 0x47}), 30);
  for (int n = 0; n < 3; ++n) {
    const float top = 167.0f + 81.0f * static_cast<float>(n);
    // A tyre's rubber between rim and tread, and the body's paint above the sill.
    const test::Rgb tyre =
        test::pixel(shop, at(vec2(26.0f + 22.0f * 0.98f, top + 16.0f + (32.0f + 7.5f) * 0.98f)));
    EXPECT_LT(brightness(tyre), 120) << n;
    const auto& model = collection_cars::MODELS[static_cast<size_t>(n)];
    const engine::Color c = engine::Color::hex(city::fastback::PALETTE[static_cast<size_t>(model.paint)]);
    const test::Rgb body = test::pixel(shop, at(vec2(26.0f + 50.0f * 0.98f, top + 16.0f + 24.0f * 0.98f)));
    EXPECT_LT(gap(body, test::Rgb{static_cast<int>(c.r * 255), static_cast<int>(c.g * 255),
                                  static_cast<int>(c.b * 255)}),
              40)
        << n;
  }
  phone.remove_child(tiles);
  phone.add<overlay>(phone, [](city::handset& p) { collection_cars::preview(p, 1); });
  phone.queue_redraw();
  const engine::Image large = shoot(*backend, world.tree, "preview");
  const test::Rgb hull = test::pixel(large, at(vec2(77.0f + 50.0f * 1.68f, 165.0f + 24.0f * 1.68f)));
  EXPECT_LT(gap(hull, test::Rgb{0xd7, 0xe2, 0xee}), 40) << "the pale paint of the large view";
}

}  // namespace
