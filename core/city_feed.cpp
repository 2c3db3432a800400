/*
 * Connects the game to its host over one of two transports, chosen by whether a page exists:
 * polled page members on the web, a loopback pipe on the desktop. `setup` must run first, since it
 * stores the phone and minimap through which the other methods reach the game; after it `process`
 * drives one transport per frame. Both transports end in the same handlers: `deliver` for routed
 * lines, `apply_pressure` for the budget and `open_once` for the start description. Host input is
 * checked for form and range before it changes game state, and input that fails is dropped without
 * a reply. A web scene switch destroys this object, so its deferred callbacks go through `self_`
 * instead of a plain `this`.
 */
#include "core/city_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "core/drive.h"
#include "engine/core/clock.h"
#include "engine/data/utf8.h"

namespace city {

namespace {

bool has_option(const std::vector<std::string>& options, std::string_view flag) {
  return std::find(options.begin(), options.end(), flag) != options.end();
}

// Overwrites a secret in place before its memory goes back to the allocator.
void scrub(std::string& secret) {
  // The writes go through a volatile pointer because a compiler may remove ordinary stores to
  // memory that is not read again. This must happen before `clear`, which sets the size to zero
  // and would leave the loop nothing to overwrite.
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// NaN and infinity count as absent, so callers can compare the result or cast it to int without
// testing for them again.
std::optional<double> page_number(const engine::PageValue& v) {
  if (!v.is_number() || !std::isfinite(v.number)) return std::nullopt;
  return v.number;
}

}  // namespace

// ---- reading what the host sends -------------------------------------------------------------

std::optional<city_feed::FeedOption> city_feed::read_option(std::string_view option) {
  if (option.substr(0, OPTION.size()) != OPTION) return std::nullopt;
  const std::string_view rest = option.substr(OPTION.size());
  const size_t dash = rest.find('-');
  // Exactly one dash is allowed, so a negative port such as "-5-KEY" fails here rather than in the
  // digit loop.
  if (dash == std::string_view::npos || rest.find('-', dash + 1) != std::string_view::npos)
    return std::nullopt;
  const std::string_view port = rest.substr(0, dash);
  const std::string_view key = rest.substr(dash + 1);
  if (port.empty() || key.size() != KEY_DIGITS) return std::nullopt;
  for (char c : key) {
    if (!is_hex(c)) return std::nullopt;
  }
  // A long run of digits is still a well-formed port, just out of range: saturate, never wrap.
  constexpr int64_t CAP = 1 << 20;
  int64_t value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    // Clamping after each digit keeps the product small: at most 1048576 × 10 + 9, far inside
    // int64_t. "70000" comes out as 70000 and a hundred nines as 1048576; both are well formed,
    // and `setup` then refuses them as ports.
    value = std::min(value * 10 + (c - '0'), CAP);
  }
  FeedOption out;
  out.port = value;
  out.key.assign(key.data(), key.size());
  return out;
}

// A line that does not parse, is no object or has no text "op" keeps the default target, the
// friends room. Only the two names below divert a line, so a new "op" reaches the party without a
// change here.
city_feed::Route city_feed::route_of(std::string_view line) {
  Route route;
  const std::optional<engine::Json> parsed = engine::json_parse(line);
  if (!parsed || !parsed->is_object()) return route;
  const auto op = parsed->find("op");
  if (op == parsed->end() || !op->is_string()) return route;
  const std::string& name = op->get_ref<const std::string&>();
  if (name == "cityPressure") {
    route.to = Route::To::pressure;
    const auto level = parsed->find("level");
    if (level != parsed->end()) route.level = *level;
  } else if (name == "pocket") {
    route.to = Route::To::wallet;
    const auto clear = parsed->find("clear");
    // Only a JSON true counts. A "clear" of 1 or "true" leaves the album alone, because emptying
    // it cannot be undone from here.
    route.empty_album = clear != parsed->end() && clear->is_boolean() && clear->get<bool>();
  }
  return route;
}

// The element count selects the form: 2 is a reveal, 3 a span (map tab only), 4 or 5 a landing.
// The form starts as invalid and is raised only when the checks for it have passed, so an early
// return reports the last form reached.
city_feed::Entry city_feed::read_entry(const engine::Json& entry, bool map_tab, int places) {
  Entry out;
  if (!entry.is_array() || entry.size() < 2 || entry.size() > 5) return out;
  const std::optional<double> x = engine::json_number(entry[0]);
  const std::optional<double> z = engine::json_number(entry[1]);
  if (!x || !z || *x < X_MIN || *x > X_MAX || *z < Z_MIN || *z > Z_MAX) return out;
  out.point = engine::vec2(static_cast<float>(*x), static_cast<float>(*z));
  if (entry.size() == 2) {
    out.form = Entry::Form::reveal;
    return out;
  }
  if (entry.size() == 3) {
    const std::optional<double> span = engine::json_number(entry[2]);
    if (!map_tab || !span || *span < SPAN_MIN || *span > SPAN_MAX) return out;
    out.form = Entry::Form::span;
    out.span = *span;
    return out;
  }
  // Set before the remaining checks on purpose: four or five elements with a good point but an
  // unknown action or a fractional place still count as a start description, one that only names a
  // point.
  out.form = Entry::Form::other;
  if (map_tab || !entry[2].is_string()) return out;
  const std::string& action = entry[2].get_ref<const std::string&>();
  if (std::find(ACTIONS.begin(), ACTIONS.end(), action) == ACTIONS.end()) return out;
  const std::optional<double> place = engine::json_number(entry[3]);
  if (!place || std::floor(*place) != *place) return out;
  out.form = Entry::Form::landing;
  out.action = action;
  // -1 is a valid way of saying "no place". With 6 places, -1 and 0 to 5 are in range; 6 and -2
  // are not, and they also store -1, so `place` alone cannot tell the two cases apart.
  out.place_in_range = *place >= -1.0 && *place < static_cast<double>(places);
  out.place = out.place_in_range ? static_cast<int>(*place) : -1;
  if (entry.size() == 5 && entry[4].is_array()) {
    // The career checks form and range itself.
    out.snapshot = entry[4];
  }
  return out;
}

// ---- the link ---------------------------------------------------------------------------------

city_feed::city_feed(engine::PageBridge& page)
    : engine::Node("city_feed"), page_(page), self_(std::make_shared<city_feed*>(this)) {}

// Clearing the shared pointer tells a callback that still holds it that the link is gone.
// Callbacks therefore test both the lock and the pointer inside.
city_feed::~city_feed() {
  forget_key();
  *self_ = nullptr;
}

drive* city_feed::game() const {
  return phone != nullptr ? phone->game : nullptr;
}

bool city_feed::active() const {
  return web() || processing_;
}

void city_feed::forget_key() {
  scrub(key_);
}

void city_feed::setup(const std::vector<std::string>& options, radar& minimap_, handset& phone_) {
  minimap = &minimap_;
  phone = &phone_;
  // These callbacks capture `this` directly, without the `self_` check, so they may be called only
  // while this link exists.
  phone->toggle_music = [this] { toggle(); };
  phone->pocket.command = [this](const std::string& line) { room_command(line); };
  if (drive* g = game()) g->party.command = [this](const std::string& line) { room_command(line); };
  // The link ends the paused states itself (hidden page, scene switch), so it never pauses.
  process_mode = engine::ProcessMode::always;

  if (web()) {
    processing_ = true;
    set_process(true);
    // A missing level becomes -1, which `apply_pressure` ignores, so the budget keeps its present
    // value.
    apply_pressure(engine::Json(page_number(page_.read("cityPressure")).value_or(-1.0)));
    // A scene switched in while the page still reports the switch must not switch again at once.
    switch_armed_ = !page_.read("citySwitching").is_true();
    if (page_.read("cityOverview").is_text()) {
      preparing = true;
      arm_prepared();
    }
    return;
  }

  // Desktop: the first well-formed `--feed=` option decides, once; there is no retry.
  processing_ = false;
  set_process(false);
  for (const std::string& option : options) {
    std::optional<FeedOption> feed = read_option(option);
    if (!feed) continue;
    // The loop ends after the first well-formed option even if its port is out of range or the
    // connection cannot be started. `processing_` then stays false and the game runs without a
    // host.
    if (feed->port >= 1 && feed->port <= 65535 && pipe.connect(static_cast<int>(feed->port))) {
      key_ = feed->key;
      processing_ = true;
      set_process(true);
    }
    scrub(feed->key);
    break;
  }
  // From here the key lives only in `key_`, until it has been sent.
  if (drive* g = game()) g->forget_feed_keys();
}

void city_feed::process(double dt) {
  if (!processing_) return;
  if (web()) {
    web_frame(dt);
  } else {
    desktop_frame();
  }
}

// ---- desktop pipe -----------------------------------------------------------------------------

void city_feed::desktop_frame() {
  // Polled every frame, as this is what moves the connection from connecting to connected. A
  // failed attempt and a later loss both arrive in the second test, and `connected` tells them
  // apart for the message.
  const engine::TcpClient::Status status = pipe.poll();
  if (status == engine::TcpClient::Status::connecting) return;
  if (status != engine::TcpClient::Status::connected) {
    disconnect_feed(connected ? "the host closed it" : "the host could not be reached");
    return;
  }
  if (!connected) {
    connected = true;
    // The key goes out without a line feed. `toggle` and `room_command` send nothing until
    // `connected` is set, so the key is the first thing on the pipe. The silence clock starts here
    // too, not at `setup`.
    pipe.write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key_.data()), key_.size()));
    forget_key();
    last = engine::ticks_msec();
  }

  // At most READ_LIMIT bytes a frame, and only what fits beside the text still waiting, so a
  // host that sends faster than the game handles lines waits in its own socket.
  if (pending.size() < READ_LIMIT) {
    const std::vector<uint8_t> bytes = pipe.read(READ_LIMIT - pending.size());
    pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Complete lines for a slice of the frame's time. A line longer than LINE_LIMIT drops the pipe
  // whether it came in one read or in many, as the text waiting for its line feed does below.
  const engine::Deadline slice(LINE_SLICE_US);
  size_t start = 0;
  for (size_t lf = pending.find('\n'); lf != std::string::npos; lf = pending.find('\n', start)) {
    // Exactly 32768 bytes pass, 32769 do not. The line feed itself is not counted.
    if (lf - start > LINE_LIMIT) {
      disconnect_feed("a line over the limit");
      return;
    }
    apply(engine::utf8_repair(std::string_view(pending).substr(start, lf - start)));
    // Handling a line may close the link, which empties `pending`; `start` would then point past
    // its end.
    if (!processing_) return;
    last = engine::ticks_msec();
    start = lf + 1;
    if (slice.passed()) break;
  }
  // All handled lines are removed in one go, so the remaining bytes are moved once a frame and not
  // once a line.
  pending.erase(0, start);
  // The limit is on text without a line feed: the tail after the last complete line.
  const size_t last_lf = pending.rfind('\n');
  // Because this tail may not pass 32768 bytes, a full buffer of 65536 must contain a line feed.
  // The loop can therefore always free some room, and reading cannot stall on one endless line.
  const size_t tail = last_lf == std::string::npos ? pending.size() : pending.size() - last_lf - 1;
  if (tail > LINE_LIMIT) {
    disconnect_feed("a line over the limit");
    return;
  }
  if (engine::ticks_msec() - last > SILENCE_MS) {
    disconnect_feed("no line for " + std::to_string(SILENCE_MS) + " ms");
  }
}

void city_feed::apply(const std::string& frame) {
  if (!frame.empty() && frame[0] == '@') {
    deliver(frame.substr(1));
    return;
  }
  // A host may repeat its state as a sign of life: the repeat costs no parsing here, yet
  // `desktop_frame` still counts it against the silence limit.
  if (frame == cache) return;
  const std::optional<engine::Json> parsed = engine::json_parse(frame);
  if (!parsed || !parsed->is_array() || parsed->size() < 2 || parsed->size() > 3) return;
  const std::optional<double> music = engine::json_number((*parsed)[0]);
  if (!music || (*music != -1.0 && *music != 0.0 && *music != 1.0)) return;
  if (!(*parsed)[1].is_array()) return;
  // Stored only after all checks, so a refused frame never replaces the last accepted one. For
  // example `[1,[]]` is stored, while `[2,[]]` is not, since 2 is no music state.
  cache = frame;
  if (phone != nullptr) phone->music = static_cast<int>(*music);
  if (minimap != nullptr) minimap->replace_marks(engine::json_write((*parsed)[1]));
  if (parsed->size() == 3) open_once((*parsed)[2]);
  if (phone != nullptr) phone->queue_redraw();
}

// Everything the host supplied is withdrawn: wallet, album, room, music and marks. There is no
// reconnect, as the key is overwritten and processing ends here.
void city_feed::disconnect_feed(std::string_view why) {
  if (!why.empty()) {
    std::fprintf(stderr, "The host link is closed: %.*s\n", static_cast<int>(why.size()), why.data());
  }
  if (phone != nullptr) phone->pocket.clear();
  if (drive* g = game()) {
    g->lens->forget();
    g->party.stop(false);
  }
  connected = false;
  forget_key();
  pipe.close();
  pending.clear();
  // Sent through the normal path, so music becomes -1 and the marks are emptied just as if the
  // host had sent it. With only two elements it cannot trigger a start description.
  apply(std::string(DROPPED_FRAME));
  processing_ = false;
  set_process(false);
}

// ---- routed lines and outbound ----------------------------------------------------------------

void city_feed::deliver(const std::string& line) {
  const Route route = route_of(line);
  drive* g = game();
  switch (route.to) {
    case Route::To::pressure:
      apply_pressure(route.level);
      break;
    case Route::To::wallet:
      if (phone != nullptr) phone->pocket.receive(line);
      if (route.empty_album && g != nullptr) g->lens->forget();
      break;
    case Route::To::room:
      if (g != nullptr) g->party.receive(line);
      break;
  }
}

void city_feed::apply_pressure(const engine::Json& value) {
  const std::optional<double> level = engine::json_number(value);
  if (!level || (*level != 0.0 && *level != 1.0 && *level != 2.0 && *level != 3.0)) return;
  if (drive* g = game()) g->power.set_system(static_cast<int>(*level), g->viewport());
}

// Printable ASCII passes through unparsed, whether or not it is JSON. Anything else must parse as
// JSON to be rewritten; if it does not, the line is dropped.
std::optional<std::string> city_feed::outbound(const std::string& line) const {
  bool plain = true;
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) plain = false;
  }
  if (plain) return line;
  // Russian names and notices go out as \u escapes, and a raw line feed can never split a line.
  const std::optional<engine::Json> parsed = engine::json_parse(line);
  if (!parsed) return std::nullopt;
  return engine::json_write(*parsed);
}

void city_feed::room_command(const std::string& line) {
  const std::optional<std::string> text = outbound(line);
  if (!text) return;
  if (web()) {
    page_.call_text("citySendRoom", *text);
  } else if (connected) {
    std::string framed = *text;
    // Added after `outbound`, which would count a line feed as unprintable. Lines given before the
    // pipe is connected are dropped, not queued.
    framed.push_back('\n');
    pipe.write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(framed.data()), framed.size()));
  }
}

void city_feed::toggle() {
  if (web()) {
    page_.call("cityToggle");
  } else if (connected) {
    const uint8_t byte = TOGGLE_BYTE;
    pipe.write(std::span<const uint8_t>(&byte, 1));
  }
}

// ---- the start description --------------------------------------------------------------------

void city_feed::open_web_entry() {
  if (!web() || opened) return;
  const engine::PageValue overview = page_.read("cityOverview");
  if (!overview.is_text()) return;
  const std::optional<engine::Json> entry = engine::json_parse(overview.text);
  if (entry) open_once(*entry);
}

void city_feed::open_once(const engine::Json& entry) {
  drive* g = game();
  // `opened` is set only once the form is known to be valid, so a malformed description does not
  // use up the single chance and a later one can still apply.
  if (opened || g == nullptr) return;
  const Entry e = read_entry(entry, g->map_tab, static_cast<int>(coast::SPOTS.size()));
  if (e.form == Entry::Form::invalid) return;
  opened = true;
  // Indexed by the value of `Entry::Form`, so the order must match that enum: landing is 3 and
  // gives "landing". A new form needs its name at the same position.
  static constexpr std::array<std::string_view, 5> FORMS{"none", "reveal", "span", "landing", "other"};
  opened_as = std::string(FORMS[static_cast<size_t>(e.form)]);
  if (e.form == Entry::Form::landing) opened_as += ":" + e.action;
  city::vista& map = *g->vista;
  // The career comes with the entry whether it lands or only opens the in-game map.
  if (e.form == Entry::Form::landing && e.place_in_range && e.snapshot) g->career.restore(*e.snapshot);
  // Outside the arrival overview only the point is used, to open the in-game map; with `--arrival`
  // not even that. The entry still counts as opened, so it is not applied later.
  if (!map.arriving) {
    if (!has_option(g->services().arguments, "--arrival")) map.open(e.point);
    return;
  }
  map.begin(e.point);
  switch (e.form) {
    case Entry::Form::reveal:
      map.reveal_survey();
      break;
    case Entry::Form::span: {
      const float longer = std::max(map.size.x, map.size.y);
      // A map screen with no size yet has no scale to move to.
      if (longer > 0.0f) map.move_to(e.point, static_cast<float>(e.span / static_cast<double>(longer)));
      break;
    }
    case Entry::Form::landing:
      // With a place out of range the map has begun at the point, but no place is chosen and no
      // action runs.
      if (!e.place_in_range) break;
      map.focus = e.point;
      if (e.place >= 0) map.choose_place(e.place);
      // Only the map knows "home" as "residence"; `opened_as` keeps the word the host sent.
      map.action(e.action == "home" ? "residence" : e.action);
      break;
    case Entry::Form::other:
    case Entry::Form::invalid:
      break;
  }
}

std::string city_feed::host_report() {
  const bool linked = web() ? page_.read("cityPressure").is_number() : connected;
  std::string marks_text = minimap != nullptr ? minimap->sources : std::string();
  if (web()) {
    const engine::PageValue page_marks = page_.read("cityMarkers");
    marks_text = page_marks.is_text() ? page_marks.text : std::string();
  }
  const std::optional<engine::Json> marks = engine::json_parse(marks_text);
  size_t count = 0;
  std::string first = "-";
  if (marks && marks->is_array()) {
    count = marks->size();
    if (!marks->empty() && (*marks)[0].is_array() && (*marks)[0].size() >= 3) {
      const engine::Json& m = (*marks)[0];
      first = engine::json_write(m[0]) + "," + engine::json_write(m[1]) + "," + engine::json_write(m[2]);
    }
  }
  const drive* g = game();
  // Power saving wins over high refresh: with both set the rate is 20. It is 0 only when there is
  // no game.
  const int rate = g == nullptr ? 0 : g->power.saver ? 20 : g->power.high_refresh ? 60 : 30;
  std::string line = "CITY HOST linked=";
  line += linked ? "1" : "0";
  line += " entry=" + (opened ? opened_as : std::string("none"));
  line += " marks=" + std::to_string(count) + " first=" + first;
  line += " music=" + std::to_string(phone != nullptr ? phone->music : -1);
  line += " rate=" + std::to_string(rate);
  return line;
}

// ---- the web page -----------------------------------------------------------------------------

void city_feed::web_frame(double dt) {
  drive* g = game();
  if (g == nullptr) return;
  if (scene_switch(*g)) return;

  engine::MainLoop& loop = g->services().loop;
  // Only an explicit false hides the game, so a page that does not set the member counts as
  // visible.
  const bool hidden = page_.read("cityVisible").is_false();
  // Acts on a difference from the loop's own state, so it also ends the pause that `scene_switch`
  // set, once the page has withdrawn the switch.
  if (hidden != loop.paused()) {
    g->clear_controls();
    loop.set_paused(hidden);
    if (!hidden && g->map_tab) g->power.wake_map();
    loop.set_render_loop_enabled(!hidden);
  }
  if (hidden) return;

  web_delay -= dt;
  if (preparing || web_delay > 0.0) return;
  // Restarted from the full interval, not from the overshoot, so polls are never closer than this.
  // At 60 frames a second 0.06 s means every fourth frame: three frames make 0.05, four make
  // 0.067.
  web_delay = g->party.joined ? ROOM_POLL : IDLE_POLL;

  apply_pressure(engine::Json(page_number(page_.read("cityPressure")).value_or(-1.0)));
  if (page_.read("cityMemoryWarning").is_true()) {
    // Withdrawn before it is acted on, and also when the game has not started, so one warning is
    // handled at most once.
    page_.write("cityMemoryWarning", engine::PageValue::of(false));
    // A game whose start-up did not finish has nothing to trim.
    if (g->started) g->memory_warning();
  }
  // The cap bounds the work of one poll. The loop ends early when the page has no further line.
  for (int i = 0; i < ROOM_LINES; ++i) {
    const std::optional<std::string> line = page_.call("cityNextRoom");
    if (!line) break;
    deliver(engine::utf8_repair(*line));
  }
  if (!opened) open_web_entry();
  if (page_.read("cityPreparing").is_true()) page_.call("cityFinish");
  const std::optional<double> audio = page_number(page_.read("cityAudio"));
  if (audio && (*audio == -1.0 || *audio == 0.0 || *audio == 1.0) && phone != nullptr &&
      static_cast<int>(*audio) != phone->music) {
    phone->music = static_cast<int>(*audio);
    phone->queue_redraw();
  }
}

void city_feed::keep_district(engine::SceneTree& scene, const city::town& district) {
  // A copy shares the resource and the texture caches.
  scene.set_persistent(std::string(DISTRICT_ENTRY), std::make_shared<city::town>(district));
}

std::shared_ptr<const city::town> city_feed::take_district(engine::SceneTree& scene) {
  // The cast is unchecked, so nothing but `keep_district` may store under this name. The pointer
  // is taken before the entry is cleared, which keeps the district alive for the caller.
  auto kept = std::static_pointer_cast<const city::town>(scene.persistent(std::string(DISTRICT_ENTRY)));
  scene.set_persistent(std::string(DISTRICT_ENTRY), nullptr);
  return kept;
}

// A switch counts once per rise of `citySwitching`: seeing it not true arms the link, and a failed
// reload disarms it. While a reload is pending, the first test ends every frame here so that
// nothing else is polled.
bool city_feed::scene_switch(drive& g) {
  if (switch_pending_) return true;
  if (!page_.read("citySwitching").is_true()) {
    switch_armed_ = true;
    return false;
  }
  // After a failed reload, or in a scene that a switch brought in, the page must first clear the
  // switch before a new one counts; until then this game goes on.
  if (!switch_armed_) return false;
  // An overview on the page describes the scene to build, so the reload can start. Without one the
  // game just pauses, and this test runs again on later frames until the text arrives or the
  // switch is withdrawn.
  if (page_.read("cityOverview").is_text()) {
    begin_switch(g);
  } else {
    engine::MainLoop& loop = g.services().loop;
    loop.set_paused(true);
    loop.set_render_loop_enabled(false);
  }
  return true;
}

void city_feed::begin_switch(drive& game_) {
  drive* g = &game_;
  engine::MainLoop& loop = g->services().loop;
  engine::SceneTree* scene = &loop.tree();
  g->clear_controls();
  loop.set_paused(false);
  // Kept only when start-up has finished, so a half-built district is not handed to the next
  // scene.
  if (g->started) keep_district(*scene, g->town);
  std::function<std::unique_ptr<engine::Node>()> make = world;
  if (!make) {
    make = [services = g->services()] { return std::make_unique<drive>(services); };
  }
  // The old scene, this link included, is freed by the reload; that must not happen inside the
  // tree's walk over its nodes, so the reload runs once this frame has been drawn.
  loop.set_render_loop_enabled(true);
  switch_pending_ = true;
  std::weak_ptr<city_feed*> self = self_;
  engine::PageBridge* page = &page_;
  // After a successful reload this link no longer exists, so the callback uses only its captures
  // and returns at once. On failure it drops the kept district, tells the page, and disarms the
  // switch so that the same report does not start another reload.
  scene->call_after_next_frame([self, scene, page, make] {
    if (scene->reload_current_scene(make)) return;
    scene->set_persistent(std::string(DISTRICT_ENTRY), nullptr);
    page->call("cityFailure");
    if (const std::shared_ptr<city_feed*> alive = self.lock(); alive && *alive != nullptr) {
      (*alive)->switch_pending_ = false;
      (*alive)->switch_armed_ = false;
    }
  });
}

// Each call covers one drawn frame; `prepared` calls it again for as long as the picture is not
// ready.
void city_feed::arm_prepared() {
  drive* g = game();
  if (g == nullptr) return;
  std::weak_ptr<city_feed*> self = self_;
  g->services().loop.tree().call_after_next_frame([self] {
    if (const std::shared_ptr<city_feed*> alive = self.lock(); alive && *alive != nullptr)
      (*alive)->prepared();
  });
}

void city_feed::prepared() {
  drive* g = game();
  if (g == nullptr || !preparing) return;
  const city::vista& map = *g->vista;
  if (!map.arriving) ++street_draws;
  // Outside the arrival overview two drawn frames are needed: the first call counts 1 and waits,
  // the second counts 2 and may finish. An outstanding entry or map request extends the wait in
  // either case.
  if (map.waiting_for_entry || !map.requested.empty() || (!map.arriving && street_draws < 2)) {
    arm_prepared();
    return;
  }
  preparing = false;
  // Makes the next frame poll at once instead of waiting out an old interval.
  web_delay = 0.0;
}

}  // namespace city
