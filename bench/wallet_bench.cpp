// The wallet on a phone without a game (no sample needed):
// - `receive` of a device snapshot with the sync preview, as the host sends it after a purchase
//   (parse, checks, the fields taken; target 0.1 ms);
// - `tick` on a wallet page while both stores wait on their deadlines (target 0.1 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "phone/handset.h"

namespace {

const std::string SNAPSHOT =
    R"({"amount":150,"balance":1110,"daily":2,"decor":5,"design":4,"jobs":17,"note":"Куплено: Каскад",)"
    R"("op":"pocket","owned":[true,true,false,true,true,false,false],)"
    R"("preview":{"balance":900,"jobs":12,"revision":3},"tours":1})";

void BM_ReceiveSnapshot(benchmark::State& state) {
  city::handset phone;
  city::pocket& wallet = phone.pocket;
  wallet.setup(phone);
  wallet.notice = [](const std::string&) {};
  phone.page = 16;
  for (auto _ : state) {
    wallet.receive(SNAPSHOT);
    benchmark::DoNotOptimize(wallet.funds);
  }
}
BENCHMARK(BM_ReceiveSnapshot);

void BM_TickOnAWalletPage(benchmark::State& state) {
  city::handset phone;
  city::pocket& wallet = phone.pocket;
  wallet.setup(phone);
  wallet.command = [](const std::string&) {};
  phone.page = 14;
  wallet.refresh(14);  // the device store waits
  wallet.profile.selected = true;
  wallet.profile.send(wallet, "view");  // and so does the profile store
  for (auto _ : state) {
    wallet.tick();
    benchmark::DoNotOptimize(wallet.loading);
  }
}
BENCHMARK(BM_TickOnAWalletPage);

}  // namespace
