/*
 * Runs the game in an SDL window with an OpenGL ES 3 context, or falls back to a headless backend
 * when that cannot be set up. create() builds the window, the context and then the two renderers,
 * either of which may end up absent without failing the whole. Each frame, poll_events() drains
 * SDL's queue through translate(), which turns events into InputEvents in drawable pixels and
 * updates the held keys, touch slots and size that the getters report. draw() then renders the
 * tree at that size, and present() puts the result on screen.
 */
#include "engine/platform/sdl_backend.h"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "engine/core/headless_backend.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/frame_drawer.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"

namespace engine {

namespace {

std::string gl_string(GLenum which) {
  // glGetString needs a current context; a null answer becomes an empty string, which the version
  // check then reads as 0.
  const GLubyte* s = glGetString(which);
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// "OpenGL ES 3.2 Mesa ..." -> 3; anything not an ES version string -> 0.
int gles_major_version(const std::string& version) {
  static const std::string prefix = "OpenGL ES ";
  // The length test guarantees there is a character after the prefix to read. A string such as
  // "OpenGL ES-CM 1.1" fails the prefix test and gives 0.
  if (version.compare(0, prefix.size(), prefix) != 0 || version.size() <= prefix.size()) return 0;
  const char c = version[prefix.size()];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

MouseButton mouse_button(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::left;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::middle;
    case SDL_BUTTON_RIGHT:
      return MouseButton::right;
    default:
      return MouseButton::none;
  }
}

}  // namespace

struct SdlBackend::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool video_started = false;
  int width = 1;  // drawable pixels
  int height = 1;
  // Drawable pixels per window coordinate (above 1 on high-density screens).
  float pixel_scale = 1.0f;
  // Keys down according to the events translated so far, not a live query of the keyboard;
  // is_key_held() therefore changes only when events are polled.
  std::set<Key> held;

  struct Touch {
    SDL_TouchID device = 0;
    // Device and finger together identify a touch, so the same finger id on two devices takes two
    // slots.
    SDL_FingerID finger = 0;
    vec2 position{0.0f};
    bool down = false;
  };
  std::vector<Touch> touches;  // slot k is finger index k

  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<CanvasRenderer> canvas;

  ~Impl() {
    // The renderers free their GL objects in their own context.
    if (context) SDL_GL_MakeCurrent(window, context);
    // The canvas goes before the renderer it was linked to in create(), and both go before the
    // context that holds their GL objects.
    if (canvas && canvas->ready()) canvas->shutdown();
    canvas.reset();
    renderer.reset();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    // The flag is set only after a successful start, so the quit balances exactly one
    // SDL_InitSubSystem.
    if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  vec2 to_pixels(float x, float y) const { return vec2(x, y) * pixel_scale; }

  void refresh_size() {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    // A window 800 wide with a drawable 1600 wide gives a scale of 2. The test avoids dividing by
    // zero and keeps the previous scale when either width is 0.
    if (ww > 0 && dw > 0) pixel_scale = static_cast<float>(dw) / static_cast<float>(ww);
    width = std::max(1, dw);
    height = std::max(1, dh);
  }

  // Only slots that are down are compared: a released slot keeps its old ids, which must not match
  // a new touch.
  int touch_slot(SDL_TouchID device, SDL_FingerID finger) const {
    for (size_t k = 0; k < touches.size(); ++k) {
      if (touches[k].down && touches[k].device == device && touches[k].finger == finger)
        return static_cast<int>(k);
    }
    return -1;
  }

  // Takes the lowest free slot and grows the list only when all are in use. With fingers in slots
  // 0 and 1, lifting the first and touching again gives slot 0, while the other finger keeps index
  // 1. Slots are never removed, since that would renumber the fingers still down.
  int claim_touch_slot(SDL_TouchID device, SDL_FingerID finger) {
    size_t k = 0;
    while (k < touches.size() && touches[k].down) ++k;
    if (k == touches.size()) touches.emplace_back();
    touches[k].device = device;
    touches[k].finger = finger;
    touches[k].down = true;
    return static_cast<int>(k);
  }

  void translate(const SDL_Event& e, std::vector<InputEvent>& out);
  void translate_window(const SDL_WindowEvent& w, std::vector<InputEvent>& out);
};

void SdlBackend::Impl::translate_window(const SDL_WindowEvent& w, std::vector<InputEvent>& out) {
  InputEvent ev;
  switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      // No release will come for what is held now: cancel the touches, forget the keys.
      for (size_t k = 0; k < touches.size(); ++k) {
        if (!touches[k].down) continue;
        InputEvent cancel;
        cancel.type = EventType::touch_cancel;
        // The cancel carries the slot's last known position, and all cancels are queued ahead of
        // the focus_lost event.
        cancel.index = static_cast<int>(k);
        cancel.position = touches[k].position;
        out.push_back(cancel);
        touches[k].down = false;
      }
      // No key events are queued for these keys; a game that tracks presses itself has to react to
      // focus_lost.
      held.clear();
      ev.type = EventType::focus_lost;
      out.push_back(ev);
      return;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      ev.type = EventType::focus_gained;
      out.push_back(ev);
      return;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // SDL sends both for one user resize; report a size once, when it changes.
      if (w.data1 <= 0 || w.data2 <= 0) return;
      // Window events measure in window coordinates, so they are scaled to pixels: 801 at a scale
      // of 1.5 is 1201.5, rounded to 1202.
      const int nw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w.data1) * pixel_scale)));
      const int nh = std::max(1, static_cast<int>(std::lround(static_cast<float>(w.data2) * pixel_scale)));
      if (nw == width && nh == height) return;
      width = nw;
      height = nh;
      ev.type = EventType::resize;
      ev.width = nw;
      ev.height = nh;
      out.push_back(ev);
      return;
    }
    default:
      return;
  }
}

void SdlBackend::Impl::translate(const SDL_Event& e, std::vector<InputEvent>& out) {
  InputEvent ev;
  switch (e.type) {
    case SDL_QUIT:
      ev.type = EventType::quit;
      out.push_back(ev);
      return;
    case SDL_APP_LOWMEMORY:
      ev.type = EventType::memory_warning;
      out.push_back(ev);
      return;
    case SDL_WINDOWEVENT:
      translate_window(e.window, out);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      ev.type = EventType::key;
      ev.pressed = e.type == SDL_KEYDOWN;
      // The scancode is cast without a table, so Key's values have to equal SDL's scancodes. The
      // scancode names the physical key, while logical carries the keycode of the current layout.
      ev.key = static_cast<Key>(static_cast<int32_t>(e.key.keysym.scancode));
      ev.logical = static_cast<int32_t>(e.key.keysym.sym);
      ev.echo = e.key.repeat != 0;
      // Unknown keys and auto-repeats are still passed on below; they just leave the held set
      // alone.
      if (ev.key != Key::unknown && !ev.echo) {
        if (ev.pressed) {
          held.insert(ev.key);
        } else {
          held.erase(ev.key);
        }
      }
      out.push_back(ev);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ev.type = EventType::mouse_button;
      ev.pressed = e.type == SDL_MOUSEBUTTONDOWN;
      ev.button = mouse_button(e.button.button);
      if (ev.button == MouseButton::none) return;  // side buttons mean nothing to the game
      ev.position = to_pixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      // SDL can synthesise mouse events from touches. The mark lets a receiver that handles the
      // touch event too avoid acting twice on one finger.
      ev.emulated_from_touch = e.button.which == SDL_TOUCH_MOUSEID;
      out.push_back(ev);
      return;
    case SDL_MOUSEMOTION:
      ev.type = EventType::mouse_motion;
      ev.position = to_pixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      ev.relative = to_pixels(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
      ev.emulated_from_touch = e.motion.which == SDL_TOUCH_MOUSEID;
      out.push_back(ev);
      return;
    case SDL_MOUSEWHEEL: {
      ev.type = EventType::mouse_wheel;
      // The precise value keeps fractions that the whole steps lose: a precise 0.25 with a whole
      // step of 0 gives 0.25. A precise 0 falls back to the whole step.
      float x = e.wheel.preciseX != 0.0f ? e.wheel.preciseX : static_cast<float>(e.wheel.x);
      float y = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) x = 0.0f - x, y = 0.0f - y;  // no -0 steps
      if (!std::isfinite(x) || !std::isfinite(y)) return;
      ev.wheel = vec2(x, y);
#if SDL_VERSION_ATLEAST(2, 26, 0)
      ev.position = to_pixels(static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY));
#else
      // Before SDL 2.26 the wheel event has no pointer position, so SDL's current mouse state
      // stands in; it may already be newer than a queued wheel event.
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      ev.position = to_pixels(static_cast<float>(mx), static_cast<float>(my));
#endif
      ev.emulated_from_touch = e.wheel.which == SDL_TOUCH_MOUSEID;
      out.push_back(ev);
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const SDL_TouchFingerEvent& f = e.tfinger;
      if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.dx) || !std::isfinite(f.dy)) return;
      // Finger coordinates are 0..1 across the window.
      const vec2 size(static_cast<float>(width), static_cast<float>(height));
      // width and height are already drawable pixels, so pixel_scale is not applied again: 0.5
      // across a 1600 pixel drawable is 800.
      const vec2 position = vec2(f.x, f.y) * size;
      int slot = touch_slot(f.touchId, f.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        // A second press for a finger that is already down reuses its slot instead of claiming
        // another.
        if (slot < 0) {
          slot = claim_touch_slot(f.touchId, f.fingerId);
        }
        ev.type = EventType::touch_press;
        ev.pressed = true;
      } else if (slot < 0) {
        return;  // a finger we never saw go down (or one cancelled by a focus loss)
      } else if (e.type == SDL_FINGERMOTION) {
        ev.type = EventType::touch_drag;
        ev.relative = vec2(f.dx, f.dy) * size;
      } else {
        ev.type = EventType::touch_release;
        // Freeing the slot only clears its flag, so it can still be written below and its index
        // still goes out with the release.
        touches[static_cast<size_t>(slot)].down = false;
      }
      touches[static_cast<size_t>(slot)].position = position;
      ev.index = slot;
      ev.position = position;
      out.push_back(ev);
      return;
    }
    default:
      return;
  }
}

// ---- SdlBackend ----------------------------------------------------------------------------------

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlBackend::~SdlBackend() = default;

std::unique_ptr<SdlBackend> SdlBackend::create(const WindowOptions& options, std::string* error) {
  auto fail = [error](const std::string& what) -> std::unique_ptr<SdlBackend> {
    // The message is read before the early return destroys the local impl, whose destructor undoes
    // the steps that had succeeded.
    if (error) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no video");
  impl->video_started = true;

  // These attributes have to be set before the window is created, because SDL chooses the window's
  // pixel format from them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);  // the renderer multisamples the 3D view in its own buffer

  const int w = std::clamp(options.width, 1, 16384);
  const int h = std::clamp(options.height, 1, 16384);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  impl->window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!impl->window) return fail("no window");
  impl->context = SDL_GL_CreateContext(impl->window);
  if (!impl->context) return fail("no OpenGL ES 3.0 context");
  if (SDL_GL_MakeCurrent(impl->window, impl->context) != 0) return fail("cannot use the OpenGL ES context");
  const std::string version = gl_string(GL_VERSION);
  // The attributes are only a request, so the version of the context actually obtained is checked.
  if (gles_major_version(version) < 3) {
    // Stored as SDL's error so that fail(), which appends SDL_GetError(), reports this reason.
    SDL_SetError("the context is \"%s\", not OpenGL ES 3", version.c_str());
    return fail("no OpenGL ES 3.0 context");
  }
  // The result is ignored: a driver that refuses the swap interval does not stop the backend.
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  impl->refresh_size();

  impl->renderer = std::make_unique<Renderer>();
  if (!impl->renderer->init(options.shader_root)) {
    std::fprintf(stderr, "The 3D renderer cannot run on \"%s\": drawing only the 2D layers.\n",
                 version.c_str());
    // A missing 3D renderer is not fatal; the null pointer is what draw() and renderer() pass on
    // from here.
    impl->renderer.reset();
  }
  impl->canvas = std::make_unique<CanvasRenderer>();
  if (!impl->canvas->init()) {
    std::fprintf(stderr, "The 2D canvas cannot run: %s\n", impl->canvas->last_error().c_str());
    impl->canvas.reset();
  } else if (impl->renderer) {
    // Reached only when both renderers started, since the link needs the two of them.
    link_scene_textures(*impl->canvas, *impl->renderer);
    impl->canvas->set_shader_root(options.shader_root);
  }
  // Window events of the creation itself (shown, first size) carry nothing the game needs.
  SDL_FlushEvent(SDL_WINDOWEVENT);
  return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(impl)));
}

// Appends to out without clearing it. One SDL event can add none, one or several entries, as a
// focus loss with touches down does.
void SdlBackend::poll_events(std::vector<InputEvent>& out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) impl_->translate(e, out);
}

bool SdlBackend::is_key_held(Key key) const {
  return impl_->held.count(key) != 0;
}
int SdlBackend::viewport_width() const {
  return impl_->width;
}
int SdlBackend::viewport_height() const {
  return impl_->height;
}

int SdlBackend::held_touches() const {
  // Counts flags rather than taking the list's size, because released slots stay in the list.
  return static_cast<int>(std::count_if(impl_->touches.begin(), impl_->touches.end(),
                                        [](const Impl::Touch& t) { return t.down; }));
}

void SdlBackend::draw(SceneTree& tree) {
  Impl& m = *impl_;
  // GL calls go to the thread's current context, so this window's context is selected again for
  // each frame.
  SDL_GL_MakeCurrent(m.window, m.context);
  draw_frame(m.renderer.get(), m.canvas.get(), tree, m.width, m.height, render_scale(), multisample(), edge_filter());
}

Renderer* SdlBackend::renderer() {
  return impl_->renderer.get();
}
CanvasRenderer* SdlBackend::canvas_renderer() {
  return impl_->canvas.get();
}

void SdlBackend::present() {
  SDL_GL_SwapWindow(impl_->window);
}

std::string SdlBackend::video_driver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

std::string SdlBackend::gl_renderer() const {
  return gl_string(GL_RENDERER);
}
std::string SdlBackend::gl_version() const {
  return gl_string(GL_VERSION);
}

std::unique_ptr<Backend> make_backend(const WindowOptions& options) {
  std::string why;
  // The headless backend takes over after any failure in create(), so the caller gets a backend
  // either way; the reason goes to stderr.
  if (auto sdl = SdlBackend::create(options, &why)) return sdl;
  std::fprintf(stderr, "No video device (%s): running headless.\n", why.c_str());
  return std::make_unique<HeadlessBackend>(options.width, options.height);
}

}  // namespace engine
