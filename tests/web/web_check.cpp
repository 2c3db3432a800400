// The browser test's program: runs the engine's web pieces inside the test page and publishes what
// it found as body attributes, which tests/web/browser_test.mjs reads back.
//
//   data-check-<name>  "ok <detail>" or "fail <detail>" for bridge, gzip, ray, files, audio, scene
//                      (the frame of the desktop picture test's scene: 3D pass, then the canvas
//                      layers), its regions sky, ground, box, shadow, batch, label, panel-fill,
//                      panel-text, panel-border, and webgl (a GLSL ES 3.00 program of our own)
//   data-web-ready     "1" once the first frame has been drawn and checked (input may be sent)
//   data-touch-log     every touch the engine saw: "press 0 40 30|drag 0 60 50|cancel 0 60 50",
//                      positions in CSS pixels
//   data-key-log       every key: "down 4 97|up 4 97" (engine key code, logical character)
#include <GLES3/gl3.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/data/file.h"
#include "engine/data/gzip.h"
#include "engine/data/resource.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"
#include "engine/platform_web/web_audio.h"
#include "engine/platform_web/web_backend.h"
#include "engine/platform_web/web_page_bridge.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/controls.h"
#include "engine/render/font.h"
#include "engine/render/renderer.h"
#include "engine/scene/audio_mixer.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "tests/support/picture_scene.h"

namespace {

using engine::PageValue;

// What the test page's script puts on `window` (web/test.html); the hostile text would run script if
// anything on the way built code out of it.
const std::string PROBE = "\"');document.body.setAttribute('data-pwned','1');//</script>";
// In UTF-8 the letters take two bytes each; in the page's UTF-16 strings the emoji is a pair of
// units, so a conversion that went unit by unit would damage it. The page must hold exactly this
// text in cityCyrillic.
const std::string CYRILLIC = "Город у моря \xF0\x9F\x9A\x97";  // with a four-byte emoji

// Fixed three decimals, so 0.45 prints as 0.450. snprintf cuts a value too long for the buffer
// instead of writing past it.
std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Gathers the failures of one check until publish turns them into a single attribute. A failed
// expect does not stop the check, so one value can name several faults.
struct Report {
  engine::PageBridge& page;
  std::vector<std::string> failures;

  // The text is built by the caller even when the condition holds, so it must be valid to build in
  // both cases.
  void expect(bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  }
  // Publishes one check and starts the next.
  void publish(const std::string& name, const std::string& detail) {
    // The detail appears only on success. Failures "a" and "b" give "fail a; b;", and the detail
    // is dropped.
    std::string value;
    if (failures.empty()) {
      value = "ok " + detail;
    } else {
      value = "fail";
      for (const std::string& f : failures) value += " " + f + ";";
    }
    page.set_body_attribute("data-check-" + name, value);
    std::printf("web_check %s: %s\n", name.c_str(), value.c_str());
    // Without this the next check would publish these failures again under its own name.
    failures.clear();
  }
};

// Relies on the page having set its window members before main runs. It goes through reads, then
// calls, then writes that are read back, and ends with the attributes.
void check_bridge(engine::PageBridge& page, Report& r) {
  r.expect(page.has_page(), "no page");
  r.expect(page.read("cityProbe") == PageValue::of(PROBE), "hostile text not read verbatim");
  r.expect(page.read("cityCyrillic") == PageValue::of(CYRILLIC), "Cyrillic text changed");
  // The length is given because a view made from the bare literal would stop at the NUL and hold
  // only "a".
  r.expect(page.read("cityNul") == PageValue::of(std::string_view("a\0b", 3)), "NUL inside text lost");
  // EF BF BD is the replacement character U+FFFD in UTF-8. The literal is split because b is a hex
  // digit and would otherwise be taken into the \xBD escape.
  r.expect(page.read("cityLone") == PageValue::of("a\xEF\xBF\xBD"
                                                  "b"),
           "lone surrogate not replaced");
  const PageValue n = page.read("cityNumber");
  r.expect(n.is_number() && n.number == 2.5, "number member");
  r.expect(page.read("cityFlag").is_true(), "true member");
  r.expect(page.read("cityOff").is_false(), "false member");
  const PageValue one = page.read("cityOne");
  // The number 1 counts as true in a script condition, but the bridge must keep it a number:
  // is_true is for the boolean alone.
  r.expect(!one.is_true() && one.is_number(), "1 read as exactly true");
  r.expect(page.read("cityTextTrue") == PageValue::of("true"), "text \"true\"");
  r.expect(page.read("cityObject").kind == PageValue::Kind::other, "object not 'anything else'");
  // Null, a getter that throws and an absent member must all come back as missing, so a caller has
  // one case to handle.
  r.expect(page.read("cityNull").is_missing(), "null not missing");
  r.expect(page.read("cityThrows").is_missing(), "throwing getter not missing");
  r.expect(page.read("cityAbsent").is_missing(), "absent member not missing");

  // The echo names the type it was given before the value, which shows that a flag arrives as a
  // boolean and a number as a number, not as text.
  r.expect(page.call("cityEcho") == std::optional<std::string>("none"), "call without argument");
  r.expect(page.call_text("cityEcho", PROBE) == std::optional<std::string>("string:" + PROBE),
           "text argument");
  r.expect(page.call_text("cityEcho", CYRILLIC) == std::optional<std::string>("string:" + CYRILLIC),
           "Cyrillic argument");
  r.expect(page.call_flag("cityEcho", true) == std::optional<std::string>("boolean:true"), "bool argument");
  r.expect(page.call_flag("cityEcho", false) == std::optional<std::string>("boolean:false"),
           "false argument");
  r.expect(page.call_number("cityEcho", 30) == std::optional<std::string>("number:30"), "number argument");
  // A call yields a value only when a function ran and answered with text. A number, an exception,
  // a member that is no function and an absent name all give an empty optional.
  r.expect(!page.call("cityNumberResult").has_value(), "number result taken as text");
  r.expect(!page.call("cityBoom").has_value(), "throwing function");
  r.expect(!page.call("cityProbe").has_value(), "text member called");
  r.expect(!page.call("cityAbsent").has_value(), "absent function");
  // The queue idiom of cityNextRoom: texts until it answers anything else.
  int lines = 0;
  while (page.call("cityNextLine").has_value() && lines < 10) ++lines;
  // The limit of 10 in the loop keeps a queue that never runs dry from hanging the page; the count
  // then ends at 10 and fails here.
  r.expect(lines == 2, "queued lines: " + std::to_string(lines));

  page.write("cityWritten", PageValue::of(false));
  r.expect(page.read("cityWritten").is_false(), "written false not read back");
  page.write("cityWrittenText", PageValue::of(PROBE));
  r.expect(page.read("cityWrittenText") == PageValue::of(PROBE), "written text not read back");
  page.write("cityFrozen", PageValue::of(1.0));  // a read-only member: ignored, no crash

  // No expect covers these three: their outcome shows only in the attributes of the page's body.
  page.set_body_attribute("data-paint", "3");
  page.set_body_attribute("data-hostile", PROBE);
  page.set_body_attribute("bad name", "x");  // refused by the page, dropped
  r.publish("bridge", "window members, calls and body attributes");
}

// Inflating needs the exact unpacked size from the caller and must refuse any other. The check
// covers a block packed elsewhere, a wrong size, a damaged block and a round trip through this
// build's own packer.
void check_gzip(Report& r) {
  // Made by the desktop's zlib (gzip, level 9): four times the line below.
  static const uint8_t BLOCK[] = {0x1f, 0x8b, 0x8,  0x0,  0x0,  0x0,  0x0,  0x0,  0x2,  0x3,  0xbb, 0x30,
                                  0xf9, 0xc2, 0xbe, 0x8b, 0xd,  0x17, 0xf6, 0x5d, 0xd8, 0xa2, 0x70, 0xb1,
                                  0x59, 0xe1, 0xc2, 0x1e, 0x10, 0xef, 0x62, 0xbf, 0x15, 0x90, 0x73, 0x61,
                                  0xf7, 0x85, 0x1d, 0x17, 0xdb, 0x2e, 0x6c, 0xd0, 0x81, 0x88, 0x36, 0x5e,
                                  0x6c, 0x2,  0xb3, 0x36, 0x5c, 0xec, 0xbf, 0xb0, 0x4b, 0x4f, 0xe1, 0xc2,
                                  0x10, 0xd1, 0x7,  0x0,  0xa1, 0xbe, 0x97, 0xba, 0xe0, 0x0,  0x0,  0x0};
  // The size is counted in bytes, not letters: 23 Cyrillic letters of two bytes and 10 other
  // characters make 56 bytes, so the four lines come to 224.
  const std::string line = "Город у моря: улица, мост, маяк. ";
  const std::string expected = line + line + line + line;
  const auto inflated = engine::gzip_inflate(BLOCK, expected.size());
  r.expect(inflated && std::string(inflated->begin(), inflated->end()) == expected, "desktop block");
  r.expect(!engine::gzip_inflate(BLOCK, expected.size() + 1), "wrong size accepted");
  std::vector<uint8_t> broken(std::begin(BLOCK), std::end(BLOCK));
  // Index 20 lies past the fixed ten-byte gzip header and before the eight-byte trailer, so the
  // data still looks like gzip and the fault has to be found while unpacking or by the checksum.
  broken[20] ^= 0x55;
  r.expect(!engine::gzip_inflate(broken, expected.size()), "corrupt block accepted");
  std::vector<uint8_t> big(200000);
  // A fixed pattern, the same on each run: k = 1 gives 7919 >> 5 = 247, and k = 2 gives 494,
  // stored as 238. The largest product, about 1.58 billion, still fits a 32-bit size_t.
  for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<uint8_t>((k * 7919u) >> 5);
  const auto packed = engine::gzip_deflate(big);
  const auto unpacked = engine::gzip_inflate(packed, big.size());
  r.expect(unpacked && *unpacked == big, "round trip");
  r.publish("gzip", std::to_string(expected.size()) + " bytes from " + std::to_string(sizeof BLOCK) +
                        ", round trip " + std::to_string(packed.size()));
}

// The road is a flat square at height 0 and the crate a cube standing on it. They are created with
// the bits 2 and 1, so a query's mask can choose between them.
void check_ray(Report& r) {
  engine::PhysicsWorld world;
  engine::Node root;
  engine::TriangleShape ground;
  // Both triangles run counter-clockwise seen from above, so their front faces up. The query from
  // below depends on this order: swapping two corners would turn a back face into a front one.
  ground.faces = {{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}, {-50, 0, -50}, {50, 0, 50}, {50, 0, -50}};
  auto* road = root.add<engine::StaticBody>(world, "road", 2u);
  road->add_triangles(ground, {}, std::string("asphalt"));
  auto* crate = root.add<engine::StaticBody>(world, "crate", 1u);
  // The centre at height 1 with a half height of 1 puts the top at 2, the value expected of the
  // first ray.
  crate->transform.origin = {3, 1, 0};
  crate->add_box({2, 2, 2}, {}, std::string("ящик"));

  engine::RayQuery down;
  // The ray passes through the crate's top at 2 and then the road at 0, so the answer must be the
  // nearer of the two.
  down.from = {3, 10, 0};
  down.to = {3, -10, 0};
  const engine::RayHit top = world.intersect_ray(down);
  r.expect(top.hit && top.collider == crate, "crate not hit");
  r.expect(std::abs(top.point.y - 2.0f) < 1e-3f && std::abs(top.normal.y - 1.0f) < 1e-3f, "crate top");
  r.expect(top.meta == engine::Variant(std::string("ящик")), "crate metadata");
  // With the crate's bit left out, the same ray must go through it and reach the road.
  down.mask = 2u;
  const engine::RayHit floor = world.intersect_ray(down);
  r.expect(floor.hit && floor.collider == road && std::abs(floor.point.y) < 1e-3f, "mask 2 misses the road");
  r.expect(floor.meta == engine::Variant(std::string("asphalt")), "road metadata");
  engine::RayQuery up;  // one-sided road seen from below
  // At x = -10 the ray is well clear of the crate, which spans 2 to 4, so the road alone can
  // answer.
  up.from = {-10, -5, 0};
  up.to = {-10, 5, 0};
  r.expect(!world.intersect_ray(up).hit, "back face hit without asking");
  up.hit_back_faces = true;
  r.expect(world.intersect_ray(up).hit, "back face not hit when asked");
  r.publish("ray", "crate top at " + num(top.point.y) + " fraction " + num(top.fraction) + ", road at " +
                       num(floor.point.y));
}

void check_files(Report& r) {
  // Preloaded into memory with the page: read like any file, nothing goes back to the server.
  const auto font = engine::read_whole_file(engine::Font::DEFAULT_PATH);
  // A TrueType file starts with the bytes 00 01 00 00, of which two are looked at. The tests
  // before them keep a missing or short file from being indexed.
  r.expect(font && font->size() > 1000 && (*font)[0] == 0 && (*font)[1] == 1, "font not preloaded");
  r.expect(!engine::read_whole_file("data/not-here.bin"), "missing file read");
  // The background request has no thread here: it is served at once, as a plain load.
  engine::Resource packet;
  packet.set("name", std::string("квартал"));
  // Both numbers are exact in binary, so the copy read back can be compared with ==.
  packet.set("heights", std::vector<float>{1.5f, 2.5f});
  const bool saved = engine::save_resource(packet, "/tmp/packet.res");
  r.expect(saved, "resource not written to memory");
  engine::ResourceLoader loader;
  r.expect(loader.request("/tmp/packet.res"), "request refused");
  r.expect(loader.status() == engine::ResourceLoader::Status::loaded, "request not served at once");
  // The status has to be read before this call: collect hands over the result and puts the loader
  // back to idle, which is checked below.
  const engine::ResourceResult got = loader.collect();
  r.expect(got.ok() && got.resource->floats("heights") == std::vector<float>{1.5f, 2.5f},
           "resource read back");
  r.expect(loader.status() == engine::ResourceLoader::Status::idle, "loader not idle after collect");
  r.publish("files",
            "font " + std::to_string(font ? font->size() : 0) + " bytes; resource request served at once");
}

// A tone for the audio check.
std::shared_ptr<engine::AudioStream> tone() {
  auto s = std::make_shared<engine::AudioStream>();
  s->sample_rate = 22050;
  // 2205 samples at 22050 Hz last a tenth of a second.
  s->samples.resize(2205);
  for (size_t k = 0; k < s->samples.size(); ++k) {
    // A step of 0.1 radian per sample gives about 351 Hz at this rate. The peak of 8000 stays well
    // within 16 bits.
    s->samples[k] = static_cast<int16_t>(8000.0 * std::sin(static_cast<double>(k) * 0.1));
  }
  return s;
}

// ---- the drawn frame ------------------------------------------------------------------------------

// The same layout in flat colours, drawn by a GLSL ES 3.00 program of our own straight through
// WebGL 2: sky above, ground below, the car's red body in the middle.
constexpr float SKY[3] = {0.45f, 0.65f, 0.90f};
constexpr float GROUND[3] = {0.30f, 0.50f, 0.20f};
constexpr float CAR[3] = {0.80f, 0.10f, 0.10f};

// Returns 0 on failure, a name GL never gives to a shader, so the caller can test the result
// directly. The failed shader is deleted first.
GLuint compile(GLenum kind, const char* text) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Paints over the whole default framebuffer, so whatever is wanted from the earlier frame must be
// read before the call. It needs the backend's GL context to be current.
bool draw_flat(int w, int h) {
  // glGetError hands out one recorded error per call. Emptying the record first lets the test at
  // the end speak for this function alone.
  while (glGetError() != GL_NO_ERROR) {
    // Errors left by earlier drawing are reported by the scene check, not here.
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, w, h);
  glEnable(GL_SCISSOR_TEST);
  // GL counts rows from the bottom, so the sky starts at h / 2. Its height is h - h / 2 to leave
  // no gap when h is odd: with 65 rows the ground gets 32 and the sky 33.
  glScissor(0, h / 2, w, h - h / 2);
  glClearColor(SKY[0], SKY[1], SKY[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, 0, w, h / 2);
  glClearColor(GROUND[0], GROUND[1], GROUND[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The last scissor box covers only the lower half and would cut off the part of the car above
  // the horizon.
  glDisable(GL_SCISSOR_TEST);

  const GLuint vs = compile(GL_VERTEX_SHADER,
                            "#version 300 es\n"
                            "in vec2 a_position;\n"
                            "void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n");
  const GLuint fs = compile(GL_FRAGMENT_SHADER,
                            "#version 300 es\n"
                            "precision mediump float;\n"
                            "uniform vec3 u_color;\n"
                            "out vec4 frag;\n"
                            "void main() { frag = vec4(u_color, 1.0); }\n");
  if (!vs || !fs) return false;
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // A binding takes effect only at the next link, so it must come before glLinkProgram. Slot 0 is
  // the one the vertex pointer below feeds.
  glBindAttribLocation(program, 0, "a_position");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) return false;
  // The car: a box from -0.3..0.3 across and -0.3..0.1 up, astride the horizon.
  const float quad[] = {-0.3f, -0.3f, 0.3f, -0.3f, 0.3f, 0.1f, -0.3f, -0.3f, 0.3f, 0.1f, -0.3f, 0.1f};
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  // The attribute setup is recorded in a vertex array of its own, so the one the renderer last
  // bound is not altered.
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Records the buffer bound at this moment: two tightly packed floats per corner, from its start.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glUseProgram(program);
  glUniform3f(glGetUniformLocation(program, "u_color"), CAR[0], CAR[1], CAR[2]);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return glGetError() == GL_NO_ERROR;
}

// Mean colour of a region given in fractions of the frame (x to the right, y downward); `flip` for
// pixels straight from glReadPixels, which gives the bottom row first.
struct Rgb {
  float r = 0, g = 0, b = 0;
};
// The start is included and the end is not: with h = 100, 0.05 to 0.25 takes rows 5 to 24, and row
// 5 flipped is row 94 of the buffer. Nothing is clamped, so the fractions must stay within 0 and
// 1.
Rgb mean(const std::vector<uint8_t>& px, int w, int h, float x0, float y0, float x1, float y1, bool flip) {
  Rgb sum;
  int n = 0;
  for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y) {
    for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
      const int row = flip ? h - 1 - y : y;
      const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
      sum.r += px[at] / 255.0f;
      sum.g += px[at + 1] / 255.0f;
      sum.b += px[at + 2] / 255.0f;
      ++n;
    }
  }
  // An empty region leaves n at 0 and returns black, which matches none of the three wanted
  // colours.
  if (n > 0) sum = {sum.r / n, sum.g / n, sum.b / n};
  return sum;
}
// Colours come back from 8-bit pixels in steps of about 0.004, so 0.03 leaves room for some seven
// steps of rounding in each channel.
bool near(const Rgb& c, const float want[3]) {
  return std::abs(c.r - want[0]) < 0.03f && std::abs(c.g - want[1]) < 0.03f &&
         std::abs(c.b - want[2]) < 0.03f;
}
std::string text(const Rgb& c) {
  return num(c.r) + "," + num(c.g) + "," + num(c.b);
}

// The scene of the desktop picture test (tests/engine/platform/picture_test.cpp), at its size, with
// its 2D panel of Russian text in the lower left corner.
constexpr int PICTURE_W = engine::test::PICTURE_WIDTH, PICTURE_H = engine::test::PICTURE_HEIGHT;

// One pixel of a read-back frame (top row first), 0..255.
struct Px {
  int r = 0, g = 0, b = 0;
};
// A point outside the frame reads the nearest edge pixel. The image must have at least one pixel,
// since clamp needs its upper bound not to be below its lower one.
Px at(const engine::Image& img, int x, int y) {
  x = std::clamp(x, 0, img.width - 1);
  y = std::clamp(y, 0, img.height - 1);
  // Four bytes per pixel, row after row, with alpha skipped: in an image 100 wide, pixel (2, 1)
  // starts at byte (100 + 2) * 4 = 408.
  const uint8_t* p = &img.pixels[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2]};
}
// Runs from 0 for black to 765 for white; the thresholds in check_picture are on this scale.
int brightness(Px c) {
  return c.r + c.g + c.b;
}
std::string text(Px c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}
// Whether some pixel within `radius` of `c` passes `test`.
template <class Test>
bool any_near(const engine::Image& img, engine::vec2 c, int radius, Test test) {
  // The area is a square of 2 * radius + 1 pixels a side, so a radius of 3 looks at 7 by 7 and
  // allows for small shifts in where an edge lands.
  const int cx = static_cast<int>(c.x), cy = static_cast<int>(c.y);
  for (int y = cy - radius; y <= cy + radius; ++y) {
    for (int x = cx - radius; x <= cx + radius; ++x) {
      // The bounds are tested before at, whose clamping would otherwise count edge pixels for a
      // place outside the frame. A square wholly outside gives false.
      if (x >= 0 && y >= 0 && x < img.width && y < img.height && test(at(img, x, y))) return true;
    }
  }
  return false;
}
std::string where(engine::vec2 p) {
  return "at " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
}

// ---- the running page ------------------------------------------------------------------------------

struct App {
  engine::WebPageBridge page;
  // Members are constructed in the order they are declared, and the report keeps a reference to
  // page, so page must stay above it.
  Report report{page, {}};
  std::unique_ptr<engine::WebBackend> backend;
  engine::SceneTree tree;
  engine::test::PictureScene scene;
  engine::Camera* camera = nullptr;  // null when the batch refused its buffer
  std::unique_ptr<engine::MainLoop> loop;
  engine::AudioMixer mixer;
  engine::WebAudioOutput audio;
  std::string touch_log, key_log;
  // Set at the first drawn frame, so that the checks run once and later frames go on undisturbed.
  bool checked_frame = false;

  // Touches set a kind and share the code after the switch; a key is logged in its own case and
  // any other event leaves at once. The whole log is written to the attribute again after each
  // event, so the page can read it at any time.
  void log_event(const engine::InputEvent& e) {
    using engine::EventType;
    const char* kind = nullptr;
    switch (e.type) {
      case EventType::touch_press:
        kind = "press";
        break;
      case EventType::touch_drag:
        kind = "drag";
        break;
      case EventType::touch_release:
        kind = "release";
        break;
      case EventType::touch_cancel:
        kind = "cancel";
        break;
      case EventType::key: {
        if (!key_log.empty()) key_log += "|";
        key_log += std::string(e.pressed ? "down " : "up ") + std::to_string(static_cast<int>(e.key)) + " " +
                   std::to_string(e.logical);
        page.set_body_attribute("data-key-log", key_log);
        return;
      }
      default:
        return;
    }
    // Event positions are in canvas pixels, so dividing by the scale gives CSS pixels: x = 80 at a
    // scale of 2 is logged as 40.
    const float s = backend->pixel_scale();
    if (!touch_log.empty()) touch_log += "|";
    touch_log += std::string(kind) + " " + std::to_string(e.index) + " " +
                 std::to_string(static_cast<int>(std::lround(e.position.x / s))) + " " +
                 std::to_string(static_cast<int>(std::lround(e.position.y / s)));
    page.set_body_attribute("data-touch-log", touch_log);
  }

  // The picture test's regions, one published check each; with no frame each one fails.
  void check_picture(const engine::Image* frame, int w, int h) {
    using engine::vec2;
    using engine::vec3;
    // These must stay in step with the names published below, or a run with no frame would leave
    // an attribute unset.
    static const char* const NAMES[] = {"sky", "ground", "box", "shadow", "batch", "label",
                                        "panel-fill", "panel-text", "panel-border"};
    if (!frame) {
      for (const char* name : NAMES) {
        // Added again for each name because publish empties the list.
        report.expect(false, "no frame");
        report.publish(name, "");
      }
      return;
    }
    const engine::Image& img = *frame;
    const vec2 viewport(static_cast<float>(w), static_cast<float>(h));
    // Turns a point of the scene into a pixel of the frame, so the places checked follow the
    // camera. The camera may be null in App, but a frame is passed in only when there is one.
    const auto px = [&](const vec3& p) { return camera->unproject_position(p, viewport); };

    const Px sky = at(img, w / 2, 3);
    report.expect(sky.b > sky.r + 20, "sky " + text(sky));
    report.publish("sky", text(sky));

    // Taken near the right edge, away from the panel in the lower left corner. Grey is judged by
    // red and green being close, whatever the brightness.
    const Px floor = at(img, w - 20, h - 100);
    report.expect(std::abs(floor.r - floor.g) < 14, "fogged grey ground " + text(floor));
    report.publish("ground", text(floor));

    const vec2 box = px(vec3(-2, 2, 0));
    // The limit grows with green, so it asks for red rather than for light: red 120 with green 40
    // passes (120 > 110), while an even grey of 120 does not.
    report.expect(any_near(img, box, 3, [](Px c) { return c.r > 2 * c.g + 30; }),
                  "no red box " + where(box) + ": " + text(at(img, int(box.x), int(box.y))));
    report.publish("box", where(box) + " " + text(at(img, int(box.x), int(box.y))));

    const vec2 in_shadow = px(vec3(0.2f, 0, 0.5f)), in_sun = px(vec3(-4.5f, 0, 0.5f));
    const Px shadow = at(img, int(in_shadow.x), int(in_shadow.y));
    const Px lit = at(img, int(in_sun.x), int(in_sun.y));
    // The two ground points are compared with each other, not with fixed colours: the lit one must
    // be brighter by more than 60 in sum, about 20 per channel.
    report.expect(brightness(shadow) + 60 < brightness(lit),
                  "shadow beside the box " + text(shadow) + " against lit " + text(lit));
    report.publish("shadow", text(shadow) + " against lit " + text(lit));

    std::string spots;
    for (const vec3& p : scene.batch_positions) {
      const vec2 s = px(p);
      report.expect(any_near(img, s, 3, [](Px c) { return c.g > 150 && c.r < 100; }),
                    "batch instance " + where(s) + ": " + text(at(img, int(s.x), int(s.y))));
      spots += (spots.empty() ? "" : ", ") + where(s);
    }
    report.publish("batch", "2 instances " + spots);

    const vec2 label = px(scene.label_position);
    // Above 680 of 765 means nearly white, about 227 per channel. The wide radius is needed
    // because the label's own point may fall between the strokes of its letters.
    report.expect(any_near(img, label, 25, [](Px c) { return brightness(c) > 680; }), "no label " + where(label));
    report.publish("label", where(label));

    const Px fill = at(img, 30, h - 20);
    report.expect(fill.r > 200 && fill.g > 180 && fill.b < 120, "panel fill " + text(fill));
    report.publish("panel-fill", text(fill));

    // The square reaches below the frame, from h - 130 to h + 50; any_near passes over the rows
    // that do not exist.
    report.expect(any_near(img, vec2(110, float(h - 40)), 90, [](Px c) { return brightness(c) < 90; }),
                  "no dark panel text");
    report.publish("panel-text", "dark text on the panel");

    const vec2 border(12 + 110, float(h - 72 + 1));
    report.expect(any_near(img, border, 2, [](Px c) { return c.b > 60 && c.r < 60; }),
                  "panel border " + text(at(img, int(border.x), int(border.y))));
    report.publish("panel-border", text(at(img, int(border.x), int(border.y))));
  }

  // The order matters: the loop's picture is read back and judged before draw_flat paints over it,
  // and the ready mark comes after all the results.
  void check_frame() {
    const int w = backend->viewport_width(), h = backend->viewport_height();
    const bool sized = w >= 64 && h >= 64;
    // The frame as the loop drew it: the 3D scene, then the canvas layers over it.
    engine::Renderer* renderer = backend->renderer();
    // The picture checks use fixed pixel offsets and thresholds made for this one size.
    report.expect(w == PICTURE_W && h == PICTURE_H, "canvas " + std::to_string(w) + "x" + std::to_string(h) +
                                                        ", the picture is " + std::to_string(PICTURE_W) + "x" +
                                                        std::to_string(PICTURE_H));
    report.expect(renderer != nullptr, "the renderer did not start on WebGL 2");
    report.expect(backend->canvas_renderer() != nullptr, "the canvas renderer did not start on WebGL 2");
    report.expect(camera != nullptr, "the batch refused its buffer");
    engine::Image frame;
    if (sized && renderer) {
      // Read within the callback of the frame that drew it, since WebGL by default does not keep
      // the drawing buffer once the frame has been shown.
      frame = renderer->read_pixels();
      report.expect(frame.width == w && frame.height == h,
                    "read back " + std::to_string(frame.width) + "x" + std::to_string(frame.height));
    }
    // Everything the picture checks rely on, including the camera they use without testing. It
    // also guards the call to draw_calls when there is no renderer.
    const bool drawn = sized && renderer && camera && frame.width == w && frame.height == h;
    report.publish("scene", drawn ? std::to_string(w) + "x" + std::to_string(h) + " draw calls " +
                                        std::to_string(renderer->draw_calls())
                                  : "");
    check_picture(drawn ? &frame : nullptr, w, h);

    // Our own program straight through WebGL 2, over the same frame.
    if (sized) {
      report.expect(draw_flat(w, h), "the program did not draw");
      std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
      // Keeps rows unpadded whatever was set before, so that they fill exactly w * h * 4 bytes. An
      // alignment of 8 with an odd width would add four bytes to a row and run past the vector.
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
      const Rgb sky = mean(px, w, h, 0.05f, 0.05f, 0.95f, 0.25f, true);
      const Rgb ground = mean(px, w, h, 0.05f, 0.80f, 0.95f, 0.95f, true);
      // The car's corners at -0.3..0.3 and -0.3..0.1 cover 35 to 65 percent across and 45 to 65
      // percent down, so this sample lies inside it, and the sky and ground samples lie clear of
      // it.
      const Rgb car = mean(px, w, h, 0.40f, 0.50f, 0.60f, 0.60f, true);
      report.expect(near(sky, SKY), "sky " + text(sky));
      report.expect(near(ground, GROUND), "ground " + text(ground));
      report.expect(near(car, CAR), "car " + text(car));
      report.publish("webgl", backend->gl_version() + " sky " + text(sky) + " car " + text(car));
    } else {
      report.publish("webgl", "");
    }
    // Comes last because it tells the test that the results are complete.
    page.set_body_attribute("data-web-ready", "1");
  }

  void frame() {
    // The browser's clock is in milliseconds and the loop takes seconds.
    loop->iterate(emscripten_get_now() / 1000.0);
    if (audio.is_open()) {
      // Opening the output does not show that sound is being made; this count, renewed each frame,
      // lets the page see whether mixing goes on.
      page.set_body_attribute("data-audio-frames", std::to_string(audio.frames_mixed()));
    }
  }
};

void run_frame(void* app) {
  static_cast<App*>(app)->frame();
}

}  // namespace

int main() {
  // Lives for the whole page: the browser calls the frame function after main has returned.
  auto* app = new App;
  // The checks that need no drawing come first, so their results are out even when the backend
  // cannot start.
  check_bridge(app->page, app->report);
  check_gzip(app->report);
  check_ray(app->report);
  check_files(app->report);

  if (app->audio.open(app->mixer)) {
    app->mixer.play(tone(), true, -20.0f);
    app->report.publish("audio", "Web Audio at " + std::to_string(app->audio.rate()) + " Hz");
  } else {
    app->report.expect(false, "no Web Audio");
    app->report.publish("audio", "");
  }

  std::string why;
  app->backend = engine::WebBackend::create("#canvas", &why);
  if (!app->backend) {
    // With no backend there will be no frame, so each drawing check is failed here and the ready
    // mark set, or the test would wait for results that never come. The reason is given twice
    // because publish clears it.
    app->report.expect(false, why);
    app->report.publish("scene", "");
    app->check_picture(nullptr, 0, 0);
    app->report.expect(false, why);
    app->report.publish("webgl", "");
    app->page.set_body_attribute("data-web-ready", "1");
    return 0;
  }
  app->scene = engine::test::build_picture_scene(app->tree);
  // The panel is placed from the canvas height, so the backend has to exist before it is added.
  engine::test::add_picture_panel(app->tree, app->backend->viewport_height());
  // A null camera stands for a batch that refused its buffer; check_frame then fails the scene and
  // passes no frame on.
  app->camera = app->scene.batch_took_buffer ? app->scene.camera : nullptr;
  app->loop = std::make_unique<engine::MainLoop>(*app->backend, app->tree);
  app->loop->on_event = [app](const engine::InputEvent& e) { app->log_event(e); };
  app->loop->on_frame_drawn = [app] {
    if (app->checked_frame) return;
    // Set before the checks run, so that they cannot start a second time. Another run would also
    // paint the flat picture over a later frame.
    app->checked_frame = true;
    app->check_frame();
  };
  // A rate of 0 lets the browser's animation frames set the pace. With false the call returns and
  // main ends normally, while the frame function keeps being called with app.
  emscripten_set_main_loop_arg(run_frame, app, 0, false);
  return 0;
}
