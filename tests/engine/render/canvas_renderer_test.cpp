// The GL canvas renderer on a real (offscreen) GLES 3 context: a page is drawn over a cleared
// "3D frame", read back and checked region by region. The picture goes to /tmp/canvas_test.png.
#include "engine/render/canvas_renderer.h"

#include "engine/data/image_codec.h"
#include "engine/render/controls.h"
#include "engine/render/font.h"
#include "engine/scene/node.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace engine {
namespace {

constexpr int W = 320, H = 200;

// A hidden SDL window with a GLES 3.0 context (ctest runs with SDL_VIDEODRIVER=offscreen).
class GlWindow {
 public:
  GlWindow() {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    up_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    window_ = SDL_CreateWindow("canvas", 0, 0, W, H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    ok_ = context_ != nullptr && SDL_GL_MakeCurrent(window_, context_) == 0;
  }
  ~GlWindow() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (up_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;
  bool ok() const { return ok_; }

 private:
  bool up_ = false, ok_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

struct Pixels {
  std::vector<uint8_t> rgba;  // rows top to bottom
  const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * W + x) * 4; }
  bool near(int x, int y, Color c, int tol = 12) const {
    const uint8_t* p = at(x, y);
    const Color want = c;
    return std::abs(p[0] - static_cast<int>(want.r * 255.0f + 0.5f)) <= tol &&
           std::abs(p[1] - static_cast<int>(want.g * 255.0f + 0.5f)) <= tol &&
           std::abs(p[2] - static_cast<int>(want.b * 255.0f + 0.5f)) <= tol;
  }
  // Pixels in a region whose red, green and blue are all below `level`.
  int dark(int x0, int y0, int x1, int y1, int level) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (at(x, y)[0] < level && at(x, y)[1] < level && at(x, y)[2] < level) ++n;
    return n;
  }
};

Pixels read_back() {
  Pixels px;
  px.rgba.resize(static_cast<size_t>(W) * H * 4);
  std::vector<uint8_t> raw(px.rgba.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  for (int y = 0; y < H; ++y)  // GL rows run bottom to top
    std::copy_n(raw.data() + static_cast<size_t>(H - 1 - y) * W * 4, W * 4, px.rgba.data() + static_cast<size_t>(y) * W * 4);
  return px;
}

TEST(CanvasRenderer, DrawsPanelBorderTextAndThickLineOverTheFrame) {
  GlWindow gl;
  ASSERT_TRUE(gl.ok()) << "no GLES 3 context: " << SDL_GetError();
  ASSERT_NE(Font::shared_default(), nullptr) << "DejaVu Sans missing";

  const Color frame(0.25f, 0.45f, 0.6f);  // stands in for the 3D pass
  const Color panel_colour(0.93f, 0.9f, 0.8f);
  const Color border_colour(0.1f, 0.2f, 0.55f);
  const Color line_colour(0.9f, 0.15f, 0.1f);

  Node root;
  auto* layer = root.add<CanvasLayer>(1);
  BoxStyle style = BoxStyle::flat(panel_colour, 18.0f);
  style.set_border(4.0f, border_colour);
  auto* panel = layer->add<Panel>(style);
  panel->set_rect({20, 20, 280, 110});
  auto* label = panel->add<Label>("Привет, город", 26.0f);
  label->color = Color(0.05f, 0.05f, 0.08f);
  label->align = TextAlign::center;
  label->set_rect({0, 30, 280, 40});
  auto* line = layer->add<CanvasItem>();
  line->on_draw = [&](Canvas& c) { c.line({30, 175}, {290, 150}, line_colour, 9.0f); };

  glClearColor(frame.r, frame.g, frame.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  CanvasRenderer renderer;
  ASSERT_TRUE(renderer.init()) << renderer.last_error();
  CanvasLayers layers = CanvasLayers::gather(&root);
  renderer.draw(layers, W, H);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_GT(renderer.last_draw_calls(), 0);
  const Pixels px = read_back();

  Image picture{W, H, ImageFormat::rgba8, px.rgba, {}};
  EXPECT_TRUE(save_png(picture, "/tmp/canvas_test.png"));

  // The panel's fill, away from the text; its border on all four sides; the frame outside it and
  // in the cut-off rounded corner.
  EXPECT_TRUE(px.near(40, 110, panel_colour));
  EXPECT_TRUE(px.near(270, 40, panel_colour));
  EXPECT_TRUE(px.near(21, 75, border_colour));
  EXPECT_TRUE(px.near(298, 75, border_colour));
  EXPECT_TRUE(px.near(160, 21, border_colour));
  EXPECT_TRUE(px.near(160, 128, border_colour));
  EXPECT_TRUE(px.near(10, 10, frame));
  EXPECT_TRUE(px.near(21, 21, frame));  // outside the 18 px corner arc
  // Dark glyph pixels in the text band, none in the empty band under it.
  EXPECT_GT(px.dark(40, 50, 280, 90, 80), 150);
  EXPECT_EQ(px.dark(40, 95, 280, 122, 80), 0);
  // The thick line: solid in the middle, soft (blended with the frame) at its edge.
  EXPECT_TRUE(px.near(160, 162, line_colour, 16));
  // Antialiased edges: along the line, pixels between the frame and the line colour (neither
  // one) on both of its long sides.
  int blended = 0;
  for (int x = 40; x < 280; ++x)
    for (int y = 140; y < 185; ++y)
      if (!px.near(x, y, frame, 24) && !px.near(x, y, line_colour, 24)) ++blended;
  EXPECT_GT(blended, 200) << "the thick line has hard edges";

  renderer.shutdown();
}

TEST(CanvasRenderer, ClipAndTextureRegionReachThePixels) {
  GlWindow gl;
  ASSERT_TRUE(gl.ok()) << "no GLES 3 context: " << SDL_GetError();
  // A 2 x 1 texture: red on the left, green on the right; its right texel drawn half transparent.
  auto tex = std::make_shared<Image>(Image{2, 1, ImageFormat::rgba8, {255, 0, 0, 255, 0, 255, 0, 255}, {}});
  Canvas canvas(Transform2D{}, Color{}, nullptr);
  canvas.texture_region(CanvasTexture::of(tex), {0, 0, 100, 100}, {1, 0, 1, 1}, Color(1, 1, 1, 0.5f));
  auto scene_texture = Texture::from_image(Image{1, 1, ImageFormat::rgb8, {0, 0, 255}, {}});
  canvas.texture(CanvasTexture::of(scene_texture), {250, 150, 40, 40});
  canvas.push_clip({150, 0, 50, 200});
  canvas.rect({120, 20, 200, 60}, Color(1, 1, 1));
  canvas.pop_clip();

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  CanvasRenderer renderer;
  renderer.draw(canvas.commands(), W, H);
  const Pixels px = read_back();
  EXPECT_TRUE(px.near(50, 50, Color(0.0f, 0.5f, 0.0f), 6));  // the green texel, half blended
  EXPECT_TRUE(px.near(175, 50, Color(1, 1, 1)));             // inside the clip
  EXPECT_TRUE(px.near(140, 50, Color(0, 0, 0)));             // left of it
  EXPECT_TRUE(px.near(210, 50, Color(0, 0, 0)));             // right of it
  EXPECT_TRUE(px.near(270, 170, Color(0, 0, 1)));            // the scene texture
  // A changed scene texture is uploaded again once its version moves on.
  scene_texture->image.pixels = {255, 255, 0};
  ++scene_texture->version;
  renderer.draw(canvas.commands(), W, H);
  EXPECT_TRUE(read_back().near(270, 170, Color(1, 1, 0)));
  renderer.shutdown();
}

TEST(CanvasRenderer, ShaderRectsLoadTheirProgramByNameAndReadTheirTexture) {
  GlWindow gl;
  ASSERT_TRUE(gl.ok()) << "no GLES 3 context: " << SDL_GetError();
  // The wing glass over a blue picture: blue inside, its shaped corners left as they were; a
  // program that does not exist draws its rect plain, in the rect's colour.
  auto picture = Texture::from_image(Image{1, 1, ImageFormat::rgb8, {0, 0, 255}, {}});
  Canvas canvas(Transform2D{}, Color{}, nullptr);
  canvas.shader_rect({0, 0, 160, 80}, "wing", CanvasTexture::of(picture), Color(0, 1, 1));
  canvas.shader_rect({200, 100, 40, 40}, "no_such_program", Color(1, 0, 0));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  CanvasRenderer renderer;
  renderer.set_shader_root(CITY_SOURCE_DIR "/shaders");
  renderer.draw(canvas.commands(), W, H);
  const Pixels px = read_back();
  const uint8_t* centre = px.at(80, 40);
  EXPECT_GT(centre[2], 180) << "the picture shows in the glass";
  EXPECT_LT(centre[0], 60);
  EXPECT_TRUE(px.near(1, 1, Color(0, 0, 0))) << "the glass's rounded corner";
  EXPECT_TRUE(px.near(220, 120, Color(1, 0, 0)));
  renderer.shutdown();
}

TEST(CanvasRenderer, AShaderRectsNamedInputsBindToItsProgramByName) {
  GlWindow gl;
  ASSERT_TRUE(gl.ok()) << "no GLES 3 context: " << SDL_GetError();
  // Left half: red from "left" plus "gain"; right half: green from "right" times "mix2".y, blue
  // from "tint".z. A name the program lacks and a value of the wrong type are ignored, and a
  // sampler given nothing reads white.
  const std::string program = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D left;
uniform sampler2D right;
uniform float gain;
uniform vec2 mix2;
uniform vec4 tint;
out vec4 frag_color;
void main() {
  if (v_uv.x < 0.5) frag_color = vec4(texture(left, v_uv).r + gain, 0.0, 0.0, 1.0);
  else frag_color = vec4(0.0, texture(right, v_uv).g * mix2.y, tint.z, 1.0);
}
)";
  auto dark = Texture::from_image(Image{1, 1, ImageFormat::rgb8, {64, 0, 0}, {}});
  auto green = Texture::from_image(Image{1, 1, ImageFormat::rgb8, {0, 255, 0}, {}});
  const auto draw = [&](const ShaderInputs& in) {
    Canvas canvas(Transform2D{}, Color{}, nullptr);
    canvas.shader_rect({0, 0, 200, 100}, "pair", in, CanvasTexture::of(green));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CanvasRenderer renderer;
    EXPECT_TRUE(renderer.add_shader("pair", program));
    renderer.draw(canvas.commands(), W, H);
    Pixels px = read_back();
    renderer.shutdown();
    return px;
  };
  ShaderInputs in;
  in.texture("left", CanvasTexture::of(dark)).texture("right", CanvasTexture::of(green));
  in.texture("absent", CanvasTexture::of(dark)).set("absent", 1.0f);
  in.set("gain", 0.5f).set("mix2", vec2(1.0f, 0.5f)).set("tint", vec4(0.0f, 0.0f, 0.75f, 1.0f));
  const Pixels px = draw(in);
  EXPECT_TRUE(px.near(50, 50, Color(0.75f, 0.0f, 0.0f), 6));
  EXPECT_TRUE(px.near(150, 50, Color(0.0f, 0.5f, 0.75f), 6));
  ShaderInputs bare;
  bare.set("gain", vec2(1.0f, 1.0f));  // a vec2 for a float: not set
  const Pixels plain = draw(bare);
  EXPECT_TRUE(plain.near(50, 50, Color(1.0f, 0.0f, 0.0f), 6)) << "an unbound sampler reads white";
  EXPECT_TRUE(plain.near(150, 50, Color(0.0f, 0.0f, 0.0f), 6));
}

TEST(CanvasRenderer, AnItemsProgramDrawsItsShapesAndTextAsTheCanvasWould) {
  GlWindow gl;
  ASSERT_TRUE(gl.ok()) << "no GLES 3 context: " << SDL_GetError();
  ASSERT_NE(Font::shared_default(), nullptr) << "DejaVu Sans missing";
  // The phone's program over a half-transparent plate and a line of text; a missing program draws
  // with the canvas's own.
  const auto draw = [](const char* program) {
    Canvas canvas(Transform2D{}, Color{}, Font::shared_default());
    canvas.set_program(program);
    canvas.rect({0, 0, 160, 100}, Color(1.0f, 0.5f, 0.0f, 0.5f));
    canvas.text({180, 60}, "Меню", 40.0f, Color(1, 1, 1));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CanvasRenderer renderer;
    renderer.set_shader_root(CITY_SOURCE_DIR "/shaders");
    renderer.draw(canvas.commands(), W, H);
    Pixels px = read_back();
    renderer.shutdown();
    return px;
  };
  for (const char* program : {"handset", "no_such_program"}) {
    SCOPED_TRACE(program);
    const Pixels px = draw(program);
    EXPECT_TRUE(px.near(80, 50, Color(0.5f, 0.25f, 0.5f), 3));
    EXPECT_TRUE(px.near(80, 150, Color(0, 0, 1), 1));
    int lit = 0;  // the glyphs' white over the blue
    for (int y = 20; y < 70; ++y)
      for (int x = 180; x < 300; ++x) lit += px.at(x, y)[0] > 200 ? 1 : 0;
    EXPECT_GT(lit, 200);
  }
}

}  // namespace
}  // namespace engine
