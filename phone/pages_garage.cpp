// The phone's garage (page 1: the body, rims, paint, repair and the motorcycle) and tuning (page 10:
// window film, underglow, sport kit, engine sound, side mirrors) pages and their actions. The
// changes take effect at once on the car in the world; only the tuning's extras and the sound are
// kept in the settings file.
#include <string>

#include "core/drive.h"
#include "core/furnish.h"

namespace city {

using engine::Rect2;
using engine::vec2;

void handset::garage_page() {
  const drive& g = *game;
  const bool moto = g.riding();
  const fastback& car = *g.coupe;
  for (int i = 0; i < fastback::STYLES; ++i) {
    const Rect2 tile(19.0f + 145.0f * static_cast<float>(i % 2), 79.0f + 63.0f * static_cast<float>(i / 2), 139.0f,
                     52.0f);
    const bool on = !moto && car.style == i;
    hits["pick" + std::to_string(i)] = tile;
    plate(tile, on ? "23615e" : "ffffff16", 15.0f);
    label(vec2(tile.position.x, tile.position.y + 32.0f), tile.size.x, fastback::BODIES[static_cast<size_t>(i)], 15.0f,
          on ? MINT : "ffffff");
  }
  const std::string rims = "Диски · " + std::string(fastback::RIMS[static_cast<size_t>(car.rim_style)]);
  half(0, 283.0f, rims, moto ? std::string() : std::string("rims"));
  half(1, 283.0f, "Мотоцикл", "moto", moto);
  if (moto) {
    label(vec2(0.0f, 367.0f), WIDTH, hint.empty() ? std::string_view("Для авто выбери кузов выше") : hint, 15.0f, MUTED);
    half(0, 389.0f, "Звук", "sound", g.motor.enabled);
    half(1, 389.0f, "К игре", "exit", true);
    return;
  }
  if (!hint.empty()) label(vec2(0.0f, 274.0f), WIDTH, hint, 13.0f, MINT);
  row(336.0f, "Цвет кузова", "paint", false, fastback::PALETTE[static_cast<size_t>(g.paint_id)]);
  half(0, 389.0f, "Ремонт", "repair");
  half(1, 389.0f, "Тюнинг", "page10", true);
}

void handset::tuning_page() {
  const drive& g = *game;
  const fastback& car = *g.coupe;
  const bool kit = car.skirt != nullptr && car.skirt->visible;
  const bool wings = !g.cabin.attached() || g.cabin->side_enabled;
  std::string film = "Тонировка  ·  ";
  film += std::to_string(16 * car.glass_id);
  film += "%";
  std::string glow = "Подсветка  ·  ";
  glow += fastback::LIGHTS[static_cast<size_t>(car.light_id)];
  row(90.0f, film, "film");
  row(150.0f, glow, "glow", car.light_id != 0);
  row(210.0f, "Спортивный обвес", "kit", kit);
  row(270.0f, "Мотор и шины", "sound", g.motor.enabled);
  row(330.0f, "Боковые зеркала", "mirrors", wings);
  label(vec2(0.0f, 426.0f), WIDTH, "Работают при виде из салона", 14.0f, MUTED);
}

bool handset::garage_action(const std::string& action, int pick) {
  drive& g = *game;
  fastback& car = *g.coupe;
  // The tuning's changes go to the car model; the motorcycle shows no underglow on the road.
  const auto tune = [&](int film, int glow, bool kit) {
    car.tune(g.riding() ? engine::ShaderMaterialRef() : g.road_material, film, glow, kit);
    dirty = true;
  };
  const bool kit = car.skirt != nullptr && car.skirt->visible;
  // Each page's own actions act only on that page.
  const bool garage = page == GARAGE, tuning = page == TUNING;
  if (action == "sound" || action == "moto" || action == "rims" || action == "paint" || action == "repair" ||
      action == "film" || action == "glow" || action == "kit" || action == "mirrors") {
    const bool here = action == "sound" ? garage || tuning
                      : action == "film" || action == "glow" || action == "kit" || action == "mirrors" ? tuning
                                                                                                        : garage;
    if (!here) return true;
  }
  if (action == "sound") {
    // The engine and tyre sound switch; the frame loop silences it at once when switched off.
    g.motor.enabled = !g.motor.enabled;
    dirty = true;
  } else if (action == "moto") {
    // The motorcycle: the phone closes on the switch.
    if (g.motorcycle(true)) {
      close();
    } else {
      hint = "Сначала заверши поездку";
    }
  } else if (garage && pick >= 0) {
    // A body: the car comes back from the motorcycle first.
    if (pick >= fastback::STYLES) return true;
    if (g.incidents.disabled) {
      hint = "Сначала нажми «Ремонт»";
    } else if (g.motorcycle(false)) {
      car.change_body(pick);
      hint.clear();
    } else {
      hint = "Отойди от транспорта на 3 м";
    }
  } else if (action == "rims") {
    car.change_rims(car.rim_style + 1);
  } else if (action == "paint") {
    g.paint_id = static_cast<int>(engine::mod_pos(g.paint_id + 1, fastback::PAINTS));
    if (car.paint) {
      car.paint->set_param("tint",
                           engine::ShaderColor{furnish::color(fastback::PALETTE[static_cast<size_t>(g.paint_id)])});
    }
  } else if (action == "repair") {
    g.incidents.repair(g);
  } else if (action == "film") {
    tune(car.glass_id + 1, car.light_id, kit);
  } else if (action == "glow") {
    tune(car.glass_id, car.light_id + 1, kit);
  } else if (action == "kit") {
    tune(car.glass_id, car.light_id, !kit);
  } else if (action == "mirrors") {
    if (g.cabin.attached()) g.cabin->side_enabled = !g.cabin->side_enabled;
    dirty = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace city
