// The phone's control profiles: button opacities and captions, the keys shown, the two stored
// profiles with their own per-button maps, and the swap when the player goes on foot.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/drive_fixture.h"

namespace {

using city::handset;
using city_test::World;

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
