// The phone's garage, tuning, world, control, per-button, gesture, help and shore-place pages: what
// each draws and registers, and what their actions change (the steps and their bounds, the reset of
// one mode's layouts, the places that a swap or a lift makes stale, the per-button list and its
// wrap, the tuning's steps, gestures only standing on the ground, no trip to a place during a job).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "support/phone_page.h"

namespace {

using city::handset;
using city_test::World;
using city_test::draw_page;
using Actions = std::vector<std::string>;

// The phone open on `page`, drawn, as a tap finds it.
handset& on_page(city::drive& game, int page) {
  handset& phone = *game.handset;
  phone.open();
  phone.open_page(page);
  draw_page(phone);
  return phone;
}

TEST(PhonePages, EachPageRegistersItsActionsInOrder) {
  struct Case {
    int page;
    bool riding;
    Actions actions;  // after "exit" and "back"
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {handset::GARAGE, false, {"pick0", "pick1", "pick2", "pick3", "pick4", "pick5", "rims", "moto", "paint", "repair", "page10"},
       {"Фастбек", "Кабриолет", "Диски · Пары", "Мотоцикл", "Цвет кузова", "Ремонт", "Тюнинг"}},
      {handset::GARAGE, true, {"pick0", "pick1", "pick2", "pick3", "pick4", "pick5", "moto", "sound", "exit"},
       {"Диски · Пары", "Для авто выбери кузов выше", "Звук", "К игре"}},
      {handset::TUNING, false, {"film", "glow", "kit", "sound", "mirrors"},
       {"Тонировка  ·  0%", "Подсветка  ·  Выкл.", "Спортивный обвес", "Мотор и шины", "Боковые зеркала",
        "Работают при виде из салона"}},
      {handset::WORLD, false, {"pick0", "pick1", "pick2", "pick3", "time", "season"},
       {"Сухо", "Дождь", "Снег", "Лёд", "Время  ·  Закат", "Листва  ·  Лето"}},
      {handset::CONTROLS, false,
       {"analog", "smaller", "larger", "dimmer", "brighter", "lower", "higher", "swap", "page12", "layout", "default"},
       {"Круглый руль", "100%", "0", "Руль справа", "Видимость", "Расстановка", "Сбросить · За рулём"}},
      {handset::BUTTONS, false, {"prevkey", "nextkey", "minuskey", "pluskey", "clearkey"},
       {"Руль", "100%", "Вернуть для этой кнопки", "Остальные кнопки не изменятся"}},
      {handset::GESTURES, false, {"wave", "cheer", "clap", "dance"},
       {"Помахать", "Улыбнуться", "Хлопать в ладоши", "Танцевать", "Для остановки начни движение"}},
      {handset::HELP, false, {"page3", "exit"}, {"Крути обод пальцем.", "Для выхода нажми «Из авто».", "Вернуться в город"}},
      {handset::COAST, false, {"route0", "visit0", "route1", "visit1", "route2", "visit2", "page7"},
       {"Маяк Токаревского", "К парковке", "Перенестись", "Жилые районы"}},
      {handset::DISTRICTS, false, {"route3", "visit3", "route4", "visit4", "page6"}, {"Побережье"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(handset::title(c.page));
    World world;
    city::drive& game = world.start();
    if (c.riding) {
      ASSERT_TRUE(game.motorcycle(true));
    }
    handset& phone = *game.handset;
    phone.open();
    phone.open_page(c.page);
    const city_test::phone_page drawn = draw_page(phone);
    Actions expected{"exit", "back"};
    expected.insert(expected.end(), c.actions.begin(), c.actions.end());
    EXPECT_EQ(drawn.actions(), expected);
    for (const std::string& text : c.texts) EXPECT_TRUE(drawn.has(text)) << text;
  }
}

TEST(PhonePages, ControlStepsKeepTheirBoundsAndLayTheControlsOutAgain) {
  struct Case {
    const char* action;
    int handset::*field;
    int from, to;
  };
  const Case cases[] = {
      {"larger", &handset::zoom, 121, 122},   {"larger", &handset::zoom, 100, 107},
      {"smaller", &handset::zoom, 86, 80},    {"smaller", &handset::zoom, 80, 80},
      {"dimmer", &handset::opacity, 40, 35},  {"brighter", &handset::opacity, 95, 100},
      {"higher", &handset::lift, 44, 55},     {"lower", &handset::lift, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << " from " << c.from);
    World world;
    city::drive& game = world.start();
    handset& phone = on_page(game, handset::CONTROLS);
    phone.*c.field = c.from;
    const float scale = game.control_scale;
    phone.trigger(c.action);
    EXPECT_EQ(phone.*c.field, c.to);
    EXPECT_TRUE(phone.dirty);
    if (c.field == &handset::zoom && c.to != c.from) {
      EXPECT_NE(game.control_scale, scale) << "laid out again";
    }
  }
}

TEST(PhonePages, DefaultAndSwapForgetOnlyTheirOwnLayouts) {
  World world;
  city::drive& game = world.start();
  game.person->walking = true;  // on foot: the phone takes the on-foot profile as it opens
  handset& phone = on_page(game, handset::CONTROLS);
  ASSERT_TRUE(phone.on_foot);
  auto& saved = game.editor->saved;
  const auto fill = [&saved] {
    for (std::string_view layout : city::button_layout::LAYOUTS) {
      for (std::string_view key : city::button_layout::keys(layout)) saved[std::string(layout)][std::string(key)] = {0.5, 0.5};
    }
  };
  fill();
  // "swap" on foot with the pad: the low controls leave "foot_pad_wide" and "foot_pad_tall" only.
  phone.trigger("swap");
  EXPECT_TRUE(phone.swapped);
  for (std::string_view layout : city::button_layout::LAYOUTS) {
    const bool family = layout == "foot_pad_wide" || layout == "foot_pad_tall";
    // Of "foot_pad_", "phone" and "job" stay.
    EXPECT_EQ(saved.at(std::string(layout)).size(), family ? 2u : city::button_layout::keys(layout).size()) << layout;
  }
  // "default" on foot: the four on-foot layouts go, the driving ones stay, the profile is the standard one.
  phone.zoom = 86;
  phone.alphas()["drift"] = 40;
  phone.trigger("default");
  EXPECT_EQ(phone.zoom, 100);
  EXPECT_FALSE(phone.swapped);
  EXPECT_TRUE(phone.analog);
  EXPECT_TRUE(phone.alphas().empty());
  for (std::string_view layout : city::button_layout::LAYOUTS) {
    EXPECT_EQ(saved.count(layout), layout.substr(0, 5) == "foot_" ? 0u : 1u) << layout;
  }
}

TEST(PhonePages, ThePerButtonPageCyclesTheShownKeysOnFoot) {
  World world;
  city::drive& game = world.start();
  game.person->walking = true;
  handset& phone = on_page(game, handset::BUTTONS);
  // On foot with the pad, in order and round again.
  std::vector<std::string> seen;
  for (int i = 0; i < 6; ++i) {
    seen.push_back(phone.caption(phone.shown_key()));
    phone.trigger("nextkey");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Джойстик", "Прыжок", "Меню", "Действие", "Задание", "Джойстик"}));
  phone.button_id = -1;  // any number wraps onto the list
  EXPECT_EQ(phone.shown_key(), "job");
  phone.trigger("prevkey");
  EXPECT_EQ(phone.button_id, 3);

}

TEST(PhonePages, ThePerButtonPageStepsOneButtonsOpacity) {
  // Driving: "pluskey" on a pedal at the profile's 35 % stores 40 %; "clearkey" gives it back.
  World car_world;
  city::drive& car_game = car_world.start();
  handset& car = on_page(car_game, handset::BUTTONS);
  car.opacity = 35;
  car.button_id = 2;
  ASSERT_EQ(car.shown_key(), "gas");
  car.trigger("pluskey");
  EXPECT_EQ(car.alphas().at("gas"), 40);
  EXPECT_FLOAT_EQ(car_game.buttons.at("gas")->modulate.a, 0.4f);
  EXPECT_FLOAT_EQ(car_game.buttons.at("drift")->modulate.a, 0.35f);
  car.button_id = 5;
  car.trigger("minuskey");
  EXPECT_EQ(car.alphas().at("board"), 95);
  EXPECT_FLOAT_EQ(car_game.buttons.at("board")->modulate.a, 0.95f);
  car.trigger("clearkey");
  EXPECT_EQ(car.alphas().count("board"), 0u);
  EXPECT_TRUE(car.dirty);
}

TEST(PhonePages, TuningStepsWrapAndAreSaved) {
  World world;
  city::drive& game = world.start();
  handset& phone = on_page(game, handset::TUNING);
  for (int i = 1; i <= 4; ++i) {
    phone.trigger("film");
    EXPECT_EQ(game.coupe->glass_id, i % 4);
  }
  phone.trigger("glow");
  phone.trigger("kit");
  phone.trigger("mirrors");
  EXPECT_EQ(game.coupe->light_id, 1);
  EXPECT_TRUE(game.coupe->skirt->visible);
  EXPECT_FALSE(game.cabin->side_enabled);
  EXPECT_TRUE(phone.dirty);
  EXPECT_TRUE(draw_page(phone).has("Подсветка  ·  Мята"));
  // Paint and rims on the garage page change the car and are not saved.
  phone.close();
  ASSERT_FALSE(phone.dirty);
  on_page(game, handset::GARAGE);
  phone.trigger("paint");
  phone.trigger("rims");
  EXPECT_EQ(game.paint_id, 1);
  EXPECT_EQ(game.coupe->rim_style, 1);
  EXPECT_FALSE(phone.dirty);
  // Another page's actions do nothing here.
  phone.trigger("film");
  EXPECT_EQ(game.coupe->glass_id, 0);
}

TEST(PhonePages, TheWorldPagePicksTheWeatherAndStepsTimeAndFoliage) {
  World world;
  city::drive& game = world.start();
  handset& phone = on_page(game, handset::WORLD);
  phone.trigger("pick1");
  phone.trigger("time");
  phone.trigger("season");
  phone.trigger("season");
  EXPECT_EQ(game.climate, 1);
  EXPECT_EQ(game.period, 3);  // from the sunset to the night
  EXPECT_EQ(game.season, 2);
  const city_test::phone_page drawn = draw_page(phone);
  EXPECT_TRUE(drawn.has("Время  ·  Ночь"));
  EXPECT_TRUE(drawn.has("Листва  ·  Осень"));
  phone.trigger("season");
  EXPECT_EQ(game.season, 0);
  EXPECT_FALSE(phone.dirty);
}

TEST(PhonePages, AGestureStartsOnlyStandingOnTheGround) {
  World world;
  city::drive& game = world.start();
  handset& phone = on_page(game, handset::GESTURES);
  phone.trigger("wave");
  EXPECT_EQ(phone.hint, "Встань на ноги для жестов");
  EXPECT_TRUE(phone.visible);
  EXPECT_EQ(game.person->avatar->gesture, 0);
  EXPECT_TRUE(draw_page(phone).has("Встань на ноги для жестов"));
  game.person->walking = true;
  game.person->air = 0.3f;  // in a jump
  phone.trigger("clap");
  EXPECT_EQ(game.person->avatar->gesture, 0);
  game.person->air = 0.0f;
  phone.trigger("dance");
  EXPECT_EQ(game.person->avatar->gesture, 2);
  EXPECT_FALSE(phone.visible);
}

}  // namespace

namespace {

TEST(PhonePages, NoRouteNorJumpToAShorePlaceDuringAJob) {
  World world;
  city::drive& game = world.start();
  handset& phone = on_page(game, handset::COAST);
  game.radar->mission = true;
  for (const char* action : {"visit1", "route1"}) {
    phone.trigger(action);
    EXPECT_EQ(phone.hint, "Сначала заверши задание") << action;
    EXPECT_TRUE(phone.visible) << action;
    EXPECT_EQ(game.tapped.count("coast"), 0u) << action;
  }
  EXPECT_TRUE(draw_page(phone).has("Сначала заверши задание"));
}

}  // namespace
