// The phone's friends page and meeting card on the baked sample (data/ or CITY_STREAM_DATA),
// headless, laid out for a 540 x 1170 phone screen: one redraw of each with 46 friends in the room
// around the player (every name 30 letters long, so each is cut), the host's 512 marks, a friend
// selected and his seat offer pending, recorded with the default font's measuring (target 1 ms;
// the pages are redrawn only when the room or a tap asks for it, never every frame). The map page
// with the same room is bench/phone_map_bench.cpp.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/crowded_room.h"
#include "bench/sample_world.h"

namespace {

void friends_room(city::drive& game) {
  std::string name;
  for (int k = 0; k < 30; ++k) name += "Ж";
  city_bench::crowd_room(game, name, true);
  city::party& room = game.party;
  room.joined = room.ready = true;
  room.peer = 7;
  room.ride_peer = 7;
  room.ride_ticket = 3;
  room.message = "Друг 7 зовёт в авто · Друзья";
}

void redraw(benchmark::State& state, int page) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  city::handset& phone = *game.handset;
  phone.layout(engine::vec2(540.0f, 1170.0f));
  game.speed = 0.0f;
  friends_room(game);
  phone.open();
  phone.open_page(page);
  phone.update(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(phone.update(true));
  }
  state.counters["friends"] = static_cast<double>(game.party.peers.size());
  state.counters["commands"] = static_cast<double>(phone.commands().size());
}

void BM_FriendsPageRedraw(benchmark::State& state) { redraw(state, city::handset::FRIENDS); }
void BM_MeetingPageRedraw(benchmark::State& state) { redraw(state, city::handset::MEETING); }
void BM_MapPageWithTheRoomRedraw(benchmark::State& state) { redraw(state, city::handset::MAP); }
BENCHMARK(BM_FriendsPageRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeetingPageRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapPageWithTheRoomRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
