/*
 * Brings each client's show in line with what he asks for at every tick: start it, keep stamping
 * it or end it. The stamp field also carries state: -1 means a line is due at once, -2 that the
 * lookup gave no title. The caller's clock supplies every time used here.
 */
#include "host/stage_show.h"

#include <algorithm>
#include <vector>

#include "host/hub.h"

namespace city_host {

int64_t StageShow::position(int64_t now_ms) const {
  if (!on_air()) return 0;
  return std::clamp<int64_t>(now_ms - started_ms, 0, MAX_MS);
}

std::string published_track(hub& h, int64_t account) {
  account_store* store = h.store();
  if (store == nullptr) return {};
  std::string title;
  store->read([&](account_store::transaction& t) {
    account_store::statement q =
        t.prepare("SELECT song FROM songs WHERE account = ?1 ORDER BY position LIMIT 1");
    if (!q.ok()) return false;
    q.bind(1, account);
    if (q.step()) title = q.text(0);
    return !q.failed();
  });
  return title;
}

void stage_tick(hub& h, int64_t now_ms) {
  // Handlers may not run while the clients are walked: collect first.
  std::vector<int64_t> ids;
  for (const auto& [id, c] : h.clients()) ids.push_back(id);
  for (const int64_t id : ids) {
    Client* c = h.find(id);
    // A client collected above may be gone by its turn, so its id is looked up afresh.
    if (c == nullptr) continue;
    StageShow& show = c->show;
    const bool wanted = c->joined && c->sharing && show.requested;
    if (!wanted) {
      const bool was = show.on_air();
      show.started_ms = show.stamped_ms = -1;
      show.track.clear();
      // Only a show that was running is announced as ended; a client who never asked passes here
      // at each tick without a record rebuild.
      if (was) {
        h.log("client " + std::to_string(c->id) + " is off air");
        if (c->joined) h.rebuild_record(*c);
        h.room_changed();
      }
      continue;
    }
    if (!show.on_air()) {
      // Looked up once per request: a player without a track waits until he asks again.
      if (show.stamped_ms == -2) continue;
      show.track = published_track(h, c->account);
      if (show.track.empty()) {
        show.stamped_ms = -2;
        continue;
      }
      show.started_ms = now_ms;
      show.stamped_ms = -1;
      h.log("client " + std::to_string(c->id) + " is on air on the stage with their published track");
    }
    // A start at 1000 sends ms 0 at once, and the next line goes out on the first tick at 1250 or
    // later.
    if (show.stamped_ms < 0 || now_ms - show.stamped_ms >= StageShow::STAMP_MS) {
      show.stamped_ms = now_ms;
      h.send_line(*c, engine::Json{{"op", "stage"}, {"ms", show.position(now_ms)}});
    }
    h.rebuild_record(*c);
    h.room_changed();
  }
}

}  // namespace city_host
