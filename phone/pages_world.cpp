// The phone's world page (page 4, "Мир и графика"): the weather, the time of day, the foliage and,
// with the frame budget on, the frame rate. Only the frame rate is kept in the settings file; the
// world starts as a dry summer sunset in every game.
#include <array>
#include <string>

#include "core/drive.h"

namespace city {

namespace {

constexpr std::array<std::string_view, 4> WEATHERS{"Сухо", "Дождь", "Снег", "Лёд"};
constexpr std::array<std::string_view, 3> SEASONS{"Лето", "Весна", "Осень"};
// The time of day's dot: dawn, day, sunset, night.
constexpr std::array<std::string_view, 4> TIME_DOTS{"ffae84", "ffd572", "ff867b", "a4acfc"};

size_t index_of(int value, size_t count) {
  return static_cast<size_t>(engine::mod_pos(value, static_cast<int64_t>(count)));
}

}  // namespace

void handset::world_page() {
  const drive& g = *game;
  for (size_t i = 0; i < WEATHERS.size(); ++i) {
    row(71.0f + 53.0f * static_cast<float>(i), WEATHERS[i], "pick" + std::to_string(i),
        g.climate == static_cast<int>(i));
  }
  const size_t period = index_of(g.period, drive::TIMES.size());
  row(283.0f, "Время  ·  " + std::string(drive::TIMES[period]), "time", false, TIME_DOTS[period]);
  row(336.0f, "Листва  ·  " + std::string(SEASONS[index_of(g.season, SEASONS.size())]), "season");
  if (g.power.enabled) rate_buttons(392.0f);
}

bool handset::world_action(const std::string& action, int pick) {
  drive& g = *game;
  if (page == WORLD && pick >= 0) {
    // Choosing the weather already set restarts its particles and keeps the skid marks.
    if (pick < static_cast<int>(WEATHERS.size())) g.set_weather(pick);
  } else if (action == "time" || action == "season") {
    // The world page's own.
    if (page != WORLD) return true;
    if (action == "time") {
      g.set_period(static_cast<int>(index_of(g.period + 1, drive::TIMES.size())));
    } else {
      g.set_season(static_cast<int>(index_of(g.season + 1, SEASONS.size())));
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace city
