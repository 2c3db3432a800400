// The music stage drawn through the desktop backend on the baked sample while the player hosts a
// show from its dance floor: the stage by day from the audience with the DJ, both dancers and the
// live screen; the same at night with the lamp strip lit; the player dancing on the floor on an
// upright phone in the walking camera's framing; and page 19 while live. The pictures are written
// to the build folder (stage_*.png) for looking at; the checks read pixels where parts must show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "characters/walker.h"
#include "core/drive_fixture.h"
#include "engine/data/image_codec.h"
#include "engine/scene/camera.h"
#include "friends/party.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/picture_pixels.h"

namespace {

using city::bandstand;
using engine::vec2;
using engine::vec3;

const std::string SAMPLE = CITY_SOURCE_DIR "/data";

bool have_sample() {
  return std::filesystem::exists(SAMPLE + "/vlad.bin") && std::filesystem::exists(SAMPLE + "/quarter_12");
}

vec3 on_stage(float x, float y, float z) {
  return bandstand::frame() * vec3(x, y, z);
}

int brightness(const test::Rgb& c) {
  return c.r + c.g + c.b;
}

// A game hosting a live show from the stage's floor.
struct LiveShow {
  city_test::BackendWorld world;
  city::drive& game;
  double show_ms = 40000.0;
  LiveShow(engine::SdlBackend& backend) : world(backend, SAMPLE), game(*world.game) {
    game.report_error = [](const std::string&) {};
    game.party.command = [](const std::string&) {};
  }
  bool start() {
    if (!game.started) return false;
    const vec3 floor = on_stage(0.0f, 0.0f, 3.2f);
    if (!city_test::stream_until_done(game, floor)) return false;
    vec3 at = floor;
    at.y = game.height_at(floor + vec3(0.0f, 3.0f, 0.0f));
    game.stand_on_foot(at, bandstand::TURN + engine::PI);  // facing the stage
    game.person->air = 0.0f;
    game.party.action("join");
    game.party.receive(R"({"op":"state","people":[]})");
    game.party.stage.action(*game.handset, "host");
    run(0.6);
    return game.party.stage.playing && game.party.stage.company.actors.size() == 3;
  }
  // Real frames on the manual clock, the host's stamps coming with them.
  void run(double seconds) {
    for (double t = 0.0; t < seconds; t += 1.0 / 60.0) {
      game.party.receive("{\"op\":\"stage\",\"ms\":" + std::to_string(static_cast<int64_t>(show_ms)) + "}");
      world.loop.iterate(world.clock.now_seconds());
      world.clock.advance_usec(16667);
      show_ms += 16.667;
    }
  }
  engine::Image shoot(engine::SdlBackend& backend, const std::string& name) {
    backend.draw(world.tree);
    engine::Image image = backend.renderer()->read_pixels();
    backend.present();
    ++world.tree.frames_drawn;
    world.tree.run_after_frame_callbacks();
    const std::string path = std::string(CITY_BINARY_DIR "/stage_") + name + ".png";
    EXPECT_TRUE(engine::save_png(image, path));
    std::printf("picture: %s\n", path.c_str());
    return image;
  }
};

TEST(StagePictures, DayAndNightFromTheAudience) {
  if (!have_sample()) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  constexpr int W = 960, H = 540;
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  LiveShow show(*backend);
  ASSERT_TRUE(show.start());
  city::drive& game = show.game;
  game.hud->visible = false;
  const auto view_from_audience = [&] {
    game.camera->set_global_transform(engine::Transform3D::translated(on_stage(1.2f, 1.8f, 10.5f)));
    game.camera->look_at(on_stage(0.0f, 1.9f, 0.0f));
  };
  const auto at = [&](const engine::Image& img, const vec3& p) {
    return ::test::pixel(img, game.camera->unproject_position(p, vec2(W, H)));
  };
  struct Shot {
    const char* name;
    int period;
  };
  for (const Shot shot : {Shot{"day", 1}, Shot{"night", 3}}) {
    SCOPED_TRACE(shot.name);
    game.set_period(shot.period);
    show.run(0.3);
    view_from_audience();
    const engine::Image img = show.shoot(*backend, shot.name);
    // The screen is live: mint bars stand over much of the panel (the DJ hides some of it).
    int lit = 0, samples = 0;
    for (int i = 0; i < 40; ++i) {
      for (int j = 0; j < 16; ++j) {
        const float x = -2.0f + 4.0f * (static_cast<float>(i) + 0.5f) / 40.0f;
        const float y = 1.1f + 1.7f * (static_cast<float>(j) + 0.5f) / 16.0f;
        const test::Rgb c = at(img, on_stage(x, y, -0.70f));
        lit += c.g > 170 && c.g > c.r + 40 ? 1 : 0;
        ++samples;
      }
    }
    EXPECT_GT(lit * 6, samples) << "the bars light the screen";
    EXPECT_GT(brightness(at(img, on_stage(0.5f, 3.86f, 1.2f))), 450) << "the lamp strip is unshaded mint";
    // The performers stand where the cast puts them, on the stage.
    for (city::walker* w : game.party.stage.company.actors) {
      EXPECT_FALSE(game.camera->is_position_behind(w->global_position()));
    }
  }
}

TEST(StagePictures, DancingOnThePortraitFloorAndTheLivePage) {
  if (!have_sample()) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  constexpr int W = 720, H = 1440;
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  LiveShow show(*backend);
  ASSERT_TRUE(show.start());
  city::drive& game = show.game;
  game.set_period(1);
  game.person->avatar->act(2);
  show.run(1.2);
  EXPECT_GT(game.party.stage.framing, 0.9f) << "close, square to the stage, on an upright screen";
  EXPECT_EQ(game.person->avatar->gesture, 2);
  EXPECT_NEAR(game.person->avatar->sync_time, game.party.stage.cursor, 0.05);
  show.shoot(*backend, "dance_portrait");
  // Page 19 over the live show.
  game.handset->open();
  game.handset->open_page(19);
  show.run(0.1);
  const engine::Image page = show.shoot(*backend, "page19_live");
  EXPECT_EQ(game.party.stage.status(game.party).rfind("В эфире", 0), 0u);
  (void)page;
}

}  // namespace
