// Page 9 "Заезды": a friend's open race start, the rows that open a sprint or a drift grid, the
// race's results, the room's notice and the way to the friends and records pages.
#include "core/drive.h"
#include "engine/data/utf8.h"
#include "friends/party.h"
#include "phone/handset.h"

namespace city {

using engine::vec2;

void handset::races_page() {
  const party& room = game->party;
  if (!room.ready) {
    row(112.0f, "К друзьям", "page8");
    return;
  }
  if (const person* invited = room.race.invitation(room)) {
    std::string text = invited->event == "race" ? "Спринт" : "Дрифт";
    text += " · " + engine::utf8_cut(invited->name, 9);
    text += " · " + std::to_string(invited->seconds) + " с";
    row(75.0f, text, competition::grid_key(*invited), true);
  } else {
    label(vec2(0.0f, 104.0f), WIDTH, "У друзей 15 секунд на вход", 14.0f, MUTED);
  }
  row(132.0f, "Спринт  ·  317 м", "netrace");
  row(189.0f, "Дрифт  ·  45 с", "netdrift");
  room.race.scoreboard(*this);
  label(vec2(0.0f, 386.0f), WIDTH, engine::utf8_cut(room.message, 36), 13.0f, MUTED);
  half(0, 400.0f, "К друзьям", "page8");
  half(1, 400.0f, "Мои рекорды", "page28", room.race.mine > 0);
}

}  // namespace city
