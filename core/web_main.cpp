// The game's entry point in the browser page. The page hands the user arguments to the module;
// the browser calls one main-loop iteration per animation frame after main has returned, so
// everything the game needs lives for the whole page.
//
// Test harness of the page (not a game option; nothing in the game reads it): when the page sets
// `cityHarnessKeys` or `cityHarnessPhone` on `window` before the game starts, their texts script
// keys and phone taps as the desktop's CITY_KEYS and CITY_PHONE files do (core/run_harness.h), on
// the game's own time line (its physics steps) from the first frame; the room then prints its CITY
// NOTICE and CITY FRIENDS lines on the console as the desktop's checks print them
// (core/friends_watch.h).
#include "core/drive.h"
#include "core/friends_watch.h"
#include "core/phone_taps.h"
#include "core/run_harness.h"
#include "engine/core/app_args.h"
#include "engine/core/main_loop.h"
#include "engine/data/number_text.h"
#include "engine/physics/physics_world.h"
#include "engine/platform_web/web_audio.h"
#include "engine/platform_web/web_backend.h"
#include "engine/platform_web/web_page_bridge.h"
#include "engine/render/renderer.h"
#include "engine/scene/audio_mixer.h"
#include "engine/scene/scene_tree.h"
#include "maps/skyline.h"
#include "maps/vista.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct Page {
  std::unique_ptr<engine::WebBackend> backend;
  engine::SceneTree tree;
  engine::PhysicsWorld physics;
  engine::WebPageBridge page;
  engine::AudioMixer mixer;  // the game's sounds; the output pulls them between frames
  engine::WebAudioOutput audio;
  std::unique_ptr<city::run_harness> harness;  // only for a page that scripts the game
  city::phone_taps taps;
  city::friends_watch friends;
  double started = -1.0;  // s of the page's clock at the first frame
  std::unique_ptr<engine::MainLoop> loop;
};

// The text of a harness script the page set, or empty.
std::string page_script(engine::WebPageBridge& page, const char* member) {
  const engine::PageValue value = page.read(member);
  return value.kind == engine::PageValue::Kind::text ? value.text : std::string();
}

// The page's console gets a "CITY HOST" line whenever what the game holds from its host changes
// (city_feed::host_report), as the desktop's run harness prints it.
void report_host(Page& app) {
  static std::string printed;
  auto* game = dynamic_cast<city::drive*>(app.tree.current_scene());
  if (game == nullptr || !game->started) return;
  std::string report = game->feed->host_report();
  if (report == printed) return;
  printed = std::move(report);
  std::printf("%s\n", printed.c_str());
}

// In the map tab the console gets a "CITY TAB" line whenever the close-up changes (the span to the
// metre, the detail to a hundredth), as the desktop's run harness prints it, with the street's
// actors that the aerial traffic draws on the aerial roads (a change between none and some counts):
//   CITY TAB span=<m> close=<0|1> detail=<0..1> actors=<street actors> aerial=<0|1>
//   mirrored=<drawn>
void report_tab(Page& app) {
  static std::string printed;
  auto* game = dynamic_cast<city::drive*>(app.tree.current_scene());
  if (game == nullptr || !game->started || !game->vista->tab) return;
  const city::vista& map = *game->vista;
  const city::skyline* sky = map.sky;
  const int mirrored = sky != nullptr ? sky->paths.tally.street : 0;
  const size_t actors = game->traffic.size() + game->commute.fleet.size() + game->pedestrians.size();
  std::string key = "span=" + std::to_string(std::lround(map.metres * std::max(map.size.x, map.size.y)));
  key += std::string(" close=") + (map.blend.close ? "1" : "0");
  key += " detail=" + engine::format_fixed(map.blend.detail, 2);
  key += " actors=" + std::to_string(actors);
  key += std::string(" aerial=") + (sky != nullptr && sky->visible ? "1" : "0");
  key += std::string(" some=") + (mirrored > 0 ? "1" : "0");
  if (key == printed) return;
  printed = key;
  std::string line = "CITY TAB " + key.substr(0, key.rfind(" some="));
  line += " mirrored=" + std::to_string(mirrored);
  std::printf("%s\n", line.c_str());
}

void run_frame(void* data) {
  auto* app = static_cast<Page*>(data);
  const double now = emscripten_get_now() / 1000.0;
  auto* game = dynamic_cast<city::drive*>(app->tree.current_scene());
  if (app->harness && game != nullptr && game->started) app->taps.run(app->harness.get(), *game);
  app->loop->iterate(now);
  report_host(*app);
  report_tab(*app);
  if (app->harness && game != nullptr && game->started) {
    if (app->started < 0.0) app->started = now;
    app->friends.look(*game, now - app->started);
  }
  if (app->loop->exit_requested()) emscripten_cancel_main_loop();
}

}  // namespace

int main(int argc, char** argv) {
  const engine::AppArgs args(argc, argv);
  auto* app = new Page;
  std::string why;
  app->backend = engine::WebBackend::create("#canvas", &why);
  if (!app->backend) {
    std::fprintf(stderr, "The game cannot draw in this browser: %s\n", why.c_str());
    app->page.set_body_attribute("data-failure", "webgl");
    return 1;
  }
  const std::string keys = page_script(app->page, "cityHarnessKeys");
  const std::string phone = page_script(app->page, "cityHarnessPhone");
  if (!keys.empty() || !phone.empty()) {
    app->harness = city::run_harness::from_scripts(*app->backend, keys, phone, [app] {
      return static_cast<double>(app->loop->physics_steps()) / app->loop->settings.physics_ticks_per_second;
    });
  }
  engine::Backend& backend_used = app->harness ? static_cast<engine::Backend&>(*app->harness) : *app->backend;
  app->loop = std::make_unique<engine::MainLoop>(backend_used, app->tree);

  engine::WebBackend* backend = app->backend.get();
  city::drive_services services{*app->loop, app->physics, app->page, args.user_args(), "data", true, {}};
  services.settings_dir = ".";  // the page's in-memory file system
  city::renderer_services(services, backend);
  services.platform = "Web";
  if (!app->audio.open(app->mixer)) std::fprintf(stderr, "Playing silent: no Web Audio on this page\n");
  services.mixer = &app->mixer;
  auto world = std::make_unique<city::drive>(services);
  city::drive* game = world.get();
  app->loop->on_event = [game](const engine::InputEvent& event) { game->input(event); };
  app->tree.set_current_scene(std::move(world));
  emscripten_set_main_loop_arg(run_frame, app, 0, false);
  return 0;
}
