// The host's two hot paths: relaying one room line to a full room, and committing one account change.
//   host_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/account_store.h"
#include "host/hub.h"

namespace {

// A connection that only counts what it is sent.
struct counting_link : city_host::link {
  size_t lines = 0, bytes = 0;
  void send(const city_host::Text& text) override {
    ++lines;
    bytes += text.size();
  }
  void close() override {}
};

// Built by appending (GCC 12 at -O3 warns falsely about a concatenation that starts with a literal).
std::string pose_line(std::string_view op, double east) {
  std::string line(R"({"details":960,"kit":17715,"op":")");
  line += op;
  line += R"(","pose":{"angle":0.5,"car":true,"east":)";
  line += std::to_string(east);
  line += R"(,"south":12.5,"speed":11.25,"tint":2}})";
  return line;
}

// One "move" from one of 47 people in the room, and the snapshots it causes: 46 recipients, each
// shown the other 46 (the sender's new pose among them), as the next tick sends them.
void BM_RelayOneLineTo46(benchmark::State& state) {
  city_host::hub room(nullptr, nullptr);
  std::vector<std::unique_ptr<counting_link>> links;
  std::vector<int64_t> ids;
  int64_t now = 1000;
  for (int i = 0; i < 47; ++i) {
    links.push_back(std::make_unique<counting_link>());
    std::string name("Игрок ");
    name += std::to_string(i);
    ids.push_back(room.attach(*links.back(), name, now));
    room.receive(ids.back(), pose_line("join", i * 7.5), now);
  }
  room.tick(now);
  double east = 0.0;
  for (auto _ : state) {
    now += city_host::hub::SNAPSHOT_MS;
    east += 0.25;
    room.receive(ids[0], pose_line("move", east), now);
    room.tick(now);
  }
  state.counters["snapshots"] = benchmark::Counter(static_cast<double>(links[1]->lines), benchmark::Counter::kAvgIterations);
  state.counters["bytes_each"] =
      benchmark::Counter(static_cast<double>(links[1]->bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RelayOneLineTo46)->Unit(benchmark::kMicrosecond);

// One career record committed (WAL, full sync) in a store in the temporary folder.
void BM_CommitOneAccountChange(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("city-host-bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  std::unique_ptr<city_host::account_store> store = city_host::account_store::open((dir / "accounts.db").string(), error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int64_t id = store->account("Вера")->id;
  int64_t driven = 0;
  for (auto _ : state) {
    std::string record(1, '[');
    record += std::to_string(++driven);
    record += ",30,[900,120],-470,-700,false]";
    if (!store->set_career(id, record)) state.SkipWithError("commit failed");
  }
  store.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CommitOneAccountChange)->Unit(benchmark::kMicrosecond);

}  // namespace
