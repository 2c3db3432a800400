/*
 * Runs the engine on a page's canvas through Emscripten's HTML5 API. Creation makes the WebGL 2
 * context current, sizes the canvas, starts the 3D and 2D renderers and only then registers the
 * browser callbacks. Those callbacks receive the Impl pointer, turn browser events into
 * InputEvents in its queue and keep the held keys and touches up to date; poll_events() later
 * hands the queue over in order of arrival. Drawing passes both renderers, either of which may be
 * null, to draw_frame() with the current canvas size. Destruction frees the renderers while their
 * context still exists and unregisters the callbacks before Impl goes away.
 */
#include "engine/platform_web/web_backend.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "engine/render/canvas_renderer.h"
#include "engine/render/frame_drawer.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"

namespace engine {

namespace {

struct CodeName {
  const char* code;
  Key key;
};

// Matched exactly and with case, after the letter, digit and function key patterns have failed.
// Both Enter keys give the same engine key.
constexpr CodeName NAMED_CODES[] = {
    {"Enter", Key::enter},
    {"NumpadEnter", Key::enter},
    {"Escape", Key::escape},
    {"Backspace", Key::backspace},
    {"Tab", Key::tab},
    {"Space", Key::space},
    {"ArrowRight", Key::right},
    {"ArrowLeft", Key::left},
    {"ArrowDown", Key::down},
    {"ArrowUp", Key::up},
    {"ControlLeft", Key::left_ctrl},
    {"ShiftLeft", Key::left_shift},
    {"AltLeft", Key::left_alt},
    {"ControlRight", Key::right_ctrl},
    {"ShiftRight", Key::right_shift},
    {"AltRight", Key::right_alt},
};

// glGetString answers null on an error, which would be undefined behaviour in a std::string
// constructor; it becomes an empty string.
std::string gl_string(GLenum which) {
  const GLubyte* s = glGetString(which);
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// The DOM numbers the middle button 1 and the right one 2. Further buttons become none, which
// on_mouse drops.
MouseButton mouse_button(unsigned short dom_button) {
  switch (dom_button) {
    case 0:
      return MouseButton::left;
    case 1:
      return MouseButton::middle;
    case 2:
      return MouseButton::right;
    default:
      return MouseButton::none;
  }
}

}  // namespace

Key key_from_code(std::string_view code) {
  // Relies on Key::a to Key::z being consecutive: "KeyC" is Key::a + 2.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<Key>(static_cast<int>(Key::a) + (code[3] - 'A'));
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    // Zero is mapped by itself; the others count up from num1, so "Digit3" is num1 + 2.
    return code[5] == '0' ? Key::num0 : static_cast<Key>(static_cast<int>(Key::num1) + (code[5] - '1'));
  }
  // "F12" is read as 1, then 1 * 10 + 2 = 12, giving f1 + 11. "F13" and a bare "F0" are unknown.
  if ((code.size() == 2 || code.size() == 3) && code[0] == 'F') {
    int n = 0;
    for (size_t k = 1; k < code.size(); ++k) {
      if (code[k] < '0' || code[k] > '9') return Key::unknown;
      n = n * 10 + (code[k] - '0');
    }
    if (n >= 1 && n <= 12) return static_cast<Key>(static_cast<int>(Key::f1) + n - 1);
    return Key::unknown;
  }
  for (const CodeName& c : NAMED_CODES) {
    if (code == c.code) return c.key;
  }
  return Key::unknown;
}

// Decodes a single UTF-8 sequence: the first byte gives the length and the top bits, each further
// byte adds six bits. "ж" is D0 B6, so the length is 2, cp starts as 0x10 and ends as (0x10 << 6)
// | 0x36 = 0x436.
int32_t logical_from_key(std::string_view key) {
  if (key.empty()) return 0;
  const auto b = [&](size_t k) { return static_cast<unsigned char>(key[k]); };
  const unsigned char first = b(0);
  size_t length = 0;
  int32_t cp = 0;
  if (first < 0x80) {
    length = 1;
    cp = first;
  } else if ((first & 0xE0) == 0xC0) {
    length = 2;
    cp = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    cp = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    cp = first & 0x07;
  } else {
    return 0;
  }
  if (key.size() != length) return 0;  // a key name ("Enter") or several characters
  for (size_t k = 1; k < length; ++k) {
    // Continuation bytes must have the form 10xxxxxx; anything else is malformed and gives 0.
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  return cp;
}

// The browser callbacks hold this object's address, so it must stay where it is on the heap from
// listen() until the destructor has unregistered them.
struct WebBackend::Impl {
  std::string canvas;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  int width = 1;  // canvas pixels
  int height = 1;
  float pixel_scale = 1.0f;  // canvas pixels per CSS pixel
  std::vector<InputEvent> queue;
  std::set<Key> held;
  // Stays false until the first mouse event, as there is no earlier position to measure a motion
  // from.
  bool mouse_seen = false;
  vec2 mouse{0.0f};

  // Ties the browser's touch identifier to a finger index. A lifted touch keeps its entry with
  // down = false, because erasing it would renumber the fingers after it.
  struct Touch {
    long identifier = 0;
    vec2 position{0.0f};
    bool down = false;
  };
  std::vector<Touch> touches;  // slot k is finger index k
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<CanvasRenderer> canvas_renderer;

  ~Impl() {
    // The renderers free their GL objects in their own context; the canvas goes first, as its
    // texture resolver points into the 3D renderer.
    if (context > 0) emscripten_webgl_make_context_current(context);
    if (canvas_renderer && canvas_renderer->ready() && context > 0) canvas_renderer->shutdown();
    canvas_renderer.reset();
    renderer.reset();
    const char* c = canvas.c_str();
    // A null callback unregisters the handler. This list must cover everything listen() registers,
    // or the browser would call into a freed Impl.
    emscripten_set_touchstart_callback(c, nullptr, true, nullptr);
    emscripten_set_touchmove_callback(c, nullptr, true, nullptr);
    emscripten_set_touchend_callback(c, nullptr, true, nullptr);
    emscripten_set_touchcancel_callback(c, nullptr, true, nullptr);
    emscripten_set_mousedown_callback(c, nullptr, true, nullptr);
    emscripten_set_mouseup_callback(c, nullptr, true, nullptr);
    emscripten_set_mousemove_callback(c, nullptr, true, nullptr);
    emscripten_set_wheel_callback(c, nullptr, true, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    if (context > 0) emscripten_webgl_destroy_context(context);
  }

  // Sizes the canvas's drawing buffer to its CSS box times the device pixel ratio; true on a change.
  bool refresh_size() {
    double css_w = 0.0, css_h = 0.0;
    emscripten_get_element_css_size(canvas.c_str(), &css_w, &css_h);
    double ratio = emscripten_get_device_pixel_ratio();
    if (!std::isfinite(ratio) || ratio <= 0.0) ratio = 1.0;
    if (!std::isfinite(css_w) || !std::isfinite(css_h) || css_w < 1.0 || css_h < 1.0) {
      // Not laid out (hidden page): keep the current buffer.
      return false;
    }
    const int w = std::clamp(static_cast<int>(std::lround(css_w * ratio)), 1, 16384);
    const int h = std::clamp(static_cast<int>(std::lround(css_h * ratio)), 1, 16384);
    // Derived from the rounded width so that positions match the real buffer: 411 CSS pixels at
    // ratio 2.625 give 1079 pixels and a scale of about 2.6253. It is set before the early return
    // because 400 at ratio 2 and 800 at ratio 1 both give 800 pixels with different scales.
    pixel_scale = static_cast<float>(w / css_w);
    // Assigning a canvas size clears its drawing buffer, even when the size is the same, so an
    // unchanged size stops here.
    if (w == width && h == height) return false;
    emscripten_set_canvas_element_size(canvas.c_str(), w, h);
    width = w;
    height = h;
    return true;
  }

  vec2 to_pixels(long x, long y) const {
    return vec2(static_cast<float>(x), static_cast<float>(y)) * pixel_scale;
  }

  // Only held touches match, since a lifted slot still carries its old identifier.
  int touch_slot(long identifier) const {
    for (size_t k = 0; k < touches.size(); ++k) {
      if (touches[k].down && touches[k].identifier == identifier) return static_cast<int>(k);
    }
    return -1;
  }

  // Gives the lowest free index, growing the list only when every slot is held. With fingers 0 and
  // 1 down, lifting 0 makes the next press finger 0 again.
  int free_slot() {
    for (size_t k = 0; k < touches.size(); ++k) {
      if (!touches[k].down) return static_cast<int>(k);
    }
    touches.emplace_back();
    return static_cast<int>(touches.size() - 1);
  }

  void push_touch(EventType type, int slot, vec2 position, vec2 relative) {
    InputEvent e;
    e.type = type;
    e.index = slot;
    e.position = position;
    e.relative = relative;
    e.pressed = type == EventType::touch_press || type == EventType::touch_drag;
    queue.push_back(e);
  }

  void on_touch(int type, const EmscriptenTouchEvent& ev) {
    // Keeps the loop inside the event's fixed array of touch points.
    const int count = std::clamp(ev.numTouches, 0, 32);
    for (int k = 0; k < count; ++k) {
      const EmscriptenTouchPoint& t = ev.touches[k];
      // The browser lists the other active touches too; only the changed ones belong to this
      // event.
      if (!t.isChanged) continue;
      const vec2 p = to_pixels(t.targetX, t.targetY);
      const int slot = touch_slot(t.identifier);
      if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        if (slot >= 0) continue;  // already held: the browser repeated itself
        const int s = free_slot();
        touches[static_cast<size_t>(s)] = {t.identifier, p, true};
        push_touch(EventType::touch_press, s, p, vec2(0.0f));
      } else if (slot < 0) {
        continue;  // a touch that began before we listened
      } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        Touch& held_touch = touches[static_cast<size_t>(slot)];
        const vec2 moved = p - held_touch.position;
        // A touch can be reported as changed without moving, for instance when its pressure
        // changes; no empty drag is sent.
        if (moved == vec2(0.0f)) continue;
        held_touch.position = p;
        push_touch(EventType::touch_drag, slot, p, moved);
      } else {
        // Only end and cancel get this far. The slot is free for the next press from here on, even
        // if this release has not been polled yet.
        touches[static_cast<size_t>(slot)].down = false;
        push_touch(type == EMSCRIPTEN_EVENT_TOUCHEND ? EventType::touch_release : EventType::touch_cancel,
                   slot, p, vec2(0.0f));
      }
    }
  }

  // Ends each held touch at its last known position and forgets the keys without queuing releases
  // for them. A second call finds nothing held and queues nothing.
  void cancel_everything() {
    for (size_t k = 0; k < touches.size(); ++k) {
      if (!touches[k].down) continue;
      touches[k].down = false;
      push_touch(EventType::touch_cancel, static_cast<int>(k), touches[k].position, vec2(0.0f));
    }
    held.clear();
  }

  void on_mouse(int type, const EmscriptenMouseEvent& ev) {
    InputEvent e;
    const vec2 p = to_pixels(ev.targetX, ev.targetY);
    e.position = p;
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
      e.type = EventType::mouse_motion;
      // Positions are already in canvas pixels, so their difference needs no scaling; the
      // browser's own movement, used for the first event, does.
      e.relative = mouse_seen ? p - mouse : to_pixels(ev.movementX, ev.movementY);
      e.pressed = ev.buttons != 0;
    } else {
      e.type = EventType::mouse_button;
      e.button = mouse_button(ev.button);
      e.pressed = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
      // Returns before the position is stored, so an unmapped button changes nothing.
      if (e.button == MouseButton::none) return;
    }
    mouse = p;
    mouse_seen = true;
    queue.push_back(e);
  }

  void on_wheel(const EmscriptenWheelEvent& ev) {
    // DOM deltas grow toward the user; one step is about 100 pixels, 3 lines or one page.
    const double unit =
        ev.deltaMode == DOM_DELTA_PIXEL ? 100.0 : (ev.deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0);
    // Vertical steps are negated so that scrolling away from the user is positive: a deltaY of
    // -300 pixels gives 3. Horizontal steps keep the DOM's sign.
    const double x = ev.deltaX / unit, y = -ev.deltaY / unit;
    if (!std::isfinite(x) || !std::isfinite(y) || (x == 0.0 && y == 0.0)) return;
    InputEvent e;
    e.type = EventType::mouse_wheel;
    // Uses the position of the last mouse event, or (0, 0) before there has been one.
    e.position = mouse;
    e.wheel = vec2(static_cast<float>(x), static_cast<float>(y));
    queue.push_back(e);
  }

  bool on_key(int type, const EmscriptenKeyboardEvent& ev) {
    InputEvent e;
    e.type = EventType::key;
    // strnlen stops at the end of the event's fixed arrays even if no terminator is found.
    e.key = key_from_code(std::string_view(ev.code, strnlen(ev.code, sizeof ev.code)));
    e.logical = logical_from_key(std::string_view(ev.key, strnlen(ev.key, sizeof ev.key)));
    e.pressed = type == EMSCRIPTEN_EVENT_KEYDOWN;
    // Auto-repeat arrives as further keydown events; they are queued as echoes, and inserting the
    // key into the set again has no effect.
    e.echo = e.pressed && ev.repeat;
    if (e.pressed) {
      held.insert(e.key);
    } else {
      held.erase(e.key);
    }
    queue.push_back(e);
    // Keep the page from scrolling on arrows and space, or losing focus on Tab; leave the browser's
    // own keys (reload, developer tools) alone.
    return e.key != Key::unknown && !(e.key >= Key::f1 && e.key <= Key::f12);
  }

  void push_simple(EventType type) {
    InputEvent e;
    e.type = type;
    queue.push_back(e);
  }

  static Impl* self(void* user) { return static_cast<Impl*>(user); }

  static EM_BOOL touch_cb(int type, const EmscriptenTouchEvent* ev, void* user) {
    if (ev) self(user)->on_touch(type, *ev);
    return EM_TRUE;  // no emulated mouse events, no page scrolling
  }
  // EM_FALSE leaves the browser's default action in place.
  static EM_BOOL mouse_cb(int type, const EmscriptenMouseEvent* ev, void* user) {
    if (ev) self(user)->on_mouse(type, *ev);
    return EM_FALSE;
  }
  // EM_TRUE stops the page from scrolling along with the wheel.
  static EM_BOOL wheel_cb(int, const EmscriptenWheelEvent* ev, void* user) {
    if (ev) self(user)->on_wheel(*ev);
    return EM_TRUE;
  }
  static EM_BOOL key_cb(int type, const EmscriptenKeyboardEvent* ev, void* user) {
    return ev ? self(user)->on_key(type, *ev) : EM_FALSE;
  }
  // The cancels are queued ahead of focus_lost, so the game sees its touches end first.
  static EM_BOOL blur_cb(int, const EmscriptenFocusEvent*, void* user) {
    self(user)->cancel_everything();
    self(user)->push_simple(EventType::focus_lost);
    return EM_FALSE;
  }
  static EM_BOOL focus_cb(int, const EmscriptenFocusEvent*, void* user) {
    self(user)->push_simple(EventType::focus_gained);
    return EM_FALSE;
  }
  // Hiding a page may also blur the window. focus_lost can then be queued twice, but the touches
  // are cancelled only once.
  static EM_BOOL visibility_cb(int, const EmscriptenVisibilityChangeEvent* ev, void* user) {
    if (ev && ev->hidden) {
      self(user)->cancel_everything();
      self(user)->push_simple(EventType::focus_lost);
    } else {
      self(user)->push_simple(EventType::focus_gained);
    }
    return EM_FALSE;
  }
  // Window resizes that leave the drawing buffer's size unchanged produce no event.
  static EM_BOOL resize_cb(int, const EmscriptenUiEvent*, void* user) {
    Impl* impl = self(user);
    if (impl->refresh_size()) {
      InputEvent e;
      e.type = EventType::resize;
      e.width = impl->width;
      e.height = impl->height;
      impl->queue.push_back(e);
    }
    return EM_FALSE;
  }

  // Touch and mouse handlers sit on the canvas, so their target coordinates are relative to it;
  // keys, focus and resizing are heard on the window.
  void listen() {
    const char* c = canvas.c_str();
    emscripten_set_touchstart_callback(c, this, true, touch_cb);
    emscripten_set_touchmove_callback(c, this, true, touch_cb);
    emscripten_set_touchend_callback(c, this, true, touch_cb);
    emscripten_set_touchcancel_callback(c, this, true, touch_cb);
    emscripten_set_mousedown_callback(c, this, true, mouse_cb);
    emscripten_set_mouseup_callback(c, this, true, mouse_cb);
    emscripten_set_mousemove_callback(c, this, true, mouse_cb);
    emscripten_set_wheel_callback(c, this, true, wheel_cb);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, key_cb);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, key_cb);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, blur_cb);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, focus_cb);
    emscripten_set_visibilitychange_callback(this, true, visibility_cb);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, resize_cb);
  }
};

WebBackend::WebBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
WebBackend::~WebBackend() = default;

// Only a missing context is fatal. A renderer that fails to start is reset to null with a line on
// stderr, and the backend runs without its layers. On an early return Impl's destructor cleans up
// whatever was made, checking the context handle first.
std::unique_ptr<WebBackend> WebBackend::create(const std::string& canvas_selector, std::string* error,
                                               const std::string& shader_root) {
  const auto fail = [&](const char* why) -> std::unique_ptr<WebBackend> {
    if (error) *error = why;
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  impl->canvas = canvas_selector;
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  // An opaque canvas: alpha written by the renderers does not let the page show through.
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_TRUE;
  attrs.stencil = EM_TRUE;
  attrs.antialias = EM_FALSE;  // the renderer multisamples the 3D view in its own buffer when asked
  attrs.premultipliedAlpha = EM_TRUE;
  // The browser may discard the pixels once it has shown them, so a frame cannot build on the one
  // before.
  attrs.preserveDrawingBuffer = EM_FALSE;
  attrs.failIfMajorPerformanceCaveat = EM_FALSE;
  impl->context = emscripten_webgl_create_context(impl->canvas.c_str(), &attrs);
  // Emscripten reports failure as zero or a negative result code, not only as zero.
  if (impl->context <= 0) return fail("no WebGL 2 context on the page's canvas");
  if (emscripten_webgl_make_context_current(impl->context) != EMSCRIPTEN_RESULT_SUCCESS) {
    return fail("the WebGL 2 context cannot be made current");
  }
  if (!impl->refresh_size()) {
    // Not laid out yet (or laid out at 1 x 1): keep whatever drawing buffer the page gave it.
    int cw = 0, ch = 0;
    emscripten_get_canvas_element_size(impl->canvas.c_str(), &cw, &ch);
    // At least 1, so that the viewport never has a zero side.
    impl->width = std::max(1, cw);
    impl->height = std::max(1, ch);
  }
  impl->renderer = std::make_unique<Renderer>();
  // Needs the context made current above, as does the canvas renderer's init.
  if (!impl->renderer->init(shader_root)) {
    std::fprintf(stderr, "The 3D renderer cannot run on \"%s\": drawing only the 2D layers.\n",
                 gl_string(GL_VERSION).c_str());
    impl->renderer.reset();
  }
  impl->canvas_renderer = std::make_unique<CanvasRenderer>();
  if (!impl->canvas_renderer->init()) {
    std::fprintf(stderr, "The 2D canvas cannot run: %s\n", impl->canvas_renderer->last_error().c_str());
    impl->canvas_renderer.reset();
  } else if (impl->renderer) {
    // Lets the 2D layers use the 3D renderer's textures. From here on the canvas renderer refers
    // to the 3D one and must be destroyed before it.
    link_scene_textures(*impl->canvas_renderer, *impl->renderer);
    impl->canvas_renderer->set_shader_root(shader_root);
  }
  impl->listen();
  // The constructor is private, so make_unique cannot call it.
  return std::unique_ptr<WebBackend>(new WebBackend(std::move(impl)));
}

// Appends to `out`, keeping what it already holds.
void WebBackend::poll_events(std::vector<InputEvent>& out) {
  out.insert(out.end(), impl_->queue.begin(), impl_->queue.end());
  impl_->queue.clear();
}

// Reflects the latest browser callback, so it can be ahead of key events still waiting in the
// queue.
bool WebBackend::is_key_held(Key key) const {
  return impl_->held.count(key) != 0;
}
int WebBackend::viewport_width() const {
  return impl_->width;
}
int WebBackend::viewport_height() const {
  return impl_->height;
}
float WebBackend::pixel_scale() const {
  return impl_->pixel_scale;
}

// Counts the slots in use; the list's size would include lifted fingers.
int WebBackend::held_touches() const {
  return static_cast<int>(std::count_if(impl_->touches.begin(), impl_->touches.end(),
                                        [](const Impl::Touch& t) { return t.down; }));
}

Renderer* WebBackend::renderer() {
  return impl_->renderer.get();
}
CanvasRenderer* WebBackend::canvas_renderer() {
  return impl_->canvas_renderer.get();
}

void WebBackend::draw(SceneTree& tree) {
  Impl& m = *impl_;
  // GL calls go to whichever context is current, so this one is selected again for each frame.
  emscripten_webgl_make_context_current(m.context);
  draw_frame(m.renderer.get(), m.canvas_renderer.get(), tree, m.width, m.height, render_scale(), multisample(), edge_filter());
}

// Reads from the current context, which is this backend's own after create() or draw() unless
// other code has switched it.
std::string WebBackend::gl_renderer() const {
  return gl_string(GL_RENDERER);
}
std::string WebBackend::gl_version() const {
  return gl_string(GL_VERSION);
}

}  // namespace engine
