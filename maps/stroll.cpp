/*
 * Turns rows of shop window numbers into doors and runs a walk that visits three themes, by free
 * search among those doors or along fixed trails. include_block fills the index and start resets a
 * run; track then drops the old target and lets search or follow set kind, goal, metres and
 * at_door again. guide and caption read that state, so they describe the latest track call. Both
 * modes count a shop through visit and end the walk with stop at the third.
 */
#include "maps/stroll.h"

#include <algorithm>
#include <cmath>

#include "engine/data/number_text.h"

namespace city {

using engine::vec2;
using engine::vec3;

namespace {

constexpr std::array<std::string_view, 8> ARROWS{"↑", "↗", "→", "↘", "↓", "↙", "←", "↖"};

// Rounds up, so 0.2 m still reads 1; a distance that is not finite reads 0.
std::string ceil_metres(float metres) {
  const double m = std::isfinite(metres) ? std::ceil(static_cast<double>(metres)) : 0.0;
  return engine::format_int(engine::round_to_int(m).value_or(0));
}

}  // namespace

// Depth is the dot and side the cross product with the facing. With a facing of (0, 0, 1), a point
// 1 m to the side and 2 m in front gives side 1 and depth 2 and is inside; a point behind has a
// negative depth and is not.
bool stroll::Door::holds(const vec3& p) const {
  const vec3 d = p - position;
  const float depth = d.x * facing.x + d.z * facing.z;
  const float side = std::fabs(d.x * facing.z - d.z * facing.x);
  return depth >= 0.0f && depth <= ZONE_DEPTH && side < ZONE_SIDE && std::fabs(d.y) < ZONE_HEIGHT;
}

// ---- the door index -----------------------------------------------------------------------------

void stroll::door_index::erase(int id) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [id](const entry& e) { return e.first == id; }),
                 entries_.end());
}

// Replacing in place keeps the iteration order, which decides ties in search.
void stroll::door_index::put(int id, std::vector<Door> doors) {
  for (entry& e : entries_) {
    if (e.first == id) {
      e.second = std::move(doors);
      return;
    }
  }
  entries_.emplace_back(id, std::move(doors));
}

// The pointer leads into entries_ and must not be kept across a put or erase.
const std::vector<stroll::Door>* stroll::door_index::find(int id) const {
  for (const entry& e : entries_) {
    if (e.first == id) return &e.second;
  }
  return nullptr;
}

void stroll::include_block(int id, const std::vector<float>& shops) {
  std::vector<Door> doors;
  for (size_t r = 0; r + ROW <= shops.size(); r += ROW) {
    const float* row = shops.data() + r;
    bool finite = true;
    for (size_t i : {2, 3, 7, 10, 11, 12}) finite = finite && std::isfinite(row[i]);
    if (!finite) continue;
    // The row holds half the theme: 0, 0.5 and 1 become 0, 1 and 2.
    const double theme = std::round(static_cast<double>(row[12]) * 2.0);
    if (!(theme >= 0.0 && theme <= 2.0)) continue;
    Door door;
    door.position = vec3(row[3], row[7] - DOOR_DROP, row[11]);
    door.facing = vec3(row[2], 0.0f, row[10]);
    door.theme = static_cast<int>(theme);
    const vec3 land = door.landing();
    if (!(std::fabs(land.x - SQUARE_CENTRE.x) < SQUARE_HALF && std::fabs(land.z - SQUARE_CENTRE.y) < SQUARE_HALF)) {
      continue;
    }
    doors.push_back(door);
  }
  if (doors.empty()) {
    // A block without doors gets no entry, so find returns null for it and an older list goes
    // away.
    blocks.erase(id);
  } else {
    blocks.put(id, std::move(doors));
  }
}

// ---- the job ------------------------------------------------------------------------------------

void stroll::start(bool guided) {
  active = true;
  course = guided;
  directions.clear();
  hold = 0.0;
  leg = 0;
  at_door = false;
  visited = 0;
  count = 0;
  kind = -1;
  flash.clear();
  flash_time = 0.0;
}

// Leaves count, visited and the flash text alone, so caption can still show the last visit.
void stroll::stop() {
  active = false;
  course = false;
  at_door = false;
  hold = 0.0;
  kind = -1;
}

vec2 stroll::trail_point(int theme, size_t i) {
  const Trail& t = TRAIL[static_cast<size_t>(std::clamp(theme, 0, SHOPS - 1))];
  return t.points[std::min(i, t.count - 1)] + ORIGIN;
}

// Expects a theme of 0..2 not visited yet: count is raised without looking at the bit, and follow
// takes count as its next theme.
void stroll::visit(int theme, double seconds) {
  visited |= 1u << static_cast<unsigned>(theme);
  count += 1;
  flash = NAMES[static_cast<size_t>(theme)];
  flash += "  ·  ";
  flash += std::to_string(count);
  flash += "/3";
  flash_time = seconds;
}

void stroll::track(const vec3& point, bool can_visit, double dt, bool still) {
  if (!active) return;
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  flash_time = std::max(0.0, flash_time - dt);
  kind = -1;
  at_door = false;
  if (!engine::finite(point)) return;
  if (course) {
    follow(point, can_visit && still, dt);
  } else {
    search(point, can_visit);
  }
}

void stroll::search(const vec3& p, bool visiting) {
  const auto open = [this](const Door& d) { return (visited & (1u << static_cast<unsigned>(d.theme))) == 0; };
  // 1. A door whose zone the player stands in is visited.
  if (visiting) {
    for (const auto& [id, doors] : blocks) {
      for (const Door& d : doors) {
        if (!open(d) || !d.holds(p)) continue;
        visit(d.theme, FREE_FLASH);
        if (count >= SHOPS) {
          stop();
        } else {
          // With visiting false this goes one level deep: one update counts one shop at most and
          // then picks the next target.
          search(p, false);
        }
        return;
      }
    }
  }
  // 2. Otherwise the nearest door of a theme still to visit is the target; the first found wins ties.
  const Door* target = nullptr;
  float nearest = engine::INF;
  for (const auto& [id, doors] : blocks) {
    for (const Door& d : doors) {
      if (!open(d)) continue;
      const float m = glm::length(d.landing() - p);
      if (m < nearest) {
        nearest = m;
        target = &d;
      }
    }
  }
  metres = 0.0f;
  if (target == nullptr) return;
  kind = target->theme;
  goal = target->landing();
  at_door = target->holds(p);
  metres = nearest;
}

void stroll::follow(const vec3& p, bool standing, double dt) {
  if (count >= SHOPS) return;
  // 1. The shops come in the order of their themes.
  kind = count;
  const Trail& trail = TRAIL[static_cast<size_t>(kind)];
  const vec2 end = trail_point(kind, trail.count - 1);
  goal = vec3(end.x, HEIGHTS[static_cast<size_t>(kind)], end.y);
  const vec2 here(p.x, p.z);
  metres = glm::length(end - here);
  // 2. On to the next trail point once this one is reached or the next is nearer.
  leg = std::clamp(leg, 0, static_cast<int>(trail.count) - 1);
  // Later points are tested even if an earlier one did not advance the leg, so a player who joins
  // the trail midway skips ahead; leg never goes back.
  for (size_t i = static_cast<size_t>(leg); i + 1 < trail.count; ++i) {
    const float to_this = glm::length(trail_point(kind, i) - here);
    const float to_next = glm::length(trail_point(kind, i + 1) - here);
    if (to_this < LEG_REACH || to_next < to_this) leg = static_cast<int>(i) + 1;
  }
  // 3. Standing at the goal: the baked door of this theme there.
  if (metres < NEAR_GOAL && standing) {
    for (const auto& [id, doors] : blocks) {
      for (const Door& d : doors) {
        if (d.theme == kind && glm::length(d.landing() - goal) <= DOOR_MATCH && d.holds(p)) at_door = true;
      }
    }
  }
  // 4. The hold; a full second visits the shop.
  hold = at_door ? hold + dt : 0.0;
  if (hold < HOLD) return;
  visit(kind, GUIDED_FLASH);
  hold = 0.0;
  leg = 0;
  if (count >= SHOPS) {
    stop();
    return;
  }
  kind = -1;
  at_door = false;
  // Sets up the next shop's goal at once; standing false and dt 0 keep this pass from adding to
  // the hold.
  follow(p, false, 0.0);
}

void stroll::guide(vec2 forward, vec2 here) {
  if (!active || !course || kind < 0) return;
  if (at_door) {
    const double percent = std::min(100.0, std::round(100.0 * hold));
    directions = "Заказ  ·  ";
    directions += engine::format_int(static_cast<int64_t>(percent));
    directions += "%";
    return;
  }
  if (metres < NEAR_GOAL) {
    directions = "Остановись";
    return;
  }
  const vec2 d = trail_point(kind, static_cast<size_t>(std::max(leg, 0))) - here;
  const float fl = glm::length(forward);
  const vec2 f = fl > 1e-6f ? forward / fl : vec2(0.0f, 1.0f);
  // Facing (0, -1), right is (1, 0), so a point to the right has a bearing of pi/2 and step 2; one
  // to the left has step -2, wrapped to 6.
  const vec2 right(-f.y, f.x);
  const double bearing = std::atan2(static_cast<double>(glm::dot(d, right)), static_cast<double>(glm::dot(d, f)));
  const int64_t step = engine::round_to_int(bearing * 4.0 / engine::PI).value_or(0);
  directions = ARROWS[static_cast<size_t>(engine::mod_pos(step, 8))];
  directions += "   ";
  directions += ceil_metres(glm::length(d));
  directions += " м";
}

std::string stroll::caption() const {
  if (flash_time > 0.0) return flash;
  if (kind < 0) {
    std::string out = "Прогулка  ";
    out += std::to_string(count);
    out += "/3  ·  Найдите улицу с витринами";
    return out;
  }
  const std::string_view name = NAMES[static_cast<size_t>(std::clamp(kind, 0, SHOPS - 1))];
  std::string out;
  if (course) {
    out = std::to_string(kind + 1);
    out += " из 3  ·  ";
    out += name;
    return out;
  }
  out = std::to_string(count);
  out += "/3  ·  ";
  out += name;
  out += "  ·  ";
  // Past the flash text, standing in an open zone means can_visit was false, so a distance would
  // not help.
  if (at_door) {
    out += "Подойдите пешком";
  } else {
    out += ceil_metres(metres);
    out += " м";
  }
  return out;
}

}  // namespace city
