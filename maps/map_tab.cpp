/*
 * Links the map to the page around it and handles the pins the page puts on the map. A tick
 * fetches at most one request from the page, applies it to the map, and posts the view back when
 * its snapshot differs from the last one posted. Pins take a second path: a request replaces the
 * list, project gathers the visible ones into groups on the canvas, and tapping and drawing work
 * from those groups. Groups hold indices into the pin list and share its scale, so project must
 * run after the pins or the view change and before the groups are used.
 */
#include "maps/map_tab.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/drive.h"
#include "engine/core/clock.h"
#include "engine/data/json.h"
#include "maps/skyline.h"
#include "maps/vista.h"

namespace city {

namespace {

using engine::vec2;

bool finite2(vec2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

vec2 clamp_world(vec2 p) {
  return glm::clamp(p, vista::LOW, vista::HIGH);
}

bool in_world(vec2 p) {
  return p.x >= vista::LOW.x && p.x <= vista::HIGH.x && p.y >= vista::LOW.y && p.y <= vista::HIGH.y;
}

// A finite number no larger than a coordinate can be, or nullopt.
std::optional<double> coordinate(const engine::Json& value) {
  const std::optional<double> n = engine::json_number(value);
  if (!n || std::fabs(*n) > map_tab::LONGEST_NUMBER) return std::nullopt;
  return n;
}

// An x, z pair from the first two elements of a three-element array.
std::optional<vec2> point_of(const engine::Json& data) {
  // The third element is left to the caller, which may read it as a pin's kind or a view's span,
  // or ignore it.
  if (!data.is_array() || data.size() != 3) return std::nullopt;
  const auto x = coordinate(data[0]), z = coordinate(data[1]);
  if (!x || !z) return std::nullopt;
  return vec2(static_cast<float>(*x), static_cast<float>(*z));
}

// The clamp keeps the result within a 32-bit long, which some platforms have.
long rounded(double v) {
  return std::lround(std::clamp(v, -1e9, 1e9));
}

// The page's sense of a true value.
bool truthy(const engine::PageValue& v) {
  switch (v.kind) {
    case engine::PageValue::Kind::boolean:
      return v.flag;
    case engine::PageValue::Kind::number:
      return v.number != 0.0 && !std::isnan(v.number);
    case engine::PageValue::Kind::text:
      return !v.text.empty();
    case engine::PageValue::Kind::other:
      return true;
    default:
      return false;
  }
}

engine::Color colour_of(int kind) {
  return engine::Color::hex(map_tab::COLORS[static_cast<size_t>(std::clamp(kind, 0, 5))]);
}

}  // namespace

void map_tab::tick(double dt) {
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // 1.
  if (!has_window() || map == nullptr || map->game() == nullptr) return;
  // While the page is preparing, the poll timer stands still as well, since elapsed is only
  // advanced further down.
  if (truthy(window->read("cityPreparing"))) return;
  // 2.
  report_street();
  // 3.
  elapsed += dt;
  // Until the first report every tick polls; after it, one poll is made per interval. The timer
  // restarts from zero, so a long tick causes one poll and no burst to catch up.
  if (primed && elapsed < POLL_INTERVAL) return;
  elapsed = 0.0;
  // 4.
  ++polls;
  // Requests are applied before the snapshot is taken, so what they change in the map at once is
  // part of this tick's report.
  if (const std::optional<std::string> text = window->call("cityTabNext")) apply(*text);
  // 5.
  if (revision < 0) return;
  // 6.
  const Snapshot now = snapshot();
  if (previous && *previous == now) return;
  // 7.
  if (!primed && !ready_to_report()) return;
  // Readiness is tested only before the first report. A snapshot held back there is not stored in
  // previous, so the next tick tries again.
  primed = true;
  // 8.
  previous = now;
  ++reports;
  window->call_text("cityTabPost", view_text(now, place_of(now.focus, now.place)));
}

// Tells the page when the map is close but the street view is not fully in, sending only changes.
// Once detail reaches 1 a pending notice is withdrawn and street_done silences this method for
// good.
void map_tab::report_street() {
  if (street_done) return;
  const vista::Blend& blend = map->blend;
  if (blend.detail >= 1.0f) {
    street_done = true;
    if (street_pending == 1) window->call_flag("cityStreet", false);
    street_pending = 0;
    return;
  }
  const int waiting = blend.close && blend.detail < 1.0f ? 1 : 0;
  if (waiting == street_pending) return;
  street_pending = waiting;
  window->call_flag("cityStreet", waiting == 1);
}

// Holds back the first report until enough tiles are loaded or no queued tile would show. A
// missing or hidden sky has nothing to wait for.
bool map_tab::ready_to_report() {
  const skyline* sky = map->sky;
  if (sky == nullptr || !sky->visible) return true;
  const int64_t now = engine::ticks_msec();
  // The wait is timed from the first call that finds the sky visible; after PRIME_MSEC the wanted
  // number of tiles changes to LATER_PAGES.
  if (first_tile_msec < 0) first_tile_msec = now;
  const int wanted = now - first_tile_msec < PRIME_MSEC ? START_PAGES : LATER_PAGES;
  if (static_cast<int>(sky->tiles.size()) >= wanted) return true;
  // Only tiles that will show in the canvas's band hold the report back.
  const vec2 canvas = map->size;
  for (const int id : sky->queue) {
    const vec2 p = map->screen(skyline::middle(id));
    if (!finite2(p)) continue;
    // On a 1000 by 800 canvas the band runs from -200 to 1200 across and from 24 to 712 down.
    if (p.x >= -0.2f * canvas.x && p.x <= 1.2f * canvas.x && p.y >= 0.03f * canvas.y &&
        p.y <= 0.89f * canvas.y) {
      return false;
    }
  }
  return true;
}

// Tick compares these snapshots and stays silent when they are equal, so a value whose change must
// reach the page by itself has to be a field here.
map_tab::Snapshot map_tab::snapshot() const {
  Snapshot s;
  s.centre = map->centre;
  s.canvas = map->size;
  s.metres = map->metres;
  s.focus = map->focus;
  s.place = map->place_id;
  s.revision = revision;
  s.orbit = map->sky != nullptr ? map->sky->orbit : 0.0f;
  return s;
}

// A chosen place from 0 to 4 is returned as it is. Otherwise -1 means ground or a deck stands high
// enough at the point, or there is no sky to ask, and -2 means neither does or the point is
// outside the world. Relief 0.1 with a deck at 6 gives -1; without the deck it gives -2.
int map_tab::place_of(vec2 point, int chosen) const {
  if (chosen >= 0 && chosen <= 4) return chosen;
  if (!finite2(point) || !in_world(point)) return -2;
  if (map == nullptr || map->sky == nullptr) return -1;
  const float relief = map->sky->height(point);
  if (std::isfinite(relief) && relief >= 0.25f) return -1;
  drive* game = map->game();
  const float deck = game != nullptr ? game->deck_at(engine::vec3(point.x, 0.0f, point.y)) : -engine::INF;
  return std::isfinite(deck) && deck > 0.35f ? -1 : -2;
}

// Writes [revision, x, z, span, choice, orbit], where choice is [x, z, place] or an empty array
// when no finite focus is set.
std::string map_tab::view_text(const Snapshot& s, int place) {
  engine::Json choice = engine::Json::array();
  if (finite2(s.focus)) {
    const vec2 at = clamp_world(s.focus);
    choice = engine::Json::array({rounded(at.x), rounded(at.y), place});
  }
  // The span covers the longer canvas side: 2.5 metres a pixel on 1200 by 800 gives 3000. The
  // "centre" request in apply does the reverse.
  const double span = static_cast<double>(s.metres) * std::max(s.canvas.x, s.canvas.y);
  engine::Json view =
      engine::Json::array({s.revision, rounded(s.centre.x), rounded(s.centre.y), rounded(span), choice,
                           std::isfinite(s.orbit) ? static_cast<double>(s.orbit) : 0.0});
  return engine::json_write(view);
}

// A request is an array of kind, number and data; only "points" reads the number. The result tells
// whether it was applied, and a refused one leaves pins and view as they were.
bool map_tab::apply(std::string_view text) {
  if (text.size() > LONGEST_REQUEST || map == nullptr) return false;
  const std::optional<engine::Json> parsed = engine::json_parse(text);
  if (!parsed || !parsed->is_array() || parsed->size() != 3) return false;
  drive* game = map->game();
  // Any well-formed three-element array wakes the map, even if its kind is refused below.
  if (game != nullptr) game->power.wake_map();
  const engine::Json& kind = (*parsed)[0];
  const engine::Json& data = (*parsed)[2];
  if (!kind.is_string()) return false;
  const std::string& what = kind.get_ref<const std::string&>();
  if (what == "points") {
    const std::optional<int64_t> number = engine::json_int((*parsed)[1]);
    if (!data.is_array() || data.size() > MOST_PINS || !number || *number < INT32_MIN ||
        *number > INT32_MAX) {
      return false;
    }
    std::vector<Pin> pins;
    pins.reserve(data.size());
    for (const engine::Json& entry : data) {
      // A bad entry still takes a slot as a hidden pin, because pins are reported to the page by
      // index and dropping one would shift all that follow.
      Pin pin;
      const std::optional<vec2> at = point_of(entry);
      const std::optional<double> k = at ? engine::json_number(entry[2]) : std::nullopt;
      if (at && k && *k >= 0.0 && *k <= 5.0) {
        pin.at = *at;
        // The kind is cut to a whole number, so 2.7 becomes 2.
        pin.kind = static_cast<int>(*k);
        pin.shown = true;
      }
      pins.push_back(pin);
    }
    // The list and its revision change together, and only after the whole request has been read.
    points = std::move(pins);
    revision = static_cast<int>(*number);
    map->queue_redraw();
    return true;
  }
  if (what == "centre") {
    const std::optional<vec2> at = point_of(data);
    const std::optional<double> span = at ? coordinate(data[2]) : std::nullopt;
    if (!at || !span || *span <= 0.0) return false;
    map->clear_selection();
    // The floor of 1 avoids dividing by zero while the canvas has no size.
    const float longer = std::max(std::max(map->size.x, map->size.y), 1.0f);
    map->move_to(clamp_world(*at), static_cast<float>(*span) / longer);
    return true;
  }
  if (what == "point") {
    const std::optional<vec2> at = point_of(data);
    if (!at) return false;
    map->clear_selection();
    map->focus = clamp_world(*at);
    map->queue_redraw();
    return true;
  }
  if (what == "rotation") {
    const std::optional<double> r = engine::json_number(data);
    if (!r || std::fabs(*r) > engine::PI || map->sky == nullptr) return false;
    map->sky->orbit = static_cast<float>(*r);
    map->move_to(map->centre, map->metres);
    return true;
  }
  if (what == "light") {
    const std::optional<double> phase = engine::json_number(data);
    // Exact comparison refuses fractions and NaN too, so the cast below loses nothing.
    if (!phase || (*phase != 0.0 && *phase != 1.0 && *phase != 2.0)) return false;
    map->set_light(static_cast<int>(*phase));
    return true;
  }
  if (what == "control") {
    if (!data.is_string()) return false;
    const std::string& key = data.get_ref<const std::string&>();
    if (key != "area" && key != "home" && key != "plus" && key != "minus" && key != "clear") return false;
    map->action(key);
    return true;
  }
  return false;
}

void map_tab::project() {
  // The groups of the last draw go back to the spares with their index lists' room, so a steady
  // view groups its pins without allocating.
  for (Group& g : groups) {
    g.pins.clear();
    spare_.push_back(std::move(g));
  }
  groups.clear();
  if (map == nullptr) return;
  const vec2 canvas = map->size;
  // A shorter side of 410 pixels gives a scale of 1, and one of 820 is held at 1.52. Hit and
  // draw_pins reuse this value, so touch areas match what is drawn.
  unit = std::clamp(std::min(canvas.x, canvas.y) / 410.0f, 0.84f, 1.52f);
  const float grow = MARGIN_PX * unit;
  const float reach = GROUP_PX * unit;
  // Anchors are filed in cells of the reach's size over the grown canvas: a pin looks only at the
  // nine cells around its own, where every anchor within its reach lies.
  const vec2 low(-grow);
  const int columns = std::clamp(static_cast<int>((canvas.x + 2.0f * grow) / reach) + 1, 1, 4096);
  const int rows = std::clamp(static_cast<int>((canvas.y + 2.0f * grow) / reach) + 1, 1, 4096);
  // Each cell heads a linked list of group numbers, continued in cell_next_ and ended by -1.
  cell_first_.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), -1);
  const auto cell_of = [&](vec2 p, int& cx, int& cy) {
    // Positions past the last cell are filed in it. This never puts two anchors more cells apart,
    // so the nine-cell search still finds every one within reach.
    cx = std::clamp(static_cast<int>((p.x - low.x) / reach), 0, columns - 1);
    cy = std::clamp(static_cast<int>((p.y - low.y) / reach), 0, rows - 1);
  };
  const vista::Screener screen = map->screener();
  for (size_t i = 0; i < points.size(); ++i) {
    const Pin& pin = points[i];
    if (!pin.shown) continue;
    const vec2 p = screen(pin.at);
    if (!finite2(p) || p.x < -grow || p.y < -grow || p.x > canvas.x + grow || p.y > canvas.y + grow) continue;
    int cx = 0, cy = 0;
    cell_of(p, cx, cy);
    // The nearest anchor strictly within reach, the earlier group on a tie; squared distances
    // keep the order without a root per group.
    int nearest = -1;
    float best = reach * reach;
    for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, rows - 1); ++y) {
      for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, columns - 1); ++x) {
        int g = cell_first_[static_cast<size_t>(y * columns + x)];
        for (; g >= 0; g = cell_next_[static_cast<size_t>(g)]) {
          const vec2 gap = groups[static_cast<size_t>(g)].anchor - p;
          const float d = glm::dot(gap, gap);
          // Lists run from the newest group to the oldest, so a tie needs the comparison of group
          // numbers to go to the earlier group.
          if (d < best || (d == best && nearest >= 0 && g < nearest)) {
            best = d;
            nearest = g;
          }
        }
      }
    }
    // Once MOST_GROUPS exist, a pin still joins an anchor within reach; one with none nearby is
    // left out of drawing and tapping.
    if (nearest >= 0) {
      groups[static_cast<size_t>(nearest)].pins.push_back(static_cast<int>(i));
    } else if (groups.size() < MOST_GROUPS) {
      if (spare_.empty()) {
        groups.push_back({});
      } else {
        groups.push_back(std::move(spare_.back()));
        spare_.pop_back();
      }
      const int g = static_cast<int>(groups.size()) - 1;
      // The anchor stays at its first pin, so grouping depends on list order. With pins at 0, 0.9
      // and 1.5 reaches along a line, the second joins the first, but the third starts a group
      // although it is only 0.6 from the second.
      groups.back().anchor = p;
      groups.back().pins.push_back(static_cast<int>(i));
      const size_t cell = static_cast<size_t>(cy * columns + cx);
      cell_next_[static_cast<size_t>(g)] = cell_first_[cell];
      cell_first_[cell] = g;
    }
  }
}

// Returns all pins of the nearest group whose anchor lies strictly within the scaled hit radius,
// or an empty list.
std::vector<int> map_tab::hit(vec2 p) const {
  if (!finite2(p)) return {};
  const Group* nearest = nullptr;
  float best = HIT_PX * unit;
  for (const Group& g : groups) {
    const float d = glm::length(g.anchor - p);
    if (d < best) {
      best = d;
      nearest = &g;
    }
  }
  return nearest != nullptr ? nearest->pins : std::vector<int>{};
}

bool map_tab::tap(vec2 p) {
  if (!has_window()) return false;
  const std::vector<int> pins = hit(p);
  if (pins.empty()) return false;
  // The revision goes with the indices to say which pin list they count in.
  window->call_text("cityPin", engine::json_write(engine::Json::array({revision, pins})));
  return true;
}

void map_tab::draw_pins(engine::Canvas& canvas) const {
  const float u = unit;
  for (const Group& g : groups) {
    if (g.pins.empty()) continue;
    const vec2 a = g.anchor;
    const Pin& first = points[static_cast<size_t>(g.pins.front())];
    // The first pin in list order colours the ring, for a group of mixed kinds too.
    const engine::Color ring = colour_of(first.kind);
    const auto at = [&](float x, float y) { return a + vec2(x, y) * u; };
    // 1. Shadow, disc and ring.
    canvas.disc(at(0, 2), 21.0f * u, engine::Color::hex("06182773"));
    canvas.disc(a, 19.0f * u, engine::Color::hex("0c1d30fa"));
    canvas.ring(a, 18.5f * u, 2.0f * u, ring, 48);
    // 2. A group's size.
    if (g.pins.size() > 1) {
      // The text box is 36 units wide and starts 18 left of the anchor, which centres the number
      // on the disc.
      canvas.text(at(-18, 5), std::to_string(g.pins.size()), 15.0f * u, engine::Color::hex("ffffff"),
                  engine::TextAlign::center, 36.0f * u);
      continue;
    }
    // 3. A single pin's icon.
    const float w = 2.0f * u;
    switch (std::clamp(first.kind, 0, 5)) {
      case 1:  // a calendar sheet
        canvas.rect(engine::Rect2(at(-8, -7), vec2(16, 15) * u), ring, false, w);
        canvas.line(at(-8, -2), at(8, -2), ring, w);
        canvas.line(at(-4, -10), at(-4, -5), ring, w);
        canvas.line(at(4, -10), at(4, -5), ring, w);
        canvas.disc(at(0, 3), 2.0f * u, ring);
        break;
      case 2:  // a person
        canvas.disc(at(0, -5), 4.0f * u, ring);
        // The canvas's y grows downwards, so the arc from -PI to 0 is the upper half of the circle
        // and forms the shoulders.
        canvas.arc(at(0, 9), 8.0f * u, -engine::PI, 0.0f, 24, ring, 3.0f * u);
        break;
      case 3:  // a broadcast sign
        canvas.disc(a, 3.0f * u, ring);
        for (const float r : {7.0f, 11.0f}) {
          canvas.arc(a, r * u, -0.78f, 0.78f, 12, ring, w);
          canvas.arc(a, r * u, engine::PI - 0.78f, engine::PI + 0.78f, 12, ring, w);
        }
        break;
      case 4:  // a heart
        canvas.disc(at(-4, -3), 5.5f * u, ring);
        canvas.disc(at(4, -3), 5.5f * u, ring);
        canvas.polygon({at(-9, -1), at(9, -1), at(0, 10)}, ring);
        break;
      default:
        canvas.disc(a, 5.0f * u, ring);
        canvas.ring(a, 10.0f * u, 1.5f * u, ring, 48);
        break;
    }
  }
}

}  // namespace city
