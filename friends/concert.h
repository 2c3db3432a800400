// Group trips of the friends room (its `tour`): a driver with friends aboard takes them along a
// route of two stops, guided by the minimap, stopping at each; the combined trip drives route 1 and
// then route 0, four stops, each needing PAUSE seconds of standstill.
//
// The driver's `phase` (1 and 2 the stops, 3 finished for FINISH_MS) goes out in his pose line
// ("tour" on route 0, "trip" on routes 1 to 3), and each passenger follows it from the driver's
// person record with every snapshot (`sync`): his minimap shows the stop and his speed line its
// caption and distance. A passenger may propose a route to his driver ("suggestTrip", at most every
// REQUEST_GAP_MS); the driver keeps a proposal for PROPOSAL_MS while its proposer rides with him.
// The end of a trip is the minimap's `completed`, with task 2 when it ended at the stage (route 0
// and the combined trip) and 0 otherwise, which the wallet credits and the career counts.
//
// Routes 1 to 3 and the combined trip need friends whose join carried "trips"; route 0 works with
// everybody. Every notice goes through the room's `tell`; the clock is `clock` (ms), real unless a
// test sets it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace city {

class handset;
class party;

class concert {
 public:
  static constexpr int FESTIVAL = 4;                 // the combined trip's row
  static constexpr std::array<int, 2> PROGRAM{1, 0};  // its routes in order
  static constexpr double PAUSE = 1.2;               // s of standstill at each stop of the combined trip
  static constexpr double PAUSE_STEP = 0.1;          // s a single step adds to it at most
  static constexpr float NEAR = 14.0f;               // m from a stop that count as there
  static constexpr float STILL = 0.61f;              // m/s below which the car counts as stopped
  static constexpr double RETRY = 2.0;               // s between route requests to a stop
  static constexpr int64_t FINISH_MS = 3600;         // the finished trip shows this long
  static constexpr int64_t PROPOSAL_MS = 30000;      // a proposal waits this long
  static constexpr int64_t REQUEST_GAP_MS = 4100;    // between a passenger's proposals
  static constexpr size_t NAME_CHARS = 12;           // of the proposer's name in its notice
  static constexpr size_t INFO_CHARS = 36;           // of page 21's information line

  static constexpr std::array<std::string_view, 4> TITLES{"На концерт", "Две набережные", "Через Золотой Рог",
                                                          "На север города"};
  static constexpr std::array<std::array<engine::vec2, 2>, 4> ROUTES{{
      {{{286.0f, -859.0f}, {-165.0f, -603.0f}}},
      {{{-1710.0f, -712.3f}, {287.0f, -535.77f}}},
      {{{287.0f, -535.77f}, {-622.0f, 1938.0f}}},
      {{{-1710.0f, -712.3f}, {640.0f, -6146.2f}}},
  }};
  static constexpr std::array<std::array<std::string_view, 2>, 4> CAPTIONS{{
      {{"Площадь встреч", "Сцена «Прибой»"}},
      {{"Спортивная гавань", "Цесаревича"}},
      {{"Цесаревича", "Мыс Чуркин"}},
      {{"Спортивная гавань", "Вторая Речка"}},
  }};

  // ---- the driver ----
  int phase = 0;          // 0 none, 1 and 2 heading for that stop, 3 finished
  int route = 0;          // 0..3
  bool festival = false;  // the combined trip runs
  double dwell = 0.0;     // s stood at a stop of the combined trip
  double retry = 0.0;     // s until the next route request
  int64_t finish = 0;     // clock ms when the finished display ends
  std::vector<int64_t> riders;  // crew ids taking part
  // ---- a passenger ----
  int following = 0;  // the driver's phase as last seen
  int remote = 0;     // the driver's route
  // ---- proposals ----
  int proposed = -1;         // the route proposed to this driver, -1 none
  int64_t proposer = 0;      // the friend who proposed it
  int64_t expiry = 0;        // clock ms when it lapses
  int64_t next_request = 0;  // clock ms before which this passenger may not propose again
  int selected = 0;          // the row chosen on page 21, 0..4
  int task = -1;             // the task of the last trip completed (the run harness reports it)

  std::function<int64_t()> clock;  // ms; the real clock when unset

  // Starts route `index`, or the combined trip for FESTIVAL; a running trip is cancelled instead.
  void begin(party& room, int index = 0);
  // Page 21's main button: ends the running trip, proposes the selection as a passenger, or starts it.
  void choose(party& room);
  // A "suggestTrip" from friend `id`.
  void offer(party& room, int64_t id, int proposal);
  // After every accepted snapshot.
  void sync(party& room);
  // Each physics step while `phase` is not 0.
  void tick(party& room, double dt);
  // Ends everything, silently.
  void stop(party& room);

  bool available(const party& room) const;
  static std::string message(int on_route, int step);
  std::string progress() const;
  // The pose line's "tour" and "trip" (0 for none) while the player drives a trip.
  int tour_field() const { return phase != 0 && route == 0 ? phase : 0; }
  int trip_field() const { return phase != 0 && route >= 1 && route <= 3 ? (route - 1) * 3 + phase : 0; }
  // The passenger's speed line while his driver heads for a stop: "<caption> · <m> м", else empty.
  std::string passenger_line(engine::vec2 here) const;
  // Page 21 "Едем вместе".
  void draw(handset& phone) const;

 private:
  int64_t now() const;
  int place_in_program() const;
  void unset_stop(party& room) const;
};

}  // namespace city
