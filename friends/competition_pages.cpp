// The race's phone pages: the results half of page 9 "Заезды" and page 28 "Мои рекорды", drawn
// with the phone's kit from the race's fields alone.
#include <string>

#include "core/drive.h"
#include "friends/competition.h"
#include "friends/party.h"
#include "phone/handset.h"

namespace city {

using engine::Rect2;
using engine::vec2;

// Draws one row per entry in the order results already has. Nothing is sorted here, so the place
// number from ranks() can differ from the row's position. Rows step down by 24: entry 0 sits at y
// 282 and entry 2 at y 330, with no cap on the count.
void competition::scoreboard(handset& phone) const {
  if (results.empty()) {
    phone.label(vec2(0.0f, 295.0f), handset::WIDTH, "Финишируйте с друзьями", 16.0f);
    phone.label(vec2(0.0f, 318.0f), handset::WIDTH, "Здесь появятся места и очки", 14.0f, handset::MUTED);
    return;
  }
  std::string header = kind == "race" ? "Спринт" : "Дрифт";
  header += "  ·  Итоги заезда";
  phone.label(vec2(0.0f, 261.0f), handset::WIDTH, header, 14.0f, handset::MUTED);
  // Index i of this list belongs to results[i], so ranks() has to return at least as many places
  // as there are entries.
  const std::vector<int> place = ranks(results);
  for (size_t i = 0; i < results.size(); ++i) {
    const entry& e = results[i];
    const float y = 282.0f + 24.0f * static_cast<float>(i);
    // The player's own row is recognised by lane, not by name, so a friend with the same name is
    // not highlighted with it.
    const std::string_view tint = e.lane == lane ? handset::MINT : std::string_view("ffffff");
    phone.label(vec2(28.0f, y), 30.0f, std::to_string(place[i]), 15.0f, tint);
    phone.label(vec2(64.0f, y), 140.0f, e.name, 15.0f, tint, false);
    phone.label(vec2(196.0f, y), 104.0f, format(kind, e.value), 15.0f, tint);
  }
}

void competition::personal(handset& phone) const {
  const party* room = phone.game != nullptr ? &phone.game->party : nullptr;
  if (room == nullptr || !room->ready) {
    phone.row(112.0f, "К друзьям", "page8");
    return;
  }
  phone.label(vec2(0.0f, 96.0f), handset::WIDTH, "В профиле · Видите только вы", 14.0f, handset::MUTED);
  const auto tile = [&](float x, std::string_view title, std::string_view course_text, std::string_view event) {
    phone.plate(Rect2(x, 112.0f, 139.0f, 104.0f), "ffffff10", 16.0f, "ffffff14");
    phone.label(vec2(x, 140.0f), 139.0f, title, 16.0f);
    phone.label(vec2(x, 160.0f), 139.0f, course_text, 13.0f, handset::MUTED);
    const auto it = records.find(event);
    // A missing record and a stored 0 look the same on the tile: both show the dash.
    const std::string value = it != records.end() && it->second != 0 ? format(event, it->second) : "—";
    phone.label(vec2(x, 198.0f), 139.0f, value, 19.0f, handset::MINT);
  };
  tile(19.0f, "Спринт", "317 метров", "race");
  tile(164.0f, "Дрифт", "45 секунд", "drift");
  if (mine != 0) {
    phone.label(vec2(0.0f, 252.0f), handset::WIDTH, "Ваш финиш  ·  " + format(kind, mine), 16.0f);
    phone.label(vec2(0.0f, 274.0f), handset::WIDTH, "Сервер подтвердил результат", 13.0f, handset::MUTED);
  } else {
    phone.label(vec2(0.0f, 252.0f), handset::WIDTH, "Завершите спринт или дрифт", 16.0f);
    phone.label(vec2(0.0f, 274.0f), handset::WIDTH, "Итог можно сохранить после заезда", 13.0f, handset::MUTED);
  }
  const bool can_save = better();
  std::string caption = record_note;
  if (caption.empty() && can_save) {
    // at() throws on a missing key, so this line relies on better() being true only when records
    // holds an entry for kind.
    const int64_t stored = records.at(kind);
    if (stored == 0) {
      caption = "Первый результат";
    } else {
      caption = kind == "race" ? "Быстрее на " : "Больше на ";
      // A race improves downwards and a drift upwards, so the operands swap to keep the gain
      // positive: race 900 to 850 and drift 850 to 900 both pass 50 to format().
      caption += format(kind, kind == "race" ? stored - mine : mine - stored);
    }
  }
  phone.label(vec2(0.0f, 312.0f), handset::WIDTH, caption, 14.0f, handset::MINT);
  const bool pending = record_request != -1;
  // While a request is open the row keeps its text but gets an empty action and loses its
  // highlight.
  const std::string action = pending ? std::string() : can_save ? "saveRace" : "readRace";
  phone.row(330.0f, can_save ? "Сохранить в профиле" : "Обновить рекорды", action, can_save && !pending);
  phone.label(vec2(0.0f, 410.0f), handset::WIDTH, "Сохраняется только лучший результат", 13.0f, handset::MUTED);
}

}  // namespace city
