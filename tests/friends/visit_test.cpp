// Home visits in a headless game: invitations, entering the host's loft, the partner's figure and
// its places, waving, music inside, closing, and hostile "home" objects.
#include "friends/visit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "friends/party.h"

namespace {

using city_test::World;
using engine::Json;
using engine::vec3;

// The low bits of details carry a gesture. The default 960 has its low six bits clear, so 961 adds
// only bit 1, a wave on foot, and 968 adds only bit 8, a wave from the car.
Json friend_rec(int64_t id, bool music = false, int64_t details = 960) {
  return Json{{"id", id},
              {"east", 3.0},
              {"south", -2.75},
              {"angle", 0.0},
              {"car", false},
              {"speed", 0.0},
              {"name", "Гость " + std::to_string(id)},
              {"tint", 1},
              {"kit", 17715},
              {"details", details},
              {"riding", false},
              {"music", music}};
}

// The world is declared before the reference to its game because members are initialised in
// declaration order. The command hook is set before joining, so whatever the join sends already
// lands in sent. The hook captures this, so a visit_room must stay where it was built.
struct visit_room {
  World world;
  city::drive& game;
  std::vector<std::string> sent;
  visit_room() : game(world.start()) {
    game.party.command = [this](const std::string& l) { sent.push_back(l); };
    game.party.action("join");
  }
  city::party& party() { return game.party; }
  city::visit& visit() { return game.party.visit; }
  // A null home leaves the key out of the snapshot altogether, which is how the tests stand
  // outside a visit or end one. Any other value, even of a wrong type, is sent as it is.
  void state(Json home, Json person = friend_rec(2)) {
    Json line{{"op", "state"}, {"people", Json::array({person})}};
    if (!home.is_null()) line["home"] = std::move(home);
    party().receive(engine::json_write(line));
  }
  // Peer, host and active overwrite whatever extra holds, with peer 2 matching the default person
  // in state(). Decor and design are filled in only when absent, so a test can pass its own
  // out-of-range values.
  static Json home(bool host, bool active = true, Json extra = Json::object()) {
    extra["peer"] = 2;
    extra["host"] = host;
    extra["active"] = active;
    if (!extra.contains("decor")) extra["decor"] = 3;
    if (!extra.contains("design")) extra["design"] = 4;
    return extra;
  }
  // Counts lines, not occurrences. The closing quote in the pattern keeps an op from matching a
  // longer one that begins with the same letters.
  size_t count(std::string_view op) const {
    size_t n = 0;
    for (const std::string& l : sent) n += l.find("\"op\":\"" + std::string(op) + "\"") != std::string::npos;
    return n;
  }
};

TEST(Visit, HostAndGuestStandAtTheirPlacesAndSeeEachOtherAtTheOther) {
  struct Case {
    bool host;
    engine::vec2 own, other;
    const char* line;
  };
  // The two cases mirror each other: the place that is the host's own is where the guest must see
  // him, and the reverse.
  for (const Case& c : {Case{true, {-0.8f, 4.27f}, {0.8f, 1.53f}, "Гость · Гость 2"},
                        Case{false, {0.8f, 1.53f}, {-0.8f, 4.27f}, "В гостях · Гость 2"}}) {
    visit_room r;
    // With active false this is only an invitation: the message and the selected peer change, but
    // nobody enters until the active snapshot below.
    r.state(visit_room::home(c.host, false));
    EXPECT_EQ(r.party().message, c.host ? "Приглашение на 30 секунд" : "Гость 2 приглашает домой");
    EXPECT_EQ(r.party().peer, 2);
    EXPECT_FALSE(r.visit().joined);
    r.state(visit_room::home(c.host));
    ASSERT_TRUE(r.visit().joined) << c.host;
    ASSERT_TRUE(r.game.room->active);
    EXPECT_EQ(r.game.room->kind, 3);
    EXPECT_EQ(r.game.room->furnishings, 3);
    // Design packs two choices into one number as corner * 3 + style. With style from 0 to 2,
    // design 4 is corner 1 and style 1.
    EXPECT_EQ(r.game.room->corner * 3 + r.game.room->style, 4);
    EXPECT_NEAR(r.game.room->feet.x, c.own.x, 1e-5);
    // Feet is a point on the floor plan, so its y is the world's z. The companion's z is compared
    // with other.y below for the same reason.
    EXPECT_NEAR(r.game.room->feet.y, c.own.y, 1e-5);
    EXPECT_EQ(r.game.speed_label->text(), c.line);
    for (int i = 0; i < 5; ++i) r.world.frame(0.05);
    ASSERT_NE(r.visit().companion, nullptr);
    EXPECT_NEAR(r.visit().companion->position().x, c.other.x, 1e-4);
    EXPECT_NEAR(r.visit().companion->position().z, c.other.y, 1e-4);
    // Once the partner reports himself, the figure walks there.
    r.state(visit_room::home(c.host, true, Json{{"inside", {1.0, -2.0, 0.5, 0.0}}}));
    // Sixty frames of 0.05 s give the figure 3 s for the walk, up to about 6.5 m from the guest's
    // view of... the host's place, hence the looser tolerance of 1 cm.
    for (int i = 0; i < 60; ++i) r.world.frame(0.05);
    EXPECT_NEAR(r.visit().companion->position().x, 1.0f, 0.01f);
    EXPECT_NEAR(r.visit().companion->position().z, -2.0f, 0.01f);
    // The pose line carries the player's own place.
    const std::string line = r.party().pose_text(false);
    EXPECT_NE(line.find("\"inside\":["), std::string::npos) << line;
  }
}

TEST(Visit, EnteringNeedsAStandingVehicle) {
  struct Case {
    float speed;
    bool enters;
  };
  // The two speeds bracket the limit for a standing vehicle. At 0.4 the visit is not just ignored:
  // exitHome goes out once and the visit is marked as closing.
  for (const Case& c : {Case{0.3f, true}, Case{0.4f, false}}) {
    visit_room r;
    ASSERT_FALSE(r.game.walking());
    r.game.speed = c.speed;
    r.state(visit_room::home(false));
    EXPECT_EQ(r.visit().joined, c.enters) << c.speed;
    EXPECT_EQ(r.count("exitHome"), c.enters ? 0u : 1u) << c.speed;
    EXPECT_EQ(r.visit().closing, !c.enters);
  }
  // Busy players cannot invite or accept.
  visit_room r;
  r.state(visit_room::home(false, false));
  r.game.speed = 2.0f;
  r.party().action("visitHome");
  EXPECT_EQ(r.party().message, "Сначала заверши поездку или задание");
  r.game.speed = 0.0f;
  r.party().action("visitHome");
  // A count of one also proves that the refused attempt at speed 2 sent nothing.
  EXPECT_EQ(r.count("visitHome"), 1u);
  EXPECT_EQ(r.party().message, "Входим…");
  // While the wallet uses the profile store the invitation is the collection's.
  visit_room p;
  p.state(Json());
  p.game.handset->pocket.profile.selected = true;
  p.party().action("inviteHome");
  EXPECT_EQ(p.count("inviteCollection"), 1u);
  EXPECT_EQ(p.party().message, "Приглашаем…");
}

TEST(Visit, SharingStopsOnEnteringAndTheHostsButtonSwitchesItOn) {
  visit_room r;
  r.state(Json());
  r.party().action("share");
  ASSERT_TRUE(r.party().broadcast);
  r.state(visit_room::home(true));
  ASSERT_TRUE(r.visit().joined);
  EXPECT_FALSE(r.party().broadcast);
  // A tap is a count under the button's name, which the next physics step acts on. The caption is
  // checked only after a frame has run.
  r.game.tapped["drift"] = 1;
  r.game.physics_step(1.0 / 60.0);
  EXPECT_TRUE(r.party().broadcast);
  EXPECT_EQ(r.game.radar->status->text(), "Включи опубликованный трек");
  r.world.frame(0.05);
  EXPECT_EQ(r.game.buttons.at("drift")->text(), "Эфир вкл");
  // The guest listens only to a partner who shares.
  visit_room g;
  g.state(visit_room::home(false), friend_rec(2, true));
  // Cleared first, so that the check sees what audio() sets and not a value left by the snapshot.
  g.party().listening = 0;
  g.visit().audio(g.party());
  EXPECT_EQ(g.party().listening, 2);
  EXPECT_EQ(g.game.radar->status->text(), "Слушаем вместе");
}

TEST(Visit, ClosingWaitsForTheHostAndThenLeavesTheLoft) {
  visit_room r;
  r.state(visit_room::home(false));
  ASSERT_TRUE(r.visit().joined);
  // "На улицу" asks the host to end the visit; the loft stays.
  r.game.tapped["board"] = 1;
  r.game.physics_step(1.0 / 60.0);
  EXPECT_EQ(r.count("exitHome"), 1u);
  EXPECT_TRUE(r.visit().closing);
  EXPECT_TRUE(r.game.room->active);
  // The fourth number of inside is the sitting amount. It is 1 here, so sit staying at 0 shows
  // that the snapshot was not applied.
  r.state(visit_room::home(false, true, Json{{"inside", {2.0, 2.0, 0.0, 1.0}}}));
  EXPECT_TRUE(r.game.room->active);
  EXPECT_FLOAT_EQ(r.visit().sit, 0.0f) << "a closing visit takes nothing of the snapshot";
  r.state(Json());
  EXPECT_FALSE(r.visit().joined);
  EXPECT_FALSE(r.game.room->active);
  EXPECT_EQ(r.visit().partner, 0);
  EXPECT_EQ(r.party().message, "Встреча завершена");
}

TEST(Visit, WavingShowsBothWaysAndSittingCancelsIt) {
  visit_room r;
  r.state(visit_room::home(true));
  ASSERT_TRUE(r.visit().joined);
  // The partner waves on foot (gesture 1), then in his car (968).
  r.state(visit_room::home(true), friend_rec(2, false, 961));
  EXPECT_TRUE(r.visit().greeting);
  Json in_car = friend_rec(2, false, 968);
  in_car["car"] = true;
  r.state(visit_room::home(true), in_car);
  EXPECT_TRUE(r.visit().greeting);
  r.state(visit_room::home(true));
  EXPECT_FALSE(r.visit().greeting);
  // The wave on foot and the one from the car came in successive snapshots with no pause between
  // them, so they count as one greeting.
  EXPECT_EQ(r.visit().waves_seen, 1);
  // His own wave: the view button, the pose line's details.
  r.game.tapped["view"] = 1;
  r.game.physics_step(1.0 / 60.0);
  r.world.frame(0.05);
  EXPECT_GT(r.visit().wave_left, 2.0);
  EXPECT_EQ(r.game.buttons.at("view")->text(), "Привет!");
  const std::optional<Json> line = engine::json_parse(r.party().pose_text(false));
  ASSERT_TRUE(line);
  // The wave's bit depends on how the player is sent: on foot the low two bits hold gesture 1, in
  // the car it is bit 8.
  EXPECT_EQ((*line)["details"].get<int64_t>() & (r.game.walking() ? 3 : 8), r.game.walking() ? 1 : 8);
  // Sitting down cancels it at once and hides the button.
  r.game.room->bend = 0.2f;
  r.world.frame(0.05);
  EXPECT_EQ(r.visit().wave_left, 0.0);
  EXPECT_FALSE(r.game.buttons.at("view")->visible);
}

TEST(Visit, HostileHomesAreClampedOrIgnored) {
  visit_room r;
  r.state(visit_room::home(false, true, Json{{"decor", 99}, {"design", -5}}));
  ASSERT_TRUE(r.visit().joined);
  EXPECT_EQ(r.game.room->furnishings, 7);
  EXPECT_EQ(r.game.room->corner * 3 + r.game.room->style, 0);
  // Taken after entering, so the malformed places below can be shown to leave the target where it
  // was.
  const vec3 start = r.visit().target;
  struct Case {
    Json inside;
    vec3 target;
    float yaw, sit;
  };
  // Yaw is wrapped to within half a turn of zero: 10 rad less two full turns is about -2.566.
  const float wrapped = static_cast<float>(std::remainder(10.0, 2.0 * M_PI));
  // All cases run in one visit, so their order matters. The three malformed ones (too short, a
  // string, a null) must leave the place untouched. The last is well formed but out of range, so
  // it moves the target, which would break the start comparison of any case after it. Its position
  // is clamped to the floor's limits and its sit of 3 to 1.
  for (const Case& c :
       {Case{Json::array({1.0, 2.0, 0.5}), start, r.visit().yaw, 0.0f},
        Case{Json::array({1.0, "x", 0.5, 0.0}), start, r.visit().yaw, 0.0f},
        Case{Json::array({1.0, nullptr, 0.5, 0.0}), start, r.visit().yaw, 0.0f},
        Case{Json::array({50.0, -50.0, 10.0, 3.0}), vec3(4.034f, 0.0f, -5.336f), wrapped, 1.0f}}) {
    r.state(visit_room::home(false, true, Json{{"inside", c.inside}}));
    EXPECT_NEAR(r.visit().target.x, c.target.x, 1e-4) << c.inside;
    EXPECT_NEAR(r.visit().target.z, c.target.z, 1e-4) << c.inside;
    EXPECT_NEAR(r.visit().yaw, c.yaw, 1e-4) << c.inside;
    EXPECT_FLOAT_EQ(r.visit().sit, c.sit) << c.inside;
  }
  // A "home" of the wrong type or naming nobody ends the visit.
  r.state(Json("home"));
  // The string is not null, so state() did send it under the home key, and the visit ends just as
  // it does when the key is absent.
  EXPECT_FALSE(r.visit().joined);
}

}  // namespace
