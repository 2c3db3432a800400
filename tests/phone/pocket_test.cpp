// The wallet: what it takes of the host's lines (snapshots checked and clamped, the profile store's
// answers matched to the last request), its waits and deadlines on a manual clock, the shop's
// actions and pages, the music list and sync, and the job credit around the friends room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "engine/core/clock.h"
#include "engine/data/utf8.h"
#include "support/phone_page.h"

namespace {

using city::handset;
using city::pocket;
using engine::Json;

// A phone without a game: its wallet's lines and notices are kept.
struct wallet {
  // Declared before the phone, so it is built first and destroyed last. Time in these tests moves
  // only when a test moves this clock, which lets a deadline be checked a fraction of a second on
  // either side.
  engine::ManualClock clock{1000000};
  handset phone;
  std::vector<std::string> sent, told;
  // The clock is installed before setup, so the wallet runs on manual time from its first call.
  // Both callbacks capture this and write into the struct's own vectors, so a wallet must stay
  // where it was built: a copy would go on filling the first one's lists.
  wallet() {
    engine::set_clock(&clock);
    phone.pocket.setup(phone);
    phone.pocket.command = [this](const std::string& l) { sent.push_back(l); };
    phone.pocket.notice = [this](const std::string& t) { told.push_back(t); };
  }
  // The global clock pointer aims at a member of this struct, so it has to be taken back before
  // the member dies; otherwise the next test would start with a dangling clock.
  ~wallet() { engine::set_clock(nullptr); }
  pocket& p() { return phone.pocket; }
  // Moving the clock does not run the phone. A wait that has lapsed shows in the fields only after
  // the test calls tick() or another wallet method.
  void after(double seconds) { clock.advance_seconds(seconds); }
  // The profile store selected on `page` with data: coins, the loft and the rug owned.
  void on_profile(int page = 14) {
    // Goes through the real exchange instead of setting fields: "online" sends a request, and the
    // answer has to carry the id of that very request, so it is read back from profile.request. A
    // fixed id would be ignored on any later call in the same test.
    phone.page = page;
    p().act("online");
    p().receive(R"({"op":"pocket","collection":)" + std::to_string(p().profile.request) +
                R"(,"revision":3,"balance":900,"owned":[true,true,false,false,false,false,false],"daily":1,)"
                R"("jobs":4,"design":1,"decor":1})");
  }
};

// Left without its closing brace on purpose: each use appends either "}" or further fields and
// then the brace. Items 0 and 5 are owned, which the tests below spell as "1000010".
const std::string SNAPSHOT =
    R"({"op":"pocket","balance":130,"owned":[true,false,false,false,false,true,false])";

// Feeds one line to a fresh wallet per case. A refused line must change nothing, so its row
// expects the starting state: funds -1, nothing owned, decor and design 0, no note.
TEST(Wallet, SnapshotsAreCheckedAndClamped) {
  std::string huge;
  // With the "0" that closes the array below, this makes 100001 entries in valid JSON. The line is
  // refused for its length, not for its syntax.
  for (int i = 0; i < 100000; ++i) huge += "1,";
  struct Case {
    const char* why;
    std::string line;
    int64_t funds;  // -1: not taken
    int decor, design;
    std::string owned;
    std::string note;
  };
  // Optional fields are bent into range while the required ones decide over the whole line. Design
  // is held to 0..8, so 12 becomes 8 and -3 becomes 0; decor 2.9 loses its fraction and becomes 2;
  // a note of the wrong type is dropped and the rest is kept. A missing or negative balance, or an
  // owned list that is not seven booleans or numbers, refuses everything. The balance 1e300 stops
  // at 2^53, up to which a double still holds every whole number.
  const Case cases[] = {
      {"a plain snapshot", SNAPSHOT + R"(,"decor":1,"design":4,"note":"Готово"})", 130, 1, 4, "1000010",
       "Готово"},
      {"decor 13 is 5, design 12 is 8", SNAPSHOT + R"(,"decor":13,"design":12})", 130, 5, 8, "1000010", ""},
      {"design -3 is 0, fractions dropped", SNAPSHOT + R"(,"design":-3,"decor":2.9})", 130, 2, 0, "1000010",
       ""},
      {"owned of 6", R"({"op":"pocket","balance":130,"owned":[true,false,false,false,false,true]})", -1, 0, 0,
       "0000000", ""},
      {"owned of 8",
       R"({"op":"pocket","balance":130,"owned":[true,false,false,false,false,true,false,true]})", -1, 0, 0,
       "0000000", ""},
      {"owned of text", R"({"op":"pocket","balance":130,"owned":["a",false,false,false,false,true,false]})",
       -1, 0, 0, "0000000", ""},
      {"numbers as owned", R"({"op":"pocket","balance":5,"owned":[1,0,0,0,0,0,2]})", 5, 0, 0, "1000001", ""},
      {"no balance", R"({"op":"pocket","owned":[true,false,false,false,false,true,false]})", -1, 0, 0,
       "0000000", ""},
      {"a negative balance",
       R"({"op":"pocket","balance":-4,"owned":[true,false,false,false,false,true,false]})", -1, 0, 0,
       "0000000", ""},
      {"a huge balance saturates", R"({"op":"pocket","balance":1e300,"owned":[0,0,0,0,0,0,0]})",
       int64_t{1} << 53, 0, 0, "0000000", ""},
      {"a note that is no text", SNAPSHOT + R"(,"note":[1]})", 130, 0, 0, "1000010", ""},
      {"not a pocket line", R"({"op":"state","balance":130,"owned":[0,0,0,0,0,0,0]})", -1, 0, 0, "0000000",
       ""},
      {"truncated", R"({"op":"pocket","balance":130,"owned":[0,0)", -1, 0, 0, "0000000", ""},
      {"nested too deep",
       R"({"op":"pocket","balance":1,"owned":[0,0,0,0,0,0,0],"x":)" + std::string(40, '[') +
           std::string(40, ']') + "}",
       -1, 0, 0, "0000000", ""},
      {"NaN is no JSON", R"({"op":"pocket","balance":NaN,"owned":[0,0,0,0,0,0,0]})", -1, 0, 0, "0000000", ""},
      {"a huge owned array", R"({"op":"pocket","balance":1,"owned":[)" + huge + "0]}", -1, 0, 0, "0000000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    wallet w;
    w.p().receive(c.line);
    EXPECT_EQ(w.p().funds, c.funds);
    EXPECT_EQ(w.p().decor, c.decor);
    EXPECT_EQ(w.p().design, c.design);
    std::string owned;
    // Flattened to text so that a failure prints the whole row of goods at once. The case with the
    // numbers 1 and 2 gives "1000001": a number other than 0 counts as owned.
    for (bool b : w.p().owned) owned += b ? '1' : '0';
    EXPECT_EQ(owned, c.owned);
    EXPECT_EQ(w.p().note, c.note);
  }
}

TEST(Wallet, TheCoinNoticeComesOnlyWithAnAmount) {
  wallet w;
  w.p().receive(SNAPSHOT + "}");
  w.p().receive(SNAPSHOT + R"(,"amount":0})");
  EXPECT_TRUE(w.told.empty());
  w.p().receive(SNAPSHOT + R"(,"amount":150})");
  EXPECT_EQ(w.told, std::vector<std::string>{"+150 монет  ·  На счету 130"});
}

TEST(Wallet, ErrorsAreCutByCodePointAndAnyClearKeyClears) {
  wallet w;
  w.phone.page = 14;
  w.p().refresh(14);
  // Sent lines are compared as whole text, so the order of the keys counts: action, i, op. The
  // same holds for each comparison with sent.back() in these tests.
  EXPECT_EQ(w.sent.back(), R"({"action":"profile","i":0,"op":"pocket"})");
  EXPECT_TRUE(w.p().loading);
  std::string error;
  for (int i = 0; i < 50; ++i) error += "ж";
  w.p().receive(R"({"op":"pocket","error":")" + error + "\"}");
  EXPECT_FALSE(w.p().loading);
  // The letter takes two bytes in UTF-8, so 38 code points are 76 of the 100 bytes sent. A limit
  // counted in bytes would keep fewer letters and could split one in half.
  EXPECT_EQ(w.p().note, error.substr(0, 38 * 2));
  w.p().receive(SNAPSHOT + "}");
  // The presence of the key is what clears, not its value: even false takes the funds of 130 back
  // to -1, the mark for "not known", and drops the goods.
  w.p().receive(R"({"op":"pocket","clear":false})");
  EXPECT_EQ(w.p().funds, -1);
  EXPECT_FALSE(w.p().owned[0]);
}

TEST(Wallet, DeviceDeadlinesAndTheMusicPage) {
  wallet w;
  w.phone.page = 17;
  w.p().refresh(17);
  EXPECT_EQ(w.sent.back(), R"({"action":"library","i":0,"op":"pocket"})");
  // A snapshot while page 17 shows updates the goods but neither ends the wait nor sets the note.
  w.p().receive(SNAPSHOT + R"(,"note":"Куплено"})");
  EXPECT_EQ(w.p().funds, 130);
  EXPECT_TRUE(w.p().loading);
  EXPECT_EQ(w.p().note, "");
  // 8.9 s is still inside the wait and 9.1 s is past it, so the deadline lies between the two. The
  // tick is what notices the lapse, ends the loading and sets the note.
  w.after(8.9);
  w.p().tick();
  EXPECT_TRUE(w.p().loading);
  w.after(0.2);
  w.p().tick();
  EXPECT_FALSE(w.p().loading);
  EXPECT_EQ(w.p().note, pocket::DEVICE_TIMEOUT);
  // Eight titles: the first five; a track tap outside them or while waiting does nothing.
  w.p().refresh(17);
  w.p().receive(R"({"op":"pocket","songs":["a","b","c","d","e","f","g","h"],"more":true})");
  EXPECT_EQ(w.p().songs, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_TRUE(w.p().more);
  // Tracks count from 0 among the five kept titles, so "track7" points past the list though the
  // host sent eight, and no line may leave. "track1" is the second title, "b".
  const size_t before = w.sent.size();
  w.p().act("track7");
  EXPECT_EQ(w.sent.size(), before);
  w.p().act("track1");
  EXPECT_EQ(w.sent.back(), R"({"action":"play","i":1,"op":"pocket"})");
  EXPECT_EQ(w.p().note, "Выбрано  ·  b");
  // A huge list: its first five.
  std::string many = R"({"op":"pocket","songs":[)";
  // The closing "y" keeps the JSON valid after the last comma. It is also the only other title, so
  // five times "x" proves that the front of the list was kept.
  for (int i = 0; i < 100000; ++i) many += "\"x\",";
  w.p().receive(many + R"("y"]})");
  EXPECT_EQ(w.p().songs, std::vector<std::string>(5, "x"));
  // The last list page stays the last and still reloads.
  w.p().offset = pocket::LAST_LIST_PAGE;
  // The offset must not grow past the last page, yet the tap still asks the host again, with the
  // same index 1999. An empty answer then gets a note of its own instead of a blank page.
  w.p().act("next");
  EXPECT_EQ(w.p().offset, pocket::LAST_LIST_PAGE);
  EXPECT_EQ(w.sent.back(), R"({"action":"library","i":1999,"op":"pocket"})");
  w.p().receive(R"({"op":"pocket","songs":[]})");
  EXPECT_EQ(w.p().note, "Нет треков");
  w.p().act("queue");
  EXPECT_EQ(w.sent.back(), R"({"action":"queue","i":0,"op":"pocket"})");
}

// Replacing takes two steps: "upload" or "download" only picks the direction in confirm, and
// "replace" sends it. Both need a preview from the host, so the player sees what would be
// overwritten before anything is.
TEST(Wallet, SyncAsksBeforeItReplaces) {
  wallet w;
  w.phone.page = 18;
  w.p().refresh(18);
  EXPECT_EQ(w.sent.back(), R"({"action":"cloud","i":0,"op":"pocket"})");
  // Counted after the refresh has sent its "cloud" line, so an equal size later means that neither
  // tap added a line.
  const size_t asked = w.sent.size();
  // Without a preview (the refresh is not answered) nothing can be replaced.
  w.p().act("upload");
  w.p().act("replace");
  EXPECT_EQ(w.sent.size(), asked);
  w.p().receive(SNAPSHOT + R"(,"preview":{"revision":2,"balance":40,"jobs":3}})");
  ASSERT_TRUE(w.p().preview);
  w.p().act("download");
  EXPECT_EQ(w.p().confirm, "download");
  // Sends the confirmed word as the action and uses up the preview, so a second "replace" would
  // need a new one. The wait it starts is still running at 19.9 s, well beyond the nine seconds or
  // so that the music list is given.
  w.p().act("replace");
  EXPECT_EQ(w.sent.back(), R"({"action":"download","i":0,"op":"pocket"})");
  EXPECT_FALSE(w.p().preview);
  EXPECT_TRUE(w.p().loading);
  w.after(19.9);
  w.p().tick();
  EXPECT_TRUE(w.p().loading);
}

// Each request to the profile store carries a rising id, starting at 1, and an answer counts only
// if it brings back the latest one while it is still wanted. Otherwise a slow answer could switch
// stores behind the player's back.
TEST(Wallet, TheProfileStoreTakesOnlyTheAnswerToItsLastRequest) {
  wallet w;
  w.phone.page = 14;
  w.p().act("online");
  EXPECT_EQ(w.sent.back(), R"({"action":"collection","op":"pocket","request":1,"verb":"view"})");
  // "local" before the answer: the late "view" is ignored.
  w.p().act("local");
  EXPECT_EQ(w.sent.back(), R"({"action":"profile","i":0,"op":"pocket"})");
  w.p().receive(
      R"({"op":"pocket","collection":1,"revision":3,"balance":900,"owned":[1,0,0,0,0,0,0],"daily":0,)"
      R"("jobs":0,"design":0,"decor":0})");
  EXPECT_FALSE(w.p().profile.selected);
  EXPECT_EQ(w.p().profile.funds, -1);
  // The switch waits for the device store's answer.
  w.p().act("online");
  EXPECT_FALSE(w.p().profile.selected);
  w.p().receive(SNAPSHOT + "}");
  // A malformed answer fails the store; an error shows its text.
  w.p().act("online");
  // The id is right but revision and owned are missing. The store then falls back to revision -1,
  // its mark for having no data, so a half answer is never shown as a balance of 5.
  w.p().receive(R"({"op":"pocket","collection":)" + std::to_string(w.p().profile.request) +
                R"(,"balance":5})");
  EXPECT_EQ(w.p().profile.note, "Обнови данные профиля");
  EXPECT_EQ(w.p().profile.revision, -1);
  w.on_profile();
  EXPECT_EQ(w.p().profile.revision, 3);
  // The last device snapshot said 130, so 900 shows that balance() reads the selected store.
  EXPECT_EQ(w.p().balance(), 900);
  // Two quick design taps send one request.
  w.phone.page = 20;
  const size_t before = w.sent.size();
  // The first tap starts the wait and the second is dropped, not queued: the one line sent carries
  // value 4. It also names revision 3, the state the change is based on.
  w.p().act("design4");
  w.p().act("design5");
  ASSERT_EQ(w.sent.size(), before + 1);
  EXPECT_EQ(w.sent.back(), R"({"action":"collection","op":"pocket","request":)" +
                               std::to_string(w.p().profile.request) +
                               R"(,"revision":3,"value":4,"verb":"design"})");
  // An old id is ignored; the store goes on waiting.
  w.p().receive(R"({"op":"pocket","collection":1,"error":"x"})");
  EXPECT_TRUE(w.p().profile.loading);
}

TEST(Wallet, ALapsedProfileRequestFailsBeforeTheNextView) {
  wallet w;
  w.on_profile();
  w.phone.page = 15;
  w.p().refresh(15);
  const int64_t first = w.p().profile.request;
  w.phone.page = 13;  // left with the request pending
  w.after(18.5);
  w.phone.page = 14;
  // No tick has run since the page was left, so refresh itself has to notice that the old request
  // lapsed. Were it still counted as pending, the new view would not be sent. The id grows by
  // exactly one: the lapsed request is not repeated.
  w.p().refresh(14);
  EXPECT_EQ(w.p().profile.request, first + 1);
  EXPECT_EQ(w.sent.back(), R"({"action":"collection","op":"pocket","request":)" + std::to_string(first + 1) +
                               R"(,"verb":"view"})");
  // Without the refresh the deadline had failed it with its note.
  w.after(18.5);
  w.p().tick();
  EXPECT_EQ(w.p().profile.note, pocket::PROFILE_TIMEOUT);
}

// Tapping an item only opens the question, with ask holding its index, and "buy" sends that index.
// The wallet compares price and balance itself, so a purchase that is not covered sends nothing
// and closes the question (ask is -1 again). An index past the seven goods opens none.
TEST(Wallet, PurchasesAskFirstAndNeverReachTheHostUncovered) {
  wallet w;
  w.phone.page = 16;
  w.p().receive(R"({"op":"pocket","balance":700,"owned":[false,false,false,false,false,false,false]})");
  w.p().act("item0");
  EXPECT_EQ(w.p().ask, 0);
  w.p().act("buy");
  EXPECT_EQ(w.sent.back(), R"({"action":"buy","i":0,"op":"pocket"})");
  w.p().receive(R"({"op":"pocket","balance":50,"owned":[true,false,false,false,false,false,false]})");
  w.p().act("item3");
  const size_t before = w.sent.size();
  w.p().act("buy");  // 260 over 50
  EXPECT_EQ(w.sent.size(), before);
  EXPECT_EQ(w.p().ask, -1);
  w.p().act("item9");
  EXPECT_EQ(w.p().ask, -1);
}

// Draws the page again after each change, since a drawn page holds only what was shown at that
// moment. The rows follow the store: the rug's price is absent while the loft is not owned, and
// owned goods show an action in place of a price.
TEST(Wallet, PagesShowWhatTheStoreHolds) {
  wallet w;
  w.phone.page = 16;
  w.p().receive(
      R"({"op":"pocket","balance":700,"daily":5,"jobs":6,)"
      R"("owned":[false,false,false,false,false,false,false]})");
  city_test::phone_page page = city_test::draw_page(w.phone);
  EXPECT_TRUE(page.has("Лофт  ·  650"));
  EXPECT_FALSE(page.has("Тканый ковёр  ·  90"));
  w.p().receive(
      R"({"op":"pocket","balance":50,"decor":1,"owned":[true,true,false,false,false,false,false]})");
  page = city_test::draw_page(w.phone);
  EXPECT_TRUE(page.has("Лофт  ·  Войти"));
  EXPECT_TRUE(page.has("Тканый ковёр  ·  Убрать"));
  EXPECT_TRUE(page.has("Пальма  ·  180"));
  w.p().act("item2");
  page = city_test::draw_page(w.phone);
  EXPECT_TRUE(page.has("Купить «Пальма»?"));
  // The palm costs 180 and the balance is 50, so 130 are missing.
  EXPECT_TRUE(page.has("Не хватает 130 монет"));
  EXPECT_TRUE(page.has("К заданиям"));
  w.phone.page = 14;
  w.p().receive(
      R"({"op":"pocket","balance":700,"daily":5,"jobs":6,)"
      R"("owned":[false,false,false,false,false,false,false]})");
  page = city_test::draw_page(w.phone);
  // The day's count stops at its goal, so 5 reads as 3 / 3, while the total of 6 jobs below is
  // shown as it is.
  EXPECT_TRUE(page.has("Сегодня  3 / 3   •   Бонус 300"));
  EXPECT_TRUE(page.has("Первая работа  ·  6"));
  EXPECT_TRUE(page.has("700 монет"));
}

TEST(Wallet, ATitleTooWideLosesItsEnd) {
  // Ten units a code point: 203 hold twenty.
  const auto width = [](std::string_view t) { return 10.0f * static_cast<float>(engine::utf8_length(t)); };
  EXPECT_EQ(pocket::fit("Море", width), "Море");
  // The kept text is twenty code points, 200 units wide, and the ellipsis follows as the
  // twenty-first. Twenty plain letters measure the same 200 and stay whole.
  EXPECT_EQ(pocket::fit("Песня о маяке и о море у причала", width), "Песня о маяке и о мо…");
  EXPECT_EQ(pocket::fit(std::string(20, 'a'), width), std::string(20, 'a'));
}

// ---- with a game ------------------------------------------------------------------------------

struct game_wallet {
  // Members are initialised in the order they are declared: the world, then the game it starts,
  // then the wallet inside that game. Moving one of them up would bind a reference to something
  // not yet there.
  city_test::World world;
  city::drive& game = world.start();
  pocket& p = game.handset->pocket;
  std::vector<std::string> sent;
  game_wallet() {
    p.command = [this](const std::string& l) { sent.push_back(l); };
  }
  // The profile store selected with data and the friends room ready.
  void online() {
    // Sets the outcome directly, without any exchange with the host. Revision 0 is enough to count
    // as data, since only -1 stands for none.
    p.profile.selected = true;
    p.profile.revision = 0;
    game.party.joined = true;
    game.party.ready = true;
  }
  const std::string& notice() const { return game.party.message; }
};

TEST(WalletJobs, AJobPaysWhereItStarted) {
  {
    SCOPED_TRACE("a walk started offline stays a device job");
    game_wallet g;
    g.p.job_start(true, true);
    EXPECT_EQ(g.notice(), "Прогулка · Монеты на устройстве");
    // The store is chosen when the job starts. Going online afterwards must not move the pay, so
    // award(1) still sends "earn" to the device store.
    g.online();
    g.p.award(1);
    EXPECT_EQ(g.sent.back(), R"({"action":"earn","i":1,"op":"pocket"})");
  }
  {
    SCOPED_TRACE("task 2 during an account courier run");
    game_wallet g;
    g.online();
    g.game.radar->mission = true;
    g.p.job_start(true);
    EXPECT_EQ(g.notice(), "Курьер · Монеты в профиле");
    EXPECT_TRUE(g.p.account_job);
    EXPECT_EQ(g.p.job_flag(false), 1);
    EXPECT_EQ(g.p.job_flag(true), 0);  // the flag belongs to the car
    // Another task finished during the run is paid on the device at once and leaves the account
    // job open. Only award(0), the run's own end, closes it.
    g.p.award(2);
    EXPECT_EQ(g.sent.back(), R"({"action":"earn","i":2,"op":"pocket"})");
    EXPECT_TRUE(g.p.account_job);
    // Its own end: 900 ms of the flag 2, then nothing; no "earn".
    const size_t lines = g.sent.size();
    g.game.radar->mission = false;
    g.p.award(0);
    EXPECT_EQ(g.sent.size(), lines);
    EXPECT_EQ(g.notice(), "Проверяем маршрут…");
    EXPECT_EQ(g.p.job_flag(false), 2);
    g.world.clock.advance_usec(899000);
    EXPECT_EQ(g.p.job_flag(false), 2);
    g.world.clock.advance_usec(2000);
    EXPECT_EQ(g.p.job_flag(false), 0);
  }
  {
    SCOPED_TRACE("the room left mid-run");
    game_wallet g;
    g.online();
    g.game.radar->mission = true;
    g.p.job_start(true);
    // Leaving the room marks the job as lost and takes its flag away at once. The end of the run
    // then gives only the notice that the order did not count.
    g.game.party.stop();
    EXPECT_TRUE(g.p.job_lost);
    EXPECT_EQ(g.p.job_flag(false), 0);
    g.p.award(0);
    EXPECT_EQ(g.notice(), "Связь прервалась · Заказ не засчитан");
  }
}

TEST(WalletJobs, TheGuidedWalkIsBrokenOffByBoardingAndByTheRoom) {
  game_wallet g;
  g.online();
  // Without this the walk would start as a device job, and the flag and account checks below would
  // test nothing.
  ASSERT_TRUE(g.p.can_credit());
  g.game.radar->toggle_walk(true);
  ASSERT_TRUE(g.game.radar->walk.active && g.game.radar->walk.course);
  g.p.job_start(true, true);
  EXPECT_EQ(g.p.job_flag(true), 1);
  // Ends the walk on the radar and the account job together and shows the caller's text. If one
  // outlived the other, pose lines could go on flagging a walk that is over.
  g.p.interrupt_walk("Три витрины · Маршрут отменён");
  EXPECT_FALSE(g.game.radar->walk.active);
  EXPECT_FALSE(g.p.account_job);
  EXPECT_EQ(g.notice(), "Три витрины · Маршрут отменён");
  g.game.radar->toggle_walk(true);
  g.p.job_start(true, true);
  g.game.party.stop();
  EXPECT_FALSE(g.game.radar->walk.active);
  // Losing the room posts two notices, and the message shows only the last. The walk's own
  // cancellation is therefore looked up one place before the end.
  EXPECT_EQ(g.game.party.notices[g.game.party.notices.size() - 2], "Прогулка отменена · Нет связи");
  EXPECT_EQ(g.notice(), "Нет связи · Прогулка отменена");
}

TEST(WalletJobs, PoseLinesCarryTheFlagOfTheirMode) {
  game_wallet g;
  g.online();
  g.game.radar->mission = true;
  g.p.job_start(true);
  // The argument is true for a pose on foot. A courier run belongs to the car, so its key must be
  // missing from the line on foot, not merely 0.
  const std::string line = g.game.party.pose_text(false);
  EXPECT_NE(line.find("\"courier\":1"), std::string::npos) << line;
  EXPECT_EQ(line.find("\"stroll\""), std::string::npos) << line;
  EXPECT_EQ(g.game.party.pose_text(true).find("\"courier\""), std::string::npos);
}

TEST(WalletJobs, CarsAndTheLoftRefuseWhereThePlayerCannotTakeThem) {
  game_wallet g;
  handset& phone = *g.game.handset;
  phone.open();
  phone.open_page(15);
  g.p.receive(R"({"op":"pocket","balance":10,"owned":[true,false,false,false,false,true,false]})");
  // On foot inside the car's footprint beside the motorcycle: the car cannot come back.
  ASSERT_TRUE(g.game.motorcycle(true));
  g.game.person->walking = true;
  // Only the origin is replaced, so the person keeps their rotation and stands exactly where the
  // car is, closer than the 3 m that the note asks for.
  engine::Transform3D at = g.game.person->global_transform();
  at.origin = g.game.vehicle->global_position();
  g.game.person->set_global_transform(at);
  g.p.act("item5");
  EXPECT_EQ(g.p.note, "Отойди от транспорта на 3 м");
  EXPECT_TRUE(phone.visible);
  // The person still stands in the car's place, yet the note changes: a ride with another driver
  // is checked before the distance.
  g.game.party.driver = 7;
  g.p.act("item5");
  EXPECT_EQ(g.p.note, "Сначала выйди из машины");
  g.p.act("item0");
  EXPECT_EQ(g.p.note, "Заверши поездку и встань на ноги");
  EXPECT_FALSE(g.game.room->active);
  g.game.party.driver = 0;
  g.game.person->walking = false;
  g.p.receive(
      R"({"op":"pocket","balance":10,"decor":5,"design":7,"owned":[true,true,false,true,false,true,false]})");
  g.p.act("item0");
  EXPECT_FALSE(phone.visible);
  EXPECT_TRUE(g.game.room->active);
  EXPECT_EQ(g.game.room->kind, 3);
  EXPECT_EQ(g.game.room->furnishings, 5);
  // The device store was in use all along, so the loft opens as the device's and not as the
  // profile's.
  EXPECT_FALSE(g.game.room->profile_home);
}

}  // namespace
