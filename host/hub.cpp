/*
 * Runs the shared room: it registers clients, passes their JSON lines to handlers and decides what
 * is sent to whom and when. A connection enters through attach, which returns the id that receive,
 * toggle, detach and drop take. Joined players learn of changes in the room from tick, which
 * compares room_version_ with the version each client last saw. Outgoing text passes through
 * deliver, which also restarts the client's beat timer. send_line and send_frame take the time
 * from now_ms_, so a call that brings a time stores it before it sends.
 */
#include "host/hub.h"

#include <algorithm>
#include <cmath>

namespace city_host {

namespace {

// "[music,marks]" or "[music,marks,entry]". Built by appending: GCC 12 at -O3 warns falsely
// (-Wrestrict) about a chain of concatenations that starts with a literal.
std::string frame_text(int music, const std::string& marks, const engine::Json* entry) {
  std::string out(1, '[');
  out += std::to_string(music);
  out.push_back(',');
  out += marks;
  if (entry != nullptr) {
    out.push_back(',');
    out += engine::json_write(*entry);
  }
  out.push_back(']');
  return out;
}

double square(double v) { return v * v; }

}  // namespace

hub::hub(account_store* store, logger log) : store_(store), log_(std::move(log)) {}

void hub::log(const std::string& line) const {
  if (log_) log_(line);
}

// The pointer is good only until the client is erased, so it must not be used after a drop or
// detach of that id.
Client* hub::find(int64_t id) {
  const auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : &it->second;
}

// Returns the new client's id, or 0 when the store fails, in which case no client is made. Without
// a store the player gets account 0 with no career.
int64_t hub::attach(link& out, std::string_view player, int64_t now_ms, bool map_tab) {
  now_ms_ = now_ms;
  std::optional<Account> account;
  if (store_ != nullptr) {
    account = store_->account(player);
    if (!account) {
      log("the account of a player could not be read or made: " + store_->last_error());
      return 0;
    }
  } else {
    account = Account{0, std::string(player), "", 0, "", ""};
  }
  const int64_t id = next_id_++;
  Client& c = clients_[id];
  c.id = id;
  c.out = &out;
  c.account = account->id;
  c.name = account->name;
  c.allowance = FLOOD_BURST;
  c.allowance_ms = now_ms;
  c.attached_ms = now_ms;
  c.marks = marks_for(c);
  engine::Json entry = entry_for(*account);
  c.map_tab = map_tab;
  // A map tab gets only the position from its entry, so each form entry_for returns needs at least
  // two elements.
  if (map_tab) entry = engine::Json::array({entry[0], entry[1], TAB_SPAN});
  // The kept frame has no entry: the entry goes out once, in the line below, and later beats must
  // not repeat it.
  c.frame = frame_text(c.music, c.marks, nullptr);
  deliver(c, Text::of(frame_text(c.music, c.marks, &entry)), now_ms);
  c.pressure = pressure_for(c);
  send_line(c, engine::Json{{"op", "cityPressure"}, {"level", c.pressure}});
  log("client " + std::to_string(id) + (map_tab ? " connected as a map tab" : " connected"));
  if (map_tab) run_tab(c, now_ms);
  return id;
}

void hub::detach(int64_t id) {
  const auto it = clients_.find(id);
  if (it == clients_.end()) return;
  if (it->second.joined) room_changed();
  // Rides and races are ended while the client still exists, since both calls take it by
  // reference.
  end_rides(it->second);
  end_races(it->second);
  clients_.erase(it);
  stop_listeners(id);
  log("client " + std::to_string(id) + " left");
}

void hub::drop(int64_t id, std::string_view why) {
  const auto it = clients_.find(id);
  if (it == clients_.end()) return;
  // The link is copied out because the erase destroys the client. It is closed last, so a detach
  // that the closing sets off finds no such id and does nothing.
  link* out = it->second.out;
  if (it->second.joined) room_changed();
  end_rides(it->second);
  end_races(it->second);
  clients_.erase(it);
  stop_listeners(id);
  log("closed client " + std::to_string(id) + ": " + std::string(why));
  out->close();
}

// A token bucket: each line costs 1, and the allowance refills by FLOOD_RATE a second up to
// FLOOD_BURST. After 250 ms a quarter of FLOOD_RATE has come back. Times must not run backwards,
// or the refill would be negative.
bool hub::allow(Client& c, int64_t now_ms) {
  c.allowance = std::min(FLOOD_BURST, c.allowance + static_cast<double>(now_ms - c.allowance_ms) * FLOOD_RATE / 1000.0);
  c.allowance_ms = now_ms;
  if (c.allowance < 1.0) return false;
  c.allowance -= 1.0;
  return true;
}

// Null means the id is unknown or the client was just dropped for flooding; callers must stop in
// both cases.
Client* hub::paced(int64_t id, int64_t now_ms) {
  now_ms_ = now_ms;
  Client* c = find(id);
  if (c == nullptr || allow(*c, now_ms)) return c;
  drop(id, "more lines than a game sends (flooding)");
  return nullptr;
}

void hub::receive(int64_t id, std::string_view line, int64_t now_ms) {
  Client* c = paced(id, now_ms);
  if (c == nullptr) return;
  if (line.size() > LINE_CAP) {
    drop(id, "a line over " + std::to_string(LINE_CAP) + " bytes");
    return;
  }
  const std::optional<engine::Json> parsed = engine::json_parse(line);
  // The default iterator only fills the place when there is no object; the test below stops before
  // comparing it.
  const auto op = parsed && parsed->is_object() ? parsed->find("op") : engine::Json::const_iterator();
  if (!parsed || !parsed->is_object() || op == parsed->end() || !op->is_string()) {
    drop(id, "a line that is not a room line");
    return;
  }
  const std::string& name = op->get_ref<const std::string&>();
  for (const std::span<const Op> table : {OPS, RIDE_OPS, RACE_OPS, TRIP_OPS}) {
    for (const Op& handler : table) {
      if (handler.name == name) {
        // Nothing touches `c` after its handler returns, so a handler may remove the client.
        handler.handle(*this, *c, *parsed);
        return;
      }
    }
  }
  // An op that no table knows is ignored and the client stays; only a malformed line closes it.
  // The tab ops are looked up for map tabs alone.
  if (!c->map_tab) return;
  for (const Op& handler : TAB_OPS) {
    if (handler.name == name) {
      handler.handle(*this, *c, *parsed);
      return;
    }
  }
}

void hub::toggle(int64_t id, int64_t now_ms) {
  Client* c = paced(id, now_ms);
  if (c == nullptr) return;
  c->music = c->music == 0 ? 1 : 0;
  send_frame(*c);
}

void hub::deliver(Client& to, Text text, int64_t now_ms) {
  to.last_line_ms = now_ms;
  to.out->send(text);
}

void hub::send_line(Client& to, const engine::Json& line) {
  // The leading "@" tells a JSON line from a frame, which starts with "[".
  std::string text(1, '@');
  text += engine::json_write(line);
  deliver(to, Text::of(std::move(text)), now_ms_);
}

void hub::send_frame(Client& to) {
  to.frame = frame_text(to.music, to.marks, nullptr);
  deliver(to, Text::of(to.frame), now_ms_);
}

size_t hub::joined() const {
  size_t n = 0;
  for (const auto& [id, c] : clients_) n += c.joined ? 1 : 0;
  return n;
}

void hub::look_at_marks(int64_t now_ms) {
  if (now_ms - marks_ms_ < MARKS_MS) return;
  marks_ms_ = now_ms;
  // The pieces are built once for the whole round; each client's text then differs only by the
  // owners hidden from it. Comparing the finished text means an unchanged map sends nothing.
  const std::vector<std::pair<int64_t, std::string>> pieces = mark_pieces();
  for (auto& [id, c] : clients_) {
    std::string marks = marks_from(pieces, car_mates(c));
    if (marks != c.marks) {
      c.marks = std::move(marks);
      send_frame(c);
    }
    const int level = pressure_for(c);
    if (level != c.pressure) {
      c.pressure = level;
      send_line(c, engine::Json{{"op", "cityPressure"}, {"level", level}});
    }
  }
}

// Builds one text with everybody in it and notes for each player the range to leave out, so that
// nobody is sent their own record. With records A, B and C the list is "A,B,C": the first leaves
// out "A,", the second ",B" and the third ",C", and each remainder is still valid JSON. The text
// is reused until room_version_ moves.
void hub::share_snapshot() {
  if (shared_ && shared_version_ == room_version_) return;
  std::string out = R"(@{"crew":[],"driver":0,"op":"state","people":[)";
  shared_cuts_.clear();
  bool first = true;
  for (const auto& [id, c] : clients_) {
    if (!c.joined) continue;
    // A record is cut with the comma before it, the first one with the comma after it.
    const size_t at = out.size();
    if (!first) out.push_back(',');
    first = false;
    out += c.record;
    shared_cuts_[id] = {at, out.size()};
  }
  out += R"(],"request":0,"venue":{"metres":0,"status":""}})";
  // The first record takes the comma that follows it, when another follows.
  if (shared_cuts_.size() > 1) shared_cuts_.begin()->second.second += 1;
  shared_ = std::make_shared<const std::string>(std::move(out));
  shared_version_ = room_version_;
}

void hub::tick(int64_t now_ms) {
  now_ms_ = now_ms;
  // Marks, stage, invitations and races come before the snapshots, so what they change in the room
  // can go out in this same tick.
  look_at_marks(now_ms);
  stage_tick(*this, now_ms);
  expire_invitations(now_ms);
  races_tick(now_ms);
  // While everybody else fits into one snapshot, the whole room shares one text.
  const bool shared = joined() <= PEOPLE_MAX + 1;
  // Sending must not add or remove clients while this loop walks clients_.
  for (auto& [id, c] : clients_) {
    if (c.joined) {
      const bool changed = c.seen_room != room_version_;
      // A negative time means no snapshot was sent yet and counts as a full quiet period, so a
      // player who just joined gets one at once.
      const int64_t since = c.last_state_ms < 0 ? QUIET_MS : now_ms - c.last_state_ms;
      // Changes go out at most once per SNAPSHOT_MS; one that comes too early is not lost, as
      // seen_room stays behind until the next sending. Without changes the snapshot is repeated
      // every QUIET_MS.
      if ((changed && since >= SNAPSHOT_MS) || since >= QUIET_MS) {
        c.last_state_ms = now_ms;
        c.seen_room = room_version_;
        // The shared text has fixed values for crew, driver, request and venue, so it suits only a
        // client that `plain` accepts; the others get their own text.
        if (shared && plain(c)) {
          share_snapshot();
          // Joining must raise room_version_: with a stale text the lookup would make an empty cut
          // and the player would see their own record.
          const auto& [from, to] = shared_cuts_[id];
          deliver(c, Text{shared_, from, to}, now_ms);
        } else {
          deliver(c, Text::of(snapshot_for(c)), now_ms);
        }
      }
    }
    if (now_ms - c.last_line_ms >= BEAT_MS) deliver(c, Text::of(c.frame), now_ms);
    if (c.map_tab) run_tab(c, now_ms);
  }
}

void hub::shut_down() {
  std::vector<link*> links;
  for (auto& [id, c] : clients_) {
    if (c.joined) send_line(c, engine::Json{{"op", "offline"}});
    links.push_back(c.out);
  }
  // The clients are forgotten before any link closes, so a detach set off by a closing finds
  // nothing and cannot disturb the loop.
  clients_.clear();
  for (link* l : links) l->close();
}

// ---- what clients are shown ---------------------------------------------------------------------

engine::Json hub::career_snapshot(const Account& account) {
  const std::optional<engine::Json> record = account.career.empty() ? std::nullopt : engine::json_parse(account.career);
  // The store holds only records the career op rebuilt, so their shape is known.
  if (!record || !record->is_array() || record->size() < 6) return engine::Json::array({0, 0, engine::Json::array()});
  engine::Json snapshot = engine::Json::array({(*record)[0], (*record)[1], (*record)[2]});
  // The seventh element is optional: a record of 7 gives a snapshot of 4 elements, one of 6 gives
  // 3.
  if (record->size() == 7) snapshot.push_back((*record)[6]);
  return snapshot;
}

engine::Json hub::start_description(const Account& account) {
  const engine::Json snapshot = career_snapshot(account);
  const std::optional<engine::Json> record = account.career.empty() ? std::nullopt : engine::json_parse(account.career);
  if (record && record->is_array() && record->size() >= 6) {
    // Elements 3 and 4 are the position to resume at and element 5 says whether on foot; anything
    // but a true boolean there resumes driving.
    const bool on_foot = (*record)[5].is_boolean() && (*record)[5].get<bool>();
    return engine::Json::array({(*record)[3], (*record)[4], on_foot ? "resumeWalk" : "resumeDrive", -1, snapshot});
  }
  return engine::Json::array({START_X, START_Z, "start", -1, snapshot});
}

// A configured entry wins over the saved position, and one with four elements gets the career as
// its fifth. In overview mode only the two coordinates remain.
engine::Json hub::entry_for(const Account& account) const {
  if (start_.entry) {
    engine::Json entry = *start_.entry;
    if (entry.size() == 4) entry.push_back(career_snapshot(account));
    return entry;
  }
  const engine::Json described = start_description(account);
  if (start_.overview) return engine::Json::array({described[0], described[1]});
  return described;
}

std::vector<const Client*> hub::people_for(const Client& c) const {
  std::vector<const Client*> out;
  for (const auto& [id, other] : clients_) {
    if (other.joined && id != c.id) out.push_back(&other);
  }
  if (out.size() > PEOPLE_MAX) {
    const auto distance = [&](const Client* o) {
      return square(o->pose.east - c.pose.east) + square(o->pose.south - c.pose.south);
    };
    // Only the nearest PEOPLE_MAX are needed, so a partial ordering by squared distance is enough;
    // equal distances are settled by id to keep the choice stable. The survivors are then put back
    // in id order.
    std::nth_element(out.begin(), out.begin() + PEOPLE_MAX, out.end(), [&](const Client* a, const Client* b) {
      const double da = distance(a), db = distance(b);
      return da != db ? da < db : a->id < b->id;
    });
    out.resize(PEOPLE_MAX);
    std::sort(out.begin(), out.end(), [](const Client* a, const Client* b) { return a->id < b->id; });
  }
  return out;
}

std::string hub::snapshot_for(const Client& c) const {
  // Keys in sorted order, as every line the host writes; the records are kept as text.
  std::string out = snapshot_head(c);
  bool first = true;
  for (const Client* p : people_for(c)) {
    if (!first) out.push_back(',');
    first = false;
    out += p->record;
  }
  out += snapshot_tail(c);
  return out;
}

std::vector<std::pair<int64_t, std::string>> hub::mark_pieces() const {
  // The events first, owned by no client (room ids start at 1); then the friends in the room,
  // where they are ("Эфир" while they share music), to the whole metre.
  std::vector<std::pair<int64_t, std::string>> out;
  for (const auto& [x, z] : start_.events) out.emplace_back(0, engine::json_write(engine::Json::array({x, z, 1, 1})));
  for (const auto& [id, other] : clients_) {
    if (!other.joined) continue;
    // Rounding also keeps small movements quiet: 10.2 and 10.4 both become 10, so the text stays
    // the same and look_at_marks sends nothing.
    const double x = std::clamp(std::round(ORIGIN_X + other.pose.east), X_MIN, X_MAX);
    const double z = std::clamp(std::round(ORIGIN_Z + other.pose.south), Z_MIN, Z_MAX);
    out.emplace_back(id, engine::json_write(engine::Json::array({x, z, other.sharing ? 3 : 2})));
  }
  return out;
}

std::string hub::marks_from(const std::vector<std::pair<int64_t, std::string>>& pieces,
                            const std::vector<int64_t>& hidden) {
  std::string out = "[";
  size_t taken = 0;
  for (const auto& [owner, mark] : pieces) {
    // The limit counts only marks written, not hidden ones, and since events come first they are
    // the last to be squeezed out. A joined client's own piece is in the list too and is left out
    // only when `hidden` names its id.
    if (taken >= MARKS_MAX || std::find(hidden.begin(), hidden.end(), owner) != hidden.end()) continue;
    if (taken++ > 0) out.push_back(',');
    out += mark;
  }
  out.push_back(']');
  return out;
}

std::string hub::marks_for(const Client& c) const { return marks_from(mark_pieces(), car_mates(c)); }

int hub::pressure_for(const Client& c) const {
  if (!c.joined) return 0;
  // The client itself has joined, so joined() is at least 1 and the unsigned subtraction cannot
  // wrap.
  const size_t shown = std::min(PEOPLE_MAX, joined() - 1);
  int level = 0;
  // The level is the number of thresholds reached: if they were 4 and 8, five people shown would
  // give 1.
  for (size_t at : PRESSURE_PEOPLE) level += shown >= at ? 1 : 0;
  return level;
}

void hub::stop_listeners(int64_t sharer) {
  for (auto& [id, c] : clients_) {
    // 0 means listening to nobody; without this test a call with 0 would match each idle client
    // and tell those in the room that their listening had stopped.
    if (c.listening != sharer || sharer == 0) continue;
    c.listening = 0;
    if (c.joined) send_line(c, engine::Json{{"op", "listenStopped"}});
  }
}

// Snapshots copy this text as it is, so a change to the pose, name or another field here shows
// only after a rebuild. The trip and stageMs keys are present only while they apply, and stageMs
// is the position at the moment of the rebuild.
void hub::rebuild_record(Client& c) {
  const Pose& p = c.pose;
  engine::Json r{{"id", c.id},     {"east", p.east},       {"south", p.south},     {"angle", p.angle},
                 {"car", p.car},   {"speed", p.speed},     {"name", c.name},       {"tint", p.tint},
                 {"kit", p.kit},   {"details", p.details}, {"riding", c.driver != 0},      {"music", c.sharing},
                 {"trips", c.trips}, {"rides", c.rides},   {"tour", p.tour}};
  if (p.trip) r["trip"] = *p.trip;
  if (c.show.on_air()) r["stageMs"] = c.show.position(now_ms_);
  race_fields(c, r);
  c.record = engine::json_write(r);
}

}  // namespace city_host
