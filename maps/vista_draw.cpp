// The map screen's drawing over its view: route, marks and badges, shore places, the stage, the
// player, the selection ring, the controls, compass, scale bar, locator and bottom bars. Every
// control drawn registers its rectangle in `hits`, which the next tap reads; a draw begins by
// emptying them, so a control that is not drawn cannot be tapped.
#include "maps/vista.h"

#include "core/drive.h"
#include "engine/data/number_text.h"
#include "friends/bandstand.h"
#include "friends/party.h"
#include "maps/vista_paint.h"
#include "scenery/coast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace city {

using engine::Color;
using engine::Rect2;
using engine::vec2;

namespace {

using namespace vista_paint;

// A unit vector along v, or zero for a zero (or broken) vector.
vec2 unit(vec2 v) {
  const float l = glm::length(v);
  return l > 1e-6f && std::isfinite(l) ? v / l : vec2(0.0f);
}

// The arrow of a direction d (unit or zero) at p: tip `tip` ahead, wings `wing` back and aside,
// notch `notch` back. A zero direction draws no arrow.
void arrow(engine::Canvas& canvas, vec2 p, vec2 d, float tip, float wing, float notch, Color colour) {
  if (d == vec2(0.0f)) return;
  const vec2 s(-d.y, d.x);
  canvas.polygon({p + tip * d, p - wing * d + wing * s, p - notch * d, p - wing * d - wing * s}, colour);
}

constexpr float ROW_EDGE = 10.0f;  // the side margin of a row narrowed to fit the canvas
constexpr float ROW_STEP = 54.0f;  // from one row of bars to the next: a bar's height and a gap

// A row of bars and buttons, designed for a wide canvas: from x = `left`, `span` wide. Where the
// canvas is narrower than that (a portrait phone), the row is centred between 10 px margins and
// narrowed to fit, fonts with it, so that no control leaves the screen.
struct Row {
  float left = 0.0f, k = 1.0f;
  float x(float offset) const { return left + k * offset; }
  float w(float width) const { return k * width; }
};

Row fit_row(float left, float span, float canvas) {
  if (left >= 0.0f && left + span <= canvas) return {left, 1.0f};
  const float k = std::clamp((canvas - 2.0f * ROW_EDGE) / span, 0.1f, 1.0f);
  return {(canvas - k * span) / 2.0f, k};
}

// The same row centred on a canvas of width `canvas` (for rows that wrap).
Row centre_row(float span, float canvas) { return fit_row((canvas - span) / 2.0f, span, canvas); }

}  // namespace

// ---- operations ----------------------------------------------------------------------------------

void vista::panel(engine::Canvas& canvas, const Rect2& area, Color fill) const {
  static const Color edge = Color::hex("bbdcea45");
  static const Color shade = Color::hex("04102243");
  engine::BoxStyle style = engine::BoxStyle::flat(fill, 19.0f);
  style.set_border(1.0f, edge);
  style.shadow = shade;
  style.shadow_size = 5.0f;
  canvas.box(area, style);
}

void vista::label(engine::Canvas& canvas, vec2 baseline, float width, std::string_view title, Color colour,
                  float font) const {
  canvas.text(baseline, title, font, colour, engine::TextAlign::center, width);
}

void vista::button(engine::Canvas& canvas, const std::string& key, std::string_view title, float x, float y,
                   float width, bool accent, float font) {
  const Rect2 area(x, y, width, 46.0f);
  panel(canvas, area, accent ? mint() : ink());
  hits[key] = area;
  label(canvas, {x, y + 23.0f + 0.34f * font}, width, title, accent ? ink() : light(), font);
}

void vista::dot(engine::Canvas& canvas, vec2 point, Color colour, float radius) {
  canvas.disc(point, radius + 2.6f, ink());
  canvas.disc(point, radius, colour);
}

std::string vista::length_label(float metres) {
  if (!std::isfinite(metres)) return "—";
  if (metres >= 1000.0f) {
    std::string text = engine::format_fixed(static_cast<double>(metres) / 1000.0, 1);
    text += " км";
    return text;
  }
  std::string text = engine::format_int(engine::round_to_int(static_cast<double>(metres)).value_or(0));
  text += " м";
  return text;
}

Rect2 vista::locator_rect() const {
  const Frame f = frame();
  return {size.x / 2.0f - 92.0f, f.bottom - 70.0f, 184.0f, 52.0f};
}

float vista::scale_metres(float metres_per_pixel) {
  float best = SCALE_FALLBACK;
  for (const float m : SCALE_STEPS) {
    if (m / metres_per_pixel < SCALE_ROOM) best = m;
  }
  return best;
}

float vista::compass_turn(float bearing, float span) {
  return bearing * (0.65f + 0.35f * engine::smoothstep(260.0f, 1400.0f, span));
}

vec2 vista::needle(float turn, float rise) {
  return unit(vec2(std::sin(turn), -rise * std::cos(turn)));
}

vista::Frame vista::frame_of(vec2 canvas) {
  Frame f;
  f.portrait = canvas.y > canvas.x;
  f.top = f.portrait ? 100.0f : 20.0f;
  f.bottom = canvas.y - (f.portrait ? 96.0f : 66.0f);
  f.view = grown(Rect2(0.0f, 0.0f, canvas.x, canvas.y), 18.0f);
  f.free = Rect2(15.0f, f.top + 60.0f, canvas.x - 30.0f, f.bottom - f.top - 75.0f);
  return f;
}

bool vista::selected() const { return finite2(focus); }

vec2 vista::player() const {
  return game_ != nullptr && game_->radar.attached() ? game_->radar->here : vec2(engine::INF);
}

// ---- the draw ------------------------------------------------------------------------------------

void vista::draw(engine::Canvas& canvas) {
  // 1.
  hits.clear();
  drawn = Tally();
  if (!visible) return;
  controls_drawn_ = true;
  // 2. A direct entry waits: the canvas says so and holds nothing else.
  if (waiting_for_entry) {
    canvas.rect({0.0f, 0.0f, size.x, size.y}, Color::hex("142335"));
    label(canvas, {0.0f, size.y * 0.5f}, size.x, HOLD_ON, mint(), 18.0f);
    return;
  }
  if (chart_shown) draw_chart(canvas);
  const Frame f = frame();
  // 3.-4. The route (the courier and walk lines come with their jobs).
  draw_route(canvas);
  // 5.
  labels.clear();
  // 6.
  const bool aerial = arriving && !chart_shown;
  if (aerial && sky != nullptr) {
    if (span() < LABEL_SPAN) {
      building_labels(canvas, f);
    } else if (!selected() && (!tab || span() <= CHART_IN_ARRIVAL * flight_span(size) * std::max(size.x, size.y))) {
      landmarks(canvas, f);
    }
  }
  // 7.
  if (chart_shown) {
    if (!arriving && metres < CHART_LANDMARKS && !selected()) landmarks(canvas, f);
    draw_bridges(canvas, f);
  }
  // 8.
  if (tab && span() > CHART_IN_ARRIVAL * flight_span(size) * std::max(size.x, size.y)) {
    callouts.clear();
    region_names(canvas, f);
  } else {
    place_names(canvas, f);
  }
  // 9. Shore places.
  for (const vec2& spot : coast::SPOTS) {
    const vec2 p = screen(spot);
    if (!f.view.has_point(p)) continue;
    dot(canvas, p, gold(), 5.0f);
    canvas.disc(p, 2.4f, ink());
  }
  // 10. The stage.
  {
    const vec2 p = screen(bandstand::FLOOR);
    if (grown(f.view, -13.0f).has_point(p)) {
      dot(canvas, p, Color::hex(party::COLOR), 11.0f);
      bandstand::symbol(canvas, p, 1.34f, ink());
    }
  }
  // 11.
  draw_symbols(canvas, f);
  // 12. The friends at their map points, but those riding in somebody's car.
  if (game_ != nullptr) {
    for (const auto& [id, friend_] : game_->party.peers) {
      if (friend_.riding) continue;
      const vec2 p = screen(friend_.spot);
      if (!finite2(p) || !f.view.has_point(p)) continue;
      dot(canvas, p, Color::hex(party::COLOR), 7.0f);
      canvas.disc(p, 2.0f, ink());
      ++drawn.friends;
    }
  }
  // 13.-14. The parked car and the player.
  draw_player(canvas, f);
  // 15.
  draw_ring(canvas);
  // 16. The map tab's controls are the host page's.
  if (tab) return;
  // 17.-20.
  draw_top(canvas, f);
  draw_column(canvas, f);
  draw_scale(canvas, f);
  draw_bottom(canvas, f);
}

void vista::draw_route(engine::Canvas& canvas) const {
  if (game_ == nullptr || !game_->radar.attached()) return;
  const radar& r = *game_->radar;
  std::vector<vec2> points;
  const Color colour = mint();
  if (finite2(r.promenade) && game_->walking()) {
    points = {screen(r.here), screen(r.promenade)};
  } else if (finite2(r.goal)) {
    points.push_back(screen(r.here));
    for (size_t i = static_cast<size_t>(std::max(r.leg, 0)); i < r.route.size(); ++i) points.push_back(screen(r.route[i]));
    points.push_back(screen(r.goal));
  }
  // A point behind the aerial camera has no place on the canvas: the line stops before it.
  std::vector<vec2> line;
  for (const vec2& p : points) {
    if (!finite2(p) || p.x <= -9999.0f) break;
    line.push_back(p);
  }
  if (line.size() < 2) return;
  canvas.polyline(line, ink(), 7.0f, true);
  canvas.polyline(line, colour, 3.8f, true);
  dot(canvas, line.back(), colour, 7.0f);
}

void vista::draw_bridges(engine::Canvas& canvas, const Frame& f) {
  const float w = std::clamp(21.0f / metres, 2.0f, 12.0f);
  static const Color deck = Color::hex("ffd89d");
  for (const Deck& d : DECKS) {
    const vec2 a = screen(d.middle - d.axis * d.half), b = screen(d.middle + d.axis * d.half);
    canvas.line(a, b, ink(), w + 2.4f, true);
    canvas.line(a, b, deck, w, true);
    for (const float at : {0.24f, 0.76f}) {
      const vec2 p = a + (b - a) * at;
      canvas.disc(p, 0.83f * w + 1.0f, ink());
      canvas.disc(p, 0.67f * w, light());
    }
    const Rect2 box(glm::min(a, b) - vec2(w), glm::abs(b - a) + vec2(2.0f * w));
    if (box.intersects(f.view)) ++drawn.bridges;
  }
}

void vista::draw_symbols(engine::Canvas& canvas, const Frame& f) {
  // 1.
  clusters.clear();
  if (game_ == nullptr || !game_->radar.attached()) return;
  const std::vector<engine::vec3>& marks = game_->radar->marks;
  auto symbol = [&](vec2 p, int kind) {
    const Color tint = radar::tint(kind);
    dot(canvas, p, tint, 8.0f);
    if (kind == 1) canvas.disc(p, 3.0f, ink());
    if (kind == 3) canvas.ring(p, 13.0f, 1.6f, tint, 24);
    ++drawn.symbols;
  };
  // Off the chart every mark in the view is drawn as it comes.
  struct Binned {
    int64_t cell;
    vec2 point;
    int kind;
  };
  std::vector<Binned> bins;
  for (const engine::vec3& m : marks) {
    const vec2 p = screen({m.x, m.z});
    if (!f.view.has_point(p)) continue;
    const int kind = static_cast<int>(m.y);
    if (!chart_shown) {
      symbol(p, kind);
      continue;
    }
    // The view is bounded, so the cells of its points fit 32 bits each way.
    const int64_t cx = static_cast<int64_t>(std::floor(p.x / CELL_PX));
    const int64_t cy = static_cast<int64_t>(std::floor(p.y / CELL_PX));
    bins.push_back({(cx << 32) ^ (cy & 0xffffffff), p, kind});
  }
  if (bins.empty()) return;
  // 3. The chart: one symbol or one badge a cell.
  std::stable_sort(bins.begin(), bins.end(), [](const Binned& a, const Binned& b) { return a.cell < b.cell; });
  const vec2 me = screen(player());
  for (size_t i = 0; i < bins.size();) {
    size_t j = i;
    vec2 sum(0.0f);
    while (j < bins.size() && bins[j].cell == bins[i].cell) sum += bins[j++].point;
    const size_t count = j - i;
    if (count == 1) {
      symbol(bins[i].point, bins[i].kind);
    } else {
      const vec2 centroid = sum / static_cast<float>(count);
      vec2 badge = centroid;
      if (finite2(me) && glm::length(centroid - me) <= LIFT_REACH) {
        badge.y -= LIFT;
        canvas.line(centroid, badge, light(), 1.3f, true);
      }
      dot(canvas, badge, light(), 16.0f);
      label(canvas, badge + vec2(-20.0f, 5.0f), 40.0f, engine::format_int(static_cast<int64_t>(count)), ink(), 14.0f);
      clusters.emplace_back(badge, centroid);
    }
    i = j;
  }
}

void vista::draw_player(engine::Canvas& canvas, const Frame& f) const {
  if (game_ == nullptr || !game_->radar.attached()) return;
  const radar& r = *game_->radar;
  // 13.
  if (game_->walking() && finite2(r.parked)) {
    const vec2 p = screen(r.parked);
    if (f.view.has_point(p)) dot(canvas, p, light(), 5.0f);
  }
  // 14. In-game only; a player standing with no direction gets the dot alone.
  if (arriving) return;
  const vec2 p = screen(r.here);
  if (!f.view.has_point(p)) return;
  dot(canvas, p, mint(), 14.0f);
  arrow(canvas, p, unit(r.nose), 11.0f, 7.0f, 4.0f, ink());
}

void vista::draw_ring(engine::Canvas& canvas) const {
  if (!selected()) return;
  vec2 p = screen(focus);
  if (arriving && !chart_shown && sky != nullptr && game_ != nullptr) {
    const float deck = game_->deck_at(engine::vec3(focus.x, 0.0f, focus.y));
    if (std::isfinite(deck) && deck > 0.35f) p = sky->project(*game_->camera, focus, ui_scale, size * ui_scale, deck);
  }
  if (!finite2(p) || p.x <= -9999.0f) return;
  canvas.ring(p, 16.0f, 6.0f, ink(), 44);
  canvas.ring(p, 16.0f, 2.4f, light(), 44);
  if (!engine::finite(pin)) dot(canvas, p, light(), 5.0f);
}

void vista::draw_top(engine::Canvas& canvas, const Frame& f) {
  const float top = f.top;
  if (arriving) {
    // The title and the two buttons span 10..535; a narrower canvas puts the buttons on a row
    // of their own under the title.
    const bool wraps = size.x < 535.0f;
    const float title = wraps ? (size.x - 182.0f) / 2.0f : 101.0f;
    canvas.text({title, top + 30.0f}, "Владивосток", 20.0f, light(), engine::TextAlign::center, 182.0f, 6.0f, ink());
    const float y = wraps ? top + ROW_STEP : top;
    const Row r = wraps ? centre_row(242.0f, size.x) : Row{293.0f, 1.0f};
    button(canvas, "area", chart_shown ? "В 3D" : "Весь город", r.x(0.0f), y, r.w(126.0f), false, r.w(16.0f));
    button(canvas, "home", "Обзор", r.x(136.0f), y, r.w(106.0f), false, r.w(16.0f));
    return;
  }
  const float left = game_ != nullptr && game_->host_exit ? 164.0f : 74.0f;
  const Row r = fit_row(left, 338.0f, size.x);
  button(canvas, "back", "К игре", r.x(0.0f), top, r.w(100.0f), true, r.w(16.0f));
  button(canvas, "area", chart_shown ? "Вблизи" : "Весь город", r.x(110.0f), top, r.w(124.0f), false, r.w(16.0f));
  button(canvas, "home", "Где я", r.x(244.0f), top, r.w(94.0f), false, r.w(16.0f));
  const vec2 me = screen(player());
  if (finite2(me) && !f.free.has_point(me) && !selected()) draw_locator(canvas);
}

void vista::draw_column(engine::Canvas& canvas, const Frame& f) {
  // The compass over "+" and "−", halfway down, kept between the top rows and the bottom bars; a
  // canvas too short for all three (a small upright phone) puts the compass left of "+".
  const float rows_end = f.top + 46.0f + (arriving && size.x < 535.0f ? ROW_STEP : 0.0f) + 8.0f;
  const float bars_top = f.bottom - (bars_wrap() ? ROW_STEP : 0.0f) - 8.0f;
  const bool beside = bars_top - rows_end < 160.0f;
  float x = size.x - 76.0f, y = (f.top + f.bottom) / 2.0f - 62.0f;
  y = std::min(y, bars_top - 102.0f);
  y = std::max(y, rows_end + (beside ? 0.0f : 58.0f));
  const vec2 compass = beside ? vec2(x - 58.0f, y + 58.0f) : vec2(x, y);
  if (arriving && !chart_shown && sky != nullptr && game_ != nullptr) {
    draw_compass(canvas, compass);
  } else {
    panel(canvas, {compass.x, compass.y - 58.0f, 51.0f, 46.0f}, ink());
    label(canvas, {compass.x, compass.y - 29.0f}, 51.0f, "С", mint(), 17.0f);
  }
  button(canvas, "plus", "+", x, y, 51.0f, false, 26.0f);
  button(canvas, "minus", "−", x, y + 56.0f, 51.0f, false, 26.0f);
}

void vista::draw_compass(engine::Canvas& canvas, vec2 corner) {
  const vec2 c = corner + vec2(25.5f, -35.0f);
  canvas.disc(c, 23.0f, ink());
  const float rise = game_->camera->global_transform().basis[2].y;
  const vec2 n = needle(compass_turn(sky->bearing, span()), rise);
  if (n == vec2(0.0f)) return;
  const vec2 side(-n.y, n.x);
  static const Color red = Color::hex("ff776f");
  canvas.polygon({c + 17.0f * n, c + 7.0f * side, c - 7.0f * side}, red);
  canvas.polygon({c - 17.0f * n, c + 7.0f * side, c - 7.0f * side}, light());
  drawn.compass = true;
}

void vista::draw_scale(engine::Canvas& canvas, const Frame& f) {
  const float m = scale_metres(metres);
  const float length = m / metres;
  // Over the bottom bars when they stand (a row higher again where they wrap), else beside
  // them: under the legend or the route button where the canvas is too narrow for both.
  float y = f.bottom;
  if (arriving || selected()) {
    const bool two_rows = bars_wrap() && selected() && !(arriving && !requested.empty());
    y = f.bottom - 65.0f - (two_rows ? ROW_STEP : 0.0f);
  } else if (size.x < 536.0f) {
    y = f.bottom - ROW_STEP - 2.0f;
  }
  // Left of the "+"/"−" column: narrowed (down to the longest bar it draws) where the canvas is narrow.
  const float left = size.x < 250.0f ? 10.0f : 22.0f;
  const float width = std::clamp(size.x - 82.0f - left, SCALE_ROOM + 10.0f, 146.0f);
  const float middle = left + width / 2.0f;
  panel(canvas, {left, y, width, 46.0f}, ink());
  label(canvas, {left, y + 21.0f}, width, length_label(m), light(), 14.0f);
  canvas.line({middle - length / 2.0f, y + 32.0f}, {middle + length / 2.0f, y + 32.0f}, mint(), 3.0f, true);
}

void vista::draw_locator(engine::Canvas& canvas) {
  const Rect2 area = locator_rect();
  panel(canvas, area, ink());
  hits["locate"] = area;
  const vec2 q = area.position + vec2(26.0f);
  canvas.disc(q, 16.0f, mint());
  const vec2 to = player() - centre;
  arrow(canvas, q, unit(to), 12.0f, 8.0f, 4.0f, ink());
  std::string text = "К себе · ";
  text += length_label(glm::length(to));
  label(canvas, area.position + vec2(44.0f, 32.0f), 132.0f, text, light(), 16.0f);
}

bool vista::bars_wrap() const { return size.x < (arriving ? 532.0f : 484.0f); }

void vista::draw_bottom(engine::Canvas& canvas, const Frame& f) {
  const float bottom = f.bottom;
  // A text panel with buttons beside it, as one row from `left` on a wide canvas; where the
  // bars wrap, the panel takes a row of its own above the buttons.
  struct Press {
    const char* key;
    std::string_view title;
    float offset, width;  // from the first button
    bool accent;
    float font;
  };
  const auto bar = [&](float left, float panel_w, float gap, std::string_view text, Color colour, float font,
                       float baseline, std::initializer_list<Press> presses) {
    float buttons = 0.0f;
    for (const Press& p : presses) buttons = std::max(buttons, p.offset + p.width);
    const bool wraps = bars_wrap();
    const Row t = wraps ? centre_row(panel_w, size.x) : Row{left, 1.0f};
    const float ty = wraps ? bottom - ROW_STEP : bottom;
    panel(canvas, {t.x(0.0f), ty, t.w(panel_w), 46.0f}, ink());
    label(canvas, {t.x(0.0f), ty + baseline}, t.w(panel_w), text, colour, t.w(font));
    const Row b = wraps ? centre_row(buttons, size.x) : Row{left + panel_w + gap, 1.0f};
    for (const Press& p : presses) {
      button(canvas, p.key, p.title, b.x(p.offset), bottom, b.w(p.width), p.accent, b.w(p.font));
    }
  };
  if (arriving) {
    const float edge = (size.x - 532.0f) / 2.0f;
    if (!selected()) {
      const Row r = fit_row(edge + 66.0f, 400.0f, size.x);
      panel(canvas, {r.x(0.0f), bottom, r.w(400.0f), 46.0f}, ink());
      label(canvas, {r.x(0.0f), bottom + 29.0f}, r.w(400.0f), PICK_HINT, light(), r.w(17.0f));
      drawn.bar = PICK_HINT;
    } else if (!requested.empty()) {
      const Row r = fit_row(edge + 116.0f, 300.0f, size.x);
      panel(canvas, {r.x(0.0f), bottom, r.w(300.0f), 46.0f}, ink());
      label(canvas, {r.x(0.0f), bottom + 29.0f}, r.w(300.0f), hint, mint(), r.w(17.0f));
      drawn.bar = hint;
    } else if (refused) {
      drawn.bar = hint;
      bar(edge, 235.0f, 7.0f, hint, light(), 15.0f, 29.0f,
          {{"walk_default", "Войти в центре", 0.0f, 228.0f, true, 16.0f}, {"clear", "×", 238.0f, 52.0f, false, 23.0f}});
    } else {
      drawn.bar = hint.empty() ? caption : hint;
      bar(edge, 220.0f, 8.0f, drawn.bar, light(), hint.empty() ? 15.0f : 13.0f, 28.0f,
          {{"walk", "Войти здесь", 0.0f, 244.0f, true, 16.0f}, {"clear", "×", 252.0f, 52.0f, false, 23.0f}});
    }
    return;
  }
  const bool routed = game_ != nullptr && game_->radar.attached() && finite2(game_->radar->goal);
  if (selected()) {
    std::string text = hint;
    if (text.empty()) {
      text = caption;
      text += "  ·  ";
      text += length_label(glm::length(focus - player()));
    }
    drawn.bar = text;
    bar(size.x / 2.0f - 242.0f, 292.0f, 8.0f, text, light(), 15.0f, 28.0f,
        {{"go", "Маршрут", 0.0f, 124.0f, true, 16.0f}, {"clear", "×", 132.0f, 52.0f, false, 23.0f}});
  } else if (routed) {
    const Row r = fit_row(size.x - 196.0f, 174.0f, size.x);
    button(canvas, "stop", "Снять маршрут", r.x(0.0f), bottom, r.w(174.0f), false, r.w(16.0f));
  } else {
    const Row r = fit_row(size.x - 360.0f, 338.0f, size.x);
    panel(canvas, {r.x(0.0f), bottom, r.w(338.0f), 46.0f}, ink());
    for (int i = 0; i < 4; ++i) {
      const float at = 84.0f * static_cast<float>(i);
      dot(canvas, {r.x(16.0f + at), bottom + 23.0f}, radar::tint(i), 4.6f);
      label(canvas, {r.x(24.0f + at), bottom + 28.0f}, r.w(60.0f), NAMES[static_cast<size_t>(i)], light(),
            r.w(13.0f));
    }
  }
}

}  // namespace city
