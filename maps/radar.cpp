/*
 * Runs the minimap, the route guidance and the status texts of the player's jobs. setup prepares
 * the street index and the courier line, tick refreshes the state, and draw only reads it. Each
 * update first takes the subject's position, then steps the walk job, reads the page's marks, and
 * last guides the route and places the tags, since later steps use what earlier ones set. The
 * courier run and the walk exclude each other, and navigate refuses a route during either. The
 * status line, its timer and the road beacon are shared by all of them.
 */
#include "maps/radar.h"

#include <algorithm>
#include <cmath>

#include "core/town.h"
#include "core/vlad.h"
#include "engine/data/json.h"
#include "engine/data/number_text.h"
#include "engine/data/utf8.h"
#include "friends/party.h"

namespace city {

using engine::vec2;
using engine::vec3;
using engine::vec4;

namespace {

constexpr std::string_view DISC = "112637db";
constexpr std::string_view RIM = "f3fcff70";
constexpr std::string_view ROADS = "afccdc78";
constexpr std::string_view STOP_FILL = "132538";
constexpr std::string_view CAR_FILL = "112637eb";
constexpr std::string_view OUTLINE = "071423";
constexpr int RIM_SEGMENTS = 92;
constexpr float STATUS_OUTLINE = 6.0f;
constexpr float TAG_OUTLINE = 5.0f;
constexpr vec2 STATUS_SIZE{416.0f, 51.0f};
constexpr vec2 TAG_SIZE{202.0f, 40.0f};
constexpr vec2 TAG_ROOM{151.0f, 33.0f};  // a tag keeps this far from one placed before, both ways

// An infinite vector stands for "none" in goal, promenade, entrance, tracked and parked, so the
// finite tests also answer whether one is set.
bool finite2(vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}
bool finite3(const vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A projected point moved in along its direction to at most `r` from the centre.
vec2 clamped(vec2 p, float r) {
  // Dividing only when l > r keeps a zero vector out of the division. For example (30, 40) with r
  // = 25 has length 50 and becomes (15, 20).
  const float l = glm::length(p);
  return l > r ? p * (r / l) : p;
}

std::string whole_metres(float metres) {
  return engine::format_int(engine::round_to_int(static_cast<double>(metres)).value_or(0));
}

int font_of(float size) {
  return static_cast<int>(engine::round_to_int(static_cast<double>(size)).value_or(1));
}

// Flooring gives negative coordinates their own cells: x = -10 falls in cell -1 and x = 10 in cell
// 0, where truncation would merge them.
std::pair<int, int> cell_of(vec2 p) {
  return {engine::floor_to_int(static_cast<double>(p.x) / radar::CELL),
          engine::floor_to_int(static_cast<double>(p.y) / radar::CELL)};
}

std::unique_ptr<speed_line> hud_text(float outline) {
  auto label = std::make_unique<speed_line>();
  label->mouse_filter = engine::MouseFilter::ignore;
  label->outline = outline;
  label->outline_color = engine::Color::hex(OUTLINE);
  label->color = engine::Color::hex(radar::MINT);
  return label;
}

}  // namespace

// The labels are made here but wait in unplaced_ until setup finds a parent to hold them. status
// and events keep plain pointers, which stay valid because moving a unique_ptr does not move the
// node.
radar::radar() : engine::CanvasItem("radar") {
  mouse_filter = engine::MouseFilter::ignore;
  auto text = hud_text(STATUS_OUTLINE);
  text->set_name("radar_status");
  status = text.get();
  unplaced_.push_back(std::move(text));
  for (size_t i = 0; i < TAGS; ++i) {
    auto tag = hud_text(TAG_OUTLINE);
    std::string name = "radar_tag_";
    name += std::to_string(i);
    tag->set_name(name);
    tag->visible = false;
    events[i] = tag.get();
    unplaced_.push_back(std::move(tag));
  }
}

// The camera is kept by address, so it must outlive its use here. Without a parent the labels stay
// in unplaced_, and a later call can still place them.
void radar::setup(const std::vector<vec3>& district_streets, const engine::Curve3D& path,
                  const vec3& start, const engine::ShaderMaterialRef& road, engine::Camera& camera,
                  std::function<float(const vec3&)> height_at) {
  // 1. The street index: each segment under the 240 m cell of its midpoint.
  streets.clear();
  for (const StreetSegment s : Records<StreetSegment>(district_streets)) {
    if (s.kind() < 1 || !finite2(s.a()) || !finite2(s.b())) continue;
    // Filing a segment once, by its midpoint, means that drawing neighbouring cells never draws it
    // twice.
    streets[cell_of((s.a() + s.b()) * 0.5f)].push_back({s.a(), s.b(), s.kind()});
  }
  // 2. The courier line, from the ring point nearest the raised start on; the ring is closed, so
  // offsets past its end go on from its start.
  line.clear();
  checkpoints.clear();
  const float length = path.length();
  // A ring this short or a start that is not finite leaves the line empty; courier_step and
  // draw_courier then return early.
  if (length > 1.0f && finite3(start)) {
    const double from = path.closest_offset(start + vec3(0.0f, RING_LIFT, 0.0f));
    for (int i = 0; i < LINE_POINTS; ++i) {
      // Wraps past the closing point: on a ring of 1000 m, a point 30 m on from offset 990 is
      // sampled at 20. The look-ahead below wraps the same way, so the direction holds across the
      // seam.
      const double at = engine::fmod_pos(from + static_cast<double>(LINE_STEP) * i, length);
      const vec3 p = path.sample(static_cast<float>(at));
      const vec3 ahead = path.sample(static_cast<float>(engine::fmod_pos(at + 1.0, length)));
      const float l = glm::length(ahead - p);
      const vec3 d = l > 1e-6f ? (ahead - p) / l : vec3(0.0f);
      // Moves the point sideways off the ring's centre line, to the right of travel for a positive
      // LINE_SIDE: heading along +x it moves towards +z. Where no direction was found, d is zero
      // and the point stays put.
      const vec3 moved = p - vec3(d.z, 0.0f, -d.x) * LINE_SIDE;
      line.emplace_back(moved.x, moved.z);
      // Index 0 is the start and no checkpoint, so checkpoint k is line point CHECKPOINT_EVERY *
      // (k + 1). courier_step and draw_courier count on this relation.
      if (i > 0 && i % CHECKPOINT_EVERY == 0) checkpoints.push_back(moved);
    }
  }
  road_ = road;
  camera_ = &camera;
  height_at_ = std::move(height_at);
  // Must follow the assignment of road_, because set_beacon does nothing without a material.
  set_beacon(vec4(0.0f));
  // The status line and the tags stand beside the minimap, unscaled by it.
  if (engine::Node* layer = parent()) {
    for (std::unique_ptr<engine::Node>& n : unplaced_) layer->add_child(std::move(n));
    unplaced_.clear();
  }
}

void radar::layout(vec2 screen, float factor, float top) {
  // Bad measures leave the previous layout in force; a zero scale would later be a divisor in
  // place_pin.
  if (!finite2(screen) || !std::isfinite(factor) || !(factor > 0.0f)) return;
  screen_ = screen;
  scale_ = factor;
  // The origin is the disc's centre; the disc scales with the heads-up layer. The screen's shape
  // tells portrait, since a narrow portrait screen scales the layer below 1; a low landscape screen
  // scales it too, from (102, 154) at full size.
  const bool portrait = screen.y > screen.x;
  position2d =
      portrait ? vec2(102.0f * factor, top + 157.0f * factor) : vec2(102.0f * factor, top + 130.0f * factor);
  scale2d = vec2(factor);
  status->font_size = static_cast<float>(font_of(16.0f * factor));
  // 208 is half of the 416 status width, which centres the line on the screen at any factor.
  status->set_rect(
      engine::Rect2(vec2(screen.x * 0.5f - 208.0f * factor, top + 41.0f * factor), STATUS_SIZE * factor));
  // Tags get only their size here; place_tags gives them a position at the next update.
  for (speed_line* tag : events) {
    tag->font_size = static_cast<float>(font_of(15.0f * factor));
    tag->size = TAG_SIZE * factor;
    tag->queue_redraw();
  }
  queue_redraw();
}

// ---- routing ----------------------------------------------------------------------------------

bool radar::navigate(vec2 end, vec3 mark, int64_t friend_of) {
  // 1, 2.
  if (mission || walk.active || atlas == nullptr || !finite2(end)) return false;
  // Planned before any member changes, so a failed search leaves the current route as it was.
  std::vector<vec2> path = atlas->directions(here, end, on_deck);
  if (path.empty()) return false;
  // 3.
  friend_id = friend_of;
  route = std::move(path);
  distances.assign(route.size(), 0.0f);
  distances.back() = glm::length(end - route.back());
  // Filled from the back, so distances[i] holds the metres from node i to the goal. Nodes at 0,
  // 100 and 150 m on a straight line with the goal at 170 give 170, 70 and 20. A route of one node
  // skips the loop.
  for (size_t i = route.size() - 1; i-- > 0;)
    distances[i] = glm::length(route[i + 1] - route[i]) + distances[i + 1];
  // A new route starts without a walking leg; guide saves the old one before a replan and puts it
  // back afterwards.
  promenade = vec2(engine::INF);
  goal = end;
  tracked = mark;
  guiding_event = finite3(mark) && mark == entry_event;
  leg = 0;
  result_time = 0.0;
  // Gives the player time to get onto the new route before guide may plan again.
  reroute = REPLAN_WAIT;
  return true;
}

// Returns to "no route". It also clears the status line when no job runs, so callers that want to
// show a result must call say after it, not before.
void radar::cancel_route() {
  guiding_event = false;
  friend_id = 0;
  goal = vec2(engine::INF);
  promenade = vec2(engine::INF);
  tracked = vec3(engine::INF);
  route.clear();
  distances.clear();
  leg = 0;
  // During a job the beacon and the status line belong to that job and are left alone.
  if (!mission && !walk.active) {
    set_beacon(vec4(0.0f));
    say("");
  }
  queue_redraw();
}

void radar::begin_event_route() {
  if (!finite3(entry_event) || !foot || finite2(goal) || mission || walk.active) return;
  // Only the wish is recorded here. With guiding_event set and goal still unset, preparing_event
  // is true, and tick builds the street graph in slices before it calls navigate.
  tracked = entry_event;
  guiding_event = true;
  say("Строим маршрут к событию");
}

bool radar::preparing_event() const {
  return guiding_event && !finite2(goal);
}

// The straight way to the current node plus the tabled rest: 30 m from a node whose entry is 70
// gives 100. A missing or mismatched table gives 0.
float radar::route_metres() const {
  if (route.empty() || distances.size() != route.size()) return 0.0f;
  const size_t i = static_cast<size_t>(std::clamp(leg, 0, static_cast<int>(route.size()) - 1));
  return glm::length(here - route[i]) + distances[i];
}

void radar::guide() {
  if (!finite2(goal)) return;
  const float to_goal = glm::length(here - goal);
  const bool walk_on = finite2(promenade);
  // 1. Arrival (a deck above the goal is not the goal).
  if (to_goal < ARRIVAL && !on_deck && !walk_on) {
    // The order matters, as cancel_route would wipe the text and its timer.
    cancel_route();
    say("На месте", RESULT_SECONDS);
    return;
  }
  // 2. The walking leg.
  if (walk_on && (foot || to_goal < ARRIVAL)) {
    // The road guidance goes dark because the rest of the way is walked. A driver near the goal is
    // told to park, and the route is kept until the player is on foot.
    set_beacon(vec4(0.0f));
    const float to_walk = glm::length(here - promenade);
    if (foot && to_walk < WALK_ARRIVAL) {
      cancel_route();
      say("На месте", RESULT_SECONDS);
    } else {
      say(foot ? "Пешком  ·  " + whole_metres(to_walk) + " м" : "Припаркуйся и выйди");
    }
    return;
  }
  if (route.empty() || distances.size() != route.size()) return;
  // 3. On to the next node while it is the nearer one.
  const int last = static_cast<int>(route.size()) - 1;
  leg = std::clamp(leg, 0, last);
  // With nodes at 0, 50 and 120 m and the player at 30, node 1 is nearer (20 < 30) and node 2 is
  // not (90 > 20), so leg stops at 1. It never steps back; only a new or cancelled route resets
  // it.
  while (leg < last && glm::length(route[static_cast<size_t>(leg) + 1] - here) <
                           glm::length(route[static_cast<size_t>(leg)] - here)) {
    ++leg;
  }
  // 4. Off the route for long enough: plan again from here, keeping the walk after the drive.
  reroute -= UPDATE;
  // guide runs once per update, hence the countdown by UPDATE. The distance is measured to the
  // current node, not to the line between nodes.
  if (reroute <= 0.0 && glm::length(here - route[static_cast<size_t>(leg)]) > OFF_ROUTE) {
    // navigate clears promenade, so it is saved first. Goal, mark and friend are passed by value,
    // since navigate overwrites those same members.
    const vec2 walk_to = promenade;
    if (navigate(goal, tracked, friend_id)) {
      promenade = walk_to;
      ++replans;
    } else {
      reroute = REPLAN_RETRY;
    }
  }
  // 5. The road shader's guidance: the next node and the way to it (none at the last node).
  const size_t at = static_cast<size_t>(leg);
  // A replan may just have replaced the route and set leg to 0, so the indices are taken afresh
  // and last is no longer used.
  const size_t next = std::min(at + 1, route.size() - 1);
  const vec2 way = route[next] - route[at];
  const float l = glm::length(way);
  const vec2 dir = l > 1e-4f ? way / l : vec2(0.0f);
  set_beacon(vec4(route[next].x, route[next].y, dir.x, dir.y));
  // 6.
  const char* caption = leg == static_cast<int>(route.size()) - 1 ? "Пешком"
                        : guiding_event                           ? "К событию"
                                                                  : "Маршрут";
  say(std::string(caption) + "  ·  " + whole_metres(route_metres()) + " м");
}

// ---- marks --------------------------------------------------------------------------------------

void radar::replace_marks(const std::string& text) {
  // Remembered even when the text turns out malformed, so symbols does not parse the same text
  // again at each update. A malformed or oversized text empties the list.
  sources = text;
  marks.clear();
  entry_event = vec3(engine::INF);
  // A name with broken UTF-8 is one malformed element among good ones, not a malformed text.
  const std::optional<engine::Json> parsed =
      text.size() <= MARKS_TEXT_LIMIT ? engine::json_parse(engine::utf8_repair(text)) : std::nullopt;
  if (parsed && parsed->is_array()) {
    for (const engine::Json& e : *parsed) {
      if (marks.size() >= MARKS) break;
      if (!e.is_array() || (e.size() != 3 && e.size() != 4)) continue;
      std::array<double, 4> n{};
      bool numbers = true;
      for (size_t i = 0; i < e.size() && numbers; ++i) {
        const std::optional<double> v = engine::json_number(e[i]);
        numbers = v.has_value();
        if (v) n[i] = *v;
      }
      const double x = n[0], z = n[1], kind = n[2];
      // Written as negated range tests so that NaN fails them too.
      if (!numbers || !(x >= X_MIN && x <= X_MAX) || !(z >= Z_MIN && z <= Z_MAX)) continue;
      if (!(kind >= 0.0 && kind <= 3.0) || std::floor(kind) != kind) continue;
      // The y of a mark is its kind, not a height. The entry [120, -40, 1, 1] becomes (120, 1,
      // -40) and, through its fourth number, the event to enter.
      const vec3 mark(static_cast<float>(x), static_cast<float>(kind), static_cast<float>(z));
      if (e.size() == 4) {
        // A fourth number is accepted only as 1 on a mark of kind 1; otherwise the whole entry is
        // dropped. If several qualify, the last one is the event.
        if (kind != 1.0 || n[3] != 1.0) continue;
        entry_event = mark;
      }
      marks.push_back(mark);
    }
  }
  if (guiding_event && tracked != entry_event) {
    // The event went or moved.
    cancel_route();
    say("Событие недоступно", RESULT_SECONDS);
  } else if (finite3(tracked) && std::find(marks.begin(), marks.end(), tracked) == marks.end()) {
    // Another tracked mark that left the list ends its route without a message.
    cancel_route();
  }
  // Tags may show marks that are gone, so they stay hidden until place_tags runs again.
  for (speed_line* tag : events) tag->visible = false;
  if (marks_changed) marks_changed();
  queue_redraw();
}

void radar::symbols() {
  if (page == nullptr || !page->has_page()) return;
  const engine::PageValue value = page->read("cityMarkers");
  // Comparing with the last text taken makes an unchanged list cost no parsing and no redraw.
  if (!value.is_text() || value.text == sources) return;
  replace_marks(value.text);
  if (phone != nullptr) phone->queue_redraw();
  page->set_body_attribute("data-symbols", std::to_string(marks.size()));
}

engine::Color radar::tint(int kind) {
  return engine::Color::hex(
      KINDS[static_cast<size_t>(std::clamp(kind, 0, static_cast<int>(KINDS.size()) - 1))].colour);
}

// Whether the mark's tag could stand in the middle of the screen at any ground height the query
// can answer: the ground ray is the dearest part of a tag, and most marks lie behind the camera or
// off to the sides. The anchors of all heights form a vertical segment; where both of its ends lie
// behind the camera, or project beyond one edge of the window, so does every anchor between them.
bool radar::could_show(const vec3& mark, float distance) const {
  // The lift and the window edges below must match place_tags, or marks it would show are dropped
  // here. At 100 m the lift is 2.5 + 4.5 = 7 m.
  const float lift = 2.5f + 0.045f * distance;
  const vec3 low(mark.x, LOWEST_GROUND + lift, mark.z), high(mark.x, HIGHEST_GROUND + lift, mark.z);
  const bool low_behind = camera_->is_position_behind(low), high_behind = camera_->is_position_behind(high);
  if (low_behind && high_behind) return false;
  // With one end behind the camera the projected segment cannot be judged, so the mark goes on to
  // the exact test.
  if (low_behind || high_behind) return true;
  const vec2 a = camera_->unproject_position(low, screen_), b = camera_->unproject_position(high, screen_);
  const vec2 lo(0.21f * screen_.x, 0.24f * screen_.y), hi(0.79f * screen_.x, 0.68f * screen_.y);
  return !((a.x < lo.x && b.x < lo.x) || (a.x > hi.x && b.x > hi.x) || (a.y < lo.y && b.y < lo.y) ||
           (a.y > hi.y && b.y > hi.y));
}

void radar::place_tags() {
  size_t placed = 0;
  std::array<vec2, TAGS> points{};
  const bool can = camera_ != nullptr && height_at_ && screen_.x > 0.0f && screen_.y > 0.0f;
  // Marks are served in list order, not by distance: an earlier mark keeps its place and a later
  // one that crowds it is skipped.
  for (size_t m = 0; can && m < marks.size() && placed < TAGS; ++m) {
    const vec3& mark = marks[m];
    const float distance = glm::length(vec2(mark.x, mark.z) - here);
    if (!(distance <= TAG_REACH)) continue;
    if (!could_show(mark, distance)) continue;
    const float ground = height_at_(mark);  // the kind number as the query height
    const vec3 anchor(mark.x, ground + 2.5f + 0.045f * distance, mark.z);
    if (!finite3(anchor) || camera_->is_position_behind(anchor)) continue;
    const vec2 p = camera_->unproject_position(anchor, screen_);
    if (!(p.x >= 0.21f * screen_.x && p.x <= 0.79f * screen_.x && p.y >= 0.24f * screen_.y &&
          p.y <= 0.68f * screen_.y))
      continue;
    bool crowded = false;
    for (size_t i = 0; i < placed; ++i) {
      // Both gaps must be too small. At scale 1, tags 140 apart across and 20 apart in height
      // collide; 160 across is enough at any height.
      crowded = crowded || (std::fabs(p.x - points[i].x) < TAG_ROOM.x * scale_ &&
                            std::fabs(p.y - points[i].y) < TAG_ROOM.y * scale_);
    }
    if (crowded) continue;
    const int kind = static_cast<int>(mark.y);
    speed_line& tag = *events[placed];
    tag.set_text(std::string(KINDS[static_cast<size_t>(kind)].tag) + " · " + whole_metres(distance) + " м");
    tag.color = tint(kind);
    tag.position2d = p - tag.size * 0.5f;
    tag.visible = true;
    tag.queue_redraw();
    points[placed++] = p;
    // A tag over the door pin hides the pin: the pin is drawn in minimap units.
    if (finite2(entrance)) {
      // Turns the pin from minimap units back into screen units, the reverse of the last step in
      // place_pin. This needs the entrance already set by walk_step in the same update.
      const vec2 pin = position2d + entrance * scale_;
      if (std::fabs(pin.x - p.x) < 104.0f * scale_ && std::fabs(pin.y - p.y) < 27.0f * scale_) {
        entrance = vec2(engine::INF);
      }
    }
  }
  for (size_t i = placed; i < TAGS; ++i) events[i]->visible = false;
}

// ---- update cycle -------------------------------------------------------------------------------

void radar::tick(double dt, engine::Node* subject, engine::Node* car, bool walking, bool can_visit, bool still) {
  // A broken frame time counts as no time, so it cannot spoil the clocks.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // 1. The courier run, or a result text runs out.
  if (mission) {
    // Stepped each frame rather than each update, so the run's clock and its checkpoints do not
    // wait for UPDATE.
    courier_step(dt, car != nullptr ? car : subject, walking);
  } else if (result_time > 0.0) {
    result_time -= dt;
    if (result_time <= 0.0) say("");
  }
  // 2. The street graph for the event route, a slice a step; once it is complete, update at once.
  if (preparing_event() && atlas != nullptr && atlas->prepare_graph(EVENT_BUDGET_USEC)) last_update = 0.0;
  // 3.
  last_update -= dt;
  // last_update counts down to the next update. Setting it to 0, as toggle_walk does, forces one
  // at the next tick.
  if (last_update > 0.0) return;
  // Set, not added to, so one long frame causes one update and no burst of catching up.
  last_update = UPDATE;
  // 4.
  if (subject != nullptr) {
    const engine::Transform3D t = subject->global_transform();
    // A position that is not finite keeps the last good one, while a bad direction gives a zero
    // nose, with which project puts every point at the centre.
    if (finite3(t.origin)) here = vec2(t.origin.x, t.origin.z);
    const vec3 forward = t.basis[2];
    nose = finite3(forward) ? vec2(forward.x, forward.z) : vec2(0.0f);
  }
  const vec3 car_at = car != nullptr ? car->global_position() : vec3(engine::INF);
  parked = car != nullptr && car->visible && finite3(car_at) ? vec2(car_at.x, car_at.z) : vec2(engine::INF);
  // Set ahead of the walk job and the guidance, which both read it.
  foot = walking;
  // 5. The walk job and its door pin.
  walk_step(subject != nullptr ? subject->global_position() : vec3(engine::INF), can_visit, still);
  // 6.
  symbols();
  // 7.
  on_deck = false;
  if (subject != nullptr && deck_at) {
    const vec3 p = subject->global_position();
    // Being within 1.5 m above or below the deck counts as on it. navigate and the arrival test
    // use the answer, so it is settled before both.
    const float deck = deck_at(p);
    on_deck = std::isfinite(deck) && std::fabs(p.y - deck) <= 1.5f;
  }
  // 8. The event route, once the street graph is there.
  if (preparing_event() && (atlas == nullptr || atlas->graph() != nullptr) &&
      !navigate(vec2(tracked.x, tracked.z), tracked)) {
    // With no atlas the wait is skipped and navigate fails, so the player gets this message
    // instead of waiting without end.
    cancel_route();
    say("Нет маршрута к событию", RESULT_SECONDS);
  }
  // 9.
  guide();
  place_tags();
  queue_redraw();
}

// ---- jobs ----------------------------------------------------------------------------------------

void radar::toggle() {
  // Comes before mission flips, so the route is gone before the run takes over the beacon and the
  // status line. A running walk is stopped too, which keeps the jobs exclusive.
  cancel_route();
  if (walk.active) {
    walk.stop();
    status->color = engine::Color::hex(MINT);
    status->queue_redraw();
  }
  mission = !mission;
  elapsed = 0.0;
  checkpoint = 0;
  result_time = 0.0;
  say("");
  set_beacon(vec4(0.0f));
  queue_redraw();
}

void radar::toggle_walk(bool guided) {
  // The route is dropped even when a courier run then blocks the walk.
  cancel_route();
  if (mission) return;
  if (walk.active) {
    walk.stop();
  } else {
    walk.start(guided);
  }
  entrance = vec2(engine::INF);
  status->color = engine::Color::hex(walk.active ? GOLD : MINT);
  status->queue_redraw();
  say("");
  last_update = 0.0;
  queue_redraw();
}

void radar::courier_step(double dt, const engine::Node* car, bool walking) {
  // Until the line is complete the clock stands still. The check also keeps the line index further
  // down in bounds.
  if (checkpoints.size() != static_cast<size_t>(CHECKPOINTS) || line.size() != static_cast<size_t>(LINE_POINTS)) {
    return;
  }
  // 1.
  elapsed += dt;
  checkpoint = std::clamp(checkpoint, 0, CHECKPOINTS - 1);
  const vec3& target = checkpoints[static_cast<size_t>(checkpoint)];
  const vec3 at = car != nullptr ? car->global_position() : vec3(engine::INF);
  // Without a car or subject the distance is infinite, so no checkpoint can be reached.
  remaining = finite3(at) ? glm::length(vec2(at.x - target.x, at.z - target.z)) : engine::INF;
  // 2. A checkpoint counts from the car only.
  if (remaining < CHECKPOINT_REACH && !walking) {
    checkpoint += 1;
    if (checkpoint >= CHECKPOINTS) {
      mission = false;
      // Compared before record is lowered below; afterwards a new best could not be told from an
      // equal time.
      const bool best = elapsed < record;
      // mission is already false when the callback runs, so it sees the run as ended.
      if (completed) completed(0);
      std::string text = best ? "Рекорд" : "Доставлено";
      text += " · ";
      text += engine::format_fixed(elapsed, 1);
      text += " с";
      record = std::min(record, elapsed);
      set_beacon(vec4(0.0f));
      say(text, JOB_RESULT_SECONDS);
      queue_redraw();
      return;
    }
  }
  // 3. The beacon at the next checkpoint, along the line into it, and the status.
  const size_t into = static_cast<size_t>(CHECKPOINT_EVERY * (checkpoint + 1));
  const vec2 way = line[into] - line[into - 1];
  const float l = glm::length(way);
  const vec2 dir = l > 1e-6f ? way / l : vec2(0.0f);
  const vec3& next = checkpoints[static_cast<size_t>(checkpoint)];
  set_beacon(vec4(next.x, next.z, dir.x, dir.y));
  std::string text = "Курьер  ";
  text += std::to_string(checkpoint + 1);
  text += "/4   ·   ";
  text += whole_metres(remaining);
  text += " м   ·   ";
  text += engine::format_fixed(elapsed, 1);
  text += " с";
  say(text);
}

void radar::walk_step(const vec3& at, bool can_visit, bool still) {
  // Cleared at each update, so a pin that place_pin does not set again disappears.
  entrance = vec2(engine::INF);
  if (!walk.active) return;
  walk.track(at, can_visit, UPDATE, still);
  // track may have finished the job, so active is asked a second time. The text colour goes back
  // from gold to mint here, as toggle_walk is not involved.
  if (!walk.active) {
    status->color = engine::Color::hex(MINT);
    status->queue_redraw();
    if (completed) completed(1);
    say("Прогулка завершена  ·  3/3", JOB_RESULT_SECONDS);
    return;
  }
  if (walk.course && camera_ != nullptr) {
    // The camera looks along its negative z axis.
    const vec3 ahead = -camera_->global_transform().basis[2];
    walk.guide(vec2(ahead.x, ahead.z), here);
  }
  say(walk.caption());
  place_pin();
}

void radar::place_pin() {
  // The pin is only for a walker close to the shop. The negated comparison also refuses a distance
  // that is NaN.
  if (walk.kind < 0 || !foot || !(walk.metres <= PIN_REACH) || camera_ == nullptr || !finite3(walk.goal)) return;
  if (!(screen_.x > 0.0f && screen_.y > 0.0f) || !(scale_ > 0.0f)) return;
  const vec3 top = walk.goal + vec3(0.0f, PIN_LIFT, 0.0f);
  if (camera_->is_position_behind(top)) return;
  const vec2 p = camera_->unproject_position(top, screen_);
  if (!(p.x >= 0.21f * screen_.x && p.x <= 0.79f * screen_.x && p.y >= 0.24f * screen_.y &&
        p.y <= 0.68f * screen_.y)) {
    return;
  }
  // Without a clear_sight callback the pin is shown even if something stands in front of it.
  if (clear_sight && !clear_sight(camera_->global_position(), top)) return;
  // draw works in minimap units around the disc's centre. With the centre at (51, 85) and scale
  // 0.5, screen point (351, 185) becomes (600, 200), far outside the disc, and is drawn there.
  entrance = (p - position2d) / scale_;
}

// ---- heads-up texts, beacon ---------------------------------------------------------------------

void radar::say(const std::string& text, double seconds) {
  // The timer is set even when the text is unchanged, so repeating a result extends it. tick
  // clears a text only when a positive time runs out; with zero it stays until replaced.
  result_time = seconds;
  if (status->text() != text) status->set_text(text);
}

void radar::set_beacon(vec4 value) {
  if (road_) road_->set_param("beacon", value);
}

// ---- drawing ------------------------------------------------------------------------------------

vec2 radar::project(vec2 world) const {
  const vec2 d = world - here;
  // Turns the world so that the subject's forward points up, which is negative y. Facing +z, a
  // point RANGE metres ahead lands at (0, -RADIUS), and one as far towards +x lands at the left
  // edge.
  return vec2(nose.x * d.y - nose.y * d.x, -(nose.x * d.x + nose.y * d.y)) * (RADIUS / RANGE);
}

// The part of the line a..b (minimap units) inside the disc.
void radar::strip(engine::Canvas& canvas, vec2 a, vec2 b, engine::Color colour, float width) const {
  const vec2 d = b - a;
  const float l2 = glm::dot(d, d);
  // Drops lines too short to see, which would also make the division below unstable, and those
  // with NaN ends.
  if (!(l2 >= 0.001f)) return;
  const float l = std::sqrt(l2);
  const vec2 u = d / l;
  const float m = -glm::dot(a, u);
  const vec2 nearest = a + u * m;
  const float room = RADIUS * RADIUS - glm::dot(nearest, nearest);
  if (!(room >= 0.0f)) return;
  const float s = std::sqrt(room);
  // Keeps the overlap of the line with its chord through the disc. With radius 50, a line from
  // (-100, 30) to (100, 30) has m = 100 and s = 40, so it is drawn from 60 to 140 along, that is
  // from x = -40 to 40.
  const float from = std::max(0.0f, m - s), to = std::min(l, m + s);
  if (to > from) canvas.line(a + u * from, a + u * to, colour, width, true);
}

// Later steps paint over earlier ones, so the order sets what stays visible; the player's arrow
// comes last.
void radar::draw(engine::Canvas& canvas) {
  const engine::Color mint = engine::Color::hex(MINT);
  const engine::Color gold = engine::Color::hex(GOLD);
  // 1. The disc and its rim.
  canvas.disc(vec2(0.0f), RADIUS + 3.0f, engine::Color::hex(DISC));
  canvas.ring(vec2(0.0f), RADIUS, 1.75f, engine::Color::hex(RIM), RIM_SEGMENTS);
  // 2. Roads: the district's around the subject's cell, then the streamed sectors' nearby.
  const engine::Color ink = engine::Color::hex(ROADS);
  const auto [cx, cz] = cell_of(here);
  // Nine cells, as the subject may stand at the edge of its own.
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dz = -1; dz <= 1; ++dz) {
      const auto cell = streets.find({cx + dx, cz + dz});
      if (cell == streets.end()) continue;
      for (const Segment& s : cell->second) {
        strip(canvas, project(s.a), project(s.b), ink,
              StreetSegment::LINE_WIDTH * static_cast<float>(s.kind));
      }
    }
  }
  if (atlas != nullptr) {
    for (const auto& [id, roads] : atlas->active_roads) {
      for (const StreetSegment s : Records<StreetSegment>(roads)) {
        // Only the segment's first end is tested against the reach; strip cuts whatever leaves the
        // disc.
        if (s.kind() < 1 || !(glm::length(s.a() - here) <= ROAD_REACH)) continue;
        strip(canvas, project(s.a()), project(s.b()), ink, s.line_width());
      }
    }
  }
  // 3. The courier run.
  if (mission) draw_courier(canvas);
  // 4. The route, or on foot the walk to its end.
  if (finite2(promenade) && foot) {
    const vec2 p = clamped(project(promenade), RADIUS - 7.0f);
    canvas.ring(p, 5.0f, 2.0f, mint);
    canvas.line(vec2(0.0f), p, mint, 1.5f, true);
  } else if (finite2(goal)) {
    // Nodes already passed are left out, and at most ROUTE_SEGMENTS pieces are drawn ahead of the
    // current one.
    const size_t from = static_cast<size_t>(std::max(leg, 0));
    for (size_t i = from; i + 1 < route.size() && i < from + ROUTE_SEGMENTS; ++i) {
      strip(canvas, project(route[i]), project(route[i + 1]), mint, 3.0f);
    }
    const vec2 p = clamped(project(goal), RADIUS - 6.0f);
    canvas.ring(p, 5.0f, 2.0f, mint);
    // At the last node no route piece is left, so a straight line leads to the goal.
    if (!route.empty() && from + 1 >= route.size()) canvas.line(vec2(0.0f), p, mint, 1.5f, true);
  }
  // 5. A passenger's trip stop.
  if (finite2(passenger_stop)) {
    const vec2 p = clamped(project(passenger_stop), RADIUS - 7.0f);
    canvas.disc(p, 7.0f, engine::Color::hex(STOP_FILL));
    canvas.ring(p, 5.0f, 2.0f, gold);
    canvas.disc(p, 1.8f, gold);
  }
  // 6. The walk job's door pin, trail and shop.
  if (walk.active && walk.kind >= 0) draw_walk(canvas);
  // 7. Marks inside the disc.
  for (const vec3& m : marks) {
    const vec2 p = project(vec2(m.x, m.z));
    // Marks beyond the rim are left out, unlike the goal and the stops, which are held at the rim
    // to show a direction.
    if (glm::length(p) <= RADIUS - 4.0f) canvas.disc(p, 4.0f, tint(static_cast<int>(m.y)));
  }
  // 8. The stage's floor, off the arrow and inside the rim.
  {
    const vec2 p = project(bandstand::FLOOR);
    const float l = glm::length(p);
    if (l >= 9.0f && l <= RADIUS - 7.0f) {
      canvas.disc(p, 6.0f, engine::Color::hex("182533"));
      bandstand::symbol(canvas, p, 0.87f, engine::Color::hex(party::COLOR));
    }
  }
  // 9. The race's next gate.
  if (race != nullptr && finite2(race->marker)) {
    const vec2 p = clamped(project(race->marker), RADIUS - 7.0f);
    strip(canvas, vec2(0.0f), p, gold, 2.0f);
    canvas.ring(p, 6.0f, 3.0f, gold);
  }
  // 11. The parked car while the player walks, kept off the arrow and inside the rim.
  if (foot && finite2(parked)) {
    const vec2 p = project(parked);
    const float l = glm::length(p);
    // At distance zero there is no direction to push the symbol in, so it is skipped. A car at (3,
    // 4) has length 5 and is moved out to 16, at (9.6, 12.8).
    if (l > 0.0f) {
      const vec2 q = p * (std::clamp(l, 16.0f, RADIUS - 9.0f) / l);
      canvas.disc(q, 8.0f, engine::Color::hex(CAR_FILL));
      canvas.rect(engine::Rect2(q - vec2(5.0f, 3.0f), vec2(10.0f, 6.0f)), mint);
      canvas.disc(q + vec2(-3.2f, 3.0f), 1.8f, engine::Color());
      canvas.disc(q + vec2(3.2f, 3.0f), 1.8f, engine::Color());
    }
  }
  // 12. The player's arrow.
  canvas.polygon({vec2(0.0f, -11.0f), vec2(8.0f, 8.0f), vec2(0.0f, 4.0f), vec2(-8.0f, 8.0f)}, mint);
}

void radar::draw_courier(engine::Canvas& canvas) const {
  if (line.size() != static_cast<size_t>(LINE_POINTS)) return;
  const engine::Color mint = engine::Color::hex(MINT);
  // Starts at the checkpoint passed last, or at the line's first point for checkpoint 0, and the
  // loop runs to the line's end. Only the next checkpoint gets a ring.
  const size_t from = static_cast<size_t>(CHECKPOINT_EVERY * std::clamp(checkpoint, 0, CHECKPOINTS - 1));
  for (size_t i = from; i + 1 < line.size(); ++i) strip(canvas, project(line[i]), project(line[i + 1]), mint, 3.0f);
  const size_t next = std::min(from + CHECKPOINT_EVERY, line.size() - 1);
  canvas.ring(clamped(project(line[next]), RADIUS - 5.0f), 5.0f, 2.0f, mint);
}

void radar::draw_walk(engine::Canvas& canvas) const {
  const engine::Color gold = engine::Color::hex(GOLD);
  // The shop marker, inside the rim and clear of the arrow.
  vec2 marker = clamped(project(vec2(walk.goal.x, walk.goal.z)), RADIUS - 7.0f);
  const float l = glm::length(marker);
  // A shop at the subject's own position has no direction, so its marker goes 18 units straight
  // ahead; a nearer one is pushed out to the same distance.
  if (!(l > 1e-4f)) {
    marker = vec2(0.0f, -18.0f);
  } else if (l < 18.0f) {
    marker *= 18.0f / l;
  }
  if (finite2(entrance)) {
    canvas.disc(entrance, 9.0f, engine::Color::hex("332114ac"));
    canvas.ring(entrance, 8.0f, 2.0f, gold);
    canvas.disc(entrance, 2.0f, gold);
    if (walk.hold > 0.0) {
      // hold counts as a share of a full turn from the top: 0.25 draws a quarter of the ring.
      const float turn = static_cast<float>(std::min(walk.hold, 1.0)) * engine::TAU;
      canvas.arc(entrance, 13.0f, -engine::PI * 0.5f, -engine::PI * 0.5f + turn, 48, engine::Color::hex(MINT), 3.0f);
    }
  }
  if (walk.course) {
    // The trail starts at the player, runs to the current trail point and on through the rest, so
    // points already reached drop out.
    vec2 a(0.0f);
    const size_t n = stroll::TRAIL[static_cast<size_t>(std::clamp(walk.kind, 0, stroll::SHOPS - 1))].count;
    for (size_t i = static_cast<size_t>(std::max(walk.leg, 0)); i < n; ++i) {
      const vec2 b = project(stroll::trail_point(walk.kind, i));
      strip(canvas, a, b, gold, 2.4f);
      a = b;
    }
  } else {
    strip(canvas, vec2(0.0f), marker, gold, 1.5f);
  }
  canvas.disc(marker, 6.0f, engine::Color::hex("392f24"));
  canvas.ring(marker, 5.0f, 2.0f, gold);
}

}  // namespace city
