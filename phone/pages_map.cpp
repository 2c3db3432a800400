// The phone's map page 0 "Владивосток" and its route page 5 "Маршрут". The map page shows a region
// of the district's relief picture around `map_center` at `metres` metres per phone unit, with the
// host's marks, the friends in the room and the player on it; a tap in the near view asks the
// minimap for a route there (onto the nearest mark when one is close), a tap in the whole-city view
// zooms in. The route page starts and stops the jobs and sends the car back to the start: both are
// handed to the main object's next physics step through `tapped`, after the phone has closed.
#include <cmath>
#include <string>

#include "core/drive.h"
#include "core/vlad.h"

namespace city {

using engine::Color;
using engine::Rect2;
using engine::vec2;
using engine::vec3;

namespace {

const Rect2 MAP_AREA(20.0f, 66.0f, 282.0f, 292.0f);
const vec2 MAP_MIDDLE(161.0f, 212.0f);
constexpr float PICTURE_METRES = 25.0f;     // metres of world per relief pixel
const vec2 PICTURE_ORIGIN(400.0f, 800.0f);  // the relief pixel of world (0, 0)
constexpr float WHOLE_CITY = 110.0f;        // metres per unit of the whole-city view
const vec2 CITY_MIDDLE(2000.0f, -4000.0f);  // ... and its centre
constexpr float NEAR_LIMIT = 30.0f;         // more metres per unit than this: whole-city view
constexpr float MARK_REACH = 14.0f;         // units from a tap within which a mark is taken

// The map area shrunk by 6 units: where a mark, a friend or the player is drawn.
bool on_map(vec2 p) {
  return p.x >= MAP_AREA.position.x + 6.0f && p.x <= MAP_AREA.position.x + MAP_AREA.size.x - 6.0f &&
         p.y >= MAP_AREA.position.y + 6.0f && p.y <= MAP_AREA.position.y + MAP_AREA.size.y - 6.0f;
}

}  // namespace

vec2 handset::map_point(vec2 world) const {
  return MAP_MIDDLE + (world - map_center) / metres;
}

void handset::map_page() {
  // 1.
  hits["map"] = MAP_AREA;
  pen->rect(MAP_AREA, Color::hex("082138"));
  // 2. The part of the picture's region that lies inside the picture, into the matching part of
  // the area. The canvas takes the grey picture itself (a texture of the 3D renderer would keep
  // its one channel red).
  engine::ImageRef picture;
  if (game->atlas) {
    game->atlas->load_relief();
    picture = game->atlas->relief;
  }
  if (picture) {
    const vec2 size = MAP_AREA.size * metres / PICTURE_METRES;
    const vec2 first = PICTURE_ORIGIN + map_center / PICTURE_METRES - size * 0.5f;
    const vec2 low = glm::max(first, vec2(0.0f));
    const vec2 high =
        glm::min(first + size, vec2(static_cast<float>(vlad::RELIEF_W), static_cast<float>(vlad::RELIEF_H)));
    if (high.x > low.x && high.y > low.y) {
      const float units = PICTURE_METRES / metres;
      const Rect2 target(MAP_AREA.position + (low - first) * units, (high - low) * units);
      pen->texture_region(engine::CanvasTexture::of(picture), target, Rect2(low, high - low));
    }
  }
  const auto dot = [this](vec2 at, float outer, Color rim, float inner, Color fill) {
    pen->disc(at, outer, rim);
    pen->disc(at, inner, fill);
  };
  // 3.
  const radar& minimap = *game->radar;
  const Color dark = Color::hex("132538");
  for (const vec3& mark : minimap.marks) {
    const vec2 at = map_point(vec2(mark.x, mark.z));
    if (on_map(at)) dot(at, 6.0f, dark, 4.5f, radar::tint(static_cast<int>(mark.y)));
  }
  // 4. Friends who ride as passengers are shown by their driver's car.
  const Color friend_ink = Color::hex(party::COLOR);
  for (const auto& [id, one] : game->party.peers) {
    if (one.riding) continue;
    const vec2 at = map_point(one.spot);
    if (on_map(at)) dot(at, 6.0f, dark, 4.5f, friend_ink);
  }
  // 5.
  const vec2 me = map_point(minimap.here);
  if (on_map(me)) dot(me, 7.0f, Color::hex("ffffff"), 4.6f, Color::hex("137277"));
  // 6.
  const std::string_view line = !hint.empty()         ? std::string_view(hint)
                                : metres > NEAR_LIMIT ? std::string_view("Выбери район")
                                                      : std::string_view("Коснись дороги или метки");
  label(vec2(0.0f, 383.0f), WIDTH, line, 14.0f, MUTED);
  // 7.
  const auto button = [this](float x, std::string_view text, const std::string& action) {
    const Rect2 rect(x, 393.0f, 138.0f, 46.0f);
    hits[action] = rect;
    plate(rect, "ffffff19", 15.0f);
    label(vec2(x, 393.0f + 29.0f), rect.size.x, text, 15.0f, MINT);
  };
  button(20.0f, metres < 100.0f ? "Весь город" : "Приблизить", "overview");
  if (engine::finite(minimap.goal.x)) {
    button(164.0f, "Сбросить", "stop");
  } else {
    button(164.0f, "К игроку", "backMap");
  }
}

void handset::route_page() {
  const radar& minimap = *game->radar;
  const bool running = minimap.mission || minimap.walk.active;
  const bool online = running ? pocket.account_job && !pocket.job_lost : pocket.can_credit();
  const bool foot = minimap.walk.active || (game->walking() && !minimap.mission);
  if (job_available) {
    std::string caption = "Отменить задание";
    if (!minimap.walk.course) {
      const auto it = game->buttons.find("job");
      caption = it != game->buttons.end() && it->second != nullptr ? it->second->text() : "Курьер";
    }
    row(88.0f, caption, "job");
    if (foot && online) {
      label(vec2(0.0f, 174.0f), WIDTH, "Кофейня  →  Книжный  →  Цветы", 15.0f);
      label(vec2(0.0f, 202.0f), WIDTH, "Стой у каждого входа одну секунду", 14.0f, MUTED);
      label(vec2(0.0f, 225.0f), WIDTH, "Посадка в авто отменит задание", 14.0f, MUTED);
    } else {
      label(vec2(0.0f, 183.0f), WIDTH, foot ? "Найди три разные витрины" : "Доставь четыре заказа", 15.0f,
            MUTED);
      label(vec2(0.0f, 211.0f), WIDTH, "Следуй отметкам на мини-карте", 14.0f, MUTED);
    }
    std::string pay = foot ? "90" : "150";
    pay += " монет ";
    pay += online ? "в профиле" : "на устройстве";
    label(vec2(0.0f, 262.0f), WIDTH, pay, 15.0f, MINT);
  } else {
    label(vec2(0.0f, 152.0f), WIDTH, "Вернись к старту или выйди", 16.0f, MUTED);
    label(vec2(0.0f, 178.0f), WIDTH, "из машины для прогулки.", 16.0f, MUTED);
  }
  row(305.0f, "На старт", "reset");
}

bool handset::map_action(const std::string& action, vec2 point) {
  if (game == nullptr) return true;
  radar& minimap = *game->radar;
  if (action == "job" || action == "reset") {
    // The phone closes first (which empties the one-shot actions), then hands the request on.
    close();
    game->tapped[action] = 1;
  } else if (action == "overview") {
    if (metres < 100.0f) {
      map_center = CITY_MIDDLE;
      metres = WHOLE_CITY;
    } else {
      metres = MAP_METRES;
    }
    selected = vec3(engine::INF);
    hint.clear();
  } else if (action == "backMap") {
    map_center = minimap.here;
    metres = MAP_METRES;
  } else if (action == "stop") {
    minimap.cancel_route();
    hint.clear();
  } else if (action == "map") {
    if (!engine::finite(point.x) || !engine::finite(point.y)) return true;
    vec2 w = map_center + (point - MAP_MIDDLE) * metres;
    // The nearest mark within reach takes the tap.
    selected = vec3(engine::INF);
    float best = MARK_REACH * metres;
    for (const vec3& mark : minimap.marks) {
      const float d = glm::length(vec2(mark.x, mark.z) - w);
      if (d <= best) {
        best = d;
        selected = mark;
      }
    }
    if (engine::finite(selected.x)) w = vec2(selected.x, selected.z);
    if (metres > NEAR_LIMIT) {
      // The whole-city view never routes: it zooms in.
      map_center = w;
      metres = MAP_METRES;
    } else if (minimap.mission || minimap.walk.active) {
      hint = "Сначала заверши задание";
    } else if (minimap.navigate(w, selected)) {
      close();
    } else {
      hint = "Нет связанной дороги рядом";
    }
  }
  return true;
}

}  // namespace city
