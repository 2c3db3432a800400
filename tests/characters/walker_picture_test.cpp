// Offscreen pictures of the figure, about 3 m from the camera: the three seed classes standing side
// by side, then walking and running mid-stride, seated on a bench and reading the phone, and a
// close-up of the faces. Checked by geometry (feet on the ground) and by regions and colours; the
// pictures are written to the test's scratch folder for looking at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "characters/walker.h"
#include "core/furnish.h"
#include "engine/data/image_codec.h"
#include "engine/render/gl_context.h"
#include "engine/render/shader_program.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "figure_fixture.h"
#include "support/must_run.h"
#include "support/offscreen_window.h"
#include "support/open_air_stage.h"
#include "support/scratch.h"

namespace {

using city::walker;
using engine::vec2;
using engine::vec3;

constexpr int W = 960, H = 720;

using test::gap;
using test::pixel;
using test::Rgb;

// The district the figures come from: the baked sample's patterns (the game's fast path) when it is
// there, else the build in code.
const city::town& district() {
  static const std::shared_ptr<const engine::Resource> baked = [] {
    std::shared_ptr<const engine::Resource> r;
    if (figure_test::have_sample()) r = engine::load_resource(figure_test::SAMPLE + "/district").resource;
    return r;
  }();
  static const city::town t = baked ? city::town(baked) : figure_test::coded();
  return t;
}

// The lowest point of everything the figure draws, in world space.
float lowest_point(const walker& w) {
  float low = 1e9f;
  std::function<void(const engine::Node&)> visit = [&](const engine::Node& n) {
    if (!n.visible) return;
    if (const auto* m = dynamic_cast<const engine::MeshInstance*>(&n); m != nullptr && m->mesh) {
      const engine::Transform3D t = m->global_transform();
      for (const vec3& p : m->mesh->surfaces[0].arrays.positions) low = std::min(low, (t * p).y);
    }
    for (const auto& c : n.children()) visit(*c);
  };
  visit(w);
  return low;
}

struct Stage : test::OpenAirStage {
  Stage() : OpenAirStage(vec2(W, H)) {}

  walker* figure(int seed, float x, float yaw) {
    auto* w = world->add<walker>("figure" + std::to_string(seed));
    w->set_position(vec3(x, 0.0f, 0.0f));
    w->set_rotation_scale(vec3(0.0f, yaw, 0.0f));
    w->build(district(), seed);
    return w;
  }

  void bench(float x, float top) {
    city::furnish kit;
    kit.box(0.0f, top - 0.03f, 0.0f, 0.62f, 0.06f, 0.5f, "8a5a3a");
    for (float s : {-1.0f, 1.0f})
      kit.box(0.26f * s, (top - 0.06f) / 2.0f, 0.0f, 0.06f, top - 0.06f, 0.42f, "3b3b3f");
    world->add<engine::MeshInstance>(kit.bake(), "bench")->set_position(vec3(x, 0.0f, -0.12f));
  }
};

using test::Frame;
using test::shoot;

// Poses a figure at `speed` until its left leg's cycle reaches `cycle` (0 the heel strike).
void stride_to(walker& w, float speed, float cycle) {
  constexpr float DT = 1.0f / 120.0f;
  for (int i = 0; i < 240; ++i) w.pose(DT, speed, 0.0f, 0.0f);
  for (int i = 0; i < 2000; ++i) {
    const float c = w.phase / engine::TAU;
    if (std::fabs(c - cycle) < 0.01f) break;
    w.pose(DT, speed, 0.0f, 0.0f);
  }
}

// Where a point of bone k's space lands in world space.
vec3 on_bone(const walker& w, int k, const vec3& p) {
  return w.global_transform() * (w.rig->transform * (w.rig->bone_global_pose(k) * p));
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WalkerShader, OutfitProgramBuildsAndTakesEveryParameterTheFigureSets) {
  engine::test::GlContext gl(8, 8);
  if (!gl.ok()) CITY_SKIP_MISSING("no GLES 3 context here");
  const std::string base = CITY_SOURCE_DIR "/shaders/outfit";
  engine::ShaderProgram program;
  std::string error;
  ASSERT_TRUE(program.build(read_text(base + ".vert"), read_text(base + ".frag"), &error)) << error;
  walker w;
  w.build(figure_test::coded(), 1);
  for (const auto& [name, value] : w.finish->params()) EXPECT_GE(program.uniform(name), 0) << name;
  EXPECT_EQ(w.finish->params().size(), 5u);  // palette, style, phase, joy, hold
}

TEST(WalkerPicture, ClassesMotionSeatedAndReading) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);

  // ---- the three seed classes and the four hairstyles, standing ----
  {
    Stage stage;
    stage.camera->set_position(vec3(0.0f, 1.35f, 3.0f));
    stage.camera->look_at(vec3(0.0f, 0.95f, 0.0f));
    walker* row[4] = {stage.figure(0, -1.05f, 0.0f), stage.figure(1, -0.35f, 0.0f),
                      stage.figure(2, 0.35f, 0.0f), stage.figure(3, 1.05f, 0.0f)};
    for (walker* w : row) {
      for (int i = 0; i < 30; ++i) w->pose(1.0f / 30.0f, 0.0f, 0.0f, 0.0f);
      // Standing soles rest on the ground: neither floating nor sunk by more than half a centimetre.
      EXPECT_NEAR(lowest_point(*w), 0.0f, 0.006f) << w->name();
    }
    // The empty stage first, to tell the figures from what is behind them.
    for (walker* w : row) w->visible = false;
    const Frame empty = shoot(*backend, stage, "figures_empty");
    for (walker* w : row) w->visible = true;
    const Frame full = shoot(*backend, stage, "figures_standing");
    for (walker* w : row) {
      SCOPED_TRACE(w->name());
      const vec2 face = stage.at(on_bone(*w, walker::HEAD, vec3(0.0f, 0.1f, 0.19f)));
      const vec2 chest = stage.at(on_bone(*w, walker::SPINE, vec3(0.05f, 0.25f, 0.17f)));
      const vec2 shin = stage.at(on_bone(*w, walker::SHIN_L, vec3(0.0f, -0.2f, 0.08f)));
      for (vec2 p : {face, chest, shin})
        EXPECT_GT(gap(pixel(full.image, p), pixel(empty.image, p)), 40) << p.x << "," << p.y;
      const Rgb skin = pixel(full.image, face);
      EXPECT_GT(skin.r, skin.b + 20) << "skin";
    }
    // The jackets of looks 0 ("Лагуна", teal) and 1 ("Терракота", red-brown).
    const Rgb teal = pixel(full.image, stage.at(on_bone(*row[0], walker::SPINE, vec3(0.06f, 0.25f, 0.17f))));
    const Rgb terracotta =
        pixel(full.image, stage.at(on_bone(*row[1], walker::SPINE, vec3(0.06f, 0.25f, 0.17f))));
    EXPECT_GT(teal.g, teal.r + 20);
    EXPECT_GT(terracotta.r, terracotta.g + 30);
  }

  // ---- walking and running mid-stride, seated on a bench, reading the phone ----
  {
    Stage stage;
    stage.camera->set_position(vec3(0.0f, 1.3f, 3.1f));
    stage.camera->look_at(vec3(0.0f, 0.85f, 0.0f));
    walker* walking = stage.figure(4, -1.35f, 1.2f);
    walker* running = stage.figure(5, -0.45f, 1.2f);
    walker* seated = stage.figure(6, 0.5f, 0.0f);
    walker* reading = stage.figure(7, 1.35f, -0.5f);
    stride_to(*walking, 1.44f, 0.04f);
    stride_to(*running, 3.9f, 0.1f);
    for (int i = 0; i < 40; ++i) seated->pose(1.0f / 30.0f, 0.0f, 0.0f, 1.0f, false, false, 0, 0, true);
    stage.bench(0.5f, 0.46f);
    for (int i = 0; i < 40; ++i) reading->pose(1.0f / 30.0f, 0.0f, 0.0f, 0.0f, false, true);
    EXPECT_NEAR(lowest_point(*walking), 0.0f, 0.015f);
    EXPECT_NEAR(lowest_point(*running), 0.0f, 0.02f);
    EXPECT_NEAR(lowest_point(*reading), 0.0f, 0.006f);
    EXPECT_TRUE(reading->phone->visible);
    // The seated figure's feet reach the ground in front of the bench, its hips over the seat.
    EXPECT_NEAR(lowest_point(*seated), 0.0f, 0.04f);
    const float seat = on_bone(*seated, walker::HIPS, vec3(0.0f, -0.13f, 0.0f)).y;
    EXPECT_NEAR(seat, 0.46f, 0.05f);
    for (walker* w : {walking, running, seated, reading}) w->visible = false;
    const Frame empty = shoot(*backend, stage, "motion_empty");
    for (walker* w : {walking, running, seated, reading}) w->visible = true;
    const Frame full = shoot(*backend, stage, "figures_motion");
    // Both feet of the striding figures are apart and drawn.
    for (walker* w : {walking, running}) {
      const vec3 a = on_bone(*w, walker::FOOT_L, vec3(0.0f)), b = on_bone(*w, walker::FOOT_R, vec3(0.0f));
      EXPECT_GT(glm::distance(a, b), 0.35f) << w->name();
      for (const vec3& f : {a, b})
        EXPECT_GT(gap(pixel(full.image, stage.at(f)), pixel(empty.image, stage.at(f))), 30);
    }
    const vec2 screen = stage.at(reading->phone->global_transform().origin);
    EXPECT_GT(gap(pixel(full.image, screen), pixel(empty.image, screen)), 30) << "the phone";
  }

  // ---- faces close up ----
  {
    Stage stage;
    stage.camera->set_position(vec3(0.0f, 1.62f, 1.25f));
    stage.camera->look_at(vec3(0.0f, 1.58f, 0.0f));
    walker* faces[3] = {stage.figure(0, -0.42f, 0.25f), stage.figure(1, 0.0f, 0.0f),
                        stage.figure(5, 0.42f, -0.25f)};
    faces[1]->act(3);  // a smile
    for (walker* w : faces)
      for (int i = 0; i < 30; ++i) w->pose(1.0f / 30.0f, 0.0f, 0.0f, 0.0f);
    const Frame full = shoot(*backend, stage, "figures_faces");
    for (walker* w : faces) {
      const Rgb cheek = pixel(full.image, stage.at(on_bone(*w, walker::HEAD, vec3(0.07f, 0.09f, 0.16f))));
      EXPECT_GT(cheek.r, cheek.b + 20) << w->name();
    }
  }
}

}  // namespace
