/*
 * Takes a sprint or drift race from request to listed result, and keeps the player's profile
 * records beside it. open() or join() sends a request and arms `waiting`; begin() accepts a
 * countdown inside that window and sets `start`; tick() then runs the sprint or the drift until
 * finish() or withdraw() ends it. Both go through cancel(), which leaves `current` and `kind`
 * alone, so that result() can still match the host's answers after a finish. The records exchange
 * runs separately through request(), received() and check_request(), with `record_request` as its
 * state.
 */
#include "friends/competition.h"

#include <algorithm>
#include <cmath>

#include "core/drive.h"
#include "engine/data/number_text.h"
#include "engine/data/utf8.h"
#include "friends/party.h"

namespace city {

namespace {

using engine::Json;
using engine::vec2;
using engine::vec3;

// `start`, `waiting` and `record_timeout` are points of this one clock, so they compare directly
// with its readings.
int64_t now_ms() {
  return engine::ticks_msec();
}

// A whole number of a line, or nullopt: missing, not a number, not finite or with a fraction.
std::optional<int64_t> whole_at(const Json& line, std::string_view key) {
  const std::optional<double> v = engine::json_number_at(line, key);
  // NaN fails the floor comparison, while infinity passes it and is caught by the size limit.
  // 9.0e15 lies just under 2^53, so an accepted double holds its integer exactly and the cast
  // cannot overflow.
  if (!v || std::floor(*v) != *v || std::fabs(*v) > 9.0e15) return std::nullopt;
  return static_cast<int64_t>(*v);
}

// An empty string stands for a missing, non-string or unknown kind. begin() drops such a line, and
// in result() it cannot equal the running `kind`.
std::string kind_of(const Json& line) {
  const auto it = line.find("kind");
  if (it == line.end() || !it->is_string()) return {};
  const std::string& k = it->get_ref<const std::string&>();
  return k == "race" || k == "drift" ? k : std::string();
}

Json match_line(std::string_view op, int64_t match) {
  return Json{{"op", op}, {"match", match}};
}

}  // namespace

// ---- the course -------------------------------------------------------------------------------------

vec2 competition::course() {
  // AXIS is about 223.9 long, which gives roughly (0.965, 0.263). Being a unit vector, it lets
  // GATES and the lane offsets count in metres.
  return AXIS / std::sqrt(AXIS.x * AXIS.x + AXIS.y * AXIS.y);
}

// The vec2's y holds world z, so x goes first in atan2: the angle is measured from +z towards +x,
// here about 1.30 rad.
float competition::heading() {
  const vec2 f = course();
  return std::atan2(f.x, f.y);
}

// The index is clamped, so one out of range gives the first or last gate. Gate 0 is 85 m along the
// course, at about (-409.0, -661.6).
vec2 competition::gate_point(int index) {
  return START + course() * GATES[static_cast<size_t>(std::clamp(index, 0, 2))];
}

// A two by two grid: even and odd lanes stand 1.5 m to either side of the axis, and lanes 2 and 3
// a row 7.5 m behind. Lane 3 is START - 1.5p - 7.5f, about (-498.6, -684.5).
vec2 competition::lane_point(int lane_index) {
  const vec2 f = course();
  const vec2 p(f.y, -f.x);
  const int l = std::clamp(lane_index, 0, 3);
  vec2 at = START + p * ((l % 2 == 0) ? 1.5f : -1.5f);
  if (l >= 2) at -= f * 7.5f;
  return at;
}

std::string competition::format(std::string_view event, int64_t value) {
  if (event == "drift") return engine::format_int(value) + " очк.";
  std::string text = engine::format_fixed(static_cast<double>(value) / 1000.0, 3);
  std::replace(text.begin(), text.end(), '.', ',');
  text += " с";
  return text;
}

// Comparing neighbours finds ties only if the entries are already sorted. Values 10, 10, 12 give
// ranks 1, 1, 3; an empty list gives an empty one.
std::vector<int> competition::ranks(const std::vector<entry>& sorted) {
  std::vector<int> out(sorted.size(), 1);
  for (size_t i = 1; i < sorted.size(); ++i) {
    out[i] = sorted[i].value == sorted[i - 1].value ? out[i - 1] : static_cast<int>(i) + 1;
  }
  return out;
}

// ---- grids and invitations ----------------------------------------------------------------------------

bool competition::available(const party& room) const {
  // `active` counts as busy, so during a race invitation() returns null and begin() refuses the
  // countdown of another match.
  if (!room.ready || active || room.driver != 0 || !room.crew.empty() || room.ride_peer != 0 ||
      room.visit.partner != 0 || room.tour.phase != 0) {
    return false;
  }
  const drive* g = room.game_;
  // Without a game object the room's own state decides alone.
  return g == nullptr || (!g->radar->mission && !g->radar->walk.active && !g->room->active);
}

// The selected friend's grid takes precedence; otherwise the first peer with an open grid is
// taken, in the order of `peers`.
const person* competition::invitation(const party& room) const {
  if (!available(room)) return nullptr;
  const person* chosen = room.selected();
  if (chosen != nullptr && chosen->grid != 0) return chosen;
  for (const auto& [id, p] : room.peers) {
    if (p.grid != 0) return &p;
  }
  return nullptr;
}

std::string competition::grid_key(const person& p) {
  return "grid/" + std::to_string(p.id) + "/" + std::to_string(p.grid);
}

void competition::open(party& room, std::string_view event) {
  if (!available(room)) {
    room.tell("Сначала заверши поездку или задание");
    return;
  }
  const int64_t now = now_ms();
  // One request at a time: another is dropped silently until the deadline passes, or until a
  // countdown or cancel() zeroes `waiting`.
  if (waiting != 0 && now < waiting) return;
  waiting = now + REQUEST_MS;
  room.send(engine::json_write(Json{{"op", "race"}, {"kind", event == "drift" ? "drift" : "race"}}));
}

void competition::join(party& room, const std::string& key) {
  const person* p = invitation(room);
  // The key carries both the friend and the grid, so a button drawn for a grid that has since
  // closed or been replaced no longer matches.
  if (p == nullptr || key != grid_key(*p)) {
    room.tell("Приглашение больше не действует");
    return;
  }
  const int64_t now = now_ms();
  if (waiting != 0 && now < waiting) return;
  waiting = now + REQUEST_MS;
  room.send(engine::json_write(Json{{"op", "race"}, {"peer", p->id}, {"grid", p->grid}}));
}

void competition::notify_start(party& room) {
  const person* p = invitation(room);
  // invitation() is null while the player is busy, and `announced` then stays as it is, so a grid
  // opened meanwhile is still announced once he is free.
  if (p == nullptr || p->grid == announced) return;
  announced = p->grid;
  std::string text = engine::utf8_cut(p->name, NOTICE_NAME);
  text += " · ";
  text += p->event == "race" ? "Спринт" : "Дрифт";
  text += " · Друзья → На старт";
  room.tell(text);
}

// ---- the countdown ----------------------------------------------------------------------------------

void competition::begin(party& room, const Json& line) {
  const std::optional<int64_t> id = whole_at(line, "id");
  const std::optional<int64_t> lane_of = whole_at(line, "lane");
  const std::string event = kind_of(line);
  const std::optional<double> delay = engine::json_number_at(line, "delay");
  if (!id || *id == 0 || !lane_of || *lane_of < 0 || *lane_of > 3 || event.empty() || !delay) return;
  // The host repeating the running race's countdown: refusing it would give that race up.
  if (active && *id == current) return;
  const int64_t now = now_ms();
  // With a request sent at 10000 the window runs to 14500 inclusive; a countdown at 14501 is
  // refused. The refusal names the match from the line, not `current`.
  if (waiting == 0 || now > waiting || !available(room)) {
    room.send(engine::json_write(match_line("cancelRace", *id)));
    return;
  }
  // Spends the request, so one request admits one countdown.
  waiting = 0;
  lane = static_cast<int>(*lane_of);
  mine = 0;
  record_request = -1;
  record_note.clear();
  current = *id;
  kind = event;
  // The delay is clamped while still a double, so a huge value cannot overflow the cast.
  start = now + static_cast<int64_t>(std::clamp(*delay, 0.0, static_cast<double>(MAX_DELAY_MS)));
  active = true;
  gate = 0;
  score = 0.0;
  results.clear();
  // A drift has no gates; the infinite marker makes sprint() return at once.
  marker = kind == "race" ? gate_point(0) : vec2(engine::INF);
  ++countdowns;
  // The race state above is complete before this point, so the race also runs without a game
  // object; what follows just clears the screen and places the car.
  drive* g = room.game_;
  if (g == nullptr) return;
  g->handset->close();
  if (g->vista->visible) g->vista->close();
  g->radar->cancel_route();
  const vec2 at = lane_point(lane);
  g->reset_drive(vec3(at.x, 0.0f, at.y), heading());
  g->handset->sync_controls();
  g->tapped.clear();
  g->touches.clear();
  g->radar->result_time = 0.0;
}

// ---- the race frame ---------------------------------------------------------------------------------

void competition::status(party& room, const std::string& text) const {
  drive* g = room.game_;
  if (g == nullptr || g->radar->status == nullptr) return;
  // tick() calls this every physics step, so the label is touched only when its text changes.
  if (g->radar->status->text() != text) g->radar->status->set_text(text);
}

void competition::tick(party& room, double dt) {
  if (!active) return;
  // A NaN step would turn `score` into NaN for the rest of the race.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  const int64_t elapsed = now_ms() - start;
  if (elapsed < 0) {
    // Rounds up to whole seconds: 2001 ms before the start shows 3, 2000 ms shows 2, and the last
    // millisecond still shows 1.
    const int64_t left = (-elapsed + 999) / 1000;
    status(room, "Старт через " + std::to_string(left));
    return;
  }
  if (elapsed > TIME_LIMIT_MS) {
    withdraw(room);
    room.tell("Время вышло");
    return;
  }
  if (kind == "race") {
    sprint(room, elapsed);
    return;
  }
  // The step that reaches DRIFT_MS is scored before the race ends. The cap applies to the value
  // sent, not to the running figure on screen.
  drift_step(room, dt);
  if (elapsed >= DRIFT_MS) {
    finish(room, std::min(static_cast<int64_t>(std::floor(score)), DRIFT_CAP));
    return;
  }
  const int64_t left = (DRIFT_MS - elapsed + 999) / 1000;
  status(room, "Дрифт  ·  " + std::to_string(left) + " с  ·  ≈" +
                   engine::format_int(static_cast<int64_t>(std::floor(score))) + " очк.");
}

void competition::sprint(party& room, int64_t elapsed) {
  drive* g = room.game_;
  if (g == nullptr || !(std::isfinite(marker.x) && std::isfinite(marker.y))) return;
  const vec3 car = g->vehicle->global_position();
  const vec2 here(car.x, car.z);
  const float d = glm::distance(here, marker);
  if (d < GATE_REACH) {
    ++gates_passed;
    // Gates count in order, at most one per step, because the distance is measured to the current
    // marker alone. The last one finishes with the elapsed milliseconds as the value.
    if (gate >= 2) {
      finish(room, elapsed);
      return;
    }
    gate += 1;
    marker = gate_point(gate);
  }
  // Measured again, since the marker may just have moved to the next gate.
  const float left = glm::distance(here, marker);
  std::string text = "Ворота " + std::to_string(gate + 1) + "/3  ·  ";
  text += engine::format_int(static_cast<int64_t>(std::lround(left))) + " м  ·  ";
  text += engine::format_fixed(static_cast<double>(elapsed) / 1000.0, 1) + " с";
  status(room, text);
  const vec2 to = marker - here;
  // Standing on the marker leaves no direction to normalise, so the course direction stands in for
  // the division by zero.
  const vec2 dir = left > 1e-4f ? to / left : course();
  const vec2 beacon = left <= BEACON_REACH ? marker : here + dir * BEACON_REACH;
  if (g->road_material) g->road_material->set_param("beacon", engine::vec4(beacon.x, beacon.y, dir.x, dir.y));
}

void competition::drift_step(party& room, double dt) {
  const drive* g = room.game_;
  if (g == nullptr) return;
  const float sideways = std::fabs(g->drift);
  // Speed in m/s times seconds gives metres slid: 5 m/s sideways for 0.02 s adds 0.02 * 5 * 17 =
  // 1.7 points. Both thresholds must be exceeded.
  if (sideways > DRIFT_SIDEWAYS && std::fabs(g->speed) > DRIFT_SPEED) score += dt * sideways * DRIFT_RATE;
}

// ---- ending -----------------------------------------------------------------------------------------

void competition::finish(party& room, int64_t value) {
  // Ending the race first makes `active` false, so the next tick() cannot send a second score.
  cancel(room.game_);
  ++finishes;
  last_finish = value;
  room.send(engine::json_write(Json{{"op", "score"}, {"match", current}, {"value", value}}));
  room.tell("Финиш · Проверяем результат…");
}

void competition::cancel(drive* game) {
  // Cleared even when no race runs, so a countdown answering a dropped request is refused.
  waiting = 0;
  if (!active) return;
  active = false;
  marker = vec2(engine::INF);
  if (game == nullptr) return;
  if (game->radar->status != nullptr) game->radar->status->set_text("");
  if (game->road_material) game->road_material->set_param("beacon", engine::vec4(0.0f));
}

void competition::withdraw(party& room) {
  if (!active) return;
  // Must precede the reset of `current`, which the line names. Zeroing it afterwards makes
  // result() and forget() ignore late lines of this match.
  room.send(engine::json_write(match_line("cancelRace", current)));
  cancel(room.game_);
  results.clear();
  current = 0;
  mine = 0;
}

void competition::clear(party& room) {
  cancel(room.game_);
  current = 0;
  announced = 0;
  lane = -1;
  mine = 0;
  results.clear();
  records.clear();
  record_request = -1;
  record_note.clear();
}

// ---- results ----------------------------------------------------------------------------------------

void competition::result(party& room, const Json& line) {
  const std::optional<int64_t> match = whole_at(line, "match");
  const std::optional<int64_t> lane_of = whole_at(line, "lane");
  const std::optional<int64_t> value = whole_at(line, "value");
  if (current == 0 || !match || *match != current || kind_of(line) != kind || !lane_of || !value) return;
  // A negative lane marks a result that is announced but neither listed nor stored in `mine`, so
  // it cannot be saved as a record.
  if (*lane_of < 0) {
    room.tell("Без проверки · " + format(kind, *value));
    return;
  }
  if (*lane_of > 3) return;
  const int l = static_cast<int>(*lane_of);
  // The first result of a lane stands until forget() removes it.
  if (std::any_of(results.begin(), results.end(), [l](const entry& e) { return e.lane == l; })) return;
  entry e;
  e.lane = l;
  e.value = *value;
  if (l == lane) {
    e.name = "Вы";
  } else {
    const auto it = line.find("name");
    e.name = it != line.end() && it->is_string()
                 ? engine::utf8_cut(engine::utf8_repair(it->get_ref<const std::string&>()), NAME_CHARS)
                 : std::string();
  }
  results.push_back(e);
  // Drift points sort downwards, sprint times upwards; equal values fall back to the lane, so the
  // order does not depend on arrival.
  const bool down = kind == "drift";
  std::stable_sort(results.begin(), results.end(), [down](const entry& a, const entry& b) {
    if (a.value != b.value) return down ? a.value > b.value : a.value < b.value;
    return a.lane < b.lane;
  });
  if (l == lane) mine = e.value;
  room.tell(e.name + " · " + format(kind, e.value));
}

void competition::forget(const Json& line) {
  const std::optional<int64_t> match = whole_at(line, "match");
  const std::optional<int64_t> lane_of = whole_at(line, "lane");
  if (current == 0 || !match || *match != current || !lane_of) return;
  std::erase_if(results, [&](const entry& e) { return e.lane == *lane_of; });
}

// ---- records ----------------------------------------------------------------------------------------

bool competition::better() const {
  if (mine == 0 || current == 0) return false;
  const auto it = records.find(kind);
  if (it == records.end()) return false;
  if (it->second == 0) return true;
  return kind == "race" ? it->second > mine : it->second < mine;
}

void competition::request(party& room, bool save) {
  if (!room.ready || record_request != -1) return;
  if (save && !better()) return;
  // better() has ensured a non-zero `current`, so a save cannot be mistaken for the 0 of a read.
  record_request = save ? current : 0;
  record_note = save ? "Сохраняем…" : "Загружаем рекорды…";
  record_timeout = now_ms() + RECORD_MS;
  room.send(engine::json_write(match_line("raceRecords", record_request)));
}

void competition::received(const Json& line) {
  const std::optional<int64_t> match = whole_at(line, "match");
  // The answer must echo the pending request's number; one arriving after the time-out finds -1
  // and is dropped.
  if (record_request == -1 || !match || *match != record_request) return;
  const auto failed = line.find("failed");
  // A malformed answer leaves the request pending, to be ended by a valid one or by the time-out.
  if (failed != line.end() && !failed->is_boolean()) return;
  if (failed != line.end() && failed->get<bool>()) {
    record_request = -1;
    record_note = "Ошибка связи · Повторите запрос";
    return;
  }
  const std::optional<int64_t> race = whole_at(line, "race");
  const std::optional<int64_t> drift = whole_at(line, "drift");
  if (!race || !drift || *race < 0 || *drift < 0) return;
  // Read before the reset below, which erases whether this was a save or a read.
  const bool saved = record_request != 0;
  record_request = -1;
  records["race"] = *race;
  records["drift"] = *drift;
  record_note = saved ? "Рекорд в профиле" : "";
}

void competition::check_request(handset& phone) {
  // Frees the slot, without which request() would refuse every later attempt.
  if (record_request == -1 || now_ms() <= record_timeout) return;
  record_request = -1;
  record_note = "Нет ответа · Попробуйте ещё раз";
  phone.queue_redraw();
}

}  // namespace city
