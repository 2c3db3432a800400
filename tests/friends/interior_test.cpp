// The indoor scene: the door table, entering at a street door through the physics step and leaving
// with everything given back, walking and sliding against the room, the room actions, the loft's
// spots, the scheme the public studio shows, the strummed chord, and calls that must do nothing.
#include "friends/interior.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "engine/scene/camera.h"
#include "engine/scene/cpu_particles.h"
#include "engine/scene/directional_light.h"

namespace {

using city::interior;
using engine::vec2;
using engine::vec3;

// One physics step in seconds; sixty calls make a second of room time.
constexpr double STEP = 1.0 / 60.0;
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

TEST(DoorTable, ShopDoorsMatchOnlyInFrontWithinTheirZone) {
  const vec3 door(10.0f, 2.0f, -5.0f);
  // Its length of 2 is deliberate: distances must be measured along the unit direction. Used as it
  // stands, it would turn the 3.3 m row into 6.6 m and reject it.
  const vec3 out(0.0f, 0.0f, 2.0f);  // facing +z, not normalised
  struct Case {
    const char* what;
    vec3 offset;
    int found;
  };
  // The rows come in pairs around the limits: the reach ends between 3.3 and 3.4 m and the
  // sideways zone between 1.8 and 1.9 m. Standing exactly on the door plane still counts, a step
  // of 5 cm behind it does not.
  const Case cases[] = {
      {"1 m in front", {0.0f, 0.0f, 1.0f}, 1},        {"on the door plane", {0.0f, 0.0f, 0.0f}, 1},
      {"3.3 m in front", {0.0f, 0.0f, 3.3f}, 1},      {"3.4 m in front", {0.0f, 0.0f, 3.4f}, -1},
      {"behind the plane", {0.0f, 0.0f, -0.05f}, -1}, {"1.8 m aside", {1.8f, 0.0f, 1.0f}, 1},
      {"1.9 m aside", {-1.9f, 0.0f, 1.0f}, -1},       {"1.6 m below", {0.0f, -1.6f, 1.0f}, -1},
      {"1.5 m above", {0.0f, 1.5f, 1.0f}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(interior::shop_door(door, out, 1, door + c.offset), c.found) << c.what;
  const vec3 front = door + vec3(0.0f, 0.0f, 1.0f);
  // From here on the point is one that would match, so the -1 can come only from the bad argument.
  // A zero facing has no direction to normalise.
  EXPECT_EQ(interior::shop_door(door, vec3(0.0f), 1, front), -1) << "no facing";
  EXPECT_EQ(interior::shop_door(door, vec3(NAN_F, 0.0f, 1.0f), 1, front), -1) << "facing not finite";
  EXPECT_EQ(interior::shop_door(vec3(NAN_F, 2.0f, -5.0f), out, 1, front), -1) << "position not finite";
  EXPECT_EQ(interior::shop_door(door, out, 3, front), -1) << "theme out of range";
  EXPECT_EQ(interior::shop_door(door, out, 2, front), 2);
}

TEST(DoorTable, HomeFrontsMatchInTheirOwnFrame) {
  // An entrance at (4, 0, 4) turned a quarter about the vertical: its +z points along world +x.
  engine::Transform3D pose{engine::basis_from_euler(vec3(0.0f, engine::PI / 2.0f, 0.0f)),
                           vec3(4.0f, 0.0f, 4.0f)};
  struct Case {
    const char* what;
    vec3 point;
    bool found;
  };
  // The quarter turn makes world x the distance in front: (6, 0.5, 4) less the origin is 2 m
  // ahead, and z = 5.9 is 1.9 m aside. Unlike a shop door, a home front refuses a point 5 cm ahead
  // of it. The far row is 4.4 m out, just past the reach.
  const Case cases[] = {
      {"2 m in front", {6.0f, 0.5f, 4.0f}, true},
      {"right at the door", {4.05f, 0.5f, 4.0f}, false},
      {"behind", {2.0f, 0.5f, 4.0f}, false},
      {"1.9 m aside", {6.0f, 0.5f, 5.9f}, false},
      {"beyond the 4.36 m reach", {8.4f, 0.0f, 4.0f}, false},
      {"too high", {6.0f, 1.8f, 4.0f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(interior::home_door(pose, c.point), c.found) << c.what;
  // One bad number in an otherwise good pose must be enough to refuse, first in the origin and
  // then in the basis; the point is the one that matched above.
  engine::Transform3D broken = pose;
  broken.origin.x = NAN_F;
  EXPECT_FALSE(interior::home_door(broken, vec3(6.0f, 0.5f, 4.0f)));
  broken = pose;
  broken.basis[0][0] = engine::INF;
  EXPECT_FALSE(interior::home_door(broken, vec3(6.0f, 0.5f, 4.0f)));
}

TEST(Chord, OneSecondStrummedWithinTheGain) {
  for (int c = 0; c < 4; ++c) {
    const std::vector<int16_t> s = interior::chord(c);
    // One second at 22050 samples a second.
    ASSERT_EQ(s.size(), 22050u);
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // The upper limit is about half of the 16-bit range, and the lower one rules out a silent
    // buffer. Zero at both ends lets the sound start and stop without a click.
    EXPECT_LE(peak, 16600) << c;
    EXPECT_GT(peak, 4000) << c;
    EXPECT_EQ(s.front(), 0) << c;
    EXPECT_EQ(s.back(), 0) << c;  // faded out by the end of the second
  }
  EXPECT_NE(interior::chord(0), interior::chord(1));
}

// ---- in the game ----------------------------------------------------------------------------------

struct Indoors {
  city_test::World world;
  // The references depend on the declaration order: the world must exist before start() is called
  // on it, and game must be bound before room is taken from it.
  city::drive& game = world.start();
  interior& room = *game.room;

  // Ticks the room alone, without the rest of the game's physics step, so walking and timers can
  // be run without handling taps.
  void step(int n = 1, float forward = 0.0f, float turn = 0.0f) {
    for (int i = 0; i < n; ++i) room.tick(STEP, forward, turn);
  }
  // Marks the button as tapped and lets a whole physics step act on it. The spot under the feet is
  // looked up within that same step, so a test may move the feet and tap at once.
  void tap(const char* key) {
    game.tapped[key] = 1;
    game.physics_step(STEP);
  }
  std::string status() const { return game.radar->status->text(); }
  engine::Button& button(const char* key) { return *game.buttons.at(key); }
};

TEST(Indoors, AShopDoorIsEnteredFromTheStreetAndLeftWithEverythingRestored) {
  Indoors t;
  city::drive& game = t.game;
  const vec3 door(-480.0f, 0.0f, -690.0f);
  // Puts a single door of theme 0 on the street, facing +z; the player is then stood 1.5 m in
  // front of it, inside the zone the door table allows.
  game.radar->walk.blocks.put(7, {{door, vec3(0.0f, 0.0f, 1.0f), 0}});
  game.stand_on_foot(door + vec3(0.0f, 0.0f, 1.5f), 0.0f);
  game.person->air = 0.0f;
  game.physics_step(STEP);
  ASSERT_EQ(t.room.candidate, 0) << "the coffee shop's door is found";
  EXPECT_EQ(t.button("board").text(), "Войти");
  EXPECT_TRUE(t.button("board").visible);
  // What entering takes over.
  const vec3 stood = game.person->global_position();
  const engine::Transform3D eye = game.camera->transform;
  const float far = game.camera->far, fov = game.camera->fov;
  const std::string speed = game.speed_label->text();
  game.radar->status->set_text("Маршрут");
  std::vector<std::pair<bool, std::string>> before;
  // Recorded once the door has been found, so the board button's entry text is part of what must
  // come back. The comparison at the end walks the same map in the same order and pairs the
  // entries by position.
  for (const auto& [key, b] : game.buttons) before.push_back({b->visible, b->text()});
  t.tap("board");
  ASSERT_TRUE(t.room.active);
  EXPECT_EQ(t.room.kind, 0);
  EXPECT_EQ(game.speed_label->text(), "Кофейня");
  EXPECT_EQ(t.status(), "");
  EXPECT_FALSE(game.radar->visible);
  EXPECT_FALSE(game.sun->visible);
  EXPECT_FALSE(game.meter->visible);
  EXPECT_FLOAT_EQ(game.camera->far, 26.0f);
  EXPECT_FLOAT_EQ(game.camera->fov, 69.0f);
  // The room is built 1500 m up, and the eye is 1.598 m above its floor.
  EXPECT_NEAR(game.camera->transform.origin.y, 1500.0f + 1.598f, 1e-3f);
  EXPECT_EQ(t.button("drift").text(), "Заказать");
  EXPECT_EQ(t.button("board").text(), "На улицу");
  EXPECT_EQ(t.button("gas").text(), "Вперёд");
  EXPECT_FALSE(t.button("phone").visible);
  EXPECT_FALSE(t.button("job").visible);
  // Frames inside draw only the room's marks; the street stays as it was.
  game.frame(STEP);
  EXPECT_FALSE(game.instruments->visible);
  // Walking into the counter never crosses it.
  float least = 10.0f;
  // Four seconds of walking. The lowest value is kept after each step, since a final position
  // alone would miss a moment inside the counter. feet.y is the room's z, and the limit is -3.3 +
  // 0.57 + 0.26 = -2.47, with a millimetre allowed.
  for (int i = 0; i < 240; ++i) {
    t.step(1, 1.0f);
    least = std::min(least, t.room.feet.y);
  }
  EXPECT_GT(least, -3.3f + 0.57f + 0.26f - 1e-3f);
  // Leaving gives everything back.
  t.tap("board");
  ASSERT_FALSE(t.room.active);
  // Compared exactly: the saved values must be put back, not worked out again.
  EXPECT_EQ(game.person->global_position(), stood);
  EXPECT_EQ(game.camera->transform, eye);
  EXPECT_FLOAT_EQ(game.camera->far, far);
  EXPECT_FLOAT_EQ(game.camera->fov, fov);
  EXPECT_EQ(game.speed_label->text(), speed);
  EXPECT_EQ(t.status(), "Маршрут");
  EXPECT_TRUE(game.radar->visible);
  EXPECT_TRUE(game.sun->visible);
  size_t i = 0;
  for (const auto& [key, b] : game.buttons) {
    EXPECT_EQ(b->visible, before[i].first) << key;
    EXPECT_EQ(b->text(), before[i].second) << key;
    ++i;
  }
}

TEST(Indoors, OrdersStepThroughTheDrinksAndStartOverOnEachVisit) {
  Indoors t;
  t.room.enter(t.game, 0);
  const char* drinks[] = {"Эспрессо на стойке", "Капучино на стойке", "Раф на стойке", "Эспрессо на стойке"};
  for (const char* d : drinks) {
    t.tap("drift");
    EXPECT_EQ(t.status(), d);
  }
  // This fifth order moves on to the second drink. If the count survived leaving, the next visit
  // would begin with the third, so espresso there proves the restart.
  t.tap("drift");
  t.room.leave();
  t.room.enter(t.game, 0);
  t.tap("drift");
  EXPECT_EQ(t.status(), "Эспрессо на стойке") << "the first order of a stay";
  // The status line empties 4 s after the action.
  t.step(static_cast<int>(3.9 / STEP));
  EXPECT_EQ(t.status(), "Эспрессо на стойке");
  t.step(static_cast<int>(0.2 / STEP));
  EXPECT_EQ(t.status(), "");
}

TEST(Indoors, ShopActionsByKind) {
  struct Case {
    int kind;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {1, {"В бухте зажглись огни.", "Катер оставил белый след.", "На сопку лёг туман."}},
      {2, {"Коралловый букет", "Янтарный букет", "Сиреневый букет"}},
  };
  for (const Case& c : cases) {
    // A fresh game for each kind, so its list starts from the first text.
    Indoors t;
    t.room.enter(t.game, c.kind);
    for (const std::string& text : c.texts) {
      t.tap("drift");
      EXPECT_EQ(t.status(), text) << c.kind;
    }
  }
}

TEST(Indoors, ADiagonalWalkIntoAWallSlidesAlongIt) {
  Indoors t;
  t.room.enter(t.game, 0);
  t.room.feet = vec2(0.0f, 4.5f);
  // Forward is (-sin yaw, -cos yaw), so yaw 0 looks toward -z and -135 degrees gives about (0.71,
  // 0.71).
  t.room.yaw = -0.75f * engine::PI;  // toward +x and +z, into the front wall
  t.step(120, 1.0f);
  EXPECT_NEAR(t.room.feet.y, interior::BOUND_Z, 0.05f) << "held at the wall";
  EXPECT_GT(t.room.feet.x, 2.0f) << "but still moving along it";
  EXPECT_LT(t.room.feet.x, 3.46f) << "up to the corner plant";
}

TEST(Indoors, TheLookFingerTurnsTheViewWithinItsPitch) {
  Indoors t;
  t.room.enter(t.game, 1);
  // Stands in for a finger already down at (100, 100), since drag answers only to the finger
  // stored in touch.
  t.room.touch = 5;
  t.room.last = vec2(100.0f, 100.0f);
  // A tenth of 1280 pixels to the right turns the view by -0.31 rad, so 1280 pixels make 3.1 rad.
  t.room.drag(5, vec2(100.0f + 1280.0f * 0.1f, 100.0f));
  EXPECT_NEAR(t.room.yaw, -0.31f, 1e-4f);
  // The same x as before, so only the pitch changes, and it stops at its upper limit. The yaw
  // check below also shows that each drag measures from the last one: from the first touch, this
  // one would have turned the view by another -0.31.
  t.room.drag(5, vec2(228.0f, -2000.0f));
  EXPECT_FLOAT_EQ(t.room.tilt, 0.79f);
  t.room.drag(6, vec2(0.0f, 0.0f));  // another finger looks nowhere
  EXPECT_NEAR(t.room.yaw, -0.31f, 1e-4f);
  t.room.drag(5, vec2(NAN_F, 0.0f));
  EXPECT_TRUE(std::isfinite(t.room.yaw));
}

TEST(Indoors, TheStudioShowsTheSchemeOfTheLastLoft) {
  Indoors t;
  t.room.enter(t.game, 3);
  EXPECT_EQ(t.room.style, 0) << "before any loft: Море";
  t.room.leave();
  // Mask 0 and design 2, which is layout 0 in scheme 2.
  t.room.enter(t.game, 3, 0, 2);  // a loft in "Ирис"
  EXPECT_EQ(t.room.style, 2);
  EXPECT_EQ(t.game.speed_label->text(), "Мой лофт");
  t.room.leave();
  t.room.enter(t.game, 3);
  EXPECT_EQ(t.room.style, 2);
  EXPECT_EQ(t.room.furnishings, -1);
  EXPECT_EQ(t.game.speed_label->text(), "Студия");
  // The studio's decor action steps the scheme and rebuilds the room.
  t.tap("drift");
  EXPECT_EQ(t.room.style, 0);
  EXPECT_EQ(t.status(), "Море");
}

TEST(Indoors, LoftDesignsAndMasksAreClamped) {
  struct Case {
    int mask, design;
    int furnishings, corner, style;
  };
  // A design is layout * 3 + scheme, from 0 to 8: 8 gives (2, 2) and 4 gives (1, 1). Values
  // outside are pulled to the nearest end, so 40 acts as 8 and -5 as 0. The mask is clamped too,
  // not cut to its low bits: 99 becomes 7, where 99 & 7 would be 3.
  const Case cases[] = {{7, 8, 7, 2, 2}, {99, 40, 7, 2, 2}, {3, -5, 3, 0, 0}, {0, 4, 0, 1, 1}};
  for (const Case& c : cases) {
    Indoors t;
    t.room.enter(t.game, 3, c.mask, c.design);
    EXPECT_EQ(t.room.furnishings, c.furnishings) << c.mask;
    EXPECT_EQ(t.room.corner, c.corner) << c.design;
    EXPECT_EQ(t.room.style, c.style) << c.design;
  }
}

TEST(Indoors, EnteringTwiceOrAnUnknownKindDoesNothing) {
  Indoors t;
  for (int bad : {-1, 4, 99}) {
    t.room.enter(t.game, bad);
    EXPECT_FALSE(t.room.active) << bad;
  }
  t.room.enter(t.game, 1);
  const std::string speed = t.game.speed_label->text();
  // A place that entering would not choose, so a second enter that went through would show in the
  // feet.
  t.room.feet = vec2(1.0f, 1.0f);
  t.room.enter(t.game, 2);
  EXPECT_EQ(t.room.kind, 1);
  EXPECT_EQ(t.room.feet, vec2(1.0f, 1.0f));
  EXPECT_EQ(t.game.speed_label->text(), speed);
  // The time step and both inputs are bad at once; none of them may reach the position or the yaw.
  t.room.tick(NAN_F, NAN_F, NAN_F);
  EXPECT_TRUE(std::isfinite(t.room.feet.x) && std::isfinite(t.room.yaw));
}

TEST(Indoors, TheLoftSpots) {
  Indoors t;
  t.game.handset->music = -1;
  int toggles = 0;
  // Only counts the calls and leaves music as it is, so the test sets the track number by hand.
  t.game.handset->toggle_music = [&toggles] { ++toggles; };
  // Design 3 is layout 1 in scheme 0, and mask 7 includes the stereo.
  t.room.enter(t.game, 3, 7, 3);  // layout 1: the keys
  // The stereo with no track refuses; with one it toggles the music.
  t.room.feet = vec2(2.5f, 0.6f);
  t.step();
  EXPECT_TRUE(t.button("job").visible);
  EXPECT_EQ(t.button("job").text(), "Музыка");
  t.tap("job");
  EXPECT_EQ(t.status(), "Сначала выбери трек в телефоне");
  EXPECT_EQ(toggles, 0);
  t.game.handset->music = 1;
  t.tap("job");
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(t.button("job").text(), "Пауза");
  // The sofa: sit, turned into the room, the pedals hidden; stand up facing as before.
  t.room.feet = vec2(-2.2f, 0.3f);
  // An arbitrary direction, so that standing up can be seen to bring it back.
  t.room.yaw = 0.4f;
  t.step();
  EXPECT_EQ(t.button("job").text(), "Сесть");
  t.tap("job");
  EXPECT_TRUE(t.room.seated);
  EXPECT_EQ(t.button("job").text(), "Встать");
  EXPECT_FALSE(t.button("gas").visible);
  // Yaw of minus a quarter turn looks toward +x, away from the sofa's side of the room.
  EXPECT_FLOAT_EQ(t.room.yaw, -engine::PI / 2.0f);
  // A second with forward held down: the sitting movement runs to its end and the pedal is
  // ignored. The eye moves to x = -3.39 while the feet stay at -2.2, so the stored feet remain the
  // place to stand up at.
  t.step(60, 1.0f);
  EXPECT_FLOAT_EQ(t.room.bend, 1.0f);
  EXPECT_EQ(t.room.feet, vec2(-2.2f, 0.3f)) << "no walking while seated";
  EXPECT_NEAR(t.game.camera->transform.origin.x, -3.39f, 1e-3f);
  t.tap("job");
  EXPECT_FALSE(t.room.seated);
  EXPECT_FLOAT_EQ(t.room.yaw, 0.4f);
  // The bedside lamp and the shower.
  t.room.feet = vec2(-1.4f, -3.2f);
  t.step();
  EXPECT_EQ(t.button("job").text(), "Погасить");
  t.tap("job");
  EXPECT_EQ(t.button("job").text(), "Ночник");
  t.room.feet = vec2(0.0f, -3.0f);
  // The feet were moved by hand, so a tick is needed before the button can name the new spot.
  t.step();
  EXPECT_EQ(t.button("job").text(), "Душ");
  t.tap("job");
  EXPECT_TRUE(t.room.showering());
  EXPECT_EQ(t.button("job").text(), "Закрыть");
  // The keys: the fifth press plays the first chord again.
  t.room.feet = vec2(2.64f, 3.3f);
  t.step();
  EXPECT_EQ(t.button("job").text(), "Аккорд");
  // phrase is the next chord, counted from 0 to 3: four presses bring it back to 0 and the fifth
  // leaves it at 1.
  for (int press = 0; press < 4; ++press) t.tap("job");
  EXPECT_EQ(t.room.phrase, 0);
  t.tap("job");
  EXPECT_EQ(t.room.phrase, 1);
  // Away from every spot no job button shows.
  t.room.feet = vec2(0.0f, 2.0f);
  t.step();
  EXPECT_FALSE(t.button("job").visible);
}

TEST(Indoors, ALoftWithoutTheStereoHasNoStereoSpot) {
  Indoors t;
  int toggles = 0;
  // Not -1, so a missing track cannot be what keeps the stereo quiet; mask 3 lacks its bit.
  t.game.handset->music = 0;
  t.game.handset->toggle_music = [&toggles] { ++toggles; };
  t.room.enter(t.game, 3, 3, 0);
  t.room.feet = vec2(2.5f, 0.6f);
  t.tap("job");
  EXPECT_FALSE(t.button("job").visible);
  EXPECT_EQ(toggles, 0);
}

TEST(Indoors, TheProfileLoftAsksTheStoreOnce) {
  Indoors t;
  std::vector<int> asked;
  bool data = false;
  t.room.profile.has_data = [&data] { return data; };
  t.room.profile.design = [&asked](int d) { asked.push_back(d); };
  t.room.profile.waiting = {};  // a store without its own waiting flag
  // The last argument marks the loft as the profile's, whose design is changed by asking the
  // store. Design 4 is layout 1 in scheme 1, and the next one asked for is 5.
  t.room.enter(t.game, 3, 0, 4, true);
  t.tap("drift");
  // Without data the tap gives a hint and sends nothing, and it must not count as a pending
  // request, or the next tap would stay quiet.
  EXPECT_EQ(t.status(), "Открой интерьер в телефоне");
  EXPECT_TRUE(asked.empty());
  data = true;
  t.tap("drift");
  EXPECT_EQ(t.status(), "Сохраняем в профиле…");
  EXPECT_EQ(asked, std::vector<int>{5});
  EXPECT_EQ(t.room.style, 1) << "the loft changes only when the answer comes";
  t.tap("drift");
  EXPECT_EQ(asked.size(), 1u) << "an unanswered request keeps the action quiet";
}

TEST(Indoors, ADeviceLoftSendsItsDesign) {
  Indoors t;
  std::vector<std::string> lines;
  t.game.handset->pocket.command = [&lines](const std::string& line) { lines.push_back(line); };
  t.room.enter(t.game, 3, 0, 3);
  t.tap("drift");
  ASSERT_EQ(lines.size(), 1u);
  // Unlike the profile's loft, this one sends a line and names the new scheme at once. Design 3
  // moves on to 4, scheme 1. The whole text is compared, so key order and spacing matter.
  EXPECT_EQ(lines[0], R"({"action":"design","i":4,"op":"pocket"})");
  EXPECT_EQ(t.status(), "Терракота");
}

TEST(Indoors, TheBudgetCountsTheRoomAsMovingWhileSomethingMoves) {
  Indoors t;
  t.room.enter(t.game, 3);
  const auto moving = [&t] { return city::motion_budget::read(t.game).moving; };
  EXPECT_FALSE(moving()) << "standing still";
  t.room.feet = vec2(0.0f, -3.0f);
  t.tap("job");
  ASSERT_TRUE(t.room.showering());
  EXPECT_TRUE(moving()) << "the shower runs";
  t.tap("job");
  EXPECT_FALSE(moving());
  t.room.feet = vec2(-2.2f, 0.3f);
  t.tap("job");
  // Ten steps leave the sitting movement under way; the sixty after them complete it, and the room
  // counts as still again.
  t.step(10);
  EXPECT_TRUE(moving()) << "sitting down";
  t.step(60);
  EXPECT_FALSE(moving()) << "seated";
  // A finger held down counts even before it has moved.
  t.room.touch = 2;
  EXPECT_TRUE(moving()) << "a look finger";
}

}  // namespace
