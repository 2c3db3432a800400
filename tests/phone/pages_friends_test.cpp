// The phone's friends page and meeting card in a headless game fed with room lines: the joining
// texts, the ride pair for each situation (a friend on foot, on a motorcycle, in a car, a seat the
// player offered or was offered), the badge run's status line under a notice, an open race start,
// the meeting card's friend and its "Другой ›", friends' names drawn cut and plain, and actions
// that name a friend who left or a stale ticket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "friends/party.h"
#include "support/phone_page.h"

namespace {

using city::handset;
using city_test::draw_page;
using city_test::World;
using engine::Json;
using engine::vec2;
using Actions = std::vector<std::string>;

// A friend's record standing at the world point (x, z).
Json friend_at(int64_t id, float x, float z) {
  // The record's east and south are the world point shifted by 491 and 684, so friend_at(2, 30,
  // 40) carries 521 and 724. The tests still expect 50 m for him, so the shift has to come off
  // again on the way to the page.
  return Json{{"id", id},         {"east", x + 491.0},   {"south", z + 684.0}, {"angle", 0.0},
              {"car", false},     {"speed", 0.0},        {"name", "Друг " + std::to_string(id)},
              {"tint", 1},        {"kit", 17715},        {"details", 960},     {"riding", false},
              {"music", false},   {"rides", false}};
}

// Drives one headless game from the room's side and reads the phone's drawing back. The references
// point into world, so world has to stay the first member: members are initialised in the order
// they are declared. The command callback captures this, so a copied or moved room would go on
// writing into the old object's sent.
struct friends_room {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  city::party& room = game.party;
  std::vector<std::string> sent;

  // With the player's own position at the origin, an expected distance is simply the length of (x,
  // z): a friend at (3, 4) reads 5 m.
  friends_room() {
    room.command = [this](const std::string& l) { sent.push_back(l); };
    game.radar->here = vec2(0.0f, 0.0f);
  }
  // Whatever joining sends is dropped, so sent afterwards holds only what the test itself causes.
  // The room is still waiting for its first state line when this returns.
  void join() {
    room.action("join");
    sent.clear();
  }
  // Goes in as a JSON line through receive, the way the room is fed, rather than by setting
  // fields. The people list is the whole room: anyone left out of the next call has left. The
  // extra object is a copy and carries top-level parts such as a pending ride.
  void state(const std::vector<Json>& people, Json extra = Json::object()) {
    extra["op"] = "state";
    extra["people"] = people;
    room.receive(engine::json_write(extra));
  }
  // The result is one drawing, not a live view, so a test has to call this again after changing
  // the room.
  city_test::phone_page show(int page) {
    if (!phone.visible) phone.open();
    phone.open_page(page);
    return draw_page(phone);
  }
  // Counts by searching the text, so a line matches only when the key and its value stand together
  // as "op":"phrase", with no space between.
  size_t count(std::string_view op) const {
    size_t n = 0;
    for (const std::string& l : sent) n += l.find("\"op\":\"" + std::string(op) + "\"") != std::string::npos;
    return n;
  }
};

// Compares whole action strings. An action with another peer or ticket, such as ride/skipRide/2/4
// for ride/skipRide/2/5, does not count.
bool registers(const city_test::phone_page& page, std::string_view action) {
  for (const std::string& a : page.actions()) {
    if (a == action) return true;
  }
  return false;
}

TEST(FriendsPage, ShowsJoiningUntilTheFirstRoomStateThenAnEmptyRoom) {
  friends_room r;
  city_test::phone_page out = r.show(handset::FRIENDS);
  EXPECT_TRUE(out.has("Поездки по Владивостоку"));
  EXPECT_TRUE(registers(out, "netjoin"));
  EXPECT_FALSE(registers(out, "netleave"));

  // From here until the first state line the player has asked to join but has no list of friends,
  // so the page must not claim that the room is empty.
  r.join();
  city_test::phone_page joining = r.show(handset::FRIENDS);
  ASSERT_NE(joining.find("Подключаемся…"), nullptr);
  EXPECT_FLOAT_EQ(joining.find("Подключаемся…")->at.y, 115.0f);
  EXPECT_FALSE(joining.has("Друзья пока не в игре"));
  EXPECT_FALSE(registers(joining, "netjoin"));
  EXPECT_FALSE(registers(joining, "netshare")) << "sharing is offered once the room is ready";
  EXPECT_TRUE(registers(joining, "netleave"));
  EXPECT_TRUE(registers(joining, "page9"));

  // An empty people list is still a state: it ends the joining text and brings up sharing.
  r.state({});
  // A notice is drawn in place of the status text, so any left over is cleared before the empty
  // room is checked.
  r.room.message.clear();
  city_test::phone_page empty = r.show(handset::FRIENDS);
  EXPECT_TRUE(empty.has("Друзья пока не в игре"));
  EXPECT_FALSE(empty.has("Подключаемся…"));
  EXPECT_EQ(empty.area("netshare"), engine::Rect2(19.0f, 237.0f, 284.0f, 50.0f));
}

TEST(FriendsPage, TheRidePairFollowsWhatTheFriendMoves) {
  struct Case {
    const char* name;
    bool car, riding, rides;
    int details;
    const char* left;         // page 8's half 0
    const char* left_action;  // empty: inert
    const char* state;        // the meeting card's state
  };
  // The car flag alone does not decide the label. With car set, details 963 reads as a motorcycle
  // and 960 as a car, while riding turns the same car record into a passenger, whom the page
  // treats as on foot and the card names separately. On foot, the rides flag is what makes the
  // left half tappable.
  for (const Case& c : {
           Case{"on foot", false, false, false, 960, "Друг пешком", "", "Пешком"},
           Case{"on a motorcycle", true, false, false, 963, "Мотоцикл", "", "Мотоцикл"},
           Case{"in a car", true, false, false, 960, "Подвезёшь?", "netask", "За рулём"},
           Case{"a passenger", true, true, false, 960, "Друг пешком", "", "Пассажир"},
           Case{"on foot, taking rides", false, false, true, 960, "Позвать в авто", "ride/offerRide/2/0",
                "Пешком"},
       }) {
    friends_room r;
    r.join();
    Json f = friend_at(2, 30.0f, 40.0f);
    f["car"] = c.car;
    f["riding"] = c.riding;
    f["rides"] = c.rides;
    f["details"] = c.details;
    r.state({f});
    // Nobody was picked by hand: the state line alone makes the only friend the selected one, and
    // both pages depend on that.
    ASSERT_EQ(r.room.peer, 2) << c.name;
    const city_test::phone_page out = r.show(handset::FRIENDS);
    ASSERT_NE(out.find("Друг 2  ·  Встреча  ·  50 м"), nullptr) << c.name;
    const city_test::phone_page::text* left = out.find(c.left);
    ASSERT_NE(left, nullptr) << c.name;
    EXPECT_FLOAT_EQ(left->at.y, 142.0f + 29.0f) << c.name;
    const bool tappable = c.left_action[0] != '\0';
    if (tappable) {
      EXPECT_EQ(out.area(c.left_action), engine::Rect2(19.0f, 142.0f, 139.0f, 47.0f)) << c.name;
    }
    // An inert half has no action name to look up, so the hits are searched by rectangle. This
    // also catches a half registered under an unexpected action.
    bool left_hit = false;
    for (const auto& [action, rect] : out.hits) left_hit |= rect == engine::Rect2(19.0f, 142.0f, 139.0f, 47.0f);
    EXPECT_EQ(left_hit, tappable) << c.name;
    // The two halves fill the width of a full row: 19 + 139 = 158, a gap of 6 brings 164, and 164
    // + 139 = 303 = 19 + 284.
    EXPECT_EQ(out.area("netroute"), engine::Rect2(164.0f, 142.0f, 139.0f, 47.0f)) << c.name;
    EXPECT_TRUE(registers(out, "page24")) << c.name;
    EXPECT_TRUE(registers(out, "netinviteHome")) << c.name;
    // The meeting card names the same friend with his state and distance.
    const city_test::phone_page card = r.show(handset::MEETING);
    EXPECT_TRUE(card.has("Друг 2")) << c.name;
    EXPECT_TRUE(card.has(std::string(c.state) + "  ·  50 м")) << c.name;
  }
}

TEST(FriendsPage, ASeatOfferShowsItsOwnPairAndTheCardRow) {
  struct Case {
    bool host;
    const char* label;
    Actions pair;  // the actions of the pair at 151, left to right
    const char* state;
  };
  // The host flag says whose offer it is. The player's own can only be withdrawn, so it has one
  // action; a friend's can be taken or declined. The action's last two parts are the friend's id
  // and the ticket, here 2 and 5.
  for (const Case& c : {Case{true, "Приглашение · Друг 2", {"ride/skipRide/2/5"}, "Ждём ответа"},
                        Case{false, "Друг 2 зовёт в авто", {"ride/takeRide/2/5", "ride/skipRide/2/5"},
                             "Зовёт в авто"}}) {
    friends_room r;
    r.join();
    r.state({friend_at(2, 3.0f, 4.0f)}, Json{{"ride", {{"peer", 2}, {"ticket", 5}, {"host", c.host}}}});
    ASSERT_EQ(r.room.ride_ticket, 5);
    const city_test::phone_page out = r.show(handset::FRIENDS);
    ASSERT_NE(out.find(c.label), nullptr) << c.host;
    EXPECT_FLOAT_EQ(out.find(c.label)->at.y, 143.0f);
    Actions pair;
    // The pair is picked out by its row alone, in the order the hits were registered, so the
    // comparison fixes the number of buttons as well as their order.
    for (const auto& [action, rect] : out.hits) {
      if (rect.position.y == 151.0f) pair.push_back(action);
    }
    EXPECT_EQ(pair, c.pair) << c.host;
    EXPECT_EQ(out.has("Ждём ответа"), c.host);
    EXPECT_EQ(out.area("page24"), engine::Rect2(19.0f, 315.0f, 284.0f, 50.0f)) << "the bottom row is the card's";
    EXPECT_FALSE(registers(out, "netinviteHome"));
    const city_test::phone_page card = r.show(handset::MEETING);
    EXPECT_TRUE(card.has(std::string(c.state) + "  ·  5 м")) << c.host;
    EXPECT_FALSE(registers(card, "netinviteHome")) << "no invitation home while an offer is pending";
  }
}

TEST(FriendsPage, TheBadgeRunReadsItsMetresUntilTheGoalAndANoticeComesFirst) {
  struct Case {
    int64_t metres;
    const char* notice;
    const char* status;
  };
  // The goal is inclusive: 249 still shows the metres, 250 already asks the player to stop. The
  // third case repeats 249 with a notice, which replaces the metres.
  for (const Case& c : {Case{249, "", "Вместе у Прибоя · 249 / 250 м"},
                        Case{250, "", "Остановитесь у сцены «Прибой»"},
                        Case{249, "Друг 2 вышел", "Друг 2 вышел"}}) {
    friends_room r;
    r.join();
    r.state({friend_at(2, 3.0f, 4.0f)});
    r.room.crew = {2};
    r.room.venue_status = "active";
    r.room.venue_metres = c.metres;
    r.room.message = c.notice;
    const city_test::phone_page out = r.show(handset::FRIENDS);
    const city_test::phone_page::text* status = out.find(c.status);
    ASSERT_NE(status, nullptr) << c.metres << " " << c.notice;
    EXPECT_FLOAT_EQ(status->at.y, 378.0f);
    EXPECT_FLOAT_EQ(status->size, 13.0f);
    // The number is the size of the crew, one friend here.
    EXPECT_TRUE(out.has("Высадить · 1"));
    EXPECT_EQ(out.area("nettour"), engine::Rect2(19.0f, 315.0f, 284.0f, 50.0f));
  }
  // Without friends in the car the run shows nothing; a badge to claim says so and leads to it.
  friends_room r;
  r.join();
  r.state({friend_at(2, 3.0f, 4.0f)});
  r.room.message.clear();
  r.room.venue_status = "active";
  r.room.venue_metres = 249;
  // Same status and metres as the first case above, but crew is empty in this fresh room, and that
  // alone hides the line.
  EXPECT_FALSE(r.show(handset::FRIENDS).has("Вместе у Прибоя · 249 / 250 м"));
  r.room.venue_status = "retry";
  const city_test::phone_page claim = r.show(handset::FRIENDS);
  EXPECT_TRUE(claim.has("Сохрани знак до выхода из сети"));
  EXPECT_EQ(claim.area("page23"), engine::Rect2(164.0f, 389.0f, 139.0f, 47.0f));
}

TEST(FriendsPage, AnOpenRaceStartTakesTheBottomButton) {
  friends_room r;
  r.join();
  Json racer = friend_at(3, 9.0f, 0.0f);
  racer["grid"] = 7;
  racer["event"] = "race";
  // The fraction is cut, not rounded: 12.6 must read 12 s.
  racer["seconds"] = 12.6;
  r.state({friend_at(2, 3.0f, 4.0f), racer});
  ASSERT_EQ(r.room.peer, 2);
  const city_test::phone_page out = r.show(handset::FRIENDS);
  const city_test::phone_page::text* start = out.find("На старт · 12 с");
  ASSERT_NE(start, nullptr);
  // The start belongs to friend 3 although friend 2 is selected, so the action has to name the
  // record's owner and his grid, 3 and 7. It takes the place page9 otherwise has.
  EXPECT_EQ(out.area("grid/3/7"), engine::Rect2(164.0f, 389.0f, 139.0f, 47.0f));
  EXPECT_FALSE(registers(out, "page9"));
  // The selected friend's own start comes first; a start closes with his record.
  racer["grid"] = 8;
  Json second = friend_at(2, 3.0f, 4.0f);
  second["grid"] = 4;
  second["event"] = "drift";
  second["seconds"] = 3.0;
  r.state({second, racer});
  EXPECT_EQ(r.show(handset::FRIENDS).area("grid/2/4"), engine::Rect2(164.0f, 389.0f, 139.0f, 47.0f));
  // The same two friends come back without a grid, which is all it takes to close both starts.
  r.state({friend_at(2, 3.0f, 4.0f), friend_at(3, 9.0f, 0.0f)});
  const city_test::phone_page closed = r.show(handset::FRIENDS);
  EXPECT_TRUE(registers(closed, "page9"));
  EXPECT_FALSE(closed.has("На старт · 3 с"));
  // Riding with a friend no start is offered.
  r.state({second, racer});
  // Both starts are still open in the last state line, so only the crew can be what withholds
  // them.
  r.room.crew = {2};
  EXPECT_FALSE(registers(r.show(handset::FRIENDS), "grid/2/4"));
}

TEST(MeetingPage, OffersAnotherFriendOnlyWhenThereIsOne) {
  friends_room r;
  r.join();
  r.state({friend_at(2, 3.0f, 4.0f)});
  const city_test::phone_page one = r.show(handset::MEETING);
  EXPECT_EQ(r.phone.meeting_peer, 2) << "the room's selected friend is met";
  EXPECT_TRUE(one.has("Друг 2"));
  EXPECT_FALSE(one.has("Другой ›"));
  EXPECT_FALSE(registers(one, "meetnext"));
  r.state({friend_at(2, 3.0f, 4.0f), friend_at(5, 0.0f, 7.0f)});
  const city_test::phone_page two = r.show(handset::MEETING);
  EXPECT_TRUE(two.has("Другой ›"));
  EXPECT_EQ(two.area("meetnext"), engine::Rect2(208.0f, 81.0f, 92.0f, 57.0f));
  // The trigger changes the choice at once; the page has to be drawn again before it shows the new
  // friend.
  r.phone.trigger("meetnext");
  EXPECT_EQ(r.phone.meeting_peer, 5);
  EXPECT_TRUE(draw_page(r.phone).has("Пешком  ·  7 м"));
  r.phone.trigger("meetnext");
  EXPECT_EQ(r.phone.meeting_peer, 2) << "the choice wraps";
}

TEST(FriendsPages, NamesAreDrawnCutAndPlain) {
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "Ж";
  struct Case {
    const char* what;
    std::string name;
    std::string row;   // page 8's first 11
    std::string card;  // page 24's first 15
  };
  const std::string bad = "\xff\xfe";
  for (const Case& c : {
           // Each Ж takes two bytes in UTF-8, so 11 letters are 22 bytes and 15 are 30. Cutting by
           // bytes instead of letters would give a shorter name.
           Case{"200 letters", long_name, long_name.substr(0, 22), long_name.substr(0, 30)},
           Case{"invalid UTF-8", "Аня" + bad + "Ли", "Аня\uFFFD\uFFFDЛи", "Аня\uFFFD\uFFFDЛи"},
           Case{"control characters", "Ан\n\x1b[31mя\x7f\u0085", "Ан[31mя", "Ан[31mя"},
       }) {
    friends_room r;
    r.join();
    r.state({});
    // The record is put straight among the peers, so the raw name does not pass through a JSON
    // line. No state line picks him either, so peer is set by hand, and spot is a world point
    // without the 491 and 684 shift.
    city::person p;
    p.id = 2;
    p.name = c.name;
    p.spot = vec2(0.0f, 12.0f);
    r.room.peers.put(p);
    r.room.peer = 2;
    const city_test::phone_page out = r.show(handset::FRIENDS);
    EXPECT_TRUE(out.has(c.row + "  ·  Встреча  ·  12 м")) << c.what;
    const city_test::phone_page card = r.show(handset::MEETING);
    EXPECT_TRUE(card.has(c.card)) << c.what;
    for (const city_test::phone_page::text& t : card.texts) {
      // Without the cast, a signed char would make each byte of a Cyrillic letter negative: 0xD0
      // would be -48 and count as below 0x20.
      for (const char ch : t.text) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << c.what;
    }
  }
}

TEST(FriendsPages, ActionsForAFriendWhoLeftOrAStaleTicketDoNothingOrReturnToTheList) {
  friends_room r;
  r.join();
  r.state({friend_at(2, 3.0f, 4.0f), friend_at(5, 0.0f, 7.0f)},
          Json{{"ride", {{"peer", 2}, {"ticket", 5}, {"host", false}}}});
  r.room.message.clear();
  r.show(handset::FRIENDS);
  // A stale ticket and a friend not in the room reach nothing.
  r.phone.trigger("ride/takeRide/2/4");
  // The ticket 5 is the current one here, so it is the unknown friend 9 that stops the action.
  r.phone.trigger("ride/skipRide/9/5");
  r.phone.trigger("ride/offerRide/9/0");
  EXPECT_TRUE(r.sent.empty());
  EXPECT_EQ(r.phone.page, handset::FRIENDS);
  // On the card only the met friend's offer goes through.
  r.room.peer = 5;
  r.show(handset::MEETING);
  ASSERT_EQ(r.phone.meeting_peer, 5);
  // Friend 2 and ticket 5 do match the pending offer, but the card is showing friend 5.
  r.phone.trigger("ride/skipRide/2/5");
  EXPECT_TRUE(r.sent.empty());
  // The met friend leaves: the card says so, and any action but "back", "exit", "page8" lands on
  // the list with the notice.
  r.state({friend_at(2, 3.0f, 4.0f)});
  ASSERT_EQ(r.phone.page, handset::MEETING);
  const city_test::phone_page gone = draw_page(r.phone);
  EXPECT_TRUE(gone.has("Друг вышел из встречи"));
  EXPECT_EQ(gone.area("page8"), engine::Rect2(19.0f, 231.0f, 284.0f, 50.0f));
  r.phone.trigger("netsay");
  EXPECT_EQ(r.phone.page, handset::FRIENDS);
  EXPECT_EQ(r.room.message, "Друг вышел из встречи");
  EXPECT_EQ(r.count("phrase"), 0u);
}

}  // namespace

namespace {

TEST(FriendsPage, EachRedrawOnTheWebTellsThePageHowManyFriendsAreInTheRoom) {
  World world;
  city::drive& game = world.start({}, city_test::district_folder(), true);
  city::party& room = game.party;
  handset& phone = *game.handset;
  room.command = [](const std::string&) {};
  room.action("join");
  phone.open();
  phone.open_page(handset::FRIENDS);
  const auto peers_set = [&world] {
    size_t n = 0;
    for (const auto& [name, value] : world.page.attribute_log) n += name == "data-peers";
    return n;
  };
  // The count goes up and then down, so a page that kept its first or its highest number would
  // fail.
  for (size_t people : {0u, 2u, 1u}) {
    std::vector<Json> list;
    for (size_t i = 0; i < people; ++i) list.push_back(friend_at(static_cast<int64_t>(i + 2), 0.0f, 0.0f));
    room.receive(engine::json_write(Json{{"op", "state"}, {"people", list}}));
    // The log keeps growing, so the count is taken after the state line and just before drawing:
    // only what the redraw itself writes is measured.
    const size_t before = peers_set();
    draw_page(phone);
    EXPECT_EQ(peers_set(), before + 1) << people;
    EXPECT_EQ(world.page.body["data-peers"], std::to_string(people));
  }
}

}  // namespace
