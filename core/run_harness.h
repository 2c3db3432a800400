// Test harness of the entry points (not a game option; nothing in the game reads it): a backend
// wrapper that holds keys and touches by script and saves drawn frames, for whole-program checks.
// The desktop reads its scripts from the files the environment names; the web page hands the texts
// of its key and phone scripts to `from_scripts` (core/web_main.cpp).
//
//   CITY_KEYS=<file>   a key script, one hold a line: "<from> <to> <key>" holds the key from `from`
//                      up to `to` seconds of the run's clock (counted from the first poll); the key is
//                      a name of KEY_NAMES. Presses and releases arrive as key events too, so action
//                      keys (r, e, c, ...) tap as typed. Lines starting with '#' are comments.
//   CITY_TOUCHES=<file> a touch script, one event a line: "<seconds> down <finger> <x> <y>",
//                      "<seconds> move <finger> <x> <y>" or "<seconds> up <finger>", in window
//                      pixels; each arrives as the touch press, drag or release the platform sends,
//                      at the first poll at or after its time (lines in any order).
//   CITY_SHOT=<png>@<seconds>[,<png>@<seconds>...]
//                      saves the frame drawn at or after each time, before it is presented, and
//                      prints "CITY SHOT <png>" for each one written.
//   CITY_LOOK=<x>,<y>,<z>,<tx>,<ty>,<tz>
//                      draws every frame from the eye (x, y, z) looking at (tx, ty, tz) instead of
//                      the game's camera, which is put back after drawing (the car stays where the
//                      game has it, and so does streaming): pictures of surfaces up close.
//   CITY_PHONE=<file>  a phone script, one tap a line: "<seconds> <page> <action> [<dx> <dy>] [wait]"
//                      (page -1 the home page "Меню", 26 the pause page; dx, dy phone units from
//                      the centre of the action's area, 0 0 by default; the action "show" only
//                      shows the page) taps the action from the first frame at or
//                      after that time: the phone is opened as Tab opens it when it is closed (the
//                      tap waits for the next physics step to open it), the page is shown and
//                      redrawn (in a frame that is not drawn too), and the centre of the area that
//                      page registered for the action is pressed as a touch through the game's
//                      input dispatch. An action the page does not draw yet runs
//                      directly and prints "CITY PHONE direct <page> <action>" (with "wait" the
//                      tap and those after it are held, the page redrawn each frame, until the
//                      page draws the action and the wallet waits for no answer of the host, at
//                      most 5 s); a tap whose phone
//                      does not open within a second of frames prints "CITY PHONE closed <page>
//                      <action>" and is dropped. The tapped phone stays open as a tap leaves it.
//   CITY_WINDOW=<width>x<height>
//                      the window's size in pixels (read by the entry point through window_options).
//   CITY_ROUTE=<file>  route requests, one a line, each at the first frame at or after its time, as
//                      the map screen will ask for them once it draws: "<seconds> go <x> <z>" asks
//                      the minimap for a route to (x, z), "<seconds> go <x> <z> <wx> <wz>" with a
//                      walk to (wx, wz) after parking, "<seconds> stop" cancels the route and
//                      "<seconds> event" starts the guidance to the host's event (on foot).
//   CITY_STEER=<file>  waypoints (core/job_watch.h), which in the car hold the left or right arrow
//                      key through `steer_turn`.
//   CITY_DRAW=shots    on the simulated time line (CITY_FRAMES) only the frames that CITY_SHOT
//                      pictures are drawn, each after a warm-up of the frames drawn in the
//                      WARM_UP_SECONDS before it; every other frame runs its events, physics steps,
//                      streaming and frame update as always and is neither drawn nor presented, so
//                      the run prints the same lines in a fraction of the time (a frame the game
//                      waits to read back, as a photo does, is drawn too). `all` (or unset)
//                      draws every frame; CITY_SECONDS runs always do, since their clock is real.
//
// A picture that cannot be written (its folder does not exist, nothing draws on the headless
// backend) goes to `on_unsaved`: the entry point prints one line and ends the run with an error.
#pragma once

#include "engine/core/backend.h"
#include "engine/core/clock.h"
#include "engine/data/file.h"
#include "engine/data/number_text.h"
#include "engine/render/renderer.h"
#ifndef __EMSCRIPTEN__
#include "engine/platform/sdl_backend.h"
#endif
#include "engine/scene/camera.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace city {

class run_harness final : public engine::Backend {
 public:
  struct Hold {
    double from = 0.0;
    double to = 0.0;
    engine::Key key = engine::Key::unknown;
    bool down = false;  // as last reported
  };
  struct Shot {
    std::string path;
    double at = 0.0;
    bool taken = false;
  };
  struct Touch {
    double at = 0.0;
    engine::EventType type = engine::EventType::touch_press;
    int finger = 0;
    engine::vec2 point{0.0f};
  };
  struct PhoneTap {
    double at = 0.0;
    int page = 0;
    std::string action;
    engine::vec2 offset{0.0f};  // phone units from the centre of the action's area
    bool wait = false;          // "wait": held until the page draws the action (an answer of the host)
  };
  struct RouteAsk {
    enum class What { go, stop, event };
    double at = 0.0;
    What what = What::go;
    engine::vec2 to{0.0f};
    engine::vec2 walk{engine::INF};  // go: the walk after parking, or unset
  };
  struct Name {
    std::string_view name;
    engine::Key key;
    int32_t logical;
  };
  static constexpr std::array<Name, 18> KEY_NAMES{{{"w", engine::Key::w, 'w'},
                                                   {"a", engine::Key::a, 'a'},
                                                   {"s", engine::Key::s, 's'},
                                                   {"d", engine::Key::d, 'd'},
                                                   {"up", engine::Key::up, 0},
                                                   {"down", engine::Key::down, 0},
                                                   {"left", engine::Key::left, 0},
                                                   {"right", engine::Key::right, 0},
                                                   {"space", engine::Key::space, ' '},
                                                   {"tab", engine::Key::tab, '\t'},
                                                   {"r", engine::Key::r, 'r'},
                                                   {"e", engine::Key::e, 'e'},
                                                   {"q", engine::Key::q, 'q'},
                                                   {"t", engine::Key::t, 't'},
                                                   {"p", engine::Key::p, 'p'},
                                                   {"c", engine::Key::c, 'c'},
                                                   {"m", engine::Key::m, 'm'},
                                                   {"shift", engine::Key::left_shift, 0}}};

  // Drawn frames before each picture in CITY_DRAW=shots, so that what the renderer makes on a
  // scene's first frames (GPU copies of what streamed in, render targets drawn once) is in place.
  static constexpr double WARM_UP_SECONDS = 0.1;

  // The wrapper when CITY_KEYS, CITY_TOUCHES, CITY_SHOT, CITY_LOOK, CITY_PHONE, CITY_ROUTE or
  // CITY_DRAW asks for it, else null. `simulated`: the run is on the simulated time line, where CITY_DRAW applies.
  // `renderer` gives the renderer whose frames the pictures save (empty: none is saved).
  static std::unique_ptr<run_harness> from_environment(engine::Backend& inner,
                                                       std::function<engine::Renderer*()> renderer,
                                                       bool simulated) {
    const char* keys = std::getenv("CITY_KEYS");
    const char* touches = std::getenv("CITY_TOUCHES");
    const char* shots = std::getenv("CITY_SHOT");
    const char* look = std::getenv("CITY_LOOK");
    const char* phone = std::getenv("CITY_PHONE");
    const char* routes = std::getenv("CITY_ROUTE");
    const char* draw = std::getenv("CITY_DRAW");
    if (keys == nullptr && touches == nullptr && shots == nullptr && look == nullptr && phone == nullptr &&
        routes == nullptr && draw == nullptr) {
      return nullptr;
    }
    auto harness = std::unique_ptr<run_harness>(new run_harness(inner, std::move(renderer)));
    if (keys != nullptr) harness->read_script(file_text(keys));
    if (touches != nullptr) harness->read_touches(file_text(touches));
    if (shots != nullptr) harness->read_shots(shots);
    if (look != nullptr) harness->read_look(look);
    if (phone != nullptr) harness->read_phone(file_text(phone));
    if (routes != nullptr) harness->read_routes(file_text(routes));
    if (draw != nullptr) {
      const std::string_view mode(draw);
      if (mode != "shots" && mode != "all") {
        std::fprintf(stderr, "CITY_DRAW=%s is not \"shots\" or \"all\": every frame is drawn\n", draw);
      }
      harness->shots_only_ = simulated && mode == "shots";
    }
    return harness;
  }

  // The wrapper of a page that hands over the texts of a key script and a phone script (in the
  // forms of CITY_KEYS and CITY_PHONE; an empty text scripts nothing), timed by `game_seconds`: the
  // game's own time line (its physics steps), so that a page drawing few frames a second, whose
  // loop drops the steps beyond its catch-up cap, drives as far as a fast one.
  static std::unique_ptr<run_harness> from_scripts(engine::Backend& inner, std::string_view keys,
                                                   std::string_view phone, std::function<double()> game_seconds) {
    auto harness = std::unique_ptr<run_harness>(new run_harness(inner, {}));
    harness->clock_ = std::move(game_seconds);
    harness->read_script(keys);
    harness->read_phone(phone);
    return harness;
  }

  // Gets the path of each picture that could not be written, once.
  std::function<void(const std::string& path)> on_unsaved;
  // Under CITY_DRAW=shots, a frame is drawn also while this answers true (the game waits to read
  // a drawn frame back, as a photo does).
  std::function<bool()> must_draw;

#ifndef __EMSCRIPTEN__
  // The window the desktop entry point opens: CITY_WINDOW's size when it names a sensible one.
  static engine::WindowOptions window_options() {
    engine::WindowOptions options;
    const char* size = std::getenv("CITY_WINDOW");
    if (size == nullptr) return options;
    const std::string_view text(size);
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return options;
    const std::optional<double> w = engine::parse_number(text.substr(0, x));
    const std::optional<double> h = engine::parse_number(text.substr(x + 1));
    if (w && h && *w >= 16 && *w <= 8192 && *h >= 16 && *h <= 8192) {
      options.width = static_cast<int>(*w);
      options.height = static_cast<int>(*h);
    }
    return options;
  }
#endif

  // -1 holds the left arrow key, 1 the right one, 0 neither (the steering of CITY_STEER).
  int steer_turn = 0;
  // 1 holds the up arrow key (gas), -1 the down one (brake), -2 the space bar (handbrake), 0 none
  // (CITY_STEER's speeds and stops).
  int steer_pedal = 0;

  // The phone taps whose time has come, each once, in time order.
  std::vector<PhoneTap> due_phone_taps() {
    std::vector<PhoneTap> due;
    const double t = run_time();
    while (next_phone_ < phone_.size() && phone_[next_phone_].at <= t) due.push_back(phone_[next_phone_++]);
    return due;
  }

  // The route requests whose time has come, each once, in time order.
  std::vector<RouteAsk> due_route_asks() {
    std::vector<RouteAsk> due;
    const double t = run_time();
    while (next_route_ < routes_.size() && routes_[next_route_].at <= t) due.push_back(routes_[next_route_++]);
    return due;
  }

  std::string name() const override { return inner_.name(); }
  bool is_headless() const override { return inner_.is_headless(); }
  void poll_events(std::vector<engine::InputEvent>& out) override {
    inner_.poll_events(out);
    const double t = run_time();
    for (Hold& h : holds_) {
      const bool down = t >= h.from && t < h.to;
      if (down == h.down) continue;
      h.down = down;
      engine::InputEvent event;
      event.type = engine::EventType::key;
      event.key = h.key;
      event.pressed = down;
      for (const Name& n : KEY_NAMES) {
        if (n.key == h.key) event.logical = n.logical;
      }
      out.push_back(event);
    }
    while (next_touch_ < touches_.size() && touches_[next_touch_].at <= t) {
      const Touch& touch = touches_[next_touch_++];
      engine::InputEvent event;
      event.type = touch.type;
      event.index = touch.finger;
      event.position = touch.point;
      event.pressed = touch.type == engine::EventType::touch_press;
      // A drag carries its motion and a release the point where the finger was.
      const auto last = fingers_.find(touch.finger);
      const bool known = last != fingers_.end();
      if (touch.type == engine::EventType::touch_drag && known) event.relative = touch.point - last->second;
      if (touch.type == engine::EventType::touch_release) {
        if (known) event.position = last->second;
        fingers_.erase(touch.finger);
      } else {
        fingers_[touch.finger] = touch.point;
      }
      out.push_back(event);
    }
  }
  bool is_key_held(engine::Key key) const override {
    if ((key == engine::Key::left && steer_turn < 0) || (key == engine::Key::right && steer_turn > 0)) return true;
    if ((key == engine::Key::up && steer_pedal > 0) || (key == engine::Key::down && steer_pedal == -1) ||
        (key == engine::Key::space && steer_pedal == -2)) {
      return true;
    }
    bool scripted = false;
    for (const Hold& h : holds_) {
      if (h.key != key) continue;
      scripted = true;
      if (h.down) return true;
    }
    return scripted ? false : inner_.is_key_held(key);
  }
  int viewport_width() const override { return inner_.viewport_width(); }
  int viewport_height() const override { return inner_.viewport_height(); }
  void draw(engine::SceneTree& tree) override {
    drawing_ = draws_now();
    if (!drawing_) return;
    inner_.set_render_scale(render_scale());
    inner_.set_multisample(multisample());
    inner_.set_edge_filter(edge_filter());
    engine::Camera* camera = tree.current_camera;
    if (!look_ || camera == nullptr) {
      inner_.draw(tree);
      return;
    }
    const engine::Transform3D kept = camera->transform;
    camera->set_global_transform(engine::Transform3D::translated(look_->first));
    camera->look_at(look_->second);
    inner_.draw(tree);
    camera->transform = kept;
  }
  void present() override {
    if (!drawing_) return;
    const double t = run_time();
    for (Shot& s : shots_) {
      if (s.taken || t < s.at) continue;
      s.taken = true;
      engine::Renderer* renderer = renderer_ ? renderer_() : nullptr;
      if (renderer != nullptr && renderer->save_png(s.path)) {
        std::printf("CITY SHOT %s\n", s.path.c_str());
        std::fflush(stdout);
      } else if (on_unsaved) {
        on_unsaved(s.path);
      }
    }
    inner_.present();
  }

 private:
  run_harness(engine::Backend& inner, std::function<engine::Renderer*()> renderer)
      : inner_(inner), renderer_(std::move(renderer)) {}

  double run_time() {
    const double now = clock_ ? clock_() : engine::clock().now_seconds();
    if (start_ < 0.0) start_ = now;
    return now - start_;
  }

  // Whether this frame is drawn: always, or under CITY_DRAW=shots while a picture not yet taken
  // is at most WARM_UP_SECONDS ahead (the frame that takes it included).
  bool draws_now() {
    if (!shots_only_) return true;
    if (must_draw && must_draw()) return true;
    const double t = run_time();
    for (const Shot& s : shots_) {
      if (!s.taken && t >= s.at - WARM_UP_SECONDS - 1e-9) return true;
    }
    return false;
  }

  // A script file's text (empty when it cannot be read).
  static std::string file_text(const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = engine::read_whole_file(path, uint64_t(1) << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  // The lines of a script that are neither empty nor comments.
  static std::vector<std::string> script_lines(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
  }

  void read_script(std::string_view text) {
    for (const std::string& line : script_lines(text)) {
      std::istringstream words(line);
      std::string from, to, key;
      if (!(words >> from >> to >> key)) continue;
      const std::optional<double> a = engine::parse_number(from);
      const std::optional<double> b = engine::parse_number(to);
      if (!a || !b) continue;
      for (const Name& n : KEY_NAMES) {
        if (n.name == key) holds_.push_back({*a, *b, n.key, false});
      }
    }
  }

  void read_touches(std::string_view text) {
    for (const std::string& line : script_lines(text)) {
      std::istringstream words(line);
      std::string at, what, finger, x = "0", y = "0";
      if (!(words >> at >> what >> finger)) continue;
      if (what != "up" && !(words >> x >> y)) continue;
      const std::optional<double> t = engine::parse_number(at);
      const std::optional<int64_t> id = engine::parse_int(finger);
      const std::optional<double> px = engine::parse_number(x);
      const std::optional<double> py = engine::parse_number(y);
      if (!t || !id || *id < 0 || *id > 9 || !px || !py) continue;
      Touch touch{*t, engine::EventType::touch_press, static_cast<int>(*id),
                  engine::vec2(static_cast<float>(*px), static_cast<float>(*py))};
      if (what == "move") {
        touch.type = engine::EventType::touch_drag;
      } else if (what == "up") {
        touch.type = engine::EventType::touch_release;
      } else if (what != "down") {
        continue;
      }
      touches_.push_back(touch);
    }
    std::stable_sort(touches_.begin(), touches_.end(), [](const Touch& a, const Touch& b) { return a.at < b.at; });
  }

  void read_phone(std::string_view text) {
    for (const std::string& line : script_lines(text)) {
      std::istringstream words(line);
      std::string at, page, action;
      if (!(words >> at >> page >> action)) continue;
      const std::optional<double> t = engine::parse_number(at);
      const std::optional<int64_t> n = engine::parse_int(page);
      if (!t || !n || *n < -1 || *n > 28) continue;
      engine::vec2 offset(0.0f);
      bool wait = false;
      std::vector<std::string> rest;
      for (std::string word; words >> word;) rest.push_back(word);
      if (!rest.empty() && rest.back() == "wait") {
        wait = true;
        rest.pop_back();
      }
      if (rest.size() >= 2) {
        const std::optional<double> x = engine::parse_number(rest[0]), y = engine::parse_number(rest[1]);
        if (!x || !y || std::fabs(*x) > 500.0 || std::fabs(*y) > 500.0) continue;
        offset = engine::vec2(static_cast<float>(*x), static_cast<float>(*y));
      }
      phone_.push_back({*t, static_cast<int>(*n), action, offset, wait});
    }
    std::stable_sort(phone_.begin(), phone_.end(), [](const PhoneTap& a, const PhoneTap& b) { return a.at < b.at; });
  }

  void read_routes(std::string_view text) {
    for (const std::string& line : script_lines(text)) {
      std::istringstream words(line);
      std::string at, what;
      if (!(words >> at >> what)) continue;
      const std::optional<double> t = engine::parse_number(at);
      if (!t) continue;
      RouteAsk ask{*t, RouteAsk::What::go, engine::vec2(0.0f), engine::vec2(engine::INF)};
      if (what == "stop" || what == "event") {
        ask.what = what == "stop" ? RouteAsk::What::stop : RouteAsk::What::event;
      } else if (what == "go") {
        std::array<std::optional<double>, 4> n;
        for (std::optional<double>& v : n) {
          std::string word;
          if (words >> word) v = engine::parse_number(word);
        }
        if (!n[0] || !n[1]) continue;
        ask.to = engine::vec2(static_cast<float>(*n[0]), static_cast<float>(*n[1]));
        if (n[2] && n[3]) ask.walk = engine::vec2(static_cast<float>(*n[2]), static_cast<float>(*n[3]));
      } else {
        continue;
      }
      routes_.push_back(ask);
    }
    std::stable_sort(routes_.begin(), routes_.end(), [](const RouteAsk& a, const RouteAsk& b) { return a.at < b.at; });
  }

  void read_shots(std::string_view list) {
    while (!list.empty()) {
      const size_t comma = list.find(',');
      const std::string_view item = list.substr(0, comma);
      const size_t at = item.rfind('@');
      if (at != std::string_view::npos) {
        const std::optional<double> t = engine::parse_number(item.substr(at + 1));
        if (t) shots_.push_back({std::string(item.substr(0, at)), *t, false});
      }
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }

  void read_look(std::string_view text) {
    std::array<float, 6> v{};
    for (float& f : v) {
      const size_t comma = text.find(',');
      const std::optional<double> n = engine::parse_number(text.substr(0, comma));
      if (!n) return;
      f = static_cast<float>(*n);
      text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    look_ = std::make_pair(engine::vec3(v[0], v[1], v[2]), engine::vec3(v[3], v[4], v[5]));
  }

  engine::Backend& inner_;
  std::function<engine::Renderer*()> renderer_;
  std::function<double()> clock_;  // the script's time line, when not the engine's clock
  std::optional<std::pair<engine::vec3, engine::vec3>> look_;
  std::vector<Hold> holds_;
  std::vector<Shot> shots_;
  std::vector<Touch> touches_;  // in time order
  size_t next_touch_ = 0;
  std::vector<PhoneTap> phone_;  // in time order
  size_t next_phone_ = 0;
  std::vector<RouteAsk> routes_;  // in time order
  size_t next_route_ = 0;
  std::map<int, engine::vec2> fingers_;  // where each finger is down
  double start_ = -1.0;
  bool shots_only_ = false;
  bool drawing_ = true;  // whether the frame being made is drawn
};

}  // namespace city
