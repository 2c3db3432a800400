// The game's entry point in the browser page. The page hands the user arguments to the module;
// the browser calls one main-loop iteration per animation frame after main has returned, so
// everything the game needs lives for the whole page.
#include "core/drive.h"
#include "engine/core/app_args.h"
#include "engine/core/main_loop.h"
#include "engine/physics/physics_world.h"
#include "engine/platform_web/web_audio.h"
#include "engine/platform_web/web_backend.h"
#include "engine/platform_web/web_page_bridge.h"
#include "engine/render/renderer.h"
#include "engine/scene/audio_mixer.h"
#include "engine/scene/scene_tree.h"

#include <emscripten.h>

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
  std::unique_ptr<engine::MainLoop> loop;
};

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

void run_frame(void* data) {
  auto* app = static_cast<Page*>(data);
  app->loop->iterate(emscripten_get_now() / 1000.0);
  report_host(*app);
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
  app->loop = std::make_unique<engine::MainLoop>(*app->backend, app->tree);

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
