// The map screen's four label placements: landmarks, building labels of the aerial model, shore
// place callouts on the chart and the map tab's region names. Each is greedy in a fixed order with
// rectangle tests, records what it placed (`labels`, `callouts`) for the next tap, and stops at its
// limit, so a draw places at most 14 building labels, 5 landmarks and 7 region names.
#include "maps/vista.h"

#include "core/drive.h"
#include "engine/data/json.h"
#include "friends/bandstand.h"
#include "maps/vista_paint.h"
#include "scenery/coast.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace city {

using engine::Color;
using engine::Rect2;
using engine::vec2;

namespace {

using namespace vista_paint;

// The rectangle of size `extent` with its middle, not its corner, at `p`.
Rect2 centred(vec2 p, vec2 extent) { return {p - extent * 0.5f, extent}; }

// Edges that touch count as inside. A NaN in either rectangle fails a comparison, so a box with a
// broken position is never taken as enclosed.
bool encloses(const Rect2& outer, const Rect2& inner) {
  return inner.position.x >= outer.position.x && inner.position.y >= outer.position.y &&
         inner.end().x <= outer.end().x && inner.end().y <= outer.end().y;
}

bool meets(const std::vector<Rect2>& used, const Rect2& box) {
  return std::any_of(used.begin(), used.end(), [&](const Rect2& r) { return r.intersects(box); });
}

// A label's number, finite as a float, or nothing.
bool number_at(const engine::Json& entry, size_t i, float& out) {
  // `out` is written before the finite test, so it may hold infinity when the answer is false; use
  // it only after true.
  const std::optional<double> v = engine::json_number(entry[i]);
  if (!v) return false;
  out = static_cast<float>(*v);
  return std::isfinite(out);
}

}  // namespace

// Areas the labels must leave free in the map tab; outside the tab there are none. They are shares
// of the canvas: at a height of 800 the top band ends at 154.4, the lower one starts at 551.2, and
// the strip at the left, 92 wide, runs from 248 to 524.
std::vector<Rect2> vista::host_areas() const {
  if (!tab) return {};
  const float w = size.x, h = size.y;
  std::vector<Rect2> areas{
      {0.0f, 0.0f, w, 0.193f * h}, {0.0f, 0.689f * h, w, 0.311f * h}, {0.0f, 0.31f * h, 92.0f, 0.345f * h}};
  // The pin groups of this draw (grouped before the labels), those anchored inside the canvas.
  const Rect2 whole(0.0f, 0.0f, w, h);
  for (const map_tab::Group& g : tab->groups) {
    // The box is not centred on the anchor: it reaches 56 to each side, 38 up and 59 down.
    if (whole.has_point(g.anchor)) areas.emplace_back(g.anchor - vec2(56.0f, 38.0f), vec2(112.0f, 97.0f));
  }
  return areas;
}

// ---- landmarks -----------------------------------------------------------------------------------

void vista::landmarks(engine::Canvas& canvas, const Frame& f) {
  // 1.-2.
  const Rect2 room(13.0f, f.top + 66.0f, size.x - 110.0f, f.bottom - f.top - 132.0f);
  // From here on `used` holds everything a label may not touch. It is filled before the first
  // label is tried, because a label is never moved once it is drawn.
  std::vector<Rect2> used{centred(size * 0.5f, {84.0f, 64.0f})};
  for (const Rect2& r : host_areas()) used.push_back(r);
  // During the arrival neither the locator nor the player reserves any room.
  if (!arriving) {
    used.push_back(locator_rect());
    used.push_back(centred(screen(player()), {44.0f, 44.0f}));
  }
  if (game_ != nullptr && game_->radar.attached()) {
    for (const engine::vec3& m : game_->radar->marks) {
      const vec2 p = screen({m.x, m.z});
      if (f.view.has_point(p)) used.push_back(centred(p, {52.0f, 52.0f}));
    }
  }
  used.push_back(centred(screen(bandstand::FLOOR), {56.0f, 56.0f}));
  // 3.-5.
  const int most = f.portrait ? 3 : 5;
  // The order of PLACES is the priority: an earlier place keeps its room and a later one that
  // meets it is dropped, not shifted.
  for (const Place& place : PLACES) {
    if (drawn.landmarks >= most) break;
    // The test is negated so that a NaN distance is skipped as well.
    if (!(glm::length(place.at - centre) <= LANDMARK_REACH)) continue;
    const bool capitals = tab && !place.capitals.empty();
    const std::string_view title = capitals ? place.capitals : place.title;
    const float font = capitals ? 19.0f : 16.0f;
    const vec2 p = screen(place.at);
    if (!finite2(p)) continue;
    // The width must be measured with the same title and font size that are drawn, since the box,
    // the tap area and the text's start all come from it.
    const float w = canvas.text_width(title, font);
    const Rect2 box(p - vec2(w / 2.0f + 14.0f, 19.0f), vec2(w + 28.0f, 38.0f));
    if (!encloses(room, box) || meets(used, box)) continue;
    labels.emplace_back(box, std::make_pair(place.at, std::string(title)));
    // Later labels are tested against a box 18 larger on each side, which keeps that distance
    // between titles. `labels` got the box without this margin, so the tap area does not grow.
    used.push_back(grown(box, 18.0f));
    canvas.text({p.x - w / 2.0f, p.y + 5.0f}, title, font, light(), engine::TextAlign::left, -1.0f, 6.0f, ink());
    ++drawn.landmarks;
  }
}

// ---- building labels -----------------------------------------------------------------------------

void vista::building_labels(engine::Canvas& canvas, const Frame& f) {
  // tear_down() sets `sky` to null at the landing, so these labels end together with the aerial
  // model.
  if (sky == nullptr || game_ == nullptr) return;
  const engine::Camera& eye = *game_->camera;
  // 1.
  std::vector<Rect2> used{centred(size * 0.5f, {78.0f, 54.0f}), Rect2(size.x - 99.0f, 0.0f, 99.0f, size.y)};
  for (const Rect2& r : host_areas()) used.push_back(r);
  if (game_->radar.attached()) {
    for (const engine::vec3& m : game_->radar->marks) {
      const vec2 p = screen({m.x, m.z});
      if (f.view.has_point(p)) used.push_back(centred(p, {46.0f, 46.0f}));
    }
  }
  // 2.
  const size_t most = f.portrait ? 9 : 14;
  // These views point into the strings inside sky->names, so the names must not change while this
  // method runs.
  std::vector<std::string_view> placed;
  // 3. Names first, then house numbers, so a number never takes a name's place.
  for (int pass = 0; pass < 2 && placed.size() < most; ++pass) {
    for (const int id : sky->built) {
      if (placed.size() >= most) break;
      // Tiles are measured by their middle; one beyond the reach is left out whole, even if some
      // of its labels would lie nearer.
      if (!(glm::length(skyline::middle(id) - centre) <= LABEL_TILE_REACH)) continue;
      const auto found = sky->names.find(id);
      if (found == sky->names.end() || !found->second.is_array()) continue;
      size_t seen = 0;
      for (const engine::Json& entry : found->second) {
        // `seen` counts unusable entries and those of the other pass too, so both passes look at
        // the same first TILE_LABELS entries of a tile.
        if (++seen > TILE_LABELS || placed.size() >= most) break;
        // An entry is x, z, height, text and kind, in that order. The size is tested first because
        // entry[3] and entry[4] are read below.
        if (!entry.is_array() || entry.size() < 5 || !entry[3].is_string()) continue;
        const std::string& text = entry[3].get_ref<const std::string&>();
        const bool number = entry[4].is_string() && entry[4].get_ref<const std::string&>() == "number";
        // The length is in bytes, so a text with multi-byte letters reaches the limit with fewer
        // characters. A kind that is not a string counts as a name and belongs to the first pass.
        if (number != (pass == 1) || text.empty() || text.size() > LONGEST_LABEL) continue;
        // 4.
        if (std::find(placed.begin(), placed.end(), std::string_view(text)) != placed.end()) continue;
        // 5.
        float x = 0.0f, z = 0.0f, y = 0.0f;
        if (!number_at(entry, 0, x) || !number_at(entry, 1, z) || !number_at(entry, 2, y)) continue;
        const vec2 p = sky->project(eye, {x, z}, ui_scale, size * ui_scale, y);
        // Checks the anchor alone, and a NaN fails it. The box with the text's width is checked
        // after the text is measured.
        if (!(p.y >= f.top + 80.0f && p.y <= f.bottom - 95.0f && p.x >= 14.0f && p.x <= size.x)) continue;
        // 6.
        const float font = number ? 14.0f : 16.0f;
        const float w = canvas.text_width(text, font);
        const Rect2 box(p - vec2(w / 2.0f + 16.0f, 16.0f), vec2(w + 32.0f, 32.0f));
        if (!(box.position.x >= 12.0f && box.end().x <= size.x - 12.0f) || meets(used, box)) continue;
        // 7.
        used.push_back(box);
        placed.push_back(text);
        labels.emplace_back(box, std::make_pair(vec2(x, z), text));
        canvas.text({p.x - w / 2.0f, p.y + 0.34f * font}, text, font, light(), engine::TextAlign::left, -1.0f, 5.0f,
                    ink());
        if (!number) {
          const bool cafe = entry[4].is_string() && entry[4].get_ref<const std::string&>() == "cafe";
          // The dot's centre is 8 left of the text, within the 16 of padding the box has there, so
          // it needs no room of its own.
          dot(canvas, {p.x - w / 2.0f - 8.0f, p.y}, cafe ? gold() : mint(), 3.8f);
        }
        ++drawn.names;
      }
    }
  }
}

// ---- shore place callouts ------------------------------------------------------------------------

std::map<int, Rect2> vista::callout_boxes(const std::array<vec2, 5>& points, vec2 canvas, const Rect2* locator) {
  // Works from its arguments and the frame alone and draws nothing. A point without an entry in
  // the returned map gets no callout.
  const Frame f = frame_of(canvas);
  std::map<int, Rect2> boxes;
  // 1.
  float next[2] = {f.top + 60.0f, f.top + 60.0f};  // the left and the right column
  const Rect2 inner = grown(f.view, -20.0f);
  // 2.
  for (const int index : {3, 1, 2, 4, 0}) {
    // Points 0, 1 and 3 have their box on the left, 2 and 4 on the right. place_names() repeats
    // this choice for its lines, so the two must change together.
    const bool left = index == 1 || index == 0 || index == 3;
    const vec2 p = points[static_cast<size_t>(index)];
    // 3.
    if (!inner.has_point(p)) continue;
    // 4.
    vec2 corner = p + (left ? vec2(-268.0f, -19.0f) : vec2(76.0f, -19.0f));
    float& column = next[left ? 0 : 1];
    // Boxes of one column are pushed down, never up. With left points at y 300 and then 310, the
    // first box starts at 281 and sets the column to 328; the second would start at 291 and moves
    // to 328, which leaves 8 between boxes 39 high.
    corner.y = std::max(corner.y, column);
    // 5.
    if (!(corner.x >= 18.0f && corner.x + 194.0f <= canvas.x - 88.0f && corner.y <= f.bottom - 50.0f)) continue;
    // 6. A box skipped below still takes its room in the column.
    column = corner.y + 47.0f;
    // 7.
    const Rect2 box(corner, {194.0f, 39.0f});
    if (locator != nullptr && box.intersects(*locator)) continue;
    boxes[index] = box;
  }
  return boxes;
}

void vista::place_names(engine::Canvas& canvas, const Frame& /*f*/) {
  // Cleared before the early return, so a hidden chart leaves no old callouts to tap.
  callouts.clear();
  if (!chart_shown || !(metres >= CHART_LANDMARKS)) return;
  std::array<vec2, 5> points{};
  for (size_t i = 0; i < points.size(); ++i) points[i] = screen(coast::SPOTS[i]);
  const Rect2 locator = locator_rect();
  callouts = callout_boxes(points, size, arriving ? nullptr : &locator);
  // 8.
  static const Color leader = Color::hex("fbd991b0");
  for (const auto& [index, box] : callouts) {
    const bool left = index == 1 || index == 0 || index == 3;
    const vec2 p = points[static_cast<size_t>(index)];
    // The line ends 8 inside the box edge that faces the point. It is drawn before the panel,
    // which then lies over its end.
    canvas.line(p, box.position + (left ? vec2(186.0f, 20.0f) : vec2(8.0f, 20.0f)), leader, 1.4f, true);
    panel(canvas, box, ink());
    label(canvas, box.position + vec2(0.0f, 25.0f), 194.0f, coast::TITLES[static_cast<size_t>(index)],
          gold(), 14.0f);
  }
}

// ---- region names --------------------------------------------------------------------------------

int vista::region_spot(vec2 anchor, float w, const std::vector<Rect2>& busy, vec2 canvas, Rect2& area) {
  // Pen positions in order of preference: right, left, above, below. The index is the return
  // value, and region_names() relies on 2 and 3 being above and below.
  const vec2 offsets[4] = {{14.0f, 6.0f}, {-w - 14.0f, 6.0f}, {-w / 2.0f, -35.0f}, {-w / 2.0f, 46.0f}};
  const Rect2 whole(0.0f, 0.0f, canvas.x, canvas.y);
  for (int k = 0; k < 4; ++k) {
    const vec2 pen = anchor + offsets[k];
    // The pen is the start of the baseline. For an anchor at (400, 300) and a width of 100, the
    // first pen is (414, 306) and its box runs from (408, 283) to (520, 317).
    const Rect2 candidate(pen - vec2(6.0f, 23.0f), vec2(w + 12.0f, 34.0f));
    if (encloses(whole, candidate) && !meets(busy, candidate)) {
      area = candidate;
      return k;
    }
  }
  // No position is free; `area` is left as the caller passed it.
  return -1;
}

void vista::region_names(engine::Canvas& canvas, const Frame& /*f*/) {
  // 1.
  std::vector<Rect2> busy = host_areas();
  for (const vec2& spot : coast::SPOTS) busy.push_back(centred(screen(spot), {24.0f, 24.0f}));
  busy.push_back(centred(screen(bandstand::FLOOR), {42.0f, 42.0f}));
  const Rect2 whole(0.0f, 0.0f, size.x, size.y);
  static const Color leader = Color::hex("fff0c790");
  static const Color anchor_dot = Color::hex("ffe5a0");
  // 2.
  for (const Place& region : REGIONS) {
    const vec2 p = screen(region.at);
    if (!whole.has_point(p)) continue;
    const float w = canvas.text_width(region.title, 18.0f);
    Rect2 area;
    const int k = region_spot(p, w, busy, size, area);
    if (k < 0) continue;
    // 3.
    labels.emplace_back(area, std::make_pair(region.at, std::string(region.title)));
    busy.push_back(grown(area, 9.0f));
    // Only names above or below stand far enough from their dot to need a line; those at the side
    // begin or end 14 from it.
    if (k == 2) canvas.line(p, p - vec2(0.0f, 24.0f), leader, 1.52f, true);
    if (k == 3) canvas.line(p, p + vec2(0.0f, 24.0f), leader, 1.52f, true);
    // Adding (6, 23) undoes the shift region_spot() made from pen to box, so the text starts
    // exactly at the tested pen.
    canvas.text(area.position + vec2(6.0f, 23.0f), region.title, 18.0f, light(), engine::TextAlign::left, -1.0f, 6.0f,
                ink());
    dot(canvas, p, anchor_dot, 4.0f);
    ++drawn.regions;
  }
}

}  // namespace city
