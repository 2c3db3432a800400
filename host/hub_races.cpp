// Races in the room. A player opens a grid ("race" with a kind) and takes lane 0; for JOIN_MS his
// person record shows the grid with the seconds left, and friends join it ("race" with his id and
// the grid id), each taking the next lane of LANES. Every racer's countdown goes out at once, in
// answer to his own line, with a delay that covers the rest of the join window, so that the whole
// grid starts together. A racer's "score" is checked against the host's own clock of the match (a
// sprint time near the time since the start, drift points within the cap at the drift's end); a
// checked result goes to every racer of the match, one that fails the check only back to him with
// lane -1. A racer saves his own last checked result as his record ("raceRecords" with its match):
// only a better one replaces the stored record. Every race field that goes out is built from this
// state and the connection's own identity, never copied from a line.
#include <algorithm>
#include <cmath>

#include "engine/data/number_text.h"
#include "host/hub.h"

namespace city_host {

namespace {

using engine::Json;

constexpr int64_t SPRINT_MIN_MS = 3000;    // 317 m faster than this is not driving
constexpr int64_t SPRINT_MAX_MS = 180000;  // the clients give up then
constexpr int64_t LATE_MS = 4000;          // a score may reach the host this late
constexpr int64_t EARLY_MS = 1000;         // ...and a time may run ahead of the host's clock this much
constexpr int64_t DRIFT_MS = 45000;
constexpr int64_t DRIFT_MAX = 8000;

std::optional<int64_t> whole_at(const Json& line, std::string_view key) {
  const std::optional<double> v = engine::json_number_at(line, key);
  if (!v || std::floor(*v) != *v || std::fabs(*v) > 9.0e15) return std::nullopt;
  return static_cast<int64_t>(*v);
}

int lane_of(const hub::Race& r, int64_t id) {
  for (int l = 0; l < hub::LANES; ++l) {
    if (r.lanes[static_cast<size_t>(l)] == id) return l;
  }
  return -1;
}

// Whether `c` runs a race now: it holds a lane without a result.
bool racing(const hub& h, const Client& c) {
  return std::any_of(h.races.begin(), h.races.end(), [&](const auto& entry) {
    const int l = lane_of(entry.second, c.id);
    return l >= 0 && !entry.second.values[static_cast<size_t>(l)];
  });
}

void countdown(hub& h, Client& c, const hub::Race& r, int lane) {
  const int64_t delay = std::max<int64_t>(0, r.start_ms - h.now_ms());
  h.send_line(c, Json{{"op", "countdown"}, {"id", r.id}, {"lane", lane}, {"kind", r.kind}, {"delay", delay}});
}

// "race" {kind} opens a grid; "race" {peer, grid} joins the friend's.
void race(hub& h, Client& sender, const Json& line) {
  if (!sender.joined || sender.driver != 0 || !sender.crew.empty() || racing(h, sender)) return;
  if (line.contains("peer") || line.contains("grid")) {
    const std::optional<int64_t> peer = whole_at(line, "peer");
    const std::optional<int64_t> grid = whole_at(line, "grid");
    if (!peer || !grid) return;
    const auto it = h.races.find(*grid);
    if (it == h.races.end()) return;
    hub::Race& r = it->second;
    if (r.opener != *peer || *peer == sender.id || r.joined >= hub::LANES ||
        h.now_ms() > r.start_ms - hub::JOIN_CLOSE_MS) {
      return;
    }
    const int lane = r.joined++;
    r.lanes[static_cast<size_t>(lane)] = sender.id;
    countdown(h, sender, r, lane);
    h.log("race " + std::to_string(r.id) + ": client " + std::to_string(sender.id) + " joins on lane " +
          std::to_string(lane));
    if (Client* opener = h.find(r.opener); opener != nullptr && r.joined >= hub::LANES) {
      h.rebuild_record(*opener);
      h.room_changed();
    }
    return;
  }
  const auto kind = line.find("kind");
  if (kind == line.end() || !kind->is_string()) return;
  const std::string& k = kind->get_ref<const std::string&>();
  if (k != "race" && k != "drift") return;
  hub::Race r;
  r.id = ++h.race_ids;
  r.kind = k;
  r.opener = sender.id;
  r.start_ms = h.now_ms() + hub::JOIN_MS;
  r.lanes[0] = sender.id;
  r.joined = 1;
  const hub::Race& kept = h.races.emplace(r.id, r).first->second;
  countdown(h, sender, kept, 0);
  h.log("race " + std::to_string(r.id) + ": client " + std::to_string(sender.id) + " opens a " + k + " grid");
  h.rebuild_record(sender);
  h.room_changed();
}

// "cancelRace" {match}: the racer refuses its countdown or gives up.
void cancel_race(hub& h, Client& sender, const Json& line) {
  const std::optional<int64_t> match = whole_at(line, "match");
  if (match) h.give_up(sender, *match);
}

bool checked(const hub::Race& r, int64_t value, int64_t now_ms) {
  const int64_t elapsed = now_ms - r.start_ms;
  if (r.kind == "drift") return value >= 0 && value <= DRIFT_MAX && elapsed >= DRIFT_MS - EARLY_MS;
  return value >= SPRINT_MIN_MS && value <= SPRINT_MAX_MS && value <= elapsed + EARLY_MS &&
         value >= elapsed - LATE_MS;
}

// "score" {match, value}: the racer's own result.
void score(hub& h, Client& sender, const Json& line) {
  const std::optional<int64_t> match = whole_at(line, "match");
  const std::optional<int64_t> value = whole_at(line, "value");
  if (!match || !value) return;
  const auto it = h.races.find(*match);
  if (it == h.races.end()) return;
  hub::Race& r = it->second;
  const int lane = lane_of(r, sender.id);
  if (lane < 0 || r.values[static_cast<size_t>(lane)]) return;
  Json result{{"op", "result"}, {"match", r.id}, {"kind", r.kind}, {"value", *value}, {"name", sender.name}};
  if (!checked(r, *value, h.now_ms())) {
    result["lane"] = -1;
    h.send_line(sender, result);
    return;
  }
  r.values[static_cast<size_t>(lane)] = *value;
  sender.finish = {r.id, r.kind, *value};
  result["lane"] = lane;
  h.log("race " + std::to_string(r.id) + ": lane " + std::to_string(lane) + " " + std::to_string(*value));
  for (int64_t id : r.lanes) {
    if (Client* c = id != 0 ? h.find(id) : nullptr; c != nullptr && c->joined) h.send_line(*c, result);
  }
}

// The account's records: event -> value, 0 where none is stored; nullopt when the store fails.
std::optional<std::pair<int64_t, int64_t>> read_records(account_store& store, int64_t account) {
  std::pair<int64_t, int64_t> out{0, 0};
  const bool ok = store.read([&](account_store::transaction& t) {
    account_store::statement s = t.prepare("SELECT event, record FROM race_records WHERE account = ?1");
    s.bind(1, account);
    while (s.step()) {
      const std::optional<int64_t> v = engine::parse_int(s.text(1));
      if (!v || *v < 0) continue;
      if (s.text(0) == "race") out.first = *v;
      if (s.text(0) == "drift") out.second = *v;
    }
    return !s.failed();
  });
  if (!ok) return std::nullopt;
  return out;
}

// "raceRecords" {match}: 0 reads the records; a match saves the sender's checked result of it.
void race_records(hub& h, Client& sender, const Json& line) {
  const std::optional<int64_t> match = whole_at(line, "match");
  if (!sender.joined || !match || *match < 0) return;
  Json answer{{"op", "raceRecords"}, {"match", *match}};
  const auto fail = [&] {
    answer["failed"] = true;
    h.send_line(sender, answer);
  };
  account_store* store = h.store();
  if (store == nullptr) return fail();
  std::optional<std::pair<int64_t, int64_t>> records = read_records(*store, sender.account);
  if (!records) return fail();
  if (*match != 0) {
    const Client::Finish& f = sender.finish;
    if (f.match != *match) return fail();
    const bool sprint = f.kind == "race";
    const int64_t stored = sprint ? records->first : records->second;
    if (stored == 0 || (sprint ? f.value < stored : f.value > stored)) {
      const bool saved = store->change([&](account_store::transaction& t) {
        account_store::statement s =
            t.prepare("INSERT OR REPLACE INTO race_records(account, event, record) VALUES(?1, ?2, ?3)");
        s.bind(1, sender.account).bind(2, f.kind).bind(3, std::to_string(f.value));
        s.step();
        return !s.failed();
      });
      if (!saved) return fail();
      (sprint ? records->first : records->second) = f.value;
      h.log("race " + std::to_string(f.match) + ": client " + std::to_string(sender.id) + " saves " +
            std::to_string(f.value));
    }
  }
  answer["race"] = records->first;
  answer["drift"] = records->second;
  h.send_line(sender, answer);
}

constexpr Op TABLE[] = {
    {"race", race},
    {"cancelRace", cancel_race},
    {"score", score},
    {"raceRecords", race_records},
};

}  // namespace

const std::span<const Op> RACE_OPS{TABLE};

const hub::Race* hub::open_grid(const Client& c) const {
  for (const auto& [id, r] : races) {
    if (r.opener == c.id && r.lanes[0] == c.id && r.joined < LANES && now_ms_ <= r.start_ms - JOIN_CLOSE_MS) {
      return &r;
    }
  }
  return nullptr;
}

void hub::race_fields(const Client& c, Json& record) const {
  const Race* r = open_grid(c);
  if (r == nullptr) return;
  record["grid"] = r->id;
  record["event"] = r->kind;
  record["seconds"] = std::max<int64_t>(0, (r->start_ms - now_ms_) / 1000);
}

void hub::races_tick(int64_t now_ms) {
  now_ms_ = now_ms;
  for (auto& [id, c] : clients_) {
    if (!c.joined) continue;
    const Race* r = open_grid(c);
    const int64_t seconds = r != nullptr ? std::max<int64_t>(0, (r->start_ms - now_ms) / 1000) : -1;
    if (seconds == c.grid_seconds) continue;
    c.grid_seconds = seconds;
    rebuild_record(c);
    room_changed();
  }
  std::erase_if(races, [now_ms](const auto& entry) {
    const Race& r = entry.second;
    const bool left = std::none_of(r.lanes.begin(), r.lanes.end(), [](int64_t id) { return id != 0; });
    return now_ms > r.start_ms + RACE_KEEP_MS || (left && now_ms > r.start_ms);
  });
}

void hub::give_up(Client& c, int64_t match) {
  const auto it = races.find(match);
  if (it == races.end()) return;
  Race& r = it->second;
  const int lane = lane_of(r, c.id);
  if (lane < 0) return;
  r.lanes[static_cast<size_t>(lane)] = 0;
  r.values[static_cast<size_t>(lane)].reset();
  const Json gone{{"op", "raceGone"}, {"match", r.id}, {"lane", lane}};
  for (int64_t id : r.lanes) {
    if (Client* other = id != 0 ? find(id) : nullptr; other != nullptr && other->joined) send_line(*other, gone);
  }
  if (r.opener == c.id) {
    rebuild_record(c);
    room_changed();
  }
}

void hub::end_races(Client& c) {
  std::vector<int64_t> held;
  for (const auto& [id, r] : races) {
    if (lane_of(r, c.id) >= 0) held.push_back(id);
  }
  for (int64_t id : held) give_up(c, id);
  c.finish = {};
  c.grid_seconds = -1;
}

}  // namespace city_host
