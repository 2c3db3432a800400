// Ride sharing in a headless game: the seat offer's refusals, the crew seated in the player's car,
// boarding the friend's car a snapshot names, the spot to get out and hostile ride fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "engine/physics/static_body.h"
#include "friends/party.h"

namespace {

using city_test::World;
using engine::Json;
using engine::vec3;

// A friend's record at the world point (x, z).
Json friend_at(int64_t id, float x, float z, bool car = false, double speed = 0.0) {
  return Json{{"id", id},
              {"east", x + 491.0},
              {"south", z + 684.0},
              {"angle", 0.0},
              {"car", car},
              {"speed", speed},
              {"name", "Друг " + std::to_string(id)},
              {"tint", 1},
              {"kit", 17715},
              {"details", 960},
              {"riding", false},
              {"music", false},
              {"rides", true}};
}

struct ride_room {
  World world;
  city::drive& game;
  std::vector<std::string> sent;
  explicit ride_room() : game(world.start()) {
    game.party.command = [this](const std::string& l) { sent.push_back(l); };
    game.party.action("join");
    sent.clear();
  }
  city::party& party() { return game.party; }
  void state(const std::vector<Json>& people, Json extra = Json::object()) {
    extra["op"] = "state";
    extra["people"] = people;
    party().receive(engine::json_write(extra));
  }
  size_t count(std::string_view op) const {
    size_t n = 0;
    for (const std::string& l : sent) n += l.find("\"op\":\"" + std::string(op) + "\"") != std::string::npos;
    return n;
  }
  // A flat ground slab `half` metres around (x, z) at height y.
  void ground(float x, float y, float z, float half = 40.0f) {
    auto body = std::make_unique<engine::StaticBody>(world.physics, "slab", city::drive::GROUND_MASK);
    engine::TriangleShape t;
    const vec3 a(x - half, y, z - half), b(x + half, y, z - half), d(x - half, y, z + half),
        e(x + half, y, z + half);
    t.faces = {a, d, b, b, d, e};
    body->add_triangles(t);
    game.add_child(std::move(body));
  }
  void wall(const vec3& at) {
    auto body = std::make_unique<engine::StaticBody>(world.physics, "wall", 1);
    body->transform.origin = at + vec3(0.0f, 1.0f, 0.0f);
    body->add_box(vec3(1.0f, 2.0f, 1.0f));
    game.add_child(std::move(body));
  }
};

TEST(PartyRide, ASeatIsOfferedOnlyStandingAndNearTheFriend) {
  struct Case {
    float speed, metres;
    const char* notice;  // empty: the offer goes out
  };
  for (const Case& c : {Case{0.7f, 3.0f, "Сначала остановись"}, Case{-0.7f, 3.0f, "Сначала остановись"},
                        Case{0.5f, 9.5f, "Подъедь к другу ближе"}, Case{0.5f, 8.0f, ""}}) {
    ride_room r;
    ASSERT_FALSE(r.game.walking());
    const vec3 car = r.game.vehicle->global_position();
    r.state({friend_at(2, car.x + c.metres, car.z)});
    r.party().message.clear();
    r.game.speed = c.speed;
    r.party().ride_action("offerRide", 2, 0);
    EXPECT_EQ(r.party().message, c.notice) << c.speed << " " << c.metres;
    EXPECT_EQ(r.count("offerRide"), c.notice[0] == '\0' ? 1u : 0u) << c.speed << " " << c.metres;
  }
  // Not to a friend in a car, riding, or without the capability, nor to another than the selected.
  ride_room r;
  const vec3 car = r.game.vehicle->global_position();
  Json in_car = friend_at(2, car.x + 2.0f, car.z, true), riding = friend_at(3, car.x + 2.0f, car.z),
       plain = friend_at(4, car.x + 2.0f, car.z), other = friend_at(5, car.x + 2.0f, car.z);
  riding["riding"] = true;
  plain.erase("rides");
  r.state({in_car, riding, plain, other});
  for (int64_t id : {2, 3, 4}) EXPECT_FALSE(r.party().can_offer(id)) << id;
  EXPECT_TRUE(r.party().can_offer(5));
  r.party().peer = 2;
  r.party().ride_action("offerRide", 5, 0);
  EXPECT_EQ(r.count("offerRide"), 0u);
}

TEST(PartyRide, TheOfferTheTicketAndTakingTheSeat) {
  ride_room r;
  const vec3 car = r.game.vehicle->global_position();
  r.game.stand_on_foot(car + vec3(4.0f, 0.0f, 0.0f), 0.0f);
  const Json people = Json::array({friend_at(7, car.x, car.z, true)});
  r.state(people, Json{{"ride", {{"peer", 7}, {"ticket", 0}, {"host", false}}}});
  EXPECT_EQ(r.party().ride_ticket, 0) << "a ticket of 0 is no offer";
  r.state(people, Json{{"ride", {{"peer", 7}, {"ticket", 12}, {"host", false}}}});
  EXPECT_EQ(r.party().ride_peer, 7);
  EXPECT_EQ(r.party().message, "Друг 7 зовёт в авто · Друзья");
  // Keys of another ticket or friend are ignored; the right one goes out.
  r.party().ride_action("takeRide", 7, 11);
  r.party().ride_action("takeRide", 7, 0);
  EXPECT_EQ(r.count("takeRide"), 0u);
  r.party().ride_action("takeRide", 7, 12);
  ASSERT_EQ(r.count("takeRide"), 1u);
  EXPECT_NE(r.sent.back().find("\"ticket\":12"), std::string::npos);
  // Resting on a bench he must stand up first.
  r.game.person->resting = true;
  r.party().ride_action("takeRide", 7, 12);
  EXPECT_EQ(r.party().message, "Встань рядом с машиной");
  EXPECT_EQ(r.count("takeRide"), 1u);
}

TEST(PartyRide, FiveInTheCrewSeatFourAndAnUnchangedListKeepsThem) {
  ride_room r;
  std::vector<Json> people;
  for (int64_t id = 1; id <= 5; ++id) people.push_back(friend_at(id, -400.0f, -600.0f));
  r.state(people, Json{{"crew", {1, 2, 3, 4, 5}}});
  ASSERT_EQ(r.party().passengers.size(), 4u);
  const std::vector<city::walker*> first = r.party().passengers;
  EXPECT_NEAR(first[0]->position().x, -0.36f, 1e-5);
  EXPECT_NEAR(first[3]->position().z, -0.76f, 1e-5);
  EXPECT_EQ(first[0]->parent(), r.game.body);
  r.state(people, Json{{"crew", {1, 2, 3, 4, 5}}});
  EXPECT_EQ(r.party().passengers, first);
  // Hostile crews: a thousand ids and ids of other types never seat more than four.
  std::vector<Json> many;
  for (int i = 0; i < 1000; ++i) many.push_back(i % 3 == 0 ? Json("x") : Json(i));
  r.state(people, Json{{"crew", many}});
  EXPECT_EQ(r.party().passengers.size(), 4u);
  EXPECT_LE(r.party().crew.size(), city::room_lines::CREW_READ);
  r.state(people, Json{{"crew", "1,2"}});
  EXPECT_TRUE(r.party().passengers.empty());
  // The driver leaves the room: the seats are freed.
  r.state(people, Json{{"crew", {1, 2}}});
  r.party().stop();
  EXPECT_TRUE(r.party().passengers.empty());
  EXPECT_TRUE(r.party().crew.empty());
}

TEST(PartyRide, BoardingRidingAndGettingOutBesideTheStandingCar) {
  ride_room r;
  const vec3 start = r.game.vehicle->global_position();
  const vec3 spot(start.x + 30.0f, 0.0f, start.z);
  r.ground(spot.x, 1.0f, spot.z);
  r.game.stand_on_foot(vec3(spot.x + 5.0f, 1.0f, spot.z), 0.0f);
  // Unknown and zero drivers board nobody; a friend on foot neither.
  for (const Json& driver : {Json(0), Json(99), Json("7"), Json(7)}) {
    r.state({friend_at(7, spot.x, spot.z, false)}, Json{{"driver", driver}});
    EXPECT_EQ(r.party().driver, 0) << driver;
  }
  // A motorcycle carries nobody: answered with "detach".
  Json bike = friend_at(7, spot.x, spot.z, true);
  bike["details"] = 963;
  r.state({bike}, Json{{"driver", 7}});
  EXPECT_EQ(r.party().driver, 0);
  EXPECT_EQ(r.count("detach"), 1u);
  // His car: he boards.
  const std::vector<Json> people{friend_at(7, spot.x, spot.z, true)};
  r.state(people, Json{{"driver", 7}});
  ASSERT_EQ(r.party().driver, 7);
  EXPECT_EQ(r.party().message, "Едем вместе · Друг 7");
  EXPECT_FALSE(r.game.person->avatar->visible);
  for (int i = 0; i < 10; ++i) r.world.frame(0.05);
  ASSERT_EQ(r.party().actors.count(7), 1u);
  const city::party::actor& car = r.party().actors.at(7);
  ASSERT_NE(car.passenger, nullptr);
  EXPECT_NEAR(glm::distance(r.game.person->global_position(), car.node->global_position()), 0.0f, 1e-3);
  // The passenger frame: only "board" and "phone", reading "Из авто"; a tap asks to get out.
  r.game.physics_step(1.0 / 60.0);
  for (const auto& [key, b] : r.game.buttons) EXPECT_EQ(b->visible, key == "board" || key == "phone") << key;
  EXPECT_EQ(r.game.buttons.at("board")->text(), "Из авто");
  EXPECT_EQ(r.game.speed_label->text(), "Вместе · 0 км/ч");
  r.game.tapped["board"] = 1;
  r.game.physics_step(1.0 / 60.0);
  EXPECT_EQ(r.count("detach"), 2u);
  EXPECT_EQ(r.party().driver, 7) << "out only once the host drops the driver";
  // The host drops him: out 2.07 m beside the car on its passenger side.
  r.state(people, Json{{"driver", 0}});
  EXPECT_EQ(r.party().driver, 0);
  EXPECT_EQ(r.party().message, "Поездка завершена");
  EXPECT_TRUE(r.game.person->avatar->visible);
  // The friend's car faces +z (angle 0), so its passenger side is toward −x.
  const vec3 out = r.game.person->global_position();
  EXPECT_NEAR(out.x, spot.x - 2.07f, 0.01f);
  EXPECT_NEAR(out.z, spot.z + 0.065f, 0.01f);
  EXPECT_NEAR(out.y, 1.0f, 0.01f);
  // Without a spot found he is put back where he boarded.
  r.state(people, Json{{"driver", 7}});
  ASSERT_EQ(r.party().driver, 7);
  const vec3 boarded = r.game.person->global_position();
  r.party().stop(false);
  EXPECT_NEAR(glm::distance(r.game.person->global_position(), boarded), 0.0f, 1e-3);
}

TEST(PartyRide, NoSpotBesideTheCarSetsHimDownWhereHeBoarded) {
  struct Case {
    const char* what;
    float ground;      // the slab under the car
    float car_height;  // where the car figure stands
    bool walls;        // both sides blocked
  };
  for (const Case& c : {Case{"both sides blocked", 1.0f, 1.0f, true}, Case{"over water", 0.1f, 0.1f, false},
                        Case{"another level", 1.0f, 3.0f, false}}) {
    ride_room r;
    const vec3 start = r.game.vehicle->global_position();
    const vec3 spot(start.x + 60.0f, c.car_height, start.z + 40.0f);
    r.ground(spot.x, c.ground, spot.z, 10.0f);
    engine::Node car;
    car.set_position(spot);
    car.set_rotation_scale(vec3(0.0f, 0.0f, 0.0f));
    if (c.walls) {
      r.wall(vec3(spot.x - 2.07f, c.ground, spot.z + 0.065f));
      r.wall(vec3(spot.x + 2.07f, c.ground, spot.z + 0.065f));
    }
    r.party().check_stop(car);
    EXPECT_FALSE(engine::finite(r.party().last_stop)) << c.what;
  }
  // One free side is taken: the driver's when the passenger's is blocked.
  ride_room r;
  const vec3 start = r.game.vehicle->global_position();
  const vec3 spot(start.x + 60.0f, 1.0f, start.z + 40.0f);
  r.ground(spot.x, 1.0f, spot.z, 10.0f);
  r.wall(vec3(spot.x - 2.07f, 1.0f, spot.z + 0.065f));
  engine::Node car;
  car.set_position(spot);
  r.party().check_stop(car);
  EXPECT_NEAR(r.party().last_stop.x, spot.x + 2.07f, 1e-3);
}

// The passenger camera rides 7.9 m behind its eased pivot; however few frames a second the game
// draws (the physics steps capped at eight a frame, as the main loop does), it frames the car
// where that frame draws it, not where the car stood a frame before.
TEST(PartyRide, ThePassengerCameraKeepsCloseBehindTheCarAtSpeed) {
  struct Case {
    double frame;  // s
    int steps;     // physics steps of 1/60 s before each frame
  };
  constexpr float SPEED = 20.0f;  // m/s, along +z (angle 0)
  for (const Case& c : {Case{1.0 / 60.0, 1}, Case{0.1, 6}, Case{0.25, 8}}) {
    ride_room r;
    const vec3 start = r.game.vehicle->global_position();
    const vec3 from(start.x + 30.0f, 0.0f, start.z);
    r.game.stand_on_foot(vec3(from.x + 4.0f, 0.0f, from.z), 0.0f);
    const auto at = [&](double t) {
      return friend_at(7, from.x, from.z + SPEED * static_cast<float>(t), true, SPEED);
    };
    r.state({at(0.0)}, Json{{"driver", 7}});
    ASSERT_EQ(r.party().driver, 7);
    double t = 0.0;
    for (; t < 3.0; t += c.frame) {
      for (int i = 0; i < c.steps; ++i) r.game.physics_step(1.0 / 60.0);
      r.state({at(t + c.frame)}, Json{{"driver", 7}});
      r.world.frame(c.frame);
    }
    ASSERT_EQ(r.party().actors.count(7), 1u);
    const vec3 car = r.party().actors.at(7).node->global_position();
    const vec3 eye = r.game.camera->global_position();
    const std::string what = "a frame of " + std::to_string(c.frame) + " s";
    EXPECT_GT(car.z - from.z, 40.0f) << what << ": the car drove on";
    EXPECT_NEAR(eye.x, car.x, 0.05f) << what;
    // Behind by the eye's 7.9 m and the pivot's lag, at most SPEED / 11 m at 60 frames a second.
    EXPECT_GT(car.z - eye.z, 7.8f) << what;
    EXPECT_LT(car.z - eye.z, 7.9f + SPEED / 11.0f + 0.2f) << what;
  }
}

TEST(PartyRide, AskingAndAnsweringALift) {
  ride_room r;
  r.state({friend_at(3, -400.0f, -600.0f, true)});
  // In the car he cannot ask.
  r.party().action("ask");
  EXPECT_EQ(r.party().message, "Выйди из машины и подойди к другу");
  EXPECT_EQ(r.count("request"), 0u);
  r.game.stand_on_foot(r.game.vehicle->global_position() + vec3(4.0f, 0.0f, 0.0f), 0.0f);
  r.party().action("ask");
  EXPECT_EQ(r.party().message, "Запрос отправлен водителю");
  EXPECT_EQ(r.count("request"), 1u);
  // A friend asking him: the notice, then accept and decline go to that friend.
  ride_room d;
  d.state({friend_at(3, -400.0f, -600.0f)}, Json{{"request", 3}});
  EXPECT_EQ(d.party().message, "Друг 3 просит подвезти");
  d.party().action("accept");
  ASSERT_EQ(d.count("accept"), 1u);
  EXPECT_NE(d.sent.back().find("\"peer\":3"), std::string::npos);
  d.state({friend_at(3, -400.0f, -600.0f)}, Json{{"request", 44}});
  EXPECT_EQ(d.party().request, 0) << "a friend not in the room";
  d.party().action("decline");
  EXPECT_EQ(d.count("decline"), 0u);
}

}  // namespace
