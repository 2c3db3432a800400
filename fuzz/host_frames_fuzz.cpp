// What the host sends down the desktop pipe, as the link handles it once the bytes are in: split at
// line feeds, each line repaired as UTF-8 and applied (state frames with their marks and start
// descriptions, routed lines to the budget, the wallet, the album and the friends room), then the
// same lines as the page hands them over, and the whole input as the page's marks text. One main
// object, wired as start-up wires the link, takes every input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/city_feed.h"
#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/data/utf8.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"

namespace {

struct World {
  engine::HeadlessBackend backend;
  engine::SceneTree tree;
  engine::MainLoop loop{backend, tree};
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge desktop;
  std::unique_ptr<city::drive> game;

  World() {
    game = std::make_unique<city::drive>(city::drive_services{loop, physics, desktop, {}, "data", false, {}});
    game->handset->game = game.get();
    game->vista->setup(*game, false);
    game->feed->setup({}, *game->radar, *game->handset);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  city::city_feed& feed = *world.game->feed;
  // A fresh link state for each input: no frame cached, no entry applied.
  feed.cache.clear();
  feed.opened = false;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
    feed.apply(engine::utf8_repair(text.substr(start, lf - start)));
    start = lf + 1;
  }
  // The page's routed lines take the same way without the "@".
  feed.deliver(engine::utf8_repair(text.substr(start)));
  const int music = world.game->handset->music;
  if (music < -1 || music > 1) __builtin_trap();
  // The minimap keeps only marks it can use, whether the text came through the pipe or, as on the
  // web, straight from the page.
  city::radar& minimap = *world.game->radar;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) minimap.replace_marks(std::string(text));
    if (minimap.marks.size() > city::radar::MARKS) __builtin_trap();
    for (const engine::vec3& m : minimap.marks) {
      if (!(m.x >= city::radar::X_MIN && m.x <= city::radar::X_MAX && m.z >= city::radar::Z_MIN &&
            m.z <= city::radar::Z_MAX && (m.y == 0.0f || m.y == 1.0f || m.y == 2.0f || m.y == 3.0f))) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
