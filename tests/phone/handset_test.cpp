// The phone's control profiles: button opacities and captions, the keys shown, the two stored
// profiles with their own per-button maps, and the swap when the player goes on foot.
#include <gtest/gtest.h>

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

}  // namespace
