// One offscreen frame through the desktop backend: the 3D scene (sky, fogged ground, a lit
// vertex-coloured box casting a shadow, an instanced batch, a 3D label) with a 2D panel of Russian
// text over it. Checked by regions and colours, not pixel by pixel.
#include "engine/data/image_codec.h"
#include "engine/platform/sdl_backend.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene_tree.h"
#include "support/picture_scene.h"

#include <gtest/gtest.h>

#include "support/offscreen_window.h"
#include "tests/support/must_run.h"

#include <cstdlib>
#include <functional>

namespace engine {
namespace {

constexpr int W = test::PICTURE_WIDTH, H = test::PICTURE_HEIGHT;

struct Rgb {
  int r, g, b;
};

Rgb at(const Image& img, int x, int y) {
  // Four bytes a pixel, rows from the top; the fourth byte is left out. x and y must lie inside
  // the image, as any_near makes sure before it calls.
  const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Whether some pixel within `radius` of (x, y) passes `test`.
bool any_near(const Image& img, vec2 c, int radius, const std::function<bool(Rgb)>& test) {
  // Scans a square of side 2 * radius + 1 and skips pixels outside the image, so a point near the
  // edge still works and one far outside gives false.
  for (int y = int(c.y) - radius; y <= int(c.y) + radius; ++y) {
    for (int x = int(c.x) - radius; x <= int(c.x) + radius; ++x) {
      if (x >= 0 && y >= 0 && x < img.width && y < img.height && test(at(img, x, y))) return true;
    }
  }
  return false;
}

// Runs from 0 for black to 765 for white, the scale of the brightness thresholds below.
int brightness(Rgb c) { return c.r + c.g + c.b; }

TEST(Picture, SceneAndPanelDrawnThroughTheDesktopBackend) {
  std::string why;
  std::unique_ptr<SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);

  SceneTree tree;
  const test::PictureScene scene = test::build_picture_scene(tree);
  ASSERT_TRUE(scene.batch_took_buffer);
  const Camera* cam = scene.camera;
  test::add_picture_panel(tree, H);

  backend->draw(tree);
  const Image img = backend->renderer()->read_pixels();
  backend->present();
  ASSERT_EQ(img.width, W);
  // Written before the colour checks, so the picture is there to look at when one fails.
  save_png(img, "/tmp/picture_test.png");

  // Takes a world point to its pixel through the scene's own camera, so the checks that use it
  // follow the camera if it is moved.
  auto px = [&](const vec3& p) { return cam->unproject_position(p, vec2(W, H)); };
  const Rgb sky = at(img, W / 2, 3);
  EXPECT_GT(sky.b, sky.r + 20) << "sky";
  const Rgb floor = at(img, W - 20, H - 100);
  EXPECT_LT(std::abs(floor.r - floor.g), 14) << "fogged grey ground";
  EXPECT_TRUE(any_near(img, px(vec3(-2, 2, 0)), 3, [](Rgb c) { return c.r > 2 * c.g + 30; })) << "red box";
  // Both points are on the ground at the same z, 4.7 m apart, and are compared with each other, so
  // the check does not rest on an absolute shade.
  const Rgb shadow = at(img, int(px(vec3(0.2f, 0, 0.5f)).x), int(px(vec3(0.2f, 0, 0.5f)).y));
  const Rgb lit = at(img, int(px(vec3(-4.5f, 0, 0.5f)).x), int(px(vec3(-4.5f, 0, 0.5f)).y));
  EXPECT_LT(brightness(shadow) + 60, brightness(lit)) << "shadow beside the box";
  for (const vec3& p : scene.batch_positions) {
    EXPECT_TRUE(any_near(img, px(p), 3, [](Rgb c) { return c.g > 150 && c.r < 100; })) << "batch instance";
  }
  EXPECT_TRUE(any_near(img, px(scene.label_position), 25, [](Rgb c) { return brightness(c) > 680; })) << "label";
  // The panel is addressed from the bottom edge, this pixel being 20 above it; strong red and
  // green with less blue make the fill yellowish.
  const Rgb fill = at(img, 30, H - 20);
  EXPECT_GT(fill.r, 200);
  EXPECT_GT(fill.g, 180);
  EXPECT_LT(fill.b, 120);
  EXPECT_TRUE(any_near(img, vec2(110, H - 40), 90, [](Rgb c) { return brightness(c) < 90; })) << "panel text";
  EXPECT_TRUE(any_near(img, vec2(12 + 110, H - 72 + 1), 2, [](Rgb c) { return c.b > 60 && c.r < 60; }))
      << "panel border";
}

}  // namespace
}  // namespace engine
