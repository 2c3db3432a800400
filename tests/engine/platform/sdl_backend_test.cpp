/*
 * Pushes hand-made SDL events through a real backend on an SDL window and checks what the engine
 * gets from them: input events, held keys, viewport size and drawn pixels. One set of small
 * builders makes the SDL events, another the engine events expected in return. The first go onto
 * SDL's queue through push, the fixture's poll drains them through the backend, and describe turns
 * both sides into text for comparison. Tests without the fixture cover the backend factory and the
 * system queries. SDL's event queue and SDL_VIDEODRIVER belong to the whole process, so a test
 * that changes the variable has to put it back.
 */
#include "engine/platform/sdl_backend.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/platform/system_info.h"
#include "engine/render/canvas.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"

namespace engine {
namespace {

// Width and height differ, so swapped axes show up: a finger at (0.5, 0.25) must land on (160,
// 50).
constexpr int kWidth = 320;
constexpr int kHeight = 200;

WindowOptions small_window(int width, int height) {
  WindowOptions o;
  o.title = "test";
  o.width = width;
  o.height = height;
  o.vsync = false;
  return o;
}

// ctest runs with SDL_VIDEODRIVER=offscreen; so does a hand-started run unless told otherwise.
class SdlBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    // The final 0 keeps a value that is already set. This has to come before create, because SDL
    // reads the variable when its video subsystem starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string why;
    backend = SdlBackend::create(small_window(kWidth, kHeight), &why);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use backend without
    // checking it for null.
    ASSERT_TRUE(backend) << why;
  }

  // Starts from an empty vector on each call, so the result holds the events of this one poll and
  // nothing from earlier ones.
  std::vector<InputEvent> poll() {
    std::vector<InputEvent> out;
    backend->poll_events(out);
    return out;
  }

  // gtest builds a new fixture for each test, so held keys, finger indices and the viewport size
  // start afresh with a new backend.
  std::unique_ptr<SdlBackend> backend;
};

// SDL copies the event into its queue, so the address of a by-value parameter is enough. The
// result is 1 when queued, 0 when filtered out and negative on error. A failed ASSERT leaves only
// this helper; the calling test carries on.
void push(SDL_Event e) {
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

SDL_Event key(Uint32 type, SDL_Scancode code, SDL_Keycode sym, int repeat) {
  SDL_Event e;
  // SDL_Event is a union, so the whole of it is cleared before the members of one event kind are
  // filled in; fields left unset then read as zero instead of stack garbage.
  SDL_zero(e);
  e.type = type;
  // The state is derived from the type, so a press can't carry a released state by mistake.
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = static_cast<Uint8>(repeat);
  e.key.keysym.scancode = code;
  e.key.keysym.sym = sym;
  return e;
}

SDL_Event button(Uint32 type, Uint8 which_button, int x, int y, Uint32 mouse) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  // SDL_TOUCH_MOUSEID here marks a mouse event that SDL made from a touch; it is what the
  // emulated_from_touch expectations rest on.
  e.button.which = mouse;
  e.button.button = which_button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event motion(int x, int y, int dx, int dy, Uint32 mouse) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.which = mouse;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return e;
}

// Takes whole steps and the precise amount separately. Rows with y 1 or 2 and a precise amount of
// 0 still expect the whole steps, while y 0 with 0.25 expects 0.25, so the backend has to cope
// with either one being zero.
SDL_Event wheel(int y, float precise_y, Uint32 direction, Uint32 mouse) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.which = mouse;
  e.wheel.y = y;
  e.wheel.preciseY = precise_y;
  e.wheel.direction = direction;
  // wheel_ev expects this same pointer position, (17, 19); change both together.
  e.wheel.mouseX = 17;
  e.wheel.mouseY = 19;
  return e;
}

// SDL gives finger positions and movements as fractions of the window, not pixels, so the expected
// values are multiplied by its width and height.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, float dx = 0.0f, float dy = 0.0f) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.tfinger.touchId = 7;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.dx = dx;
  e.tfinger.dy = dy;
  e.tfinger.pressure = 1.0f;
  return e;
}

// The meaning of a and b depends on the event: width and height for the size events, x and y for a
// move.
SDL_Event window(Uint8 what, int a = 0, int b = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.data1 = a;
  e.window.data2 = b;
  return e;
}

SDL_Event plain(Uint32 type) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  return e;
}

// Leaves the other fields at their InputEvent defaults. As describe prints them too, a row also
// fails when the backend fills in a field that its event type should leave alone.
InputEvent ev(EventType type) {
  InputEvent e;
  e.type = type;
  return e;
}

InputEvent key_ev(Key k, int32_t logical, bool pressed, bool echo) {
  InputEvent e = ev(EventType::key);
  e.key = k, e.logical = logical, e.pressed = pressed, e.echo = echo;
  return e;
}

InputEvent mouse_ev(EventType type, MouseButton b, bool pressed, vec2 at, vec2 rel, bool emulated) {
  InputEvent e = ev(type);
  e.button = b, e.pressed = pressed, e.position = at, e.relative = rel, e.emulated_from_touch = emulated;
  return e;
}

InputEvent wheel_ev(vec2 steps, bool emulated) {
  InputEvent e = ev(EventType::mouse_wheel);
  e.wheel = steps, e.position = vec2(17, 19), e.emulated_from_touch = emulated;
  return e;
}

InputEvent touch_ev(EventType type, int index, vec2 at, vec2 rel = vec2(0.0f)) {
  InputEvent e = ev(type);
  // Of the touch events only a press expects pressed to be true; drag, release and cancel expect
  // false.
  e.index = index, e.position = at, e.relative = rel, e.pressed = type == EventType::touch_press;
  return e;
}

InputEvent resize_ev(int w, int h) {
  InputEvent e = ev(EventType::resize);
  e.width = w, e.height = h;
  return e;
}

// Comparing text shows both events in full when a row fails. %g keeps six significant digits, so
// tiny float rounding differences vanish. A field added to InputEvent goes unchecked until it is
// printed here.
std::string describe(const InputEvent& e) {
  char text[320];
  std::snprintf(
      text, sizeof text,
      "{type %d index %d pos (%g, %g) rel (%g, %g) button %d pressed %d emulated %d key %d logical %d "
      "echo %d wheel (%g, %g) size %dx%d}",
      static_cast<int>(e.type), e.index, e.position.x, e.position.y, e.relative.x, e.relative.y,
      static_cast<int>(e.button), e.pressed, e.emulated_from_touch, static_cast<int>(e.key), e.logical,
      e.echo, e.wheel.x, e.wheel.y, e.width, e.height);
  return text;
}

// One line per event in order, so a swapped order fails as well as a missing event; the "(none)"
// text makes an empty list visible in the failure message.
std::string describe(const std::vector<InputEvent>& events) {
  std::string s;
  for (const InputEvent& e : events) s += describe(e) + "\n";
  return s.empty() ? "(none)\n" : s;
}

// Each row pushes SDL events and expects the engine's events of that one poll. Rows run in order
// on one window, so the touch rows follow one another's fingers.
TEST_F(SdlBackendTest, SyntheticEventsReachTheEnginesEventTypes) {
  // The touch rows expect pixels of the starting size, so they must stay above the resize row: 0.6
  // across is 192 at width 320 but would be 480 at width 800.
  const float W = kWidth, H = kHeight;
  struct Row {
    const char* what;
    std::vector<SDL_Event> sdl;
    std::vector<InputEvent> want;
  };
  // Finger indices run through several rows. Finger 1001 takes 0 and 2002 takes 1; lifting 1001
  // frees 0, which 3003 then takes. Focus loss therefore cancels 3003 as index 0 and 2002 as index
  // 1, each at its last known position. Inserting or moving a touch row shifts the indices
  // expected after it.
  const Row rows[] = {
      {"key down by physical code with its symbol",
       {key(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w, 0)},
       {key_ev(Key::w, 'w', true, false)}},
      {"auto-repeat is an echo",
       {key(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w, 1)},
       {key_ev(Key::w, 'w', true, true)}},
      // A French layout: the physical key of W types 'z'.
      {"key up keeps the layout's symbol",
       {key(SDL_KEYUP, SDL_SCANCODE_W, SDLK_z, 0)},
       {key_ev(Key::w, 'z', false, false)}},
      {"non-character key",
       {key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0)},
       {key_ev(Key::left_shift, SDLK_LSHIFT, true, false)}},
      {"mouse press",
       {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, 0)},
       {mouse_ev(EventType::mouse_button, MouseButton::left, true, {10, 20}, {0, 0}, false)}},
      {"mouse release made from a touch",
       {button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 11, 21, SDL_TOUCH_MOUSEID)},
       {mouse_ev(EventType::mouse_button, MouseButton::right, false, {11, 21}, {0, 0}, true)}},
      {"middle button",
       {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2, 0)},
       {mouse_ev(EventType::mouse_button, MouseButton::middle, true, {1, 2}, {0, 0}, false)}},
      {"side buttons are dropped", {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 2, 0)}, {}},
      {"motion",
       {motion(30, 40, 3, -4, 0)},
       {mouse_ev(EventType::mouse_motion, MouseButton::none, false, {30, 40}, {3, -4}, false)}},
      {"motion made from a touch",
       {motion(31, 41, -1, 2, SDL_TOUCH_MOUSEID)},
       {mouse_ev(EventType::mouse_motion, MouseButton::none, false, {31, 41}, {-1, 2}, true)}},
      {"wheel away from the user", {wheel(1, 0.0f, SDL_MOUSEWHEEL_NORMAL, 0)}, {wheel_ev({0, 1}, false)}},
      {"flipped wheel", {wheel(2, 0.0f, SDL_MOUSEWHEEL_FLIPPED, 0)}, {wheel_ev({0, -2}, false)}},
      {"fractional wheel from a touch pad",
       {wheel(0, 0.25f, SDL_MOUSEWHEEL_NORMAL, SDL_TOUCH_MOUSEID)},
       {wheel_ev({0, 0.25f}, true)}},
      {"first finger gets index 0",
       {finger(SDL_FINGERDOWN, 1001, 0.5f, 0.25f)},
       {touch_ev(EventType::touch_press, 0, {0.5f * W, 0.25f * H})}},
      {"second finger gets index 1",
       {finger(SDL_FINGERDOWN, 2002, 0.1f, 0.2f)},
       {touch_ev(EventType::touch_press, 1, {0.1f * W, 0.2f * H})}},
      {"drag in pixels",
       {finger(SDL_FINGERMOTION, 1001, 0.6f, 0.25f, 0.1f, 0.0f)},
       {touch_ev(EventType::touch_drag, 0, {0.6f * W, 0.25f * H}, {0.1f * W, 0.0f})}},
      {"release",
       {finger(SDL_FINGERUP, 1001, 0.6f, 0.3f)},
       {touch_ev(EventType::touch_release, 0, {0.6f * W, 0.3f * H})}},
      {"a new finger takes the lowest free index",
       {finger(SDL_FINGERDOWN, 3003, 0.9f, 0.9f)},
       {touch_ev(EventType::touch_press, 0, {0.9f * W, 0.9f * H})}},
      {"fingers never seen going down are dropped",
       {finger(SDL_FINGERMOTION, 4004, 0.5f, 0.5f), finger(SDL_FINGERUP, 1001, 0.5f, 0.5f)},
       {}},
      {"focus lost cancels the held fingers first",
       {window(SDL_WINDOWEVENT_FOCUS_LOST)},
       {touch_ev(EventType::touch_cancel, 0, {0.9f * W, 0.9f * H}),
        touch_ev(EventType::touch_cancel, 1, {0.1f * W, 0.2f * H}), ev(EventType::focus_lost)}},
      {"cancelled fingers send nothing more",
       {finger(SDL_FINGERMOTION, 2002, 0.3f, 0.3f), finger(SDL_FINGERUP, 3003, 0.3f, 0.3f)},
       {}},
      {"focus gained", {window(SDL_WINDOWEVENT_FOCUS_GAINED)}, {ev(EventType::focus_gained)}},
      {"low memory", {plain(SDL_APP_LOWMEMORY)}, {ev(EventType::memory_warning)}},
      {"one resize for SDL's pair of size events",
       {window(SDL_WINDOWEVENT_RESIZED, 800, 600), window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600)},
       {resize_ev(800, 600)}},
      {"a resize to no area is ignored", {window(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 600)}, {}},
      {"window close", {plain(SDL_QUIT)}, {ev(EventType::quit)}},
      {"events the game does not use", {plain(SDL_KEYMAPCHANGED), window(SDL_WINDOWEVENT_MOVED, 5, 5)}, {}},
  };
  for (const Row& row : rows) {
    // The whole row is queued before the single poll, which is how the pair of size events can be
    // seen to give one resize.
    for (const SDL_Event& e : row.sdl) push(e);
    const std::vector<InputEvent> got = poll();
    // A failed row doesn't stop the loop, but later rows build on its state and may fail because
    // of it, so look at the first failure first.
    EXPECT_EQ(describe(got), describe(row.want)) << row.what;
  }
  // The 800 by 600 resize took effect, and the later size event of 0 by 600 left it untouched.
  EXPECT_EQ(backend->viewport_width(), 800);
  EXPECT_EQ(backend->viewport_height(), 600);
  // Focus loss let go of both remaining fingers, and the late motion and release sent for them
  // didn't bring either back.
  EXPECT_EQ(backend->held_touches(), 0);
}

TEST_F(SdlBackendTest, HeldKeysFollowPressAndReleaseAndFocusLoss) {
  push(key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0));
  push(key(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP, 0));
  // A repeat is a second key-down without a release between. The single key-up below must still
  // let go of A, so presses can't be counted.
  push(key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 1));
  poll();
  EXPECT_TRUE(backend->is_key_held(Key::a));
  EXPECT_TRUE(backend->is_key_held(Key::up));
  EXPECT_FALSE(backend->is_key_held(Key::d));

  push(key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, 0));
  poll();
  EXPECT_FALSE(backend->is_key_held(Key::a));
  EXPECT_TRUE(backend->is_key_held(Key::up));

  // The release of a key held while the window loses focus goes elsewhere: forget it now.
  push(window(SDL_WINDOWEVENT_FOCUS_LOST));
  poll();
  EXPECT_FALSE(backend->is_key_held(Key::up));
}

TEST_F(SdlBackendTest, OffscreenGivesARealGles3Context) {
  EXPECT_EQ(backend->name(), "gles3");
  EXPECT_FALSE(backend->is_headless());
  EXPECT_EQ(backend->video_driver(), "offscreen");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test that
  // accepts any 3.x version.
  EXPECT_EQ(backend->gl_version().rfind("OpenGL ES 3", 0), 0u) << backend->gl_version();
  EXPECT_FALSE(backend->gl_renderer().empty());
  EXPECT_EQ(backend->viewport_width(), kWidth);
  EXPECT_EQ(backend->viewport_height(), kHeight);
  EXPECT_TRUE(poll().empty());  // the window's own start-up events are not the game's

  // Fatal checks, because renderer() is dereferenced further down.
  ASSERT_NE(backend->renderer(), nullptr);
  ASSERT_NE(backend->canvas_renderer(), nullptr);

  // The main loop's render scale reaches the 3D renderer when the frame is drawn.
  SceneTree tree;
  backend->set_render_scale(0.5f);
  backend->draw(tree);
  backend->present();
  EXPECT_FLOAT_EQ(backend->renderer()->render_scale(), 0.5f);
}

// The frame is the 3D pass and then the canvas layers of the tree, in the window's own pixels.
TEST_F(SdlBackendTest, DrawsTheCanvasLayersOverTheFrame) {
  SceneTree tree;
  // The tree takes ownership through the unique_ptr; layer and item are plain pointers into it,
  // each cast to the type just created.
  auto* layer = static_cast<CanvasLayer*>(tree.root()->add_child(std::make_unique<CanvasLayer>(1)));
  auto* item = static_cast<CanvasItem*>(layer->add_child(std::make_unique<CanvasItem>()));
  // Covers x 10 to 60 and y 20 to 60, so (30, 40) lies inside while (100, 100) and (30, 70) lie
  // outside.
  item->on_draw = [](Canvas& canvas) { canvas.rect(Rect2(10, 20, 50, 40), Color(1, 0, 0, 1)); };
  backend->draw(tree);
  auto pixel = [](int x, int y) {  // y from the top, as the canvas counts
    unsigned char p[4] = {};
    // GL counts rows from the bottom, so canvas row 40 is read from GL row 200 - 1 - 40 = 159.
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(30, 40), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_NE(pixel(100, 100), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_NE(pixel(30, 70), (std::vector<int>{255, 0, 0, 255}));  // below the rect: y is not flipped
  // Comes after the pixel reads, because swapping buffers may leave the back buffer's contents
  // undefined.
  backend->present();
}

// With no usable video device the factory runs the game headless and says so in one line.
TEST(MakeBackend, FallsBackToHeadlessWhenNoVideoDeviceOpens) {
  const char* before = std::getenv("SDL_VIDEODRIVER");
  // Copied at once, since the setenv calls below may invalidate the pointer from getenv. After
  // this, before only tells whether the variable was set at all.
  const std::string saved = before ? before : "";
  for (const char* driver : {"dummy", "no-such-driver"}) {
    SCOPED_TRACE(driver);
    setenv("SDL_VIDEODRIVER", driver, 1);
    // Capturing covers the factory call alone, so the line count below is of what make_backend
    // itself wrote to stderr.
    testing::internal::CaptureStderr();
    std::unique_ptr<Backend> b = make_backend(small_window(640, 360));
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->is_headless());
    EXPECT_EQ(b->name(), "headless");
    EXPECT_EQ(b->viewport_width(), 640);
    EXPECT_EQ(b->viewport_height(), 360);
    EXPECT_NE(said.find("headless"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  // A working driver straight after two failed ones: the failures must not keep a later window
  // from opening, and success must print nothing.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  testing::internal::CaptureStderr();
  std::unique_ptr<Backend> real = make_backend(small_window(64, 48));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(real->name(), "gles3");
  // Destroys the backend now instead of at the end of the scope, so it is gone before the variable
  // changes again.
  real.reset();
  // An unset variable and an empty one are different states, so each is restored as it was found.
  if (before) {
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
}

TEST(SystemInfo, ReportsTheMachine) {
  const std::string dir = user_data_dir("city-test");
  // Fatal, because back() on an empty string is undefined behaviour.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_NE(dir.find("city-test"), std::string::npos);
  // On POSIX, remove deletes a directory only when it is empty, so a folder that already holds
  // files stays.
  std::remove(dir.c_str());  // SDL made the (empty) folder; leave no trace
  EXPECT_TRUE(user_data_dir("").empty());
  EXPECT_GT(physical_memory_mb(), 0);
  EXPECT_FALSE(os_name().empty());
}

}  // namespace
}  // namespace engine
