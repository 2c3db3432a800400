// The phone's pages of the friends room: 8 "Друзья", the hub for joining the room, rides, music,
// phrases and visits, and 24 "Встреча", a card for the one friend being met. Neither keeps state of
// its own: each redraw reads the room (friends/party.h), its ride offer, visit, trip and the open
// race starts in the friends' records, and every button's action goes through the phone's dispatch
// table to its owner. Friends' names and the notices that carry them come from other players: they
// are cut by code point and shown without control characters, so a long or hostile name cannot
// break a line.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/drive.h"
#include "engine/data/number_text.h"
#include "engine/data/utf8.h"

namespace city {

using engine::Rect2;
using engine::vec2;

namespace {

// Whether the trips have a leg under way.
bool trip_under_way(const party& room) { return room.tour.phase == 1 || room.tour.phase == 2; }

// Whether the player rides with friends: in a friend's car or with friends in his own.
bool riding_together(const party& room) { return room.driver != 0 || !room.crew.empty(); }

// The name of friend `id` as the pages show it, or empty for a friend not in the room.
std::string name_of(const party& room, int64_t id, size_t letters) {
  // Looked up with find() because an id that has left must not be added to the room; the caller's
  // line then shows just its fixed words.
  const auto it = room.peers.find(id);
  return it != room.peers.end() ? handset::shown_name(it->second.name, letters) : std::string();
}

}  // namespace

// The bytes are repaired first so that the walk steps over whole code points. `letters` counts the
// code points kept, not bytes, and a dropped control takes no place: "A", a newline and "B" with a
// limit of 2 give "AB".
std::string handset::shown_name(std::string_view name, size_t letters) {
  const std::string repaired = engine::utf8_repair(name);
  std::string out;
  size_t kept = 0;
  for (size_t pos = 0; pos < repaired.size() && kept < letters;) {
    const char32_t cp = engine::utf8_next(repaired, pos);
    // C0 and C1 controls and DEL would move or break the line: they are left out.
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) continue;
    engine::utf8_append(out, cp);
    ++kept;
  }
  return out;
}

const person* handset::open_start() const {
  if (game == nullptr) return nullptr;
  return game->party.race.invitation(game->party);
}

// The races page builds its invitation row with the same grid_key(), so both buttons carry one
// action for one start.
std::string handset::start_key(const person& p) { return competition::grid_key(p); }

// Rounds to the nearest metre, so 12.6 reads as 13. lround() gives no usable result for an
// infinite or NaN distance, hence the 0.
int64_t handset::metres_to(const person& p) const {
  const float d = glm::distance(game->radar->here, p.spot);
  return std::isfinite(d) ? static_cast<int64_t>(std::lround(d)) : 0;
}

// The caller must have checked that an offer is open (`ride_peer` not 0). The suffix ties each
// button to that very offer: friend 42 with ticket 7 gives "ride/takeRide/42/7". The host can only
// withdraw, so his left button is a caption with an empty action.
void handset::ride_buttons(float y) {
  const party& room = game->party;
  std::string suffix = "/";
  suffix += engine::format_int(room.ride_peer);
  suffix += "/";
  suffix += engine::format_int(room.ride_ticket);
  if (room.ride_host) {
    half(0, y, "Ждём ответа", "");
    half(1, y, "Отозвать", "ride/skipRide" + suffix);
  } else {
    half(0, y, "Сесть в авто", "ride/takeRide" + suffix, true);
    half(1, y, "Не сейчас", "ride/skipRide" + suffix);
  }
}

// Three states share the page: outside the network, which returns early; inside with no friend
// selected; and with a friend, whose rows friend_rows() draws. The last two go on to the same
// status line and bottom pair of buttons.
void handset::friends_page() {
  party& room = game->party;
  page_attribute("data-peers", engine::format_int(static_cast<int64_t>(room.peers.size())));
  if (!room.joined) {
    label(vec2(0.0f, 126.0f), WIDTH, "Поездки по Владивостоку", 18.0f, MINT);
    label(vec2(0.0f, 175.0f), WIDTH, "Друзья увидят тебя в игре", 15.0f);
    label(vec2(0.0f, 198.0f), WIDTH, "и твою точку на игровой карте.", 15.0f);
    label(vec2(0.0f, 251.0f), WIDTH, "Музыку можно включить отдельно.", 14.0f, MUTED);
    row(292.0f, "Войти в сеть", "netjoin", true);
    if (!room.message.empty()) {
      label(vec2(0.0f, 379.0f), WIDTH, shown_name(room.message, party::NOTICE_CHARS), 14.0f, MUTED);
    }
    return;
  }
  const person* f = room.selected();
  if (f == nullptr) {
    label(vec2(0.0f, 115.0f), WIDTH, room.ready ? "Друзья пока не в игре" : "Подключаемся…", 16.0f);
    label(vec2(0.0f, 162.0f), WIDTH, "Откройте «Друзья» и войдите", 15.0f, MUTED);
    label(vec2(0.0f, 184.0f), WIDTH, "в сеть с обоих телефонов.", 15.0f, MUTED);
    if (room.ready) row(237.0f, "Делиться музыкой у авто", "netshare", room.broadcast);
  } else {
    friend_rows(*f);
  }
  // The status line: the notice, else the badge.
  std::string status = room.message;
  // A sign that can be claimed drives both the status line and the lower right button, but yields
  // to a room message in the first and to an open race start in the second.
  const bool claimable = room.venue_status == "ready" || room.venue_status == "retry";
  if (status.empty() && claimable) {
    status = "Сохрани знак до выхода из сети";
  } else if (status.empty() && room.venue_status == "active" && riding_together(room)) {
    // A `venue_metres` of 120 gives "Вместе у Прибоя · 120 / 250 м"; from 250 up the line asks to
    // stop at the stage instead.
    if (room.venue_metres < 250) {
      status = "Вместе у Прибоя · ";
      status += engine::format_int(room.venue_metres);
      status += " / 250 м";
    } else {
      status = "Остановитесь у сцены «Прибой»";
    }
  }
  if (!status.empty()) label(vec2(0.0f, 378.0f), WIDTH, shown_name(status, 36), 13.0f, MINT);
  half(0, 389.0f, "Выйти из сети", "netleave");
  if (const person* start = open_start()) {
    std::string text = "На старт · ";
    text += engine::format_int(std::max<int64_t>(start->seconds, 0));
    text += " с";
    half(1, 389.0f, text, start_key(*start), true);
  } else if (claimable) {
    half(1, 389.0f, "Новый знак", "page23", true);
  } else {
    half(1, 389.0f, "Заезды", "page9", true);
  }
}

// Draws the rows for the friend friends_page() got from selected(). Each if-chain draws one
// outcome, so its order is its priority: an open offer comes before a request for a lift, that
// before the rides under way, and the actions towards `f` come last. An offer or a request may
// belong to a friend other than `f`, so those lines look the name up by id.
void handset::friend_rows(const person& f) {
  party& room = game->party;
  const std::string id = engine::format_int(f.id);
  // The friend's row: the visit, else the way to the meeting card.
  if (room.visit.partner != 0) {
    std::string text = shown_name(f.name, 14);
    text += "  ·  ";
    text += room.visit.host ? "Гость" : "В гости";
    row(71.0f, text, "", true);
  } else {
    std::string text = shown_name(f.name, 11);
    text += "  ·  Встреча  ·  ";
    text += engine::format_int(metres_to(f));
    text += " м";
    row(71.0f, text, "page24");
  }
  // The ride pair.
  if (room.ride_peer != 0) {
    std::string text;
    if (room.ride_host) {
      text = "Приглашение · ";
      text += name_of(room, room.ride_peer, 14);
    } else {
      text = name_of(room, room.ride_peer, 14);
      text += " зовёт в авто";
    }
    label(vec2(0.0f, 143.0f), WIDTH, text, 14.0f);
    ride_buttons(151.0f);
  } else if (room.request != 0) {
    label(vec2(0.0f, 143.0f), WIDTH, name_of(room, room.request, 14) + " просит подвезти", 14.0f);
    half(0, 151.0f, "Взять", "netaccept", true);
    half(1, 151.0f, "Отказать", "netdecline");
  } else if (room.driver != 0) {
    half(0, 142.0f, "Выйти из авто", "netdetach");
    half(1, 142.0f, "Поездки", "page21", true);
  } else if (!room.crew.empty()) {
    half(0, 142.0f, "Высадить · " + engine::format_int(static_cast<int64_t>(room.crew.size())), "netdetach");
    // A trip under way hides a proposal. `proposed` counts from 0, so 0 is a proposal and a
    // negative value is none.
    const char* trips = trip_under_way(room) ? "В пути" : room.tour.proposed >= 0 ? "Предложение" : "Поездки";
    half(1, 142.0f, trips, "page21", true);
  } else if (room.can_offer(f.id)) {
    // The same form as in ride_buttons(), with 0 in the ticket's place because no offer is open on
    // this branch.
    half(0, 142.0f, "Позвать в авто", "ride/offerRide/" + id + "/0", true);
    half(1, 142.0f, "Маршрут", "netroute");
  } else {
    // A lift can be asked only of a friend who drives a car himself; for a motorcyclist or a
    // passenger the button is a caption with an empty action.
    if (f.car && !f.bike && !f.riding) {
      half(0, 142.0f, "Подвезёшь?", "netask");
    } else {
      half(0, 142.0f, f.bike ? "Мотоцикл" : "Друг пешком", "");
    }
    half(1, 142.0f, "Маршрут", "netroute");
  }
  // Music.
  const bool listening = room.listening != 0;
  // `listening` is tested first so that the player can disconnect even when this friend has no
  // music; the one key "netlisten" serves both directions.
  const char* hear = listening ? "Не слушать" : f.music ? "Слушать" : "Нет музыки";
  half(0, 206.0f, hear, listening || f.music ? "netlisten" : "", listening);
  half(1, 206.0f, room.broadcast ? "Мой эфир • вкл" : "Мой эфир • выкл", "netshare", room.broadcast);
  // Phrases.
  const std::string phrase(party::PHRASES[static_cast<size_t>(room.phrase) % party::PHRASES.size()]);
  half(0, 262.0f, engine::utf8_cut(phrase, 15) + " ›", "netcycle");
  half(1, 262.0f, "Отправить", "netsay");
  // The shared outing, the offer's card or the visit.
  if (!room.crew.empty() && !trip_under_way(room)) {
    row(315.0f, "На концерт", "nettour", true);
  } else if (riding_together(room)) {
    row(315.0f, "Едем вместе", "page21");
  } else if (room.ride_peer != 0) {
    row(315.0f, "Встреча", "page24");
  } else if (room.visit.partner == 0) {
    // Reached with no shared ride, no open offer and no visit, so an invitation home cannot be
    // started on top of one. meeting_page() holds its own button back under the same conditions.
    row(315.0f, "Пригласить домой", "netinviteHome");
  } else if (room.visit.host) {
    row(315.0f, "Отозвать приглашение", "netexitHome");
  } else {
    half(0, 315.0f, "В гости", "netvisitHome", true);
    half(1, 315.0f, "Отклонить", "netexitHome");
  }
}

// Returns an empty string once the friend has left the room. An open offer with him replaces his
// state; otherwise passenger is tested before motorcycle and motorcycle before car, so a friend
// with both `bike` and `car` set reads "Мотоцикл".
std::string handset::meeting_line() const {
  if (game == nullptr) return {};
  const party& room = game->party;
  const auto found = room.peers.find(meeting_peer);
  if (found == room.peers.end()) return {};
  const person& m = found->second;
  std::string state;
  if (room.ride_peer != 0 && room.ride_peer == m.id) {
    state = room.ride_host ? "Ждём ответа" : "Зовёт в авто";
  } else {
    state = m.riding ? "Пассажир" : m.bike ? "Мотоцикл" : m.car ? "За рулём" : "Пешком";
  }
  state += "  ·  ";
  state += engine::format_int(metres_to(m));
  state += " м";
  return state;
}

void handset::meeting_page() {
  party& room = game->party;
  const auto found = room.peers.find(meeting_peer);
  // Keys below such as "netask" and "netroute" carry no friend's id, so the card is drawn only
  // while `room.peer` is the friend it describes.
  if (!room.ready || found == room.peers.end() || room.peer != meeting_peer) {
    label(vec2(0.0f, 184.0f), WIDTH, "Друг вышел из встречи", 17.0f, MUTED);
    row(231.0f, "К друзьям", "page8");
    return;
  }
  const person& m = found->second;
  const std::string id = engine::format_int(m.id);
  const bool offer = room.ride_peer != 0 && room.ride_peer == m.id;
  // The card.
  plate(Rect2(18.0f, 76.0f, 286.0f, 69.0f), "ffffff12", 15.0f);
  label(vec2(32.0f, 103.0f), 170.0f, shown_name(m.name, 15), 18.0f, MINT, false);
  label(vec2(32.0f, 127.0f), 170.0f, meeting_line(), 14.0f, MUTED, false);
  // The texts on the left end at 32 + 170 = 202 and the button starts at 208, so the two do not
  // overlap.
  if (room.peers.size() > 1 && room.visit.partner == 0) {
    hits["meetnext"] = Rect2(208.0f, 81.0f, 92.0f, 57.0f);
    label(vec2(208.0f, 115.0f), 92.0f, "Другой ›", 15.0f, MINT);
  }
  // The ride pair.
  if (offer) {
    ride_buttons(156.0f);
  } else if (room.can_offer(m.id)) {
    half(0, 156.0f, "Позвать в авто", "ride/offerRide/" + id + "/0", true);
    // can_offer() is asked before riding_together(), the reverse of friend_rows(), so a host with
    // friends aboard may still invite this one; his second button then leads to the trips.
    if (!room.crew.empty()) {
      half(1, 156.0f, "Поездки", "page21");
    } else {
      half(1, 156.0f, "Маршрут", "netroute");
    }
  } else if (riding_together(room)) {
    half(0, 156.0f, "Поездки", "page21", true);
    half(1, 156.0f, room.driver != 0 ? "Выйти из авто" : "Высадить", "netdetach");
  } else if (room.request == m.id) {
    half(0, 156.0f, "Взять в авто", "netaccept", true);
    half(1, 156.0f, "Отказать", "netdecline");
  } else {
    half(0, 156.0f, "Маршрут", "netroute", true);
    if (m.car && !m.bike && !m.riding) {
      half(1, 156.0f, "Подвезёшь?", "netask");
    } else {
      half(1, 156.0f, "Заезды", "page9");
    }
  }
  // Music.
  const bool listening = room.listening != 0;
  // A stage time alone is not enough: the friend's music must be on too before the line names the
  // stage.
  const bool on_stage = m.music && m.stage_ms.has_value();
  std::string tune;
  if (listening) {
    tune = "Вы слушаете " + name_of(room, room.listening, 14);
  } else if (on_stage) {
    tune = "Эфир у сцены «Прибой»";
  } else {
    tune = m.music ? "Музыка открыта для друзей" : "Эфир друга выключен";
  }
  label(vec2(0.0f, 230.0f), WIDTH, tune, 15.0f, listening || on_stage ? MINT : MUTED);
  half(0, 244.0f, listening ? "Отключиться" : "Слушать", listening || m.music ? "netlisten" : "", listening);
  half(1, 244.0f, "Магнитола", "page17");
  // The stage.
  half(0, 303.0f, "К сцене", room.driver != 0 || trip_under_way(room) ? "" : "showvenue");
  half(1, 303.0f, "Концерт", "page19", m.stage_ms.has_value());
  const std::string& line = hint.empty() ? room.message : hint;
  if (!line.empty()) label(vec2(0.0f, 377.0f), WIDTH, shown_name(line, 34), 14.0f, MINT);
  half(0, 392.0f, "Друзья", "page8");
  if (room.visit.partner != 0) {
    half(1, 392.0f, "В гости", "page8");
  } else {
    half(1, 392.0f, "Позвать домой", riding_together(room) || room.ride_peer != 0 ? "" : "netinviteHome");
  }
}

}  // namespace city
