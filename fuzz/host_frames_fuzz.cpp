// What the host sends down the desktop pipe, as the link handles it once the bytes are in: split at
// line feeds, each line repaired as UTF-8 and applied (state frames with their marks and start
// descriptions, routed lines to the budget, the wallet, the album and the friends room), then the
// same lines as the page hands them over. One main object, wired as start-up wires the link, takes
// every input.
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
  return 0;
}
