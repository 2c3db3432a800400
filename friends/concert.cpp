/*
 * Moves a shared trip through its stops as a small state machine. On the driver's side begin()
 * sets the route and phase 1, tick() advances the phase when the car halts at a stop, and the last
 * stop opens a timed finish that ends in stop(). On a passenger's side sync() copies the driver's
 * phase and route out of his peer record, and passenger_line() and draw() read that copy. Both
 * sides live in one object, and room.driver decides which of them choose() and draw() use.
 */
#include "friends/concert.h"

#include <algorithm>
#include <cmath>

#include "core/drive.h"
#include "engine/core/clock.h"
#include "engine/data/number_text.h"
#include "engine/data/utf8.h"

namespace city {

using engine::Rect2;
using engine::vec2;

namespace {

bool in_crew(const party& room, int64_t id) {
  return std::find(room.crew.begin(), room.crew.end(), id) != room.crew.end();
}

}  // namespace

int64_t concert::now() const { return clock ? clock() : engine::ticks_msec(); }

// Gives 0 for route 1 and 1 for route 0, following PROGRAM. Routes outside the program also give
// 0, so the result means something only during the combined trip.
int concert::place_in_program() const {
  for (size_t i = 0; i < PROGRAM.size(); ++i) {
    if (PROGRAM[i] == route) return static_cast<int>(i);
  }
  return 0;
}

void concert::unset_stop(party& room) const {
  // An infinite position stands for no stop; sync() writes the same value when the driver is not
  // heading for one.
  if (room.game_ != nullptr) room.game_->radar->passenger_stop = vec2(engine::INF);
}

// ---- texts ----------------------------------------------------------------------------------------

std::string concert::message(int on_route, int step) {
  // Both range checks guard the array lookups below, and bad input yields an empty text instead of
  // an error. As an example, message(2, 1) gives "1/2 · Цесаревича".
  if (on_route < 0 || on_route > 3) return {};
  const size_t r = static_cast<size_t>(on_route);
  if (step == 3) {
    if (on_route == 0) return "Вместе у сцены «Прибой»";
    std::string out = "Финиш · ";
    out += TITLES[r];
    return out;
  }
  if (step != 1 && step != 2) return {};
  std::string out = engine::format_int(step);
  out += "/2 · ";
  out += CAPTIONS[r][static_cast<size_t>(step - 1)];
  return out;
}

std::string concert::progress() const {
  if (!festival) return message(route, phase);
  if (phase == 3) return "Все 4 остановки · Сцена «Прибой»";
  if (phase != 1 && phase != 2) return {};
  // Each earlier route of the program counts for two stops. Route 1 at phase 2 gives 0 * 2 + 2 =
  // 2, and route 0 at phase 1 gives 1 * 2 + 1 = 3.
  std::string out = engine::format_int(place_in_program() * 2 + phase);
  out += "/4 · ";
  out += CAPTIONS[static_cast<size_t>(route)][static_cast<size_t>(phase - 1)];
  return out;
}

std::string concert::passenger_line(vec2 here) const {
  if (following < 1 || following > 2 || remote < 0 || remote > 3) return {};
  const vec2 stop = ROUTES[static_cast<size_t>(remote)][static_cast<size_t>(following - 1)];
  std::string out(CAPTIONS[static_cast<size_t>(remote)][static_cast<size_t>(following - 1)]);
  out += " · ";
  const float metres = glm::distance(here, stop);
  // lround has no defined result for an infinite or NaN distance, so such a value is shown as 0.
  out += engine::format_int(std::isfinite(metres) ? std::lround(metres) : 0);
  out += " м";
  return out;
}

// A passenger depends on his driver's support alone. For a driver one supporting friend in the
// crew is enough, and begin() later leaves the others out of riders.
bool concert::available(const party& room) const {
  if (room.driver != 0) {
    const auto it = room.peers.find(room.driver);
    return it != room.peers.end() && it->second.trips;
  }
  return std::any_of(room.crew.begin(), room.crew.end(), [&room](int64_t id) {
    const auto it = room.peers.find(id);
    return it != room.peers.end() && it->second.trips;
  });
}

// ---- starting and ending --------------------------------------------------------------------------

void concert::begin(party& room, int index) {
  // 1.
  if (phase != 0) {
    stop(room);
    room.tell("Заказ отменён");
    return;
  }
  drive* game = room.game_;
  // 2.
  if (game == nullptr || room.crew.empty() || game->walking() || game->radar->walk.active || game->radar->mission ||
      room.race.active) {
    room.tell("Нужны водитель и пассажир");
    return;
  }
  // 3.
  const bool combined = index == FESTIVAL;
  // The combined trip opens with route 1, so the availability test below applies to it as it does
  // to any route above 0.
  const int first = combined ? PROGRAM[0] : index;
  // 4.
  if (first < 0 || first > 3 || (first > 0 && !available(room))) {
    room.tell("Нужно обновление для поездок");
    return;
  }
  // 5.
  if (!game->radar->navigate(ROUTES[static_cast<size_t>(first)][0])) {
    room.tell("Подъедь к ближайшей дороге");
    return;
  }
  // 6.
  festival = combined;
  // Trip state is written only after navigate() has accepted the first stop, so each refusal above
  // leaves the fields as they were.
  dwell = 0.0;
  route = first;
  phase = 1;
  retry = 0.0;
  proposed = -1;
  riders.clear();
  for (int64_t id : room.crew) {
    const auto it = room.peers.find(id);
    // The combined trip is filtered here as route 1, and its riders are not chosen again when it
    // later switches to route 0.
    if (route == 0 || (it != room.peers.end() && it->second.trips)) riders.push_back(id);
  }
  game->handset->close();
  room.tell(progress());
}

void concert::choose(party& room) {
  // 1.
  if (phase != 0) {
    // Read before stop(), which resets phase to 0 and would make a finished trip look like a
    // cancelled one.
    const bool finished = phase == 3;
    stop(room);
    room.tell(finished ? "Поездка завершена" : "Заказ отменён");
    return;
  }
  // 2. A passenger proposes the selection to his driver.
  if (room.driver != 0) {
    // A passenger cannot propose while his driver is on a trip, and the combined trip cannot be
    // proposed at all; offer() rejects its index too.
    if (following != 0 || selected == FESTIVAL || !available(room)) return;
    const int64_t t = now();
    if (t < next_request) {
      room.tell("Подожди несколько секунд");
      return;
    }
    // The gap is counted from the accepted press: one at 10000 ms blocks further ones until 14100
    // ms. Presses that are refused do not extend it.
    next_request = t + REQUEST_GAP_MS;
    room.send(engine::json_write(engine::Json{{"op", "suggestTrip"}, {"peer", room.driver}, {"route", selected}}));
    room.tell("Предложение отправлено");
    return;
  }
  // 3.
  begin(room, selected);
}

void concert::offer(party& room, int64_t id, int proposal) {
  const auto who = room.peers.find(id);
  if (!in_crew(room, id) || who == room.peers.end() || phase != 0 || proposal < 0 || proposal > 3) return;
  // A newer proposal replaces the older one along with its proposer and deadline. The deadline is
  // checked in sync(), so a lapsed proposal stays until the next snapshot.
  proposed = proposal;
  proposer = id;
  expiry = now() + PROPOSAL_MS;
  std::string text = engine::utf8_cut(who->second.name, NAME_CHARS);
  text += " предлагает «";
  text += TITLES[static_cast<size_t>(proposal)];
  text += "»";
  room.tell(text);
}

void concert::stop(party& room) {
  drive* game = room.game_;
  // In phase 3 there is no route left to cancel, because tick() cancelled it on arrival.
  if ((phase == 1 || phase == 2) && game != nullptr) game->radar->cancel_route();
  festival = false;
  dwell = 0.0;
  phase = 0;
  following = 0;
  remote = 0;
  proposed = -1;
  proposer = 0;
  selected = 0;
  next_request = 0;
  unset_stop(room);
  riders.clear();
}

// ---- the snapshot ---------------------------------------------------------------------------------

void concert::sync(party& room) {
  // 1.
  if (proposed >= 0 && (!in_crew(room, proposer) || now() >= expiry)) proposed = -1;
  // 2.
  if (phase != 0) {
    // riders can only shrink during a trip: friends who board later are not added, and the trip
    // ends when the last of the original riders has left.
    riders.erase(std::remove_if(riders.begin(), riders.end(), [&room](int64_t id) { return !in_crew(room, id); }),
                 riders.end());
    if (riders.empty()) {
      stop(room);
      room.tell("Совместная поездка прервана");
    }
  }
  // 3.
  if (room.driver == 0) {
    following = 0;
    remote = 0;
    unset_stop(room);
    return;
  }
  // 4. The driver's phase from his record.
  const auto it = room.peers.find(room.driver);
  const int64_t trip = it != room.peers.end() ? it->second.trip : 0;
  const int64_t tour = it != room.peers.end() ? it->second.tour : 0;
  int64_t seen_phase = tour, seen_route = 0;
  if (trip >= 1 && trip <= 9) {
    // Undoes the packing of trip_field(), (route - 1) * 3 + phase. A trip of 5 gives phase 4 % 3 +
    // 1 = 2 and route 4 / 3 + 1 = 2. Outside 1 to 9 the tour value is taken as the phase, on route
    // 0.
    seen_phase = (trip - 1) % 3 + 1;
    seen_route = (trip - 1) / 3 + 1;
  }
  // An unchanged pair returns here, so the notice below is told once per change and not with each
  // snapshot. The range check also keeps the array indices below valid.
  if (seen_phase < 0 || seen_phase > 3 || (seen_phase == following && seen_route == remote)) return;
  following = static_cast<int>(seen_phase);
  remote = static_cast<int>(seen_route);
  if (room.game_ != nullptr) {
    room.game_->radar->passenger_stop = following == 1 || following == 2
                                            ? ROUTES[static_cast<size_t>(remote)][static_cast<size_t>(following - 1)]
                                            : vec2(engine::INF);
  }
  if (following > 0) room.tell(message(remote, following));
}

// ---- driving --------------------------------------------------------------------------------------

void concert::tick(party& room, double dt) {
  if (phase == 0) return;
  // A negative or NaN step would spoil dwell and retry, so it counts as no time at all.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  drive* game = room.game_;
  if (game == nullptr) return;
  // 1.
  if (phase == 3) {
    if (now() > finish) stop(room);
    return;
  }
  radar& minimap = *game->radar;
  // 2.
  const vec2 stop_at = ROUTES[static_cast<size_t>(route)][static_cast<size_t>(phase - 1)];
  const std::string_view caption = CAPTIONS[static_cast<size_t>(route)][static_cast<size_t>(phase - 1)];
  const float from = glm::distance(minimap.here, stop_at);
  const bool near = from < NEAR && !minimap.on_deck && !game->walking();
  // 3.
  if (near && std::fabs(game->speed) < STILL) {
    if (festival) {
      // The cap on dt keeps one long frame from completing the pause: at least 12 steps are needed
      // to reach 1.2 s. At 0.65 s the status line shows 54 %.
      dwell += std::min(dt, PAUSE_STEP);
      if (dwell < PAUSE) {
        std::string line = "Остановка · ";
        line += engine::format_int(static_cast<int64_t>(std::floor(100.0 * dwell / PAUSE)));
        line += " %";
        minimap.status->set_text(line);
        return;
      }
    }
    dwell = 0.0;
    minimap.cancel_route();
    ++phase;
    // This has to come before the finish test below. Route 1 then rolls over into route 0 at phase
    // 1, and completed is reported once, at the end of the whole program.
    if (festival && phase == 3 && route == PROGRAM[0]) {
      route = PROGRAM[1];
      phase = 1;
    }
    if (phase == 3) {
      finish = now() + FINISH_MS;
      task = route == 0 ? 2 : 0;
      if (minimap.completed) minimap.completed(task);
    } else {
      // Zero lets the next tick ask for the route to the new stop without waiting.
      retry = 0.0;
    }
    room.tell(progress());
    return;
  }
  // 4.
  dwell = 0.0;
  retry -= dt;
  if (near) {
    std::string line = "Остановись · ";
    line += caption;
    minimap.status->set_text(line);
  } else if (retry <= 0.0 && minimap.goal != stop_at) {
    // Reached when the minimap is guiding somewhere other than this stop. The delay is set before
    // the attempt, so a failing request and its notice repeat every 2 s and not on each step.
    retry = RETRY;
    if (!minimap.navigate(stop_at)) room.tell("Подъедь к ближайшей дороге");
  }
}

// ---- page 21 --------------------------------------------------------------------------------------

void concert::draw(handset& phone) const {
  if (phone.game == nullptr) return;
  const party& room = phone.game->party;
  const bool passenger = room.driver != 0;
  const int active = passenger ? following : phase;
  int lit = active != 0 ? (passenger ? remote : route) : selected;
  // While the combined trip runs, route holds 1 or 0, so without this line one of the single
  // routes would be lit instead.
  if (!passenger && active != 0 && festival) lit = FESTIVAL;
  const bool combined_row = !passenger && (available(room) || festival);
  const int rows = combined_row ? 5 : 4;
  // Five rows are packed tighter than four so the rest still fits: the list ends at 76 + 55 * 4 +
  // 51 = 347, against 76 + 66 * 3 + 60 = 334.
  const float spacing = combined_row ? 55.0f : 66.0f;
  const float height = combined_row ? 51.0f : 60.0f;
  const std::string mint(handset::MINT), muted(handset::MUTED);
  for (int i = 0; i < rows; ++i) {
    const float y = 76.0f + spacing * static_cast<float>(i);
    const Rect2 rect(18.0f, y, 286.0f, height);
    const bool on = i == lit;
    // Rows get a touch area only while no trip is active, so the selection cannot be changed from
    // here during one.
    if (active == 0) phone.hits["trip" + std::to_string(i)] = rect;
    phone.plate(rect, on ? "23615e" : "ffffff12", 15.0f);
    std::string title, stops;
    if (i == FESTIVAL) {
      title = "На концерт через гавань";
      stops = "4 остановки  ·  Один экипаж";
    } else {
      title = TITLES[static_cast<size_t>(i)];
      stops = CAPTIONS[static_cast<size_t>(i)][0];
      stops += "  ›  ";
      stops += CAPTIONS[static_cast<size_t>(i)][1];
    }
    const float top = y + height * 0.5f;
    phone.label(vec2(34.0f, top - 3.0f), 230.0f, title, 16.0f, on ? mint : std::string("ffffff"), false);
    phone.label(vec2(34.0f, top + 15.0f), 230.0f, stops, 13.0f, muted, false);
    if (on) phone.checkmark(vec2(284.0f, top), 0.85f);
  }
  // The information line.
  std::string info;
  if (active != 0) {
    info = passenger ? message(remote, following) : progress();
  } else if (selected == FESTIVAL) {
    info = "Остановитесь в каждой точке";
  } else if (proposed >= 0 && proposed <= 3) {
    info = "Предложение · ";
    info += TITLES[static_cast<size_t>(proposed)];
  } else if (!available(room)) {
    info = "Доступна поездка на концерт";
  } else if (!room.message.empty()) {
    info = room.message;
  } else {
    info = "Две остановки одной командой";
  }
  const float below = 76.0f + spacing * static_cast<float>(rows - 1) + height;
  phone.label(vec2(0.0f, below + 28.0f), handset::WIDTH, engine::utf8_cut(info, INFO_CHARS), 14.0f, mint);
  // The buttons.
  const float buttons = below + 46.0f;
  phone.half(0, buttons, "К друзьям", "page8");
  if (passenger) {
    const std::string_view caption = following == 3 ? "Финиш" : following != 0 ? "В пути" : "Предложить";
    const bool can = active == 0 && available(room);
    phone.half(1, buttons, caption, can ? "nettrip" : "", true);
  } else {
    const std::string_view caption = phase == 3 ? "Завершить" : phase != 0 ? "Отменить" : "Поехать";
    phone.half(1, buttons, caption, "nettrip", true);
  }
}

}  // namespace city
