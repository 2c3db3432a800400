// The phone: its layout on any screen, the frame and the home and pause pages, opening and
// closing, the press and the dispatch table, the frame rate; the control profiles (button
// opacities and captions, the keys shown, the two stored profiles with their own per-button maps,
// the swap when the player goes on foot); the drawing kit and the garage's vehicle switch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "support/phone_page.h"

namespace {

using city::handset;
using city_test::World;
using city_test::draw_page;
using engine::Rect2;
using engine::vec2;
using Actions = std::vector<std::string>;

// The screen point of a point in phone units, as the phone is laid out now.
vec2 on_screen(const handset& phone, vec2 phone_units) { return phone.global_transform2d() * phone_units; }
vec2 centre_of(const Rect2& r) { return r.position + r.size * 0.5f; }

// A press on the area the current page registered for `action`.
void press(handset& phone, const std::string& action) {
  const city_test::phone_page page = draw_page(phone);
  ASSERT_FALSE(page.area(action).empty()) << "no " << action << " on page " << phone.page;
  phone.choose(on_screen(phone, centre_of(page.area(action))));
}

// ---- layout ---------------------------------------------------------------------------------

TEST(HandsetLayout, TheScaleAndCornerFollowTheScreenAndATinyOneLeavesThePhoneUnlaid) {
  struct Case {
    vec2 screen;
    float k;       // <= 0: no panel fits
    vec2 corner;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{540, 1170}, 478.0f / 322.0f, {31.0f, (1170.0f - 470.0f * 478.0f / 322.0f) / 2.0f}},  // width bound
      {{1080, 2340}, 2.68f, {(1080.0f - 322.0f * 2.68f) / 2.0f, (2340.0f - 470.0f * 2.68f) / 2.0f}},  // the cap
      {{700, 800}, 615.0f / 470.0f, {(700.0f - 322.0f * 615.0f / 470.0f) / 2.0f, 92.5f}},             // height
      {{1280, 720}, 1.07f, {1280.0f - 322.0f * 1.07f - 43.0f, (720.0f - 470.0f * 1.07f) / 2.0f}},     // right edge
      {{800, 480}, 438.0f / 470.0f, {800.0f - 322.0f * 438.0f / 470.0f - 43.0f, 21.0f}},
      {{600, 600}, 1.07f, {600.0f - 322.0f * 1.07f - 43.0f, (600.0f - 470.0f * 1.07f) / 2.0f}},  // square
      {{60, 40}, -1.0f, {}},
      {{0, 0}, -1.0f, {}},
      {{50, 300}, -1.0f, {}},
      {{nan, 700}, -1.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << " x " << c.screen.y);
    const float k = handset::scale_for(c.screen);
    if (c.k <= 0.0f) {
      EXPECT_FALSE(k > 0.0f) << k;
      continue;
    }
    EXPECT_NEAR(k, c.k, 1e-5f);
    const vec2 corner = handset::corner_for(c.screen, k);
    EXPECT_NEAR(corner.x, c.corner.x, 1e-3f);
    EXPECT_NEAR(corner.y, c.corner.y, 1e-3f);
  }

  // Laid out on a tiny window the phone draws nothing and takes no press, and comes back with
  // the window.
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  phone.open();
  phone.layout(vec2(1280, 720));
  ASSERT_TRUE(phone.laid());
  const vec2 tile = on_screen(phone, vec2(60, 120));
  phone.layout(vec2(120, 30));
  EXPECT_FALSE(phone.laid());
  engine::Canvas canvas;
  phone.hits["page1"] = Rect2(0, 0, 322, 470);
  phone.draw(canvas);
  EXPECT_TRUE(canvas.commands().empty());
  EXPECT_TRUE(phone.hits.empty());
  phone.choose(vec2(10, 10));
  phone.choose(tile);
  EXPECT_TRUE(phone.visible);
  EXPECT_EQ(phone.page, handset::HOME);
  phone.layout(vec2(1280, 720));
  press(phone, "page1");
  EXPECT_EQ(phone.page, 1);
}

// ---- the frame and its two pages ---------------------------------------------------------------

TEST(HandsetFrame, TheHomePageDrawsItsTilesHalvesAndFooterInOrder) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  phone.open();
  auto page = draw_page(phone);
  EXPECT_EQ(page.actions(), (Actions{"exit", "page0", "page1", "page2", "page3", "page4", "page5", "page6",
                                     "page8", "page22", "page13", "page25", "power"}));
  EXPECT_EQ(page.area("page4"), Rect2(18 + 97, 75 + 96, 91, 90));
  EXPECT_EQ(page.area("power"), Rect2(164, 379, 139, 47));
  for (const char* text : {"Меню", "×", "Карта", "Гараж", "Гардероб", "Управление", "Графика", "Задания",
                           "Побережье", "Друзья", "Уровень 1", "Ещё приложения", "Как играть", "Экономия",
                           "Владивосток"}) {
    EXPECT_TRUE(page.has(text)) << text;
  }
  EXPECT_FALSE(page.has("‹")) << "no back button at home";
  EXPECT_EQ(page.find("Меню")->at, vec2(40, 53));
  EXPECT_EQ(page.find("Меню")->size, 22.0f);
  EXPECT_EQ(page.find("Владивосток")->at.y, 452.0f);
  EXPECT_EQ(page.find("Владивосток")->color, engine::Color::hex(handset::MUTED));
  // The home page has no bar at the bottom; every other page does.
  const auto bars = [](const city_test::phone_page& p) {
    return std::count_if(p.commands.begin(), p.commands.end(), [](const engine::CanvasCommand& c) {
      return c.op == engine::CanvasOp::box && c.rect == Rect2(108, 455, 106, 4);
    });
  };
  EXPECT_EQ(bars(page), 0);

  // The room, the venue badge and the host's music change the halves.
  game.party.joined = true;
  game.party.peers[4] = {};
  game.party.peers[9] = {};
  game.party.venue_status = "retry";
  phone.music = 0;
  game.power.enabled = true;
  page = draw_page(phone);
  EXPECT_TRUE(page.has("Друзья • 2"));
  EXPECT_TRUE(page.has("Новый знак"));
  EXPECT_TRUE(page.has("Пауза музыки"));
  EXPECT_TRUE(page.has("Обычный режим  ·  до 30 кадров/с"));
  EXPECT_EQ(page.area("page23"), Rect2(19, 325, 139, 47));
  EXPECT_EQ(page.area("music"), Rect2(19, 379, 139, 47));
  phone.music = 1;
  game.power.choose_rate(60, game.viewport());
  page = draw_page(phone);
  EXPECT_TRUE(page.has("Вкл. музыку"));
  EXPECT_TRUE(page.has("Плавно  ·  до 60 кадров/с"));

  // A page of another owner inside the frame: title, close, back, bar around the apps' links.
  phone.trigger("page13");
  page = draw_page(phone);
  EXPECT_EQ(page.actions(),
            (Actions{"exit", "back", "page14", "page15", "page16", "page20", "page17", "photo", "page19", "page18"}));
  EXPECT_TRUE(page.has("Приложения"));
  EXPECT_EQ(page.area("back"), Rect2(8, 20, 50, 51));
  EXPECT_EQ(bars(page), 1);
}

TEST(HandsetFrame, ThePausePageOffersTheRatesOnlyWithTheBudget) {
  for (const bool budget : {false, true}) {
    SCOPED_TRACE(budget ? "with the budget" : "without the budget");
    World world;
    city::drive& game = world.start();
    game.power.enabled = budget;
    handset& phone = *game.handset;
    game.speed = 0.35f;  // just fast enough
    phone.open();
    ASSERT_EQ(phone.page, handset::PAUSE);
    EXPECT_TRUE(phone.driving_pause);
    auto page = draw_page(phone);
    EXPECT_TRUE(page.has("Пауза"));
    EXPECT_TRUE(page.has("Продолжить поездку"));
    EXPECT_TRUE(page.has("Для полного меню остановись"));
    EXPECT_FALSE(page.has("‹"));
    const Actions rows{"exit", "exit", "page3", "page25"};
    if (!budget) {
      Actions expected = rows;
      expected.push_back("power");
      EXPECT_EQ(page.actions(), expected);
      EXPECT_EQ(page.area("power"), Rect2(19, 289, 284, 50));
      EXPECT_TRUE(page.has("Экономия заряда"));
      EXPECT_FALSE(page.has("Частота кадров"));
      // Home says where the player is instead of the rate.
      phone.close();
      game.speed = 0.0f;
      phone.open();
      EXPECT_TRUE(draw_page(phone).has("Владивосток"));
      continue;
    }
    Actions expected = rows;
    for (const char* rate : {"rate20", "rate30", "rate60"}) expected.push_back(rate);
    EXPECT_EQ(page.actions(), expected);
    EXPECT_EQ(page.area("rate60"), Rect2(203, 326, 100, 54));
    EXPECT_EQ(page.find("Частота кадров")->at.y, 309.0f);
    // The picked rate is filled in mint with dark text; the others are white with muted subtitles.
    const auto fill_of = [](const city_test::phone_page& p, const Rect2& r) {
      for (const engine::CanvasCommand& c : p.commands) {
        if (c.op == engine::CanvasOp::box && c.rect == r) return c.box.background;
      }
      return engine::Color(0, 0, 0, 0);
    };
    const engine::Color mint = engine::Color::hex(handset::MINT);
    EXPECT_EQ(fill_of(page, page.area("rate30")), mint);
    EXPECT_EQ(page.find("30 кадров/с")->color, engine::Color::hex("102b32"));
    EXPECT_EQ(page.find("20 кадров/с")->color, engine::Color::hex(handset::MUTED));
    phone.trigger("rate20");
    page = draw_page(phone);
    EXPECT_EQ(fill_of(page, page.area("rate20")), mint);
    EXPECT_NE(fill_of(page, page.area("rate30")), mint);
  }
}

TEST(HandsetProfile, ButtonOpacityCaptionsAndShownKeys) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  phone.opacity = 45;
  phone.alphas()["gas"] = 70;
  phone.alphas()["job"] = 10;  // out of range: held at 25
  struct Alpha {
    const char* key;
    float alpha;
  };
  for (const Alpha a : {Alpha{"gas", 0.7f}, Alpha{"job", 0.25f}, Alpha{"left", 0.45f}, Alpha{"drift", 0.45f},
                        Alpha{"phone", 1.0f}, Alpha{"view", 1.0f}}) {
    EXPECT_FLOAT_EQ(phone.button_alpha(a.key), a.alpha) << a.key;
  }

  struct Caption {
    bool analog, on_foot;
    const char* key;
    const char* text;
  };
  const Caption captions[] = {
      {true, false, "left", "Руль"},    {true, true, "left", "Джойстик"},
      {false, true, "left", "Влево"},   {false, false, "right", "Вправо"},
      {true, false, "phone", "Меню"},   {false, true, "phone", "Меню"},
      {true, true, "gas", "Вперёд"},    {false, true, "brake", "Назад"},
      {true, true, "drift", "Прыжок"},  {true, true, "view", "Шаг / бег"},
      {true, false, "gas", "Газ"},      {false, false, "brake", "Тормоз"},
      {true, false, "drift", "Ручник"}, {true, true, "board", "Действие"},
      {true, false, "job", "Задание"},  {false, false, "weather", "Погода"},
      {true, false, "view", "Камера"},
  };
  for (const Caption& c : captions) {
    phone.analog = c.analog;
    phone.on_foot = c.on_foot;
    EXPECT_EQ(phone.caption(c.key), c.text) << c.key << c.analog << c.on_foot;
  }

  using Keys = std::vector<std::string_view>;
  phone.analog = false;
  EXPECT_EQ(phone.visible_keys(), Keys(handset::KEYS.begin(), handset::KEYS.end()));
  phone.analog = true;
  phone.on_foot = false;
  EXPECT_EQ(phone.visible_keys(), (Keys{"left", "brake", "gas", "drift", "phone", "board", "job", "view"}));
  phone.on_foot = true;
  EXPECT_EQ(phone.visible_keys(), (Keys{"left", "drift", "phone", "board", "job"}));
}

TEST(HandsetProfile, EachModeKeepsItsOwnFieldsAndButtonMap) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  phone.zoom = 115;
  phone.swapped = true;
  phone.analog = false;
  phone.alphas()["gas"] = 55;
  phone.keep_controls();
  phone.use_controls(true);
  EXPECT_TRUE(phone.on_foot);
  EXPECT_EQ(phone.zoom, handset::ZOOM.standard);
  EXPECT_FALSE(phone.swapped);
  EXPECT_TRUE(phone.analog);
  EXPECT_TRUE(phone.alphas().empty());  // never the driving profile's map
  EXPECT_FLOAT_EQ(phone.button_alpha("gas"), 1.0f);
  phone.alphas()["drift"] = 30;
  phone.lift = 44;
  phone.keep_controls();
  phone.use_controls(false);
  EXPECT_EQ(phone.zoom, 115);
  EXPECT_EQ(phone.lift, 0);
  EXPECT_FALSE(phone.analog);
  EXPECT_EQ(phone.alphas().size(), 1u);
  EXPECT_FLOAT_EQ(phone.button_alpha("gas"), 0.55f);
  EXPECT_EQ(phone.profiles[1].lift, 44);
  EXPECT_EQ(phone.profiles[1].alphas.at("drift"), 30);
}

TEST(HandsetProfile, SwapsWithThePlayerAndLaysTheControlsOutAgain) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  phone.zoom = 108;
  phone.profiles[1].zoom = 87;
  phone.profiles[1].analog = true;

  game.person->walking = true;
  game.person->transition = true;  // not while a door move runs
  phone.sync_controls();
  EXPECT_FALSE(phone.on_foot);
  game.person->transition = false;
  game.editor->visible = true;  // nor behind the layout editor
  phone.sync_controls();
  EXPECT_FALSE(phone.on_foot);
  game.editor->visible = false;

  phone.sync_controls();
  EXPECT_TRUE(phone.on_foot);
  EXPECT_EQ(phone.zoom, 87);
  EXPECT_EQ(phone.profiles[0].zoom, 108);
  EXPECT_TRUE(game.pad->foot);  // laid out again: the joystick covers the pedals too
  EXPECT_TRUE(game.pad->covers("gas"));
  EXPECT_EQ(game.buttons.at("gas")->modulate.a, 0.0f);

  // Indoors counts as on foot; back in the car the driving profile returns.
  game.person->walking = false;
  game.room->active = true;
  phone.sync_controls();
  EXPECT_TRUE(phone.on_foot);
  game.room->active = false;
  phone.sync_controls();
  EXPECT_FALSE(phone.on_foot);
  EXPECT_EQ(phone.zoom, 108);
  EXPECT_FALSE(game.pad->foot);
}

// ---- opening, closing and the press -----------------------------------------------------------

TEST(HandsetOpen, OpeningHidesTheControlsAndClosingGivesEachButtonItsOwnOpacityBack) {
  World world;
  city::drive& game = world.start({}, city_test::district_folder(), true);
  handset& phone = *game.handset;
  phone.alphas()["job"] = 40;
  game.resize();
  const float job = game.buttons.at("job")->modulate.a;
  ASSERT_FLOAT_EQ(job, 0.4f);
  game.touches[3] = vec2(5, 5);
  game.tapped["board"] = 1;
  phone.open();
  EXPECT_TRUE(phone.visible);
  EXPECT_EQ(phone.page, handset::HOME);
  EXPECT_FALSE(phone.driving_pause);
  EXPECT_TRUE(game.touches.empty());
  EXPECT_TRUE(game.tapped.empty());
  EXPECT_FALSE(game.speed_label->visible);
  EXPECT_FALSE(game.meter->visible);
  for (const auto& [key, button] : game.buttons) {
    EXPECT_EQ(button->global_modulate().a, 0.0f) << key;
  }
  EXPECT_EQ(world.page.attribute("data-phone"), "open");
  draw_page(phone);
  EXPECT_EQ(world.page.attribute("data-phone-page"), "-1");
  phone.trigger("page2");
  draw_page(phone);
  EXPECT_EQ(world.page.attribute("data-phone-page"), "2");

  phone.close();
  EXPECT_FALSE(phone.visible);
  EXPECT_TRUE(game.speed_label->visible);
  EXPECT_EQ(world.page.attribute("data-phone"), "closed");
  EXPECT_EQ(phone.wardrobe.mirror, nullptr);
  EXPECT_FLOAT_EQ(game.buttons.at("job")->global_modulate().a, job) << "its own opacity, not opaque";
  EXPECT_FLOAT_EQ(game.buttons.at("view")->global_modulate().a, 1.0f);
}

// Tab reaches the phone through the physics step: while driving outside the room it opens as the
// pause page, in the room only at a standstill.
TEST(HandsetOpen, TabWhileDrivingOutsideTheRoomOpensThePause) {
  struct Case {
    float speed;
    bool walking, joined;
    int page;  // -2: the phone stays closed
  };
  for (const Case c : {Case{10.0f, false, false, handset::PAUSE}, Case{-0.35f, false, false, handset::PAUSE},
                       Case{0.34f, false, false, handset::HOME}, Case{10.0f, true, false, handset::HOME},
                       Case{10.0f, false, true, -2}, Case{0.2f, false, true, handset::HOME}}) {
    SCOPED_TRACE(testing::Message() << c.speed << (c.walking ? " on foot" : "") << (c.joined ? " in the room" : ""));
    World world;
    city::drive& game = world.start();
    game.person->walking = c.walking;
    game.party.joined = c.joined;
    engine::InputEvent tab;
    tab.type = engine::EventType::key;
    tab.key = engine::Key::tab;
    tab.pressed = true;
    game.input(tab);
    game.speed = c.speed;
    const int64_t counted = game.frames;
    game.physics_step(1.0 / 60.0);
    EXPECT_EQ(game.handset->visible, c.page != -2);
    EXPECT_TRUE(game.tapped.empty());
    if (c.page == -2) continue;
    EXPECT_EQ(game.frames, counted) << "the step ends at the phone";
    EXPECT_EQ(game.handset->page, c.page);
    EXPECT_EQ(game.handset->driving_pause, c.page == handset::PAUSE);
  }
}

TEST(HandsetPress, CloseAndBackWinAndATapOutsideCloses) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  phone.open();
  phone.trigger("page5");
  // A page's area under the close and back buttons loses to them.
  const auto with_cover = [&phone] {
    draw_page(phone);
    phone.hits["page1"] = Rect2(0, 0, 322, 470);
  };
  with_cover();
  phone.choose(on_screen(phone, vec2(33, 45)));
  EXPECT_EQ(phone.page, handset::HOME) << "back";
  phone.trigger("page5");
  with_cover();
  phone.choose(on_screen(phone, vec2(200, 300)));
  EXPECT_EQ(phone.page, 1) << "the page's own area elsewhere";
  with_cover();
  phone.choose(on_screen(phone, vec2(289, 45)));
  EXPECT_FALSE(phone.visible) << "close";

  // Inside the panel but on no area nothing happens; outside it the phone closes, also paused.
  game.speed = 8.0f;
  phone.open();
  ASSERT_EQ(phone.page, handset::PAUSE);
  draw_page(phone);
  phone.choose(on_screen(phone, vec2(150, 400)));
  EXPECT_TRUE(phone.visible);
  EXPECT_FALSE(phone.hits.empty());
  phone.choose(on_screen(phone, vec2(-2, 200)));
  EXPECT_FALSE(phone.visible);
  // On the pause page both the close button and the first row close it.
  for (const vec2 at : {vec2(289, 45), vec2(150, 115)}) {
    phone.open();
    draw_page(phone);
    phone.choose(on_screen(phone, at));
    EXPECT_FALSE(phone.visible) << at.x << ", " << at.y;
  }
}

TEST(HandsetPress, ATapBeforeTheRedrawAndAnyBadPointDoNothing) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  phone.open();
  const vec2 tile = on_screen(phone, vec2(60, 120));  // "page0"
  phone.choose(tile);  // opened, not yet drawn
  EXPECT_EQ(phone.page, handset::HOME);
  draw_page(phone);
  phone.choose(tile);
  EXPECT_EQ(phone.page, 0);
  EXPECT_TRUE(phone.hits.empty());
  EXPECT_TRUE(phone.redraw_pending());
  phone.choose(on_screen(phone, vec2(33, 45)));  // where "back" will be, before the redraw
  EXPECT_EQ(phone.page, 0);
  draw_page(phone);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const vec2 bad : {vec2(nan, 100), vec2(100, nan), vec2(inf, 0), vec2(-inf, -inf)}) phone.choose(bad);
  EXPECT_TRUE(phone.visible);
  EXPECT_EQ(phone.page, 0);
}

// ---- the dispatch table -------------------------------------------------------------------------

TEST(HandsetDispatch, BackFollowsItsMapAndEndsAtThePauseOrHome) {
  struct Case {
    int from, to;
  };
  for (const Case c : {Case{9, 8}, Case{10, 1}, Case{11, 2}, Case{12, 3}, Case{14, 13}, Case{17, 13}, Case{20, 13},
                       Case{21, 8}, Case{23, 22}, Case{24, 8}, Case{25, 3}, Case{27, 2}, Case{28, 9}}) {
    EXPECT_EQ(handset::back_of(c.from, false), c.to) << c.from;
    EXPECT_EQ(handset::back_of(c.from, true), c.to) << c.from;
  }
  for (const int top : {0, 1, 3, 8, 13, 22, 26, -1}) {
    EXPECT_EQ(handset::back_of(top, false), handset::HOME) << top;
    EXPECT_EQ(handset::back_of(top, true), handset::PAUSE) << top;
  }
  // 25 -> 3 -> 26 when opened while driving, else home.
  for (const float speed : {6.0f, 0.0f}) {
    World world;
    city::drive& game = world.start();
    game.speed = speed;
    handset& phone = *game.handset;
    phone.open();
    press(phone, "page25");
    EXPECT_EQ(phone.page, 25);
    press(phone, "back");
    EXPECT_EQ(phone.page, 3);
    press(phone, "back");
    EXPECT_EQ(phone.page, speed > 0.0f ? handset::PAUSE : handset::HOME);
  }
}

TEST(HandsetDispatch, TheMeetingPageFallsBackWhenItsFriendLeftAndAPassengerIsStopped) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  city::party& room = game.party;
  room.joined = room.ready = true;
  room.peers[7] = {};
  phone.open();
  room.peer = 7;
  phone.trigger("page24");
  EXPECT_EQ(phone.meeting_peer, 7) << "the room's selected friend becomes the meeting friend";
  draw_page(phone);
  phone.trigger("netwave");
  EXPECT_EQ(phone.page, handset::MEETING) << "routed to the room while the friend is there";
  EXPECT_TRUE(phone.hits.empty());

  // Row 2: an answer to a ride request that is no longer the meeting friend's.
  room.request = 3;
  phone.trigger("netaccept");
  EXPECT_EQ(room.message, "Запрос на поездку изменился");
  EXPECT_EQ(phone.page, handset::MEETING);

  // Row 3: ride keys of four fields, on this page only for the meeting friend; never a redraw.
  draw_page(phone);
  phone.update(true);
  for (const char* ride : {"ride/offerRide/7/0", "ride/offerRide/8/0", "ride/", "ride/offerRide/7",
                           "ride/offerRide/7/0/1", "ride//7/0", "ride/offerRide/x/0", "ride/takeRide/7/1.5"}) {
    phone.trigger(ride);
    EXPECT_FALSE(phone.hits.empty()) << ride;
    EXPECT_FALSE(phone.redraw_pending()) << ride;
  }

  // Row 1: once the friend is gone, "back" and "exit" still work and anything else lands on the
  // friends page with the notice.
  room.peers.erase(7);
  phone.trigger("back");
  EXPECT_EQ(phone.page, handset::FRIENDS);
  phone.trigger("page24");
  EXPECT_EQ(phone.page, handset::MEETING);
  phone.trigger("netwave");
  EXPECT_EQ(phone.page, handset::FRIENDS);
  EXPECT_EQ(room.message, "Друг вышел из встречи");
  room.peers[7] = {};
  phone.trigger("page24");
  room.peer = 12;  // the room selected another friend
  room.message.clear();
  phone.trigger("page8");
  EXPECT_EQ(phone.page, handset::FRIENDS);
  EXPECT_TRUE(room.message.empty()) << "\"page8\" goes as itself";
  phone.trigger("page24");
  room.ready = false;
  phone.trigger("exit");
  EXPECT_FALSE(phone.visible);

  // Row 7: a passenger is told to get out first.
  phone.open();
  room.driver = 5;
  for (const char* action : {"reset", "job", "visit2"}) {
    phone.hint.clear();
    phone.trigger(action);
    EXPECT_EQ(phone.hint, "Сначала выйди из машины") << action;
  }
  room.driver = 0;
  phone.hint.clear();
  phone.trigger("reset");
  EXPECT_TRUE(phone.hint.empty());
}

TEST(HandsetDispatch, PageOpeningsResetTheMapViewAndBadgesOpenTheirPages) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  game.radar->here = vec2(-480, -690);
  const auto stir = [&phone] {
    phone.hint = "что-то";
    phone.metres = 110.0f;
    phone.map_center = vec2(1000, 2000);
    phone.selected = engine::vec3(1, 2, 3);
  };
  const auto state = [&phone] {
    return std::make_tuple(phone.page, phone.hint, phone.metres, phone.map_center, phone.selected);
  };
  phone.open();
  stir();
  phone.trigger("page8");
  const auto by_page = state();
  EXPECT_EQ(std::get<2>(by_page), handset::MAP_METRES);
  EXPECT_EQ(std::get<3>(by_page), vec2(-480, -690));
  EXPECT_FALSE(std::isfinite(std::get<4>(by_page).x));
  phone.trigger("page22");
  stir();
  phone.trigger("badge2");
  EXPECT_EQ(state(), by_page) << "\"badge2\" as \"page8\"";
  for (const auto& [badge, page] : {std::pair{"badge0", 5}, std::pair{"badge1", 5}, std::pair{"badge3", 19}}) {
    phone.trigger(badge);
    EXPECT_EQ(phone.page, page) << badge;
  }

  // The trips page takes the proposal, and a passenger's festival row goes back to the first.
  game.party.driver = 3;
  game.party.tour.selected = city::concert::FESTIVAL;
  phone.trigger("page21");
  EXPECT_EQ(game.party.tour.selected, 0);
  game.party.tour.proposed = 2;
  phone.trigger("page21");
  EXPECT_EQ(game.party.tour.selected, 2);
  phone.trigger("trip4");
  EXPECT_EQ(game.party.tour.selected, 4);

  // Bad page numbers and unknown actions do nothing, not even a redraw.
  phone.trigger("page3");
  draw_page(phone);
  phone.update(true);
  for (const char* odd : {"page29", "page-2", "pagex", "page", "page03", "page-0", "page 3", "trip5", "badge4",
                          "grid/4/1", "saveRace", "nothing", ""}) {
    phone.trigger(odd);
    EXPECT_EQ(phone.page, 3) << odd;
    EXPECT_FALSE(phone.hits.empty()) << odd;
    EXPECT_FALSE(phone.redraw_pending()) << odd;
  }
}

TEST(HandsetDispatch, TheRatesChooseTheBudgetTellThePageAndAreSavedOnClosing) {
  World world;
  city::drive& game = world.start({}, city_test::district_folder(), true);
  handset& phone = *game.handset;
  phone.open();
  struct Step {
    const char* action;
    bool saver, smooth;
  };
  // "power" from smooth mode turns the saver on; a second "power" gives 30, not 60.
  for (const Step s : {Step{"rate60", false, true}, Step{"power", true, false}, Step{"power", false, false},
                       Step{"rate20", true, false}, Step{"rate30", false, false}}) {
    phone.dirty = false;
    phone.trigger(s.action);
    EXPECT_EQ(game.power.saver, s.saver) << s.action;
    EXPECT_EQ(game.power.high_refresh, s.smooth) << s.action;
    EXPECT_TRUE(phone.dirty) << s.action;
  }
  std::vector<double> told;
  for (const engine::PageValue& v : world.page.calls_of("citySetRate")) told.push_back(v.number);
  EXPECT_EQ(told, (std::vector<double>{60, 20, 30, 20, 30}));

  // A failed write keeps the settings dirty for the next close, which writes them.
  struct Refusing : engine::SettingsStorage {
    std::optional<std::string> read(const std::string&) override { return std::nullopt; }
    bool write_synced(const std::string&, std::string_view, std::string& why) override {
      why = "No space left on device";
      return false;
    }
    bool rename(const std::string&, const std::string&, std::string& why) override {
      why = "Permission denied";
      return false;
    }
    bool sync_folder(const std::string&, std::string&) override { return true; }
    bool remove(const std::string&) override { return true; }
  } refusing;
  phone.trigger("power");
  phone.settings.storage = &refusing;
  phone.choose(vec2(1, 1));  // outside the panel
  EXPECT_FALSE(phone.visible);
  EXPECT_TRUE(phone.dirty);
  phone.settings.storage = &engine::disk_storage();
  phone.open();
  phone.close();
  EXPECT_FALSE(phone.dirty);

  // The next game starts with the saver on.
  World again;
  EXPECT_TRUE(again.start().power.saver);
}

// The drawing kit, read back from a recording canvas.
TEST(HandsetKit, RowsHalvesSteppersAndSharpLabels) {
  handset phone;
  const auto record = [&phone](const std::function<void()>& draw, engine::Transform2D base = {}) {
    engine::Canvas canvas(base, engine::Color{}, nullptr);
    phone.hits.clear();
    phone.pen = &canvas;
    draw();
    phone.pen = nullptr;
    return canvas.take_commands();
  };
  const auto ops = [](const std::vector<engine::CanvasCommand>& list, engine::CanvasOp op) {
    std::vector<engine::CanvasCommand> out;
    for (const engine::CanvasCommand& c : list) {
      if (c.op == op) out.push_back(c);
    }
    return out;
  };
  const engine::Color mint = engine::Color::hex(handset::MINT);

  // A row ends in a colour dot, else a tick while active, else a "›"; an inert row in nothing.
  struct Row {
    bool active;
    const char* action;
    const char* colour;
    engine::CanvasOp end;
    size_t texts;
  };
  for (const Row& r : {Row{false, "mirrors", "", engine::CanvasOp::text, 2},
                       Row{true, "mirrors", "", engine::CanvasOp::polyline, 1},
                       Row{true, "paint", "c85339", engine::CanvasOp::disc, 1},
                       Row{false, "", "", engine::CanvasOp::text, 1}}) {
    const auto list = record([&] { phone.row(100, "Зеркала", r.action, r.active, r.colour); });
    SCOPED_TRACE(std::string(r.action) + (r.active ? " active" : ""));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().op, r.end);
    EXPECT_EQ(ops(list, engine::CanvasOp::text).size(), r.texts);
    EXPECT_EQ(ops(list, engine::CanvasOp::text).front().color, r.active ? mint : engine::Color{});
    EXPECT_EQ(phone.hits.size(), std::string(r.action).empty() ? 0u : 1u);
    EXPECT_EQ(ops(list, engine::CanvasOp::box).front().rect, engine::Rect2(19, 100, 284, 50));
  }

  // A half button without a key is greyed and registers nothing.
  auto list = record([&] {
    phone.half(1, 200, "Заменить", "save1", true);
    phone.half(0, 200, "Отмена", "");
  });
  EXPECT_EQ(phone.hits.size(), 1u);
  EXPECT_EQ(phone.hits.at("save1"), engine::Rect2(164, 200, 139, 47));
  const auto captions = ops(list, engine::CanvasOp::text);
  EXPECT_EQ(captions[0].color, mint);
  EXPECT_EQ(captions[1].color, engine::Color::hex(handset::MUTED));
  EXPECT_EQ(ops(list, engine::CanvasOp::box)[0].box.background, engine::Color::hex("23615e"));

  record([&] { phone.stepper(150, "Размер", "100 %", "smaller", "larger"); });
  EXPECT_EQ(phone.hits.at("smaller"), engine::Rect2(145, 150, 45, 46));
  EXPECT_EQ(phone.hits.at("larger"), engine::Rect2(258, 150, 45, 46));

  // A plate's border only when it shows.
  list = record([&] {
    phone.plate(engine::Rect2(0, 0, 10, 10), "0d2032", 4, "79f6dc3b");
    phone.plate(engine::Rect2(0, 0, 10, 10), "0d2032", 4, "79f6dc00");
  });
  EXPECT_GT(list[0].box.border_left, 0.0f);
  EXPECT_EQ(list[1].box.border_left, 0.0f);

  // Scaled up 2.4 times, a label is drawn at three times its size under a third of the scale.
  list = record([&] { phone.label(engine::vec2(12, 40), 100, "Гардероб", 14); },
                engine::Transform2D::scaling(engine::vec2(2.4f)));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FLOAT_EQ(list[0].font_size, 42.0f);
  EXPECT_FLOAT_EQ(list[0].align_width, 300.0f);
  EXPECT_NEAR(list[0].transform.scale_factor(), 0.8f, 1e-5f);
  EXPECT_NEAR(list[0].to_screen(list[0].baseline).x, 12.0f * 2.4f, 1e-4f);
}

TEST(HandsetGarage, TheMotorcycleAndABodySwitchTheVehicleOrSayWhyNot) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  // Only on the garage page.
  phone.open_page(0);
  phone.trigger("moto");
  EXPECT_FALSE(game.riding());
  // Moving: refused, with the hint.
  phone.open_page(handset::GARAGE);
  game.speed = 3.0f;
  phone.trigger("moto");
  EXPECT_FALSE(game.riding());
  EXPECT_EQ(phone.hint, "Сначала заверши поездку");
  game.speed = 0.0f;
  phone.visible = true;
  phone.trigger("moto");
  EXPECT_TRUE(game.riding());
  EXPECT_FALSE(phone.visible);  // the phone closes on the switch
  ASSERT_TRUE(game.moto->built);

  // A body: back to the car with that body style.
  phone.open_page(handset::GARAGE);
  for (const char* wrong : {"pick6", "pick", "pick-1", "pick33"}) {
    phone.trigger(wrong);
    EXPECT_TRUE(game.riding()) << wrong;
  }
  game.incidents.disabled = true;
  phone.trigger("pick3");
  EXPECT_EQ(phone.hint, "Сначала нажми «Ремонт»");
  EXPECT_TRUE(game.riding());
  game.incidents.disabled = false;
  // Standing on foot where the car would appear: refused.
  game.person->walking = true;
  game.person->set_global_transform(game.vehicle->global_transform());
  phone.trigger("pick3");
  EXPECT_EQ(phone.hint, "Отойди от транспорта на 3 м");
  EXPECT_TRUE(game.riding());
  game.person->walking = false;
  phone.trigger("pick3");
  EXPECT_FALSE(game.riding());
  EXPECT_EQ(game.coupe->body_style, 3);
  EXPECT_TRUE(phone.hint.empty());
}

TEST(HandsetCoast, AVisitClosesThePhoneAndTheNextStepTakesThePlayerThere) {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  phone.open_page(6);
  phone.visible = true;
  for (const char* wrong : {"visit5", "visit", "visit-1", "visit1x", "visits"}) {
    phone.trigger(wrong);
    EXPECT_EQ(game.tapped.count("coast"), 0u) << wrong;
    EXPECT_TRUE(phone.visible) << wrong;
  }
  // A passenger in a friend's car stays where he is.
  game.party.driver = 7;
  phone.trigger("visit1");
  EXPECT_EQ(phone.hint, "Сначала выйди из машины");
  EXPECT_EQ(game.tapped.count("coast"), 0u);
  game.party.driver = 0;
  phone.trigger("visit2");
  EXPECT_FALSE(phone.visible);
  ASSERT_EQ(game.tapped.count("coast"), 1u);
  EXPECT_EQ(game.tapped["coast"], 2);
  game.physics_step(1.0 / 60.0);
  const engine::vec3 car = game.vehicle->global_position();
  const engine::vec3 body = game.person->global_position();
  EXPECT_NEAR(glm::length(engine::vec2(car.x, car.z) - city::coast::PARKING[2]), 0.0f, 0.05f);
  EXPECT_NEAR(glm::length(engine::vec2(body.x, body.z) - city::coast::SPOTS[2]), 0.0f, 0.05f);
  EXPECT_TRUE(game.person->walking);
  EXPECT_EQ(game.tapped.count("coast"), 0u);
}

}  // namespace
