#include "engine/render/renderer.h"
#include "engine/render/shader_program.h"

#include "engine/data/image_codec.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/primitives.h"
#include "engine/scene/render_target.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/shader_globals.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "support/picture_scene.h"
#include "tests/engine/render/gl_context.h"
#include "tests/support/must_run.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr int W = 320, H = 240;
// Ground spots either side of the box at (-2, 1, 0): in its shadow, and lit at the same distance.
constexpr vec3 SHADOW_SPOT{-0.2f, 0.0f, 0.5f};
constexpr vec3 LIT_SPOT{-3.8f, 0.0f, 0.5f};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// Mean colour of the pixels within `radius` of (x, y), clipped to the image.
Rgb mean(const Image& img, int x, int y, int radius = 2) {
  long sr = 0, sg = 0, sb = 0, n = 0;
  for (int yy = std::max(0, y - radius); yy <= std::min(img.height - 1, y + radius); ++yy) {
    for (int xx = std::max(0, x - radius); xx <= std::min(img.width - 1, x + radius); ++xx) {
      const uint8_t* p = img.pixels.data() + (static_cast<size_t>(yy) * img.width + xx) * 4;
      sr += p[0], sg += p[1], sb += p[2], ++n;
    }
  }
  return n ? Rgb{static_cast<int>(sr / n), static_cast<int>(sg / n), static_cast<int>(sb / n)} : Rgb{};
}

// Whether some pixel in the box around (x, y) passes `pred`.
template <class Pred>
bool any_pixel(const Image& img, int x, int y, int radius, Pred pred) {
  for (int yy = std::max(0, y - radius); yy <= std::min(img.height - 1, y + radius); ++yy) {
    for (int xx = std::max(0, x - radius); xx <= std::min(img.width - 1, x + radius); ++xx) {
      const uint8_t* p = img.pixels.data() + (static_cast<size_t>(yy) * img.width + xx) * 4;
      if (pred(Rgb{p[0], p[1], p[2]})) return true;
    }
  }
  return false;
}

int brightness(const Rgb& c) { return c.r + c.g + c.b; }

// Pixels of two pictures of one size whose channels differ by more than `threshold` somewhere.
long differing(const Image& a, const Image& b, int threshold) {
  long n = 0;
  for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
    int d = 0;
    for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(int(a.pixels[i + k]) - int(b.pixels[i + k])));
    n += d > threshold ? 1 : 0;
  }
  return n;
}

StandardMaterialRef plain(const vec4& albedo) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo = albedo;
  return m;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_ = std::make_unique<test::GlContext>(W, H);
    if (!gl_->ok()) CITY_SKIP_MISSING("no GLES 3 context here");
    ASSERT_TRUE(renderer_.init(CITY_SOURCE_DIR "/shaders"));
  }

  // Sky, fogged ground, a lit vertex-coloured box casting a shadow, a batch of three coloured
  // instances and a label.
  void build_scene(DirectionalLight::ShadowMode mode) {
    test::PictureSceneOptions options;
    options.batch = {{batch_pos_[0], {0.1f, 0.9f, 0.1f, 1}},
                     {batch_pos_[1], {0.1f, 0.2f, 1.0f, 1}},
                     {batch_pos_[2], {1.0f, 0.9f, 0.1f, 1}}};
    options.label_text = "Привет";
    options.fog_sky_affect = 0.09f;
    options.box_colours_srgb = true;
    const test::PictureScene scene = test::build_picture_scene(tree_, options);
    cam_ = scene.camera;
    sun_ = scene.sun;
    sun_->shadow_mode = mode;
    sun_->shadow_split_1 = 0.225f;
    sun_->energy = 1.2f;
    label_pos_ = scene.label_position;
    ASSERT_TRUE(scene.batch_took_buffer);
  }

  vec2 px(const vec3& world) const { return cam_->unproject_position(world, vec2(W, H)); }

  Image frame() {
    renderer_.draw(tree_, W, H);
    return renderer_.read_pixels();
  }

  // A scene of its own: a camera at (0, 4, 8) on the origin (`cam`), a sun of one shadow cascade
  // shining along SUNLIT and a 40 m grey ground that casts nothing. Answers the scene's root.
  static constexpr vec3 SUNLIT{0.5f / 0.8775f, -0.6f / 0.8775f, 0.4f / 0.8775f};
  Node* sunlit_ground(Camera*& cam) {
    Node* world = tree_.set_current_scene(std::make_unique<Node>("world"));
    cam = world->add<Camera>("cam");
    cam->set_position(vec3(0, 4, 8));
    cam->make_current();
    cam->look_at(vec3(0, 0, 0));
    auto* sun = world->add<DirectionalLight>("sun");
    sun->shadow_enabled = true;
    sun->shadow_mode = DirectionalLight::ShadowMode::orthogonal;
    sun->transform.basis = glm::mat3_cast(shortest_arc(vec3(0, 0, -1), glm::normalize(SUNLIT)));
    auto* ground = world->add<MeshInstance>(make_mesh(plane_arrays({vec2(40, 40), 0, 0})), "ground");
    ground->material_override = plain(vec4(0.6f, 0.6f, 0.6f, 1));
    ground->cast_shadow = ShadowCasting::off;
    return world;
  }

  std::unique_ptr<test::GlContext> gl_;
  Renderer renderer_;
  SceneTree tree_;
  Camera* cam_ = nullptr;
  DirectionalLight* sun_ = nullptr;
  const vec3 batch_pos_[3] = {{3, 0.6f, 2}, {4.5f, 0.6f, 0}, {6, 0.6f, -2}};
  vec3 label_pos_{0.0f};
};

TEST_F(RendererTest, DrawsSkyGroundShadowBatchAndLabel) {
  build_scene(DirectionalLight::ShadowMode::parallel_4_splits);
  const Image img = frame();
  ASSERT_EQ(img.width, W);
  ASSERT_EQ(img.pixels.size(), size_t(W) * H * 4);
  save_png(img, "/tmp/render_test.png");
  EXPECT_STREQ(renderer_.kind(), "gl_compatibility");

  // Sky at the top (blue above red: the default gradient), ground grey at the bottom.
  const Rgb sky = mean(img, W / 2, 3);
  EXPECT_GT(sky.b, sky.r + 20);
  const Rgb ground = mean(img, W / 2, H - 4);
  EXPECT_NEAR(ground.r, ground.g, 12);
  EXPECT_LT(std::abs(ground.b - ground.r), 25);

  // The red box is drawn, its top lit by the sun.
  const vec2 box = px(vec3(-2, 2.0f, 0.0f));
  const Rgb boxc = mean(img, int(box.x), int(box.y));
  EXPECT_GT(boxc.r, 2 * boxc.g);

  // Shadow: the ground under the box's shadow is darker than ground as far on the other side.
  // Light falls 0.8 m sideways per metre down: the 2 m box shades the ground from x = -1 to 0.6.
  const vec2 sp = px(SHADOW_SPOT), lp = px(LIT_SPOT);
  const Rgb shadow = mean(img, int(sp.x), int(sp.y)), lit = mean(img, int(lp.x), int(lp.y));
  EXPECT_LT(brightness(shadow) + 60, brightness(lit)) << "shadow " << shadow.r << " lit " << lit.r;

  // Each batch instance shows its own colour.
  auto at = [&](int i) { return px(batch_pos_[i]); };
  EXPECT_TRUE(any_pixel(img, int(at(0).x), int(at(0).y), 3, [](Rgb c) { return c.g > 150 && c.r < 100 && c.b < 100; }));
  EXPECT_TRUE(any_pixel(img, int(at(1).x), int(at(1).y), 3, [](Rgb c) { return c.b > 150 && c.r < 100; }));
  EXPECT_TRUE(any_pixel(img, int(at(2).x), int(at(2).y), 3, [](Rgb c) { return c.r > 180 && c.g > 160 && c.b < 100; }));

  // The label's white glyphs and dark outline are over the sky.
  const vec2 lb = px(label_pos_);
  EXPECT_TRUE(any_pixel(img, int(lb.x), int(lb.y), 30, [](Rgb c) { return c.r > 220 && c.g > 220 && c.b > 220; }));
  EXPECT_TRUE(any_pixel(img, int(lb.x), int(lb.y), 30, [](Rgb c) { return brightness(c) < 60; }));

  const RenderStats& st = renderer_.stats();
  EXPECT_GE(st.draw_calls, 6);
  EXPECT_EQ(st.objects_drawn, 4);
  EXPECT_GT(st.texture_bytes, 0u);
  EXPECT_GT(st.buffer_bytes, 0u);
}

TEST_F(RendererTest, EveryShadowLayoutDarkensTheGroundBehindTheBox) {
  const DirectionalLight::ShadowMode modes[] = {DirectionalLight::ShadowMode::orthogonal,
                                                DirectionalLight::ShadowMode::parallel_2_splits,
                                                DirectionalLight::ShadowMode::parallel_4_splits};
  build_scene(modes[0]);
  const vec2 sp = px(SHADOW_SPOT);
  for (auto mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    sun_->shadow_mode = mode;
    sun_->shadow_enabled = true;
    const int shadowed = brightness(mean(frame(), int(sp.x), int(sp.y)));
    sun_->shadow_enabled = false;
    const int unshadowed = brightness(mean(frame(), int(sp.x), int(sp.y)));
    EXPECT_LT(shadowed + 60, unshadowed);
    // Past the shadow distance, no shadow.
    sun_->shadow_enabled = true;
    sun_->shadow_max_distance = 3.0f;
    EXPECT_NEAR(brightness(mean(frame(), int(sp.x), int(sp.y))), unshadowed, 15);
    sun_->shadow_max_distance = 62.0f;
  }
}

// The district's programs and the car paint take the sun's shadow through the shared
// `sun_shadow`: the box's shadow darkens the ground drawn with each of them, while the ground keeps
// its ambient light there, lit ground stays as it was, and a lamp's pool still lights the shade.
TEST_F(RendererTest, NamedProgramsDarkenOnlyTheSunsShareInTheShadow) {
  build_scene(DirectionalLight::ShadowMode::orthogonal);
  MeshInstance* ground = nullptr;
  for (const auto& child : tree_.current_scene()->children()) {
    if (child->name() == "ground") ground = dynamic_cast<MeshInstance*>(child.get());
  }
  ASSERT_NE(ground, nullptr);
  Image grey_tiles;
  grey_tiles.width = grey_tiles.height = 4;
  grey_tiles.pixels.assign(4 * 4 * 4, 140);
  const TextureRef atlas = Texture::from_image(grey_tiles);
  const vec2 sp = px(SHADOW_SPOT), lp = px(LIT_SPOT);
  auto spot = [&](const Image& img, vec2 at) { return brightness(mean(img, int(at.x), int(at.y))); };
  for (const char* program : {"road", "terrain", "city", "district_shared", "facade", "enamel"}) {
    SCOPED_TRACE(program);
    auto mat = std::make_shared<ShaderMaterial>(program);
    mat->set_param("materials", atlas);
    mat->set_param("kind", std::string(program) == "district_shared" ? 0 : 3);
    mat->set_param("tint", ShaderColor{vec4(0.6f, 0.6f, 0.6f, 1)});
    mat->set_param("cloud_map", atlas);
    mat->set_param("city_profile", atlas);
    ground->material_override = mat;
    sun_->shadow_enabled = false;
    const Image open = frame();
    sun_->shadow_enabled = true;
    const Image shaded = frame();
    EXPECT_LT(spot(shaded, sp) + 40, spot(open, sp)) << "the box's shadow darkens the ground";
    EXPECT_GT(spot(shaded, sp), 45) << "the ambient light is left in the shadow";
    EXPECT_NEAR(spot(shaded, lp), spot(open, lp), 12) << "sunlit ground keeps its light";
  }

  // At night a lamp above the shaded spot lights it through the box's shadow.
  auto road = std::make_shared<ShaderMaterial>("road");
  road->set_param("materials", atlas);
  road->set_param("night_lights", 1.0f);
  std::vector<vec3> lamps(8, vec3(0.0f, -1000.0f, 0.0f));
  road->set_param("lamps", lamps);
  ground->material_override = road;
  const int dark = spot(frame(), sp);
  lamps[0] = SHADOW_SPOT + vec3(0.0f, 4.0f, 0.0f);
  road->set_param("lamps", lamps);
  const Image lamp_lit = frame();
  save_png(lamp_lit, "/tmp/render_test_named_shadow.png");
  EXPECT_GT(spot(lamp_lit, sp), dark + 60) << "the lamp's pool is not shadowed";
}

TEST(ShaderIncludes, BuiltInPiecesExpandInPlaceAndUnknownOnesFail) {
  std::string out, error;
  const std::string plain = "#version 300 es\nvoid main() {}";
  ASSERT_TRUE(expand_includes(plain, out, &error));
  EXPECT_EQ(out, plain);
  ASSERT_TRUE(expand_includes("#version 300 es\nuniform vec3 u_camera_position;\n#include <sun_shadow>\nvoid main() {}\n", out, &error));
  EXPECT_NE(out.find("float sun_shadow(vec3 world, vec3 n)"), std::string::npos);
  EXPECT_EQ(out.find("#include"), std::string::npos);
  // The line after the piece keeps its number in the compiler's messages.
  const size_t line = out.find("#line 4\nvoid main() {}\n");
  EXPECT_NE(line, std::string::npos) << out;
  EXPECT_FALSE(expand_includes("#version 300 es\n\n#include <no_such_piece>\n", out, &error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_NE(error.find("no_such_piece"), std::string::npos) << error;
}

TEST(ShaderSwitches, OwnIntAndBoolUniformsBecomeConstantsOfTheirValues) {
  const std::string vs = "#version 300 es\nuniform bool lane;\nuniform int u_per_vertex;\nvoid main() {}\n";
  const std::string fs =
      "#version 300 es\n"
      "uniform int weather;  // 0 dry, 1 rain\n"
      "  uniform highp int season ;\n"
      "uniform bool lane;\n"
      "uniform int lamps[4];\n"
      "uniform float night;\n"
      "uniform bool a; uniform int b;\n"
      "int f() { return weather; }\n";
  // Arrays, other types, the renderer's own u_ names and a second declaration on a line are no switches.
  EXPECT_EQ(program_switches(vs, fs), (std::vector<std::string>{"lane", "weather", "season", "a"}));
  const std::vector<std::string> names{"lane", "weather", "season", "a", "u_per_vertex"};
  EXPECT_EQ(fix_switches(vs, names, {1, 2, 0, 0, 1}),
            "#version 300 es\nconst bool lane = true;\nconst int u_per_vertex = 1;\nvoid main() {}\n");
  EXPECT_EQ(fix_switches(fs, names, {0, -3, 2, 7}),
            "#version 300 es\n"
            "const int weather = -3;  // 0 dry, 1 rain\n"
            "const int season = 2;\n"
            "const bool lane = false;\n"
            "uniform int lamps[4];\n"
            "uniform float night;\n"
            "const bool a = true; uniform int b;\n"
            "int f() { return weather; }\n")
      << "a name without a value is left a uniform";
  EXPECT_EQ(fix_switches("uniform int weather;", names, {0, 1}), "const int weather = 1;") << "no newline at the end";
}

TEST_F(RendererTest, LayersRangesAndShadowOnlyDecideWhatIsDrawn) {
  build_scene(DirectionalLight::ShadowMode::orthogonal);
  auto* probe = tree_.current_scene()->add<MeshInstance>(make_mesh(box_arrays({vec3(1.5f), 0, 0, 0})), "probe");
  auto magenta = plain(vec4(1, 0, 1, 1));
  magenta->unshaded = true;
  probe->material_override = magenta;
  probe->set_position(vec3(0, 3, 4));
  const vec2 p = px(vec3(0, 3, 4));
  auto is_magenta = [](Rgb c) { return c.r > 200 && c.b > 200 && c.g < 60; };
  struct Case {
    const char* name;
    uint32_t layers;
    uint32_t cull_mask;
    float range_begin, range_end;
    ShadowCasting shadow;
    bool drawn;
  };
  const float d = glm::distance(cam_->position(), vec3(0, 3, 4));
  const Case cases[] = {
      {"plain", 1, 0xFFFFF, 0, 0, ShadowCasting::on, true},
      {"layer 2 hidden by mask", 2, 1 | 4 | 8, 0, 0, ShadowCasting::on, false},
      {"layer 2 seen", 2, 2, 0, 0, ShadowCasting::on, true},
      {"bit 19 only", 1, 1u << 19, 0, 0, ShadowCasting::on, false},
      {"inside range", 1, 0xFFFFF, 0, d + 5, ShadowCasting::on, true},
      {"beyond range end", 1, 0xFFFFF, 0, d - 2, ShadowCasting::on, false},
      {"before range begin", 1, 0xFFFFF, d + 2, 0, ShadowCasting::on, false},
      {"shadows only", 1, 0xFFFFF, 0, 0, ShadowCasting::shadows_only, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe->layers = c.layers;
    cam_->cull_mask = c.cull_mask;
    probe->visibility_range_begin = c.range_begin;
    probe->visibility_range_end = c.range_end;
    probe->cast_shadow = c.shadow;
    EXPECT_EQ(any_pixel(frame(), int(p.x), int(p.y), 2, is_magenta), c.drawn);
  }
}

// The sky fills only what the opaque surfaces left, so a surface drawn without the depth test still
// shows over it; of two surfaces in one place the one of higher render priority draws last.
TEST_F(RendererTest, TheSkyFillsWhatIsLeftAndHigherPrioritiesDrawLast) {
  build_scene(DirectionalLight::ShadowMode::orthogonal);
  Node* world = tree_.current_scene();
  const Transform3D eye = cam_->global_transform();
  const vec3 forward = -glm::normalize(eye.basis[2]), up = glm::normalize(eye.basis[1]);
  const vec3 open_sky = eye.origin + forward * 6.0f + up * 3.0f;
  const vec2 sky_px = px(open_sky);
  const Rgb before = mean(frame(), int(sky_px.x), int(sky_px.y));
  ASSERT_GT(before.b, before.r + 20) << "the spot is not open sky";

  auto unshaded = [](const vec4& colour) {
    auto m = plain(colour);
    m->unshaded = true;
    return m;
  };
  auto* overlay = world->add<MeshInstance>(make_mesh(box_arrays({vec3(0.5f), 0, 0, 0})), "overlay");
  StandardMaterialRef magenta = unshaded(vec4(1, 0, 1, 1));
  magenta->no_depth_test = true;
  overlay->material_override = magenta;
  overlay->set_position(open_sky);
  auto is_magenta = [](Rgb c) { return c.r > 200 && c.b > 200 && c.g < 60; };
  EXPECT_TRUE(any_pixel(frame(), int(sky_px.x), int(sky_px.y), 2, is_magenta));

  // Two boxes of one shape in one place: the later one wins the equal depth.
  const vec3 spot = eye.origin + forward * 6.0f;
  const vec2 spot_px = px(spot);
  StandardMaterialRef red = unshaded(vec4(1, 0, 0, 1)), green = unshaded(vec4(0, 1, 0, 1));
  for (StandardMaterialRef* m : {&red, &green}) {
    auto* box = world->add<MeshInstance>(make_mesh(box_arrays({vec3(0.5f), 0, 0, 0})), "twin");
    box->material_override = *m;
    box->set_position(spot);
  }
  auto is_red = [](Rgb c) { return c.r > 200 && c.g < 60; };
  auto is_green = [](Rgb c) { return c.g > 200 && c.r < 60; };
  red->render_priority = 1;
  Rgb c = mean(frame(), int(spot_px.x), int(spot_px.y), 1);
  EXPECT_TRUE(is_red(c)) << c.r << " " << c.g << " " << c.b;
  red->render_priority = 0;
  green->render_priority = 1;
  c = mean(frame(), int(spot_px.x), int(spot_px.y), 1);
  EXPECT_TRUE(is_green(c)) << c.r << " " << c.g << " " << c.b;
}

// A camera's sky floor: the sky is shaded only over the part of the view that reaches above it
// (the scene covers the rest); without a floor it fills the view; a view wholly below it has none.
TEST_F(RendererTest, TheSkyIsShadedAboveTheCamerasFloorOnly) {
  Node* world = tree_.set_current_scene(std::make_unique<Node>("world"));
  auto* env = world->add<WorldEnvironment>("env");
  env->environment->background_color = vec4(1, 0, 1, 1);  // shows wherever the sky is not drawn
  auto* cam = world->add<Camera>("cam");
  cam->set_perspective(60.0f, 0.1f, 500.0f);
  cam->set_position(vec3(0, 2, 0));
  cam->make_current();
  auto is_magenta = [](Rgb c) { return c.r > 200 && c.b > 200 && c.g < 60; };
  const struct {
    const char* name;
    float floor, pitch, elevation;  // radians; the pixel looked at lies `elevation` above the horizontal
    bool sky;
  } cases[] = {{"no floor, low", Camera::NO_SKY_FLOOR, 0.0f, -0.45f, true},
               {"above the floor", -0.2f, 0.0f, 0.35f, true},
               {"just below the horizon", -0.2f, 0.0f, -0.09f, true},
               {"well below the floor", -0.2f, 0.0f, -0.45f, false},
               {"looking down, below the floor", -0.2f, -0.9f, -0.9f, false},
               {"looking down, no floor", Camera::NO_SKY_FLOOR, -0.9f, -0.9f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cam->sky_floor = c.floor;
    cam->transform.basis = glm::mat3_cast(glm::angleAxis(c.pitch, vec3(1, 0, 0)));
    const vec3 towards(0.0f, std::sin(c.elevation), -std::cos(c.elevation));
    const vec2 at = cam->unproject_position(cam->global_position() + towards * 10.0f, vec2(W, H));
    ASSERT_TRUE(at.y > 2.0f && at.y < H - 3.0f) << at.y;
    const Rgb colour = mean(frame(), W / 2, int(at.y), 1);
    EXPECT_EQ(!is_magenta(colour), c.sky) << colour.r << " " << colour.g << " " << colour.b;
  }
}

// A folder with the program "tint": `colour` times the global `street_tint` with `use_tint`,
// else the third of `picks`.
std::filesystem::path tint_program() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("city_render_test_shaders." + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "tint.vert") << "#version 300 es\n"
                                      "in vec3 a_position; in vec4 a_instance_row0; in vec4 a_instance_row1; in vec4 a_instance_row2;\n"
                                      "uniform mat4 u_model; uniform mat4 u_view_projection;\n"
                                      "void main() { vec4 p = vec4(a_position, 1.0);\n"
                                      "  vec3 l = vec3(dot(a_instance_row0, p), dot(a_instance_row1, p), dot(a_instance_row2, p));\n"
                                      "  gl_Position = u_view_projection * u_model * vec4(l, 1.0); }\n";
  std::ofstream(dir / "tint.frag") << "#version 300 es\nprecision highp float;\n"
                                      "uniform vec4 colour; uniform vec4 street_tint; uniform vec3 picks[3];\n"
                                      "uniform bool use_tint;\n"
                                      "uniform int street_mode;  // 1: all yellow\n"
                                      "out vec4 o;\n"
                                      "void main() { o = street_mode == 1 ? vec4(1.0, 1.0, 0.0, 1.0) :\n"
                                      "  use_tint ? colour * street_tint : vec4(picks[2], 1.0); }\n";
  return dir;
}

TEST_F(RendererTest, ShaderMaterialsTakeNamedAndGlobalParametersAndFallBack) {
  namespace fs = std::filesystem;
  const fs::path dir = tint_program();
  renderer_.set_shader_root(dir.string());
  ShaderGlobals globals;
  ASSERT_TRUE(globals.add("street_tint", vec4(1.0f)));
  ASSERT_TRUE(globals.add("street_sun", vec4(0.0f)));
  renderer_.set_shader_globals(&globals);

  build_scene(DirectionalLight::ShadowMode::orthogonal);
  auto* probe = tree_.current_scene()->add<MeshInstance>(make_mesh(box_arrays({vec3(1.5f), 0, 0, 0})), "probe");
  auto mat = std::make_shared<ShaderMaterial>("tint");
  mat->set_param("colour", ShaderColor{vec4(0, 1, 1, 1)});
  mat->set_param("use_tint", true);
  mat->set_param("picks", std::vector<vec3>{vec3(0), vec3(0), vec3(1, 0.5f, 0)});
  probe->material_override = mat;
  probe->set_position(vec3(0, 3, 4));
  const vec2 p = px(vec3(0, 3, 4));

  Rgb c = mean(frame(), int(p.x), int(p.y), 1);
  EXPECT_LT(c.r, 10);
  EXPECT_GT(c.g, 245);
  EXPECT_GT(c.b, 245);
  // Global parameters reach the program.
  EXPECT_TRUE(globals.set("street_tint", vec4(1, 0.5f, 0, 1)));
  EXPECT_FALSE(globals.set("street_tint", 1.0f)) << "type is fixed";
  c = mean(frame(), int(p.x), int(p.y), 1);
  EXPECT_NEAR(c.g, 128, 3);
  EXPECT_LT(c.b, 10);
  // Arrays by name.
  mat->set_param("use_tint", false);
  c = mean(frame(), int(p.x), int(p.y), 1);
  EXPECT_GT(c.r, 245);
  EXPECT_NEAR(c.g, 128, 3);
  // An int switch from the shared parameters, and the material's own value over it.
  ASSERT_TRUE(globals.add("street_mode", 1));
  c = mean(frame(), int(p.x), int(p.y), 1);
  EXPECT_GT(c.r, 245);
  EXPECT_GT(c.g, 245);
  EXPECT_LT(c.b, 10);
  mat->set_param("street_mode", 0);
  c = mean(frame(), int(p.x), int(p.y), 1);
  EXPECT_NEAR(c.g, 128, 3);
  mat->set_param("street_mode", 0.5f);  // not an int: the uniform stays unset, so 0
  c = mean(frame(), int(p.x), int(p.y), 1);
  EXPECT_NEAR(c.g, 128, 3);
  mat->set_param("use_tint", true);
  c = mean(frame(), int(p.x), int(p.y), 1);
  EXPECT_LT(c.b, 10);
  EXPECT_NEAR(c.g, 128, 3);

  // A missing program draws with the standard material (white, lit) and does not stop the frame.
  probe->material_override = std::make_shared<ShaderMaterial>("no_such_program");
  testing::internal::CaptureStderr();
  frame();
  c = mean(frame(), int(p.x), int(p.y), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no_such_program"), std::string::npos);
  EXPECT_GT(brightness(c), 150);
  EXPECT_NEAR(c.r, c.b, 30);
  EXPECT_NEAR(c.r, c.g, 30);
  fs::remove_all(dir);
}

// Two materials of one program: what the nearer one sets never reaches the farther one, which
// names fewer parameters, so it draws the same on the first frame, on later ones, and alone.
TEST_F(RendererTest, AMaterialNeverDrawsWithParametersOfTheOneBeforeIt) {
  const std::filesystem::path dir = tint_program();
  renderer_.set_shader_root(dir.string());
  ShaderGlobals globals;
  ASSERT_TRUE(globals.add("street_tint", vec4(1.0f)));
  renderer_.set_shader_globals(&globals);
  build_scene(DirectionalLight::ShadowMode::orthogonal);
  const auto probe = [this](const vec3& at, const std::string& name) {
    auto* node = tree_.current_scene()->add<MeshInstance>(make_mesh(box_arrays({vec3(1.2f), 0, 0, 0})), name);
    node->material_override = std::make_shared<ShaderMaterial>("tint");
    node->set_position(at);
    return node;
  };
  MeshInstance* near = probe(vec3(0, 3, 4), "near");
  MeshInstance* far = probe(vec3(-3, 2, 0), "far");
  auto& full = static_cast<ShaderMaterial&>(*near->material_override);
  full.set_param("colour", ShaderColor{vec4(0, 1, 1, 1)});
  full.set_param("use_tint", true);
  full.set_param("picks", std::vector<vec3>{vec3(0), vec3(0), vec3(1, 0.5f, 0)});
  // The farther one leaves the switch and the picks out: it reads false and black, as a fresh program.
  static_cast<ShaderMaterial&>(*far->material_override).set_param("colour", ShaderColor{vec4(1, 0, 0, 1)});
  const vec2 at_near = px(near->position()), at_far = px(far->position());
  for (int frame_no = 0; frame_no < 3; ++frame_no) {
    SCOPED_TRACE(frame_no);
    const Image img = frame();
    const Rgb n = mean(img, int(at_near.x), int(at_near.y), 1), f = mean(img, int(at_far.x), int(at_far.y), 1);
    EXPECT_GT(n.g, 245);
    EXPECT_GT(n.b, 245);
    EXPECT_LT(brightness(f), 15) << f.r << " " << f.g << " " << f.b;
  }
  near->visible = false;
  const Rgb alone = mean(frame(), int(at_far.x), int(at_far.y), 1);
  EXPECT_LT(brightness(alone), 15);
  std::filesystem::remove_all(dir);
}

TEST_F(RendererTest, RenderTargetDrawsOnceOnRequestWithItsOwnCamera) {
  build_scene(DirectionalLight::ShadowMode::orthogonal);
  auto* rt = tree_.current_scene()->add<RenderTarget>("mirror");
  rt->width = 64;
  rt->height = 32;
  rt->update_mode = RenderTarget::UpdateMode::once;
  auto* mirror_cam = rt->add<Camera>("mirror cam");
  mirror_cam->set_perspective(35.0f, 0.1f, 600.0f);
  mirror_cam->set_position(vec3(0, 2, -10));
  mirror_cam->look_at(vec3(0, 1, 0));
  rt->camera = mirror_cam;

  frame();
  EXPECT_EQ(rt->texture()->target_frames, 1u);
  EXPECT_EQ(rt->texture()->target_width, 64);
  EXPECT_NE(renderer_.texture_handle(rt->texture()), 0u);
  frame();
  EXPECT_EQ(rt->texture()->target_frames, 1u) << "drawn once only";
  rt->request_update();
  frame();
  EXPECT_EQ(rt->texture()->target_frames, 2u);
  rt->update_mode = RenderTarget::UpdateMode::always;
  frame();
  frame();
  EXPECT_EQ(rt->texture()->target_frames, 4u);
  // The main picture is not disturbed by the target's pass.
  EXPECT_GT(mean(renderer_.read_pixels(), W / 2, 3).b, 100);
}

// A district's worth of ground and facade boxes, either as one large surface and one large batch
// (which the renderer cuts into pieces by place for each view and shadow cascade) or as the same
// triangles and instances in pieces small enough to be drawn whole.
DirectionalLight* build_district(SceneTree& tree, bool large) {
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  auto* cam = world->add<Camera>("cam");
  cam->set_perspective(60.0f, 0.1f, 800.0f);
  cam->set_position(vec3(-150, 14, -120));
  cam->make_current();
  cam->look_at(vec3(-60, 0, -40));
  auto* sun = world->add<DirectionalLight>("sun");
  sun->shadow_enabled = true;
  sun->shadow_max_distance = 115.0f;
  sun->transform.basis = glm::mat3_cast(shortest_arc(vec3(0, 0, -1), glm::normalize(vec3(0.6f, -0.5f, 0.3f))));
  auto grey = plain(vec4(0.6f, 0.6f, 0.6f, 1));
  // Ground: 400 m of 5 m quads with a gentle slope, in 8 x 8 tiles when small.
  constexpr int N = 80, TILES = 8;
  auto tile = [&](int x0, int z0, int n) {
    SurfaceArrays a;
    for (int z = z0; z < z0 + n; ++z) {
      for (int x = x0; x < x0 + n; ++x) {
        auto at = [](int i, int j) { return vec3(5.0f * i - 200.0f, 0.02f * i + 0.01f * j, 5.0f * j - 200.0f); };
        a.positions.insert(a.positions.end(), {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
      }
    }
    a.normals.assign(a.positions.size(), vec3(0, 1, 0));
    world->add<MeshInstance>(make_mesh(a), "ground")->material_override = grey;
  };
  if (large) {
    tile(0, 0, N);
  } else {
    for (int i = 0; i < TILES; ++i) {
      for (int j = 0; j < TILES; ++j) tile(i * N / TILES, j * N / TILES, N / TILES);
    }
  }
  // Boxes on a 10 m grid, in four batches of 400 when small.
  MeshRef box = make_mesh(box_arrays({vec3(2, 6, 2), 0, 0, 0}));
  std::vector<float> records;
  for (int i = 0; i < 1600; ++i) {
    float r[12];
    write_transform_record(Transform3D::translated(vec3(10.0f * (i % 40) - 195.0f, 3.0f, 10.0f * (i / 40) - 195.0f)), r);
    records.insert(records.end(), r, r + 12);
    records.insert(records.end(), {0.8f, 0.3f + 0.0004f * i, 0.2f, 1.0f});
  }
  const int batches = large ? 1 : 4;
  const size_t per = records.size() / static_cast<size_t>(batches);
  for (int b = 0; b < batches; ++b) {
    auto* batch = world->add<MultiMeshInstance>("boxes");
    batch->set_mesh(box);
    batch->setup(per / 16, true, false);
    batch->set_buffer(records.data() + static_cast<size_t>(b) * per, per);
    auto m = std::make_shared<StandardMaterial>();
    m->vertex_color_use_as_albedo = true;
    batch->material_override = m;
  }
  return sun;
}

TEST_F(RendererTest, LargeSurfacesAndBatchesDrawnByPlaceLookAsSmallPiecesDo) {
  // Whole, over several shadow layouts, and again after the view turned (other pieces in sight).
  const DirectionalLight::ShadowMode modes[] = {DirectionalLight::ShadowMode::parallel_4_splits,
                                                DirectionalLight::ShadowMode::orthogonal};
  for (const auto mode : modes) {
    for (const float turn : {0.0f, 2.2f}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + " " + std::to_string(turn));
      Image pictures[2];
      int calls[2] = {0, 0};
      for (const bool large : {false, true}) {
        build_district(tree_, large)->shadow_mode = mode;
        tree_.current_camera->transform.basis =
            glm::mat3(glm::rotate(glm::mat4(1.0f), turn, vec3(0, 1, 0))) * tree_.current_camera->transform.basis;
        pictures[large] = frame();
        calls[large] = renderer_.draw_calls();
      }
      EXPECT_LE(differing(pictures[0], pictures[1], 8), W * H / 500) << "pixels that differ";
      // The dark shadows of the boxes are in the picture at all.
      EXPECT_TRUE(any_pixel(pictures[1], W / 2, H * 3 / 4, W / 2 - 1, [](Rgb c) { return brightness(c) < 200; }));
      // Never more calls than the 68 pieces take (which each cascade now also picks by their size
      // and reach, so from some views as few as the large ones' runs).
      EXPECT_LE(calls[1], calls[0]) << "the large ones are drawn in no more calls than the 68 pieces";
    }
  }
}

TEST_F(RendererTest, AGroundRaisedByItsProgramIsStillCulledByPlace) {
  // The ground with a custom box through the heights a program could raise it to: drawn whole, or
  // piece by piece as columns through those heights. The same picture, fewer triangles.
  Image pictures[2];
  uint64_t triangles[2] = {0, 0};
  for (const bool columns : {false, true}) {
    build_district(tree_, true);
    for (const auto& n : tree_.current_scene()->children()) {
      auto* ground = dynamic_cast<MeshInstance*>(n.get());
      if (ground == nullptr || ground->name() != "ground") continue;
      AABB box = mesh_aabb(*ground->mesh);
      box.position.y = -1.0f;
      box.size.y = 30.0f;
      ground->custom_aabb = box;
      ground->custom_heights_only = columns;
    }
    pictures[columns] = frame();
    triangles[columns] = renderer_.stats().triangles;
  }
  EXPECT_EQ(differing(pictures[0], pictures[1], 2), 0);
  EXPECT_LT(triangles[1] * 10, triangles[0] * 9) << "pieces out of sight are left out";
}

TEST_F(RendererTest, AMeshOfSeveralSurfacesCastsItsShadowInOneCall) {
  Camera* cam = nullptr;
  Node* world = sunlit_ground(cam);
  // Three boxes in one mesh, each a surface with a material of its own.
  auto mesh = std::make_shared<Mesh>();
  for (int i = 0; i < 3; ++i) {
    SurfaceArrays box = box_arrays({vec3(0.8f), 0, 0, 0});
    for (vec3& p : box.positions) p += vec3(1.2f * static_cast<float>(i - 1), 0.6f, 0.0f);
    mesh->surfaces.push_back({box, plain(vec4(0.3f * static_cast<float>(i + 1), 0.2f, 0.1f, 1))});
  }
  auto* boxes = world->add<MeshInstance>(mesh, "boxes");
  boxes->cast_shadow = ShadowCasting::off;
  frame();
  const int without = renderer_.draw_calls();
  boxes->cast_shadow = ShadowCasting::on;
  const Image shadowed = frame();
  EXPECT_EQ(renderer_.draw_calls(), without + 1) << "the three surfaces cast in one call";
  // And every box casts: the ground just past each one along the light is darker than open ground.
  const Rgb open = mean(shadowed, 4, H - 4);
  for (int i = 0; i < 3; ++i) {
    const vec3 behind(1.2f * static_cast<float>(i - 1) + 0.55f, 0.0f, 0.55f);  // where the light goes on
    const vec4 clip = cam->projection_matrix(static_cast<float>(W) / H) * cam->view_matrix() * vec4(behind, 1.0f);
    const vec2 px((clip.x / clip.w * 0.5f + 0.5f) * W, (0.5f - clip.y / clip.w * 0.5f) * H);
    EXPECT_LT(brightness(mean(shadowed, int(px.x), int(px.y))), brightness(open)) << "box " << i;
  }
}

// A caster casts as the sun would see it drawn: a one-sided panel facing the light darkens the
// ground under it and one turned away does not (the view sees through its back, and so does the
// sun); a two-sided one casts either way.
TEST_F(RendererTest, OneSidedCastersCastFromTheFacesTowardsTheLight) {
  Camera* cam = nullptr;
  Node* world = sunlit_ground(cam);
  const vec3 light = SUNLIT;
  auto* panel = world->add<MeshInstance>(make_mesh(plane_arrays({vec2(2, 2), 0, 0})), "panel");
  const vec3 centre(0, 1.5f, 0);
  const vec3 under = centre + light * (centre.y / -light.y);  // where its shadow falls
  const vec4 clip = cam->projection_matrix(static_cast<float>(W) / H) * cam->view_matrix() * vec4(under, 1.0f);
  const int px = int((clip.x / clip.w * 0.5f + 0.5f) * W), py = int((0.5f - clip.y / clip.w * 0.5f) * H);
  struct Case {
    const char* name;
    bool facing_light, two_sided, shaded;
  };
  const Case cases[] = {{"one-sided, towards the light", true, false, true},
                        {"one-sided, turned away", false, false, false},
                        {"two-sided, turned away", false, true, true}};
  panel->cast_shadow = ShadowCasting::off;
  const int open = brightness(mean(frame(), px, py));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = plain(vec4(0.9f, 0.9f, 0.9f, 1));
    m->double_sided = c.two_sided;
    panel->material_override = m;
    panel->cast_shadow = ShadowCasting::on;
    panel->transform = Transform3D{basis_from_euler(vec3(c.facing_light ? 0.0f : PI, 0.0f, 0.0f)), centre};
    const int seen = brightness(mean(frame(), px, py));
    if (c.shaded) {
      EXPECT_LT(seen + 30, open);
    } else {
      EXPECT_NEAR(seen, open, 6);
    }
  }
}

// A mesh with lighter forms draws its far form from its distance out (only one of as many
// surfaces) and casts its shadow form, or else the form it draws; without them it draws and casts
// itself.
TEST_F(RendererTest, AMeshDrawsItsFarFormFarOffAndCastsItsShadowForm) {
  Camera* cam = nullptr;
  Node* world = sunlit_ground(cam);
  auto* probe = world->add<MeshInstance>(make_mesh(box_arrays({vec3(1.0f), 0, 0, 0})), "probe");
  probe->material_override = plain(vec4(0.8f, 0.2f, 0.1f, 1));
  probe->set_position(vec3(0, 0.5f, 0));
  const MeshRef far = make_mesh(sphere_arrays({0.5f, 1.0f, 8, 4}));
  const MeshRef shade = make_mesh(sphere_arrays({0.5f, 1.0f, 6, 3}));
  auto two = std::make_shared<Mesh>(*far);
  two->surfaces.push_back(two->surfaces[0]);
  auto triangles = [](const MeshRef& m) { return m->surfaces[0].arrays.triangle_count(); };
  const uint64_t box = triangles(probe->mesh);
  probe->visible = false;
  frame();
  const uint64_t bare = renderer_.stats().triangles;
  probe->visible = true;
  const float d = glm::distance(cam->position(), vec3(0, 0.5f, 0));
  struct Case {
    const char* name;
    MeshRef far, shadow;
    float far_from;
    uint64_t drawn, cast;
  };
  const Case cases[] = {
      {"no forms", nullptr, nullptr, 0.0f, box, box},
      {"nearer than the far form", far, nullptr, d + 1.0f, box, box},
      {"beyond its start", far, nullptr, d - 1.0f, triangles(far), triangles(far)},
      {"a shadow form", nullptr, shade, 0.0f, box, triangles(shade)},
      {"both", far, shade, d - 1.0f, triangles(far), triangles(shade)},
      {"a far form of other surfaces", two, nullptr, d - 1.0f, box, box},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe->far_mesh = c.far;
    probe->far_from = c.far_from;
    probe->shadow_mesh = c.shadow;
    frame();
    const RenderStats& st = renderer_.stats();
    EXPECT_EQ(st.shadow_triangles, c.cast);
    EXPECT_EQ(st.triangles - st.shadow_triangles - bare, c.drawn);
  }
}

// Boxes along a street of "quarters": each a node of its own with a 60 m range, or the same boxes
// as instances of one batch a quarter that culls its instances. Every tenth box stands wider, so
// that it casts into the far shadow cascades too.
void build_street(SceneTree& tree, bool batched, int without = -1) {
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  auto* cam = world->add<Camera>("cam");
  cam->set_perspective(60.0f, 0.1f, 800.0f);
  cam->set_position(vec3(0, 6, 20));
  cam->make_current();
  cam->look_at(vec3(0, 0, -60));
  auto* sun = world->add<DirectionalLight>("sun");
  sun->shadow_enabled = true;
  sun->shadow_max_distance = 115.0f;
  sun->transform.basis = glm::mat3_cast(shortest_arc(vec3(0, 0, -1), glm::normalize(vec3(0.5f, -0.6f, 0.4f))));
  auto grey = plain(vec4(0.6f, 0.6f, 0.6f, 1));
  world->add<MeshInstance>(make_mesh(plane_arrays({vec2(400, 400), 0, 0})), "ground")->material_override = grey;
  const MeshRef box = make_mesh(box_arrays({vec3(1.2f, 3, 1.2f), 0, 0, 0}));
  auto red = plain(vec4(0.8f, 0.2f, 0.1f, 1));
  for (int q = 0; q < 3; ++q) {
    if (q == without) continue;
    Node* quarter = world->add<Node>("quarter");
    std::vector<Transform3D> poses;
    for (int i = 0; i < 40; ++i) {
      const int k = q * 40 + i;
      Transform3D t = Transform3D::translated(vec3((k % 2 ? 6.0f : -6.0f) + 0.3f * (k % 5), 1.5f, 15.0f - 1.6f * k));
      if (k % 10 == 0) t.basis = glm::mat3(glm::scale(glm::mat4(1.0f), vec3(3, 1, 3)));
      poses.push_back(t);
    }
    if (batched) {
      auto* batch = quarter->add<MultiMeshInstance>("boxes");
      batch->set_mesh(box);
      batch->setup(poses.size(), false, false);
      for (size_t i = 0; i < poses.size(); ++i) batch->set_instance_transform(i, poses[i]);
      batch->material_override = red;
      batch->visibility_range_end = 60.0f;
      batch->cull_instances = true;
    } else {
      for (const Transform3D& t : poses) {
        auto* m = quarter->add<MeshInstance>(box, "box");
        m->transform = t;
        m->material_override = red;
        m->visibility_range_end = 60.0f;
      }
    }
  }
}

TEST_F(RendererTest, BatchesThatCullTheirInstancesDrawWhatTheirInstancesWouldAsNodes) {
  // Straight down the street, then turned so that boxes on one side fall out of the view and the
  // kept ones no longer lie in one run; the boxes beyond 60 m are out of range either way.
  for (const float turn : {0.0f, 0.45f}) {
    SCOPED_TRACE(turn);
    Image pictures[2];
    int calls[2] = {0, 0};
    for (const bool batched : {false, true}) {
      build_street(tree_, batched);
      tree_.current_camera->transform.basis =
          glm::mat3(glm::rotate(glm::mat4(1.0f), turn, vec3(0, 1, 0))) * tree_.current_camera->transform.basis;
      frame();  // the first frame uploads; the second draws as every later one does
      pictures[batched] = frame();
      calls[batched] = renderer_.draw_calls();
    }
    EXPECT_LE(differing(pictures[0], pictures[1], 8), W * H / 500) << "pixels that differ";
    // The three quarters' batches draw as one: a call for it in the view and in each cascade.
    EXPECT_LE(calls[1], 2 + 5 + 4) << "sky, ground, the boxes in the view and in four cascades";
    EXPECT_LT(calls[1] * 5, calls[0]);
  }
  // A quarter that leaves takes its instances out of the merged batch.
  build_street(tree_, false, 1);
  const Image two = frame();
  build_street(tree_, true);
  frame();
  tree_.current_scene()->child(4)->queue_free();  // cam, sun, ground, then the quarters
  tree_.flush_deletions();
  EXPECT_LE(differing(two, frame(), 8), W * H / 500) << "pixels that differ without the middle quarter";

  // The range holds for each instance: without it the far boxes of the batch show too.
  build_street(tree_, true);
  frame();
  const Image ranged = frame();
  for (const auto& quarter : tree_.current_scene()->children()) {
    for (const auto& c : quarter->children()) {
      if (auto* batch = dynamic_cast<MultiMeshInstance*>(c.get())) batch->visibility_range_end = 0.0f;
    }
  }
  frame();
  EXPECT_GT(differing(ranged, frame(), 24), 100) << "pixels of the boxes beyond 60 m";
}

// A wall across the view at 20 m with, behind it, a batch of boxes (three hidden by the wall, two
// beside it), a box of its own and a box drawn over everything; the wall hides what it hides
// when it is an occluder.
void build_yard(SceneTree& tree, bool occluder) {
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  auto* cam = world->add<Camera>("cam");
  cam->set_perspective(60.0f, 0.1f, 800.0f);
  cam->set_position(vec3(0, 2, 20));
  cam->make_current();
  cam->look_at(vec3(0, 2, 0));
  auto* sun = world->add<DirectionalLight>("sun");
  sun->shadow_enabled = true;
  sun->transform.basis = glm::mat3_cast(shortest_arc(vec3(0, 0, -1), glm::normalize(vec3(0.5f, -0.6f, 0.4f))));
  world->add<MeshInstance>(make_mesh(plane_arrays({vec2(400, 400), 0, 0})), "ground")->material_override =
      plain(vec4(0.6f, 0.6f, 0.6f, 1));
  auto* wall = world->add<MeshInstance>(make_mesh(box_arrays({vec3(12, 8, 0.5f), 0, 0, 0})), "wall");
  wall->set_position(vec3(0, 4, 0));
  wall->material_override = plain(vec4(0.7f, 0.7f, 0.5f, 1));
  wall->occluder = occluder;
  const MeshRef box = make_mesh(box_arrays({vec3(1.2f), 0, 0, 0}));
  auto* batch = world->add<MultiMeshInstance>("boxes");
  batch->set_mesh(box);
  // By place the two beside the wall come first (they lie in a cell of their own), so the three
  // hidden ones end the batch's run instead of lying in a gap small enough to be drawn along.
  const std::vector<vec3> places{{0.5f, 0.6f, -10}, {2.5f, 0.6f, -10}, {4.5f, 0.6f, -10}, {-14, 0.6f, -12}, {-18, 0.6f, -10}};
  batch->setup(places.size(), false, false);
  for (size_t i = 0; i < places.size(); ++i) batch->set_instance_transform(i, Transform3D::translated(places[i]));
  batch->material_override = plain(vec4(0.8f, 0.2f, 0.1f, 1));
  batch->cull_instances = true;
  auto* alone = world->add<MeshInstance>(box, "alone");
  alone->set_position(vec3(1, 0.6f, -15));
  alone->material_override = plain(vec4(0.1f, 0.3f, 0.9f, 1));
  auto* marker = world->add<MeshInstance>(box, "marker");
  marker->set_position(vec3(-1, 2, -12));
  auto over = plain(vec4(0.1f, 0.9f, 0.2f, 1));
  over->no_depth_test = true;
  marker->material_override = over;
}

TEST_F(RendererTest, WhatAnOccluderHidesIsLeftOutOfTheViewOnly) {
  Image pictures[2];
  uint64_t triangles[2] = {0, 0}, shadow[2] = {0, 0};
  for (const bool occluder : {false, true}) {
    build_yard(tree_, occluder);
    frame();
    pictures[occluder] = frame();
    triangles[occluder] = renderer_.stats().triangles;
    shadow[occluder] = renderer_.stats().shadow_triangles;
  }
  EXPECT_EQ(differing(pictures[0], pictures[1], 2), 0) << "pixels that differ";
  // The three boxes of the batch behind the wall and the one of its own, 12 triangles each; the
  // marker drawn over the wall stays, and the shadow maps are drawn as before.
  EXPECT_EQ(triangles[0] - triangles[1], 4u * 12u);
  EXPECT_EQ(shadow[0], shadow[1]);
  EXPECT_GT(shadow[1], 0u);
}

TEST_F(RendererTest, RenderScaleAndReleaseKeepDrawingAndCountMemory) {
  build_scene(DirectionalLight::ShadowMode::parallel_2_splits);
  frame();
  const uint64_t textures = renderer_.stats().texture_bytes;
  renderer_.set_render_scale(0.5f);
  const Image half = frame();
  EXPECT_EQ(half.width, W);
  EXPECT_GT(mean(half, W / 2, 3).b, 100);
  EXPECT_LT(renderer_.stats().texture_bytes, textures) << "the smaller frame buffer is counted";
  renderer_.release_resources();
  // The full-screen triangle and the sky's grid of 16 x 16 cells (its corners and their indices).
  EXPECT_EQ(renderer_.stats().buffer_bytes, 36u + 17u * 17u * 12u + 16u * 16u * 12u) << "only the built-in shapes stay";
  renderer_.set_render_scale(1.0f);
  const Image again = frame();
  EXPECT_GT(mean(again, W / 2, 3).b, 100);
  EXPECT_GT(renderer_.stats().buffer_bytes, 36u);
  // Without a camera the frame is cleared and nothing is drawn.
  tree_.current_camera = nullptr;
  frame();
  EXPECT_EQ(renderer_.draw_calls(), 0);
}

// A black world seen straight down the -z axis, for the edge and texture checks.
Camera* black_world(SceneTree& tree) {
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  auto* env = world->add<WorldEnvironment>("env");
  env->environment->background = Environment::Background::color;
  env->environment->background_color = vec4(0, 0, 0, 1);
  auto* cam = world->add<Camera>("cam");
  cam->set_perspective(60.0f, 0.1f, 500.0f);
  cam->make_current();
  return cam;
}

// Pixels strictly between black and white (a white shape on black has them only on its edges).
int grey_pixels(const Image& img) {
  int n = 0;
  for (size_t i = 0; i + 3 < img.pixels.size(); i += 4) n += img.pixels[i] > 20 && img.pixels[i] < 235;
  return n;
}

// A white unshaded plate in a black world, turned so that its edges cross the pixel grid at a slant.
void slanted_plate(SceneTree& tree) {
  Camera* cam = black_world(tree);
  cam->set_position(vec3(0, 0, 5));
  auto* plate = tree.current_scene()->add<MeshInstance>(make_mesh(plane_arrays({vec2(3, 3), 0, 0})), "plate");
  auto white = test::picture_material(vec4(1), true);
  white->double_sided = true;
  plate->material_override = white;
  plate->transform.basis = glm::mat3_cast(glm::angleAxis(0.35f, vec3(0, 0, 1)) * glm::angleAxis(1.5708f, vec3(1, 0, 0)));
}

TEST_F(RendererTest, MultisamplingSmoothsEdgesAndCountsItsBuffers) {
  slanted_plate(tree_);
  EXPECT_EQ(renderer_.multisample(), 0);
  const Image plain = frame();
  const uint64_t plain_bytes = renderer_.stats().texture_bytes;
  renderer_.set_multisample(4);
  const Image smooth = frame();
  ASSERT_GE(renderer_.multisample(), 2) << "the context offers no multisampling";
  EXPECT_GT(renderer_.stats().texture_bytes, plain_bytes) << "the multisampled buffers are counted";
  // The plate's middle is white either way; only the edges differ.
  EXPECT_GT(mean(plain, W / 2, H / 2).r, 240);
  EXPECT_GT(mean(smooth, W / 2, H / 2).r, 240);
  EXPECT_LT(grey_pixels(plain), 20) << "without samples an edge pixel is in or out";
  EXPECT_GT(grey_pixels(smooth), 300) << "edge pixels take the share of the plate they cover";
  // Off again: the buffers go and the edges are hard again.
  renderer_.set_multisample(0);
  EXPECT_LT(grey_pixels(frame()), 20);
  EXPECT_EQ(renderer_.stats().texture_bytes, plain_bytes);
}

TEST_F(RendererTest, EdgeFilterSmoothsEdgesWithoutBuffersAndLeavesFlatAreas) {
  slanted_plate(tree_);
  const Image plain = frame();
  const uint64_t plain_bytes = renderer_.stats().texture_bytes;
  const int plain_calls = renderer_.draw_calls();
  EXPECT_FALSE(renderer_.edge_filter());
  renderer_.set_edge_filter(true);
  const Image smooth = frame();
  EXPECT_TRUE(renderer_.edge_filter());
  EXPECT_EQ(renderer_.draw_calls(), plain_calls + 1) << "one pass over the view";
  EXPECT_EQ(renderer_.stats().texture_bytes, plain_bytes) << "no buffers of its own";
  EXPECT_LT(grey_pixels(plain), 20);
  EXPECT_GT(grey_pixels(smooth), 200) << "pixels along the slanted edges take shares of both sides";
  // Away from the edges nothing moves: the plate's middle and the black around it.
  EXPECT_EQ(mean(smooth, W / 2, H / 2, 6).r, mean(plain, W / 2, H / 2, 6).r);
  EXPECT_EQ(mean(smooth, 6, 6, 4).r, mean(plain, 6, 6, 4).r);
  EXPECT_LT(differing(plain, smooth, 8), 3000) << "only edge pixels change";
  // A multisampled view is smoothed by its samples: no filter over it.
  renderer_.set_multisample(4);
  frame();
  EXPECT_FALSE(renderer_.edge_filter());
  renderer_.set_multisample(0);
  renderer_.set_edge_filter(false);
  EXPECT_LT(grey_pixels(frame()), 20);
}

TEST_F(RendererTest, MipmappedTexturesSettleToTheirMeanFarOff) {
  Camera* cam = black_world(tree_);
  cam->set_position(vec3(0, 0, 60));
  // A checkerboard of single texels, repeated over a plate far enough that many texels share a
  // pixel: with mipmaps the plate reads as an even grey, without them as black and white noise.
  Image checks;
  checks.width = checks.height = 64;
  checks.format = ImageFormat::rgba8;
  checks.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 4; ++c) checks.pixels[static_cast<size_t>((y * 64 + x) * 4 + c)] = ((x + y) % 2 || c == 3) ? 255 : 0;
  Node* shown = nullptr;
  auto draw_with = [&](bool mipmaps) {
    auto texture = Texture::from_image(checks);
    texture->repeat = true;
    texture->mipmaps = mipmaps;
    SurfaceArrays plate = plane_arrays({vec2(20, 20), 0, 0});
    for (vec2& uv : plate.uv) uv *= 8.0f;
    auto material = test::picture_material(vec4(1), true);
    material->albedo_texture = texture;
    material->double_sided = true;
    if (shown != nullptr) tree_.current_scene()->remove_child(shown);
    auto* node = tree_.current_scene()->add<MeshInstance>(make_mesh(plate), "plate");
    node->material_override = material;
    shown = node;
    node->transform.basis = glm::mat3_cast(glm::angleAxis(1.5708f, vec3(1, 0, 0)));
    return frame();
  };
  // Spread of the red channel over the plate's middle.
  auto spread = [](const Image& img) {
    int lo = 255, hi = 0;
    for (int y = H / 2 - 20; y < H / 2 + 20; ++y)
      for (int x = W / 2 - 20; x < W / 2 + 20; ++x) {
        const int v = img.pixels[(static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 4];
        lo = std::min(lo, v), hi = std::max(hi, v);
      }
    return hi - lo;
  };
  const Image filtered = draw_with(true);
  EXPECT_LT(spread(filtered), 40);
  EXPECT_NEAR(mean(filtered, W / 2, H / 2, 10).r, 128, 40);
  EXPECT_GT(spread(draw_with(false)), 150) << "the check should see aliasing without mipmaps";
}

}  // namespace
}  // namespace engine
