// The street pedestrians drawn through the desktop backend on the baked district's traffic path:
// after 20 s of walking, the camera stands on the main road east of the boarding stop, so that the
// pedestrian on the right-hand pavement is a full figure and the rider waiting on the left-hand one
// beyond the detail range is a far proxy. The picture goes to the test's scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "characters/street_people.h"
#include "core/drive_fixture.h"
#include "core/furnish.h"
#include "engine/data/image_codec.h"
#include "figure_fixture.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/scratch.h"

namespace {

using engine::vec2;
using engine::vec3;

constexpr int W = 960, H = 540;

int difference(const engine::Image& img, vec2 a, vec2 b) {
  const auto at = [&img](vec2 p) {
    const int x = std::clamp(static_cast<int>(p.x), 0, img.width - 1);
    const int y = std::clamp(static_cast<int>(p.y), 0, img.height - 1);
    return &img.pixels[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
  };
  const uint8_t* p = at(a);
  const uint8_t* q = at(b);
  return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

TEST(StreetPeoplePicture, CloseFigureAndFarProxyOnBothPavements) {
  if (!figure_test::have_sample()) CITY_SKIP_MISSING("no baked sample in data/");
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);

  city_test::BackendWorld world(*backend, figure_test::district_only());
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  while (game.populate()) {
  }
  ASSERT_EQ(game.pedestrians.size(), static_cast<size_t>(city::street_people::COUNT));
  const vec3 eye(-920.0f, 59.6f, -827.0f);
  game.camera->set_global_transform(engine::Transform3D::translated(eye));
  game.camera->look_at(vec3(-990.0f, 58.6f, -828.0f));
  game.camera->fov = 24.0f;
  game.person->visible = false;
  game.vehicle->visible = false;
  const std::vector<engine::Node*> cars;
  for (int k = 0; k < 400; ++k) game.people.tick(game, 0.05, cars);

  // The district's coarse ground and roads lie above the path here (the path is the carriageway's
  // line, the quarters' kerbs and pavements are not loaded): the test draws only the figures on two
  // pavement strips of their own height beside a road strip, without the heads-up layer.
  const std::function<void(engine::Node&)> hide = [&hide](engine::Node& node) {
    for (const auto& child : node.children()) {
      if (dynamic_cast<city::walker*>(child.get()) != nullptr) continue;
      if (dynamic_cast<engine::VisualInstance*>(child.get()) != nullptr) child->visible = false;
      hide(*child);
    }
  };
  hide(game);
  game.hud->visible = false;
  ASSERT_EQ(world.tree.current_camera, game.camera.get());
  const float right_y = game.pedestrians[1]->global_position().y;
  const float left_y = game.pedestrians[city::transit::RIDER]->global_position().y;
  city::furnish kit;
  kit.box(-1000.0f, right_y - 0.05f, -818.5f, 260.0f, 0.1f, 3.0f, "9a968c");
  kit.box(-1000.0f, left_y - 0.05f, -837.5f, 260.0f, 0.1f, 3.0f, "9a968c");
  kit.box(-1000.0f, std::min(left_y, right_y) - 0.2f, -828.0f, 260.0f, 0.1f, 16.0f, "3a3a3e");
  game.add_child(std::make_unique<engine::MeshInstance>(kit.bake(), "pavements"));

  city::walker* near_figure = game.pedestrians[1];
  city::walker* rider = game.pedestrians[city::transit::RIDER];
  ASSERT_NE(near_figure, nullptr);
  ASSERT_NE(rider, nullptr);
  ASSERT_NE(near_figure->rig, nullptr);
  ASSERT_NE(rider->rig, nullptr);
  const city::street_people::Pedestrian& near_state = game.people.walkers[1];
  const city::street_people::Pedestrian& rider_state = game.people.walkers[city::transit::RIDER];
  ASSERT_NE(near_state.proxy, nullptr);
  ASSERT_NE(rider_state.proxy, nullptr);
  EXPECT_LT(near_state.margin, 0.0f);  // the right-hand pavement
  EXPECT_GT(rider_state.margin, 0.0f);  // the left-hand one
  EXPECT_TRUE(near_figure->rig->visible);
  EXPECT_FALSE(near_state.proxy->visible);
  EXPECT_FALSE(rider->rig->visible);
  EXPECT_TRUE(rider_state.proxy->visible);

  backend->draw(world.tree);
  engine::Image image = backend->renderer()->read_pixels();
  backend->present();
  const std::string path = test::scratch_dir() + "/street_people.png";
  EXPECT_TRUE(engine::save_png(image, path));
  std::printf("picture: %s\n", path.c_str());

  // Each figure's chest stands out from what lies 1.5 m beside it.
  const vec2 viewport(static_cast<float>(W), static_cast<float>(H));
  for (const city::walker* figure : {near_figure, rider}) {
    const vec3 at = figure->global_position();
    const vec2 chest = game.camera->unproject_position(at + vec3(0.0f, 1.2f, 0.0f), viewport);
    const vec2 beside = game.camera->unproject_position(at + vec3(0.0f, 1.2f, 1.5f), viewport);
    EXPECT_GT(difference(image, chest, beside), 30) << figure->name() << " at " << chest.x << "," << chest.y
                                                    << " (" << at.x << ", " << at.y << ", " << at.z << ")";
  }
}

}  // namespace
