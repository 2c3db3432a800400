// The host's side of the wallet: the shop's refusals, the answers that come only after their change
// is kept, "earn" and the pose flag 2 paid only by their rule, the music list and sync, and hostile
// wallet lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "host/hub.h"
#include "support/recording_link.h"
#include "support/scratch.h"

namespace {

using city_host::hub;
using engine::Json;

using pipe = test::recording_link;

// A hub on a store of the test's own with one player, "anna", granted 1000 coins in both wallets.
struct host {
  std::string path = test::scratch_dir() + "/wallet.db";
  // Declared ahead of h because the hub is given a raw pointer to this store: members are
  // destroyed in reverse order, so the hub goes first.
  std::unique_ptr<city_host::account_store> store;
  std::unique_ptr<hub> h;
  pipe out;
  int64_t id = 0;
  // The test's own clock in milliseconds. The hub gets it with each call, so waits of many seconds
  // cost no real time.
  int64_t now = 1000;
  std::vector<std::string> log;

  // With fresh false the database file is left as it is and no coins are granted, so what an
  // earlier host stored can be read back.
  explicit host(bool fresh = true) {
    if (fresh) std::filesystem::remove(path);
    open();
    if (fresh) {
      // The coins are written straight into the store after open() has already attached the
      // player, so the tests need a hub that answers from the store's present state.
      const auto account = store->account("anna");
      store->change_wallets(account->id, [](city_host::Wallets& w) {
        w.device.coins = w.profile.coins = 1000;
        return true;
      });
    }
  }
  void open() {
    std::string error;
    store = city_host::account_store::open(path, error);
    h = std::make_unique<hub>(store.get(), [this](const std::string& l) { log.push_back(l); });
    id = h->attach(out, "anna", now);
  }
  // Sends a line; the wallet answer it brought, or null.
  Json say(const std::string& line, int64_t later_ms = 0) {
    // The clock moves before the line is delivered, so later_ms is the gap since the previous
    // line, not a wait after this one.
    now += later_ms;
    // Drops what earlier lines brought; otherwise an old wallet answer could be taken for the
    // answer to this line.
    out.lines.clear();
    h->receive(id, line, now);
    for (const std::string& l : out.lines) {
      // Routed lines are '@' followed by JSON; state frames start with '[' and are skipped.
      if (l.empty() || l[0] != '@') continue;
      std::optional<Json> j = engine::json_parse(std::string_view(l).substr(1));
      if (j && j->value("op", "") == "pocket") return *j;
    }
    // Null means silence. A refusal is an object with an "error" text, and the tests tell the two
    // apart.
    return nullptr;
  }
  // `i` is pasted in as raw JSON, so a case can send a quoted "1" or 1e300 as easily as a plain
  // index.
  Json device(std::string_view action, const std::string& i, int64_t later_ms = 0) {
    return say(R"({"op":"pocket","action":")" + std::string(action) + R"(","i":)" + i + "}", later_ms);
  }
  // `flag` is a raw piece of JSON with its own leading comma, or empty for a pose without a flag.
  // The clock is moved here, so say() gets no further delay.
  Json move(bool car, const std::string& flag, double east, int64_t later_ms) {
    now += later_ms;
    const std::string line = R"({"op":"move","pose":{"east":)" + std::to_string(east) +
                             R"(,"south":0,"angle":0,"speed":3,"car":)" + (car ? "true" : "false") +
                             R"(,"tint":1},"kit":17715,"details":960)" + flag + "}";
    return say(line);
  }
};

TEST(HostWallet, TheShopRefusesUnknownGoodsAndSecondSales) {
  host t;
  struct Case {
    const char* action;
    const char* i;
    int64_t balance;  // -1: an error with `error`
    const char* error;
  };
  // The rows run in order on one host and build on each other: goods 0 cost 650 (1000 to 350) and
  // goods 1 cost 90 (350 to 260). The refusals between them must take nothing, or the 260 would
  // not come out.
  const Case cases[] = {
      {"buy", "0", 350, ""},
      {"buy", "0", -1, "Уже куплено"},
      {"buy", "7", -1, "Нет такого товара"},
      {"buy", "-1", -1, "Нет такого товара"},
      {"buy", "\"1\"", -1, "Нет такого товара"},
      {"buy", "1e300", -1, "Нет такого товара"},
      {"buy", "6", -1, "Не хватает монет"},
      {"furnish", "1", -1, "Сначала купи предмет"},
      {"buy", "1", 260, ""},
      {"furnish", "0", 260, ""},
      {"design", "9", -1, "Нет такого интерьера"},
      {"design", "4", 260, ""},
      {"profile", "0", 260, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.i);
    const Json reply = t.device(c.action, c.i);
    ASSERT_TRUE(reply.is_object());
    if (c.balance < 0) {
      EXPECT_EQ(reply.value("error", ""), c.error);
    } else {
      // A missing balance reads as -1, which no successful row expects, so an error answer cannot
      // pass here.
      EXPECT_EQ(reply.value("balance", -1), c.balance);
    }
  }
  const Json last = t.device("profile", "0");
  EXPECT_EQ(last["owned"], Json::parse("[true,true,false,false,false,false,false]"));
  // The value is 1 although the last "furnish" sent 0, so decor is not simply the index that was
  // sent.
  EXPECT_EQ(last["decor"], 1);
  EXPECT_EQ(last["design"], 4);
}

TEST(HostWallet, AnAnsweredChangeSurvivesARestart) {
  {
    // The block ends the first hub and closes its store before the same file is opened again.
    host t;
    EXPECT_EQ(t.device("buy", "5").value("balance", -1), 450);
    // Spends from the other wallet: the profile falls to 700 while the device wallet stays at 450.
    // Revision 0 is the current one for a profile nobody has changed yet.
    t.say(R"({"op":"pocket","action":"collection","request":1,"verb":"buy","revision":0,"value":4})");
  }
  host again(false);
  const Json device = again.device("profile", "0");
  EXPECT_EQ(device["balance"], 450);
  EXPECT_EQ(device["owned"][5], true);
  const Json profile = again.say(R"({"op":"pocket","action":"collection","request":9,"verb":"view"})");
  EXPECT_EQ(profile["collection"], 9);
  EXPECT_EQ(profile["balance"], 700);
  EXPECT_EQ(profile["owned"][4], true);
}

TEST(HostWallet, ProfileRequestsCarryTheirRevision) {
  host t;
  const Json view = t.say(R"({"op":"pocket","action":"collection","request":1,"verb":"view"})");
  const int64_t revision = view["revision"].get<int64_t>();
  // Five ahead of the current revision, so it cannot match. The next purchase ends at 350, which
  // shows this refusal cost nothing.
  const std::string stale = R"({"op":"pocket","action":"collection","request":2,"verb":"buy","revision":)" +
                            std::to_string(revision + 5) + R"(,"value":0})";
  EXPECT_EQ(t.say(stale).value("error", ""), "Данные изменились · Обнови");
  const Json bought = t.say(R"({"op":"pocket","action":"collection","request":3,"verb":"buy","revision":)" +
                            std::to_string(revision) + R"(,"value":0})");
  EXPECT_EQ(bought["collection"], 3);
  EXPECT_EQ(bought["balance"], 350);
  EXPECT_GT(bought["revision"].get<int64_t>(), revision);
  EXPECT_EQ(t.say(R"({"op":"pocket","action":"collection","request":4,"verb":"decor","revision":)" +
                  bought["revision"].dump() + R"(,"value":2})")
                .value("error", ""),
            "Сначала купи предмет");
  // With a usable request number a bad verb gets an error; below, a request that is not a number
  // gets no answer at all.
  EXPECT_EQ(t.say(R"({"op":"pocket","action":"collection","request":5,"verb":"sell"})").value("error", ""),
            "Неверный запрос");
  EXPECT_TRUE(t.say(R"({"op":"pocket","action":"collection","request":"x","verb":"view"})").is_null());
}

TEST(HostWallet, EarnPaysOnlyAJobThatCouldHaveEnded) {
  host t;
  EXPECT_TRUE(t.device("earn", "0", 2000).is_null());  // just linked
  const Json paid = t.device("earn", "0", 8000);
  EXPECT_EQ(paid["amount"], 150);
  EXPECT_EQ(paid["balance"], 1150);
  EXPECT_TRUE(t.device("earn", "1", 3000).is_null());  // sooner than a job
  EXPECT_TRUE(t.device("earn", "3", 9000).is_null());  // no such task
  // Comes 13 s after the last paid job but 1 s after the refused task 3, so a refused line does
  // not restart the wait.
  const Json second = t.device("earn", "1", 1000);
  EXPECT_EQ(second["amount"], 90);
  const Json third = t.device("earn", "2", 9000);
  EXPECT_EQ(third["amount"], 150 + 300);  // the day's third job
  EXPECT_EQ(third["daily"], 3);
  EXPECT_EQ(third["tours"], 1);
}

TEST(HostWallet, ThePoseFlagPaysOneLongEnoughRun) {
  host t;
  t.say(
      R"({"op":"join","pose":{"east":0,"south":0,"angle":0,"speed":0,"car":true,"tint":1},)"
      R"("kit":17715,"details":960})");
  // Reads the profile wallet, where the pose flags pay, without moving the clock.
  const auto profile = [&t] {
    return t.say(R"({"op":"pocket","action":"collection","request":1,"verb":"view"})")["balance"]
        .get<int64_t>();
  };
  t.move(true, R"(,"courier":2)", 0, 100);  // no run
  EXPECT_EQ(profile(), 1000);
  t.move(true, R"(,"courier":1)", 0, 100);
  t.move(true, R"(,"courier":1)", 50, 4000);
  t.move(true, R"(,"courier":2)", 60, 1000);  // 5 s: too short
  EXPECT_EQ(profile(), 1000);
  t.move(true, R"(,"courier":1)", 0, 100);
  t.move(false, R"(,"stroll":2)", 60, 9000);  // another mode
  EXPECT_EQ(profile(), 1000);
  t.move(true, R"(,"courier":1)", 80, 100);
  // Paid 9.2 s after the run was opened at east 0 (9000 + 100 + 100 ms), though only 0.1 s after
  // the previous courier report; the walking pose in between did not end that run.
  t.move(true, R"(,"courier":2)", 80, 100);
  t.move(true, R"(,"courier":2)", 80, 100);  // the same report window
  EXPECT_EQ(profile(), 1150);
  t.move(false, R"(,"stroll":1)", 0, 100);
  t.move(false, "", 30, 9000);  // cancelled
  t.move(false, R"(,"stroll":2)", 30, 100);
  EXPECT_EQ(profile(), 1150);
  t.move(false, R"(,"stroll":1)", 0, 100);
  t.move(false, R"(,"stroll":1)", 25, 9000);
  t.move(false, R"(,"stroll":2)", 25, 100);
  // 1150 plus 90 for the stroll, the same sums "earn" pays for tasks 1 and 0.
  EXPECT_EQ(profile(), 1240);
}

TEST(HostWallet, TheLibraryPagesAndPlays) {
  host t;
  const int64_t account = t.store->account("anna")->id;
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(t.store->add_song(account, "Песня " + std::to_string(i)));
  const Json first = t.device("library", "0");
  EXPECT_EQ(first["songs"].size(), 5u);
  EXPECT_EQ(first["more"], true);
  const Json second = t.device("library", "1");
  EXPECT_EQ(second["songs"], Json::parse(R"(["Песня 5","Песня 6"])"));
  EXPECT_EQ(second["more"], false);
  // The index counts within the page listed last: row 1 of page 1 is song 5 + 1 = 6, not song 1.
  t.device("play", "1");
  const Json queue = t.device("queue", "0");
  EXPECT_EQ(queue["songs"], Json::parse(R"(["Песня 6"])"));
  EXPECT_TRUE(t.device("library", "2000").is_object());  // beyond the pages: an error answer
}

TEST(HostWallet, SyncKeepsACopy) {
  host t;
  const Json none = t.device("cloud", "0");
  EXPECT_EQ(none["preview"]["revision"], 0);
  EXPECT_EQ(t.device("download", "0").value("error", ""), "Копий пока нет");
  t.device("upload", "0");
  // Bought after the upload, so the download has something to undo: it puts back the whole wallet,
  // coins and goods, as it was copied.
  t.device("buy", "0");
  const Json back = t.device("download", "0");
  EXPECT_EQ(back["balance"], 1000);
  EXPECT_EQ(back["owned"][0], false);
  EXPECT_GT(back["preview"]["revision"].get<int64_t>(), 0);
}

TEST(HostWallet, HostileWalletLinesChangeNothing) {
  host t;
  const char* lines[] = {
      R"({"op":"pocket"})",
      R"({"op":"pocket","action":5,"i":0})",
      R"({"op":"pocket","action":"earn","i":[0]})",
      R"({"op":"pocket","action":"buy","i":{"i":0}})",
      R"({"op":"pocket","action":"sell","i":0})",
      R"({"op":"pocket","action":"collection","verb":"buy","value":0})",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // Nine seconds before each line, enough for a proper "earn" to be paid, so the malformed one
    // is not refused merely for coming too soon.
    t.say(line, 9000);
  }
  // Both wallets are read, since the lines above aim at one or the other.
  EXPECT_EQ(t.device("profile", "0")["balance"], 1000);
  EXPECT_EQ(t.say(R"({"op":"pocket","action":"collection","request":1,"verb":"view"})")["balance"], 1000);
}

}  // namespace
