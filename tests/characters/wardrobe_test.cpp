// The outfit code, the pose line's numbers and what friends send, the saved looks in the settings
// file, and the two wardrobe pages driven action by action and read back from a recording canvas.
#include "characters/wardrobe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "engine/render/canvas.h"
#include "engine/scene/camera.h"
#include "engine/scene/render_target.h"
#include "figure_fixture.h"
#include "phone/handset.h"
#include "phone/settings_file.h"
#include "support/scratch.h"

namespace {

using city::walker;
using city::wardrobe;
using Record = std::map<std::string, double>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A figure of the fast path, so that every face type can be worn.
walker& figure() {
  // One figure serves several tests in the process, so its state carries over. Each test puts on a
  // known code before it reads anything, and the tests that change the gesture set it back to 0 at
  // the end.
  static walker w;
  if (!w.built()) w.build(figure_test::patterned(), 0);
  return w;
}

// The fields stand in the order of their weight in the code. Look times 3 plus build counts 300s,
// face counts 100s, accessory 20s, hair 5s and trousers 1s. So 2174 is 7 * 300 + 0 * 100 + 3 * 20
// + 2 * 5 + 4, which gives look 2, build 1, face 0, accessory 3, hair 2, trousers 4.
struct Outfit {
  int look, build, face, accessory, hair, trousers;
};

void expect_outfit(const walker& a, const Outfit& o) {
  EXPECT_EQ(a.look, o.look);
  EXPECT_EQ(a.build_id, o.build);
  EXPECT_EQ(a.face_id, o.face);
  EXPECT_EQ(a.accessory, o.accessory);
  EXPECT_EQ(a.hairstyle, o.hair);
  EXPECT_EQ(a.denim_id, o.trousers);
}

TEST(OutfitCode, EveryCodeSurvivesARoundTripThroughTheFigure) {
  walker& a = figure();
  const city::town& district = figure_test::patterned();
  // Getting each value back also proves that no two codes give the same outfit. ASSERT stops at
  // the first mismatch instead of reporting thousands.
  for (int value = 0; value < wardrobe::LIMIT; ++value) {
    wardrobe::wear(a, district, value);
    ASSERT_EQ(wardrobe::code(a), value);
    ASSERT_EQ(wardrobe::details(a), value % wardrobe::OPTIONS);
  }
  wardrobe::wear(a, district, 2174);
  expect_outfit(a, {2, 1, 0, 3, 2, 4});
  // A code outside the range is ignored as a whole, neither clamped nor wrapped, so the outfit of
  // 2174 has to stay on after each call.
  for (int outside : {-1, 4500, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    wardrobe::wear(a, district, outside);
    expect_outfit(a, {2, 1, 0, 3, 2, 4});
  }
  wardrobe::wear(a, district, 4499);
  expect_outfit(a, {4, 2, 2, 4, 3, 4});
  wardrobe::wear(a, district, 0);
  expect_outfit(a, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(wardrobe::code(a), 0);
}

TEST(OutfitCode, PoseLineNumbersOfTheAvatar) {
  walker& a = figure();
  wardrobe::wear(a, figure_test::patterned(), 2174);  // look 2, build 1, hair 2, detail part 74
  a.gesture = 0;
  wardrobe::Riding foot;
  foot.style = 1;
  // The detail part, 74, is added to a base of 5900, and the sum is multiplied by 3 to leave the
  // lowest base-three digit free for the style.
  EXPECT_EQ(wardrobe::kit(a, false), 3 * (5900 + 74));
  // 411583 is 20 * 19683 + 17922 + 1. The 20 is look 2 plus 6 times the third argument, 17922 is
  // the kit, and the 1 is the style. The flag in the next check adds 36 * 19683 and so leaves the
  // digits below it alone.
  EXPECT_EQ(wardrobe::pose_kit(a, foot, 3, false), 411583);
  EXPECT_EQ(wardrobe::pose_kit(a, foot, 3, true), 411583 + 708588);
  // 984 is the marker 960, plus build 1 in the bits worth 16, plus hair 2 in the bits worth 4. The
  // two lowest bits carry the gesture, here 0.
  EXPECT_EQ(wardrobe::pose_details(a, foot), 984);

  // The kit's own digits never reach the look: the largest figure term with the largest style.
  wardrobe::wear(a, figure_test::patterned(), 4499);
  // With details at 299 and a clap adding 300, the kit is 3 * 6499 = 19497, and with style 2 it
  // comes to 19499, still below 19683. A larger detail range would spill into the look.
  EXPECT_LT(2 + wardrobe::kit(a, true), wardrobe::LOOK);

  struct Case {
    const char* what;
    int gesture;
    wardrobe::Riding riding;
    int details;
  };
  wardrobe::wear(a, figure_test::patterned(), 0);  // build 0, hair 0
  // The Riding values are, in order: in a vehicle, on a motorcycle, style, on a visit, waving.
  // With build and hair at 0, what exceeds 960 is the pose alone. In a car the avatar's gesture is
  // not sent and the hair bits carry other things, 4 for style 4 and 8 for a wave; on a visit the
  // wave flag replaces the gesture.
  const Case cases[] = {
      {"cheering on foot", 3, {}, 963},
      {"clapping travels as 3", 4, {}, 963},
      {"motorcycle", 0, {true, true, 4, false, false}, 963},
      {"car of style 4", 2, {true, false, 4, false, false}, 964},
      {"car of style 2", 0, {true, false, 2, false, false}, 960},
      {"waving from a car on a visit", 0, {true, false, 1, true, true}, 968},
      {"not waving from a car on a visit", 0, {true, false, 1, true, false}, 960},
      {"waving on foot on a visit", 2, {false, false, 0, true, true}, 961},
      {"still on foot on a visit", 2, {false, false, 0, true, false}, 960},
  };
  for (const Case& c : cases) {
    a.gesture = c.gesture;
    EXPECT_EQ(wardrobe::pose_details(a, c.riding), c.details) << c.what;
  }
  a.gesture = 4;
  // A clap does not fit the two gesture bits, so it travels as 300 added to the detail part. The
  // car in the next check drops it, and its style 5 arrives as 2 in the lowest digit.
  EXPECT_EQ(wardrobe::pose_kit(a, {}, 0, false), 3 * (5900 + 300));
  EXPECT_EQ(wardrobe::pose_kit(a, {true, false, 5, false, false}, 0, false), 2 + 3 * 5900)
      << "no clap in a car";
  a.gesture = 0;
}

// What a receiver makes of one friend: "look" and "gesture" as the friends room sets them.
Record received(double kit, double details, bool car = false) {
  Record p{{"kit", kit}, {"details", details}, {"car", car ? 1.0 : 0.0}};
  // Finiteness is tested first because converting NaN or infinity to an integer is undefined. The
  // marker counts only when all four of its bits are set.
  const bool marked = std::isfinite(details) && (static_cast<int64_t>(details) & 960) == 960;
  // Undoes the packing: 411583 / 19683 rounds down to 20, and 20 modulo 6 is look 2. A kit that is
  // not finite yields a NaN look, which decode() has to cope with.
  p["look"] = std::isfinite(kit) ? std::fmod(std::floor(kit / 19683.0), 6.0) : NaN;
  p["gesture"] = !car && marked ? static_cast<double>(static_cast<int64_t>(details) & 3) : 0.0;
  return p;
}

TEST(OutfitCode, DecodingWhatFriendsSend) {
  walker& a = figure();
  const city::town& district = figure_test::patterned();
  // Whatever the avatar wears, what it sends decodes to its own code.
  for (int value : {0, 74, 2174, 3333, 4499}) {
    wardrobe::wear(a, district, value);
    // Gestures up to 3 fit the two bits and come back as they are. Gesture 4 is sent as 3 with the
    // clap flag, and the flag is what lifts it to 4 again.
    for (int gesture : {0, 1, 3, 4}) {
      a.gesture = gesture;
      Record p = received(wardrobe::pose_kit(a, {false, false, 1, false, false}, 3, false),
                          wardrobe::pose_details(a, {}));
      wardrobe::decode(p);
      EXPECT_EQ(p["outfit"], value) << value << " gesture " << gesture;
      EXPECT_EQ(p["gesture"], std::min(gesture, 3) + (gesture == 4 ? 1 : 0)) << "a clap comes back as 4";
    }
  }
  a.gesture = 0;
  // Adding 3 * 300 to the kit raises its detail part from 74 to 374. decode() must take the 300 as
  // the clap and still read the outfit from the remaining 74.
  Record cheer = received(411583 + 3 * 300, 984 + 3);  // the clap flag with a cheer's gesture bits
  wardrobe::decode(cheer);
  EXPECT_EQ(cheer["gesture"], 4);
  EXPECT_EQ(cheer["outfit"], 2174);
  Record plain = received(411583, 987);
  wardrobe::decode(plain);
  EXPECT_EQ(plain["gesture"], 3) << "a cheer without the flag stays a cheer";

  // Without the marker, or with numbers that cannot be read: an outfit from the look alone,
  // face look mod 3, accessory by the look, hair look mod 4, trousers of the look.
  const auto from_look = [](int look, int build = 0) {
    return ((look % 5) * 3 + build) * 300 + (look % 3) * 100 + (look % 4) * 5 + look % 5;
  };
  struct Case {
    const char* what;
    Record p;
    double outfit;
  };
  // Look 4 with a readable detail part of 50, so in the rows that use it the outcome hangs on the
  // marker and the build bits. With the marker and build bits 3, for instance, the result is 3600
  // + 50.
  const double look4 = 4 * 19683 + 3 * 5950;
  // A detail part is readable from 0 to 599, that is 299 plus the clap's 300. The rows with 600,
  // 650 and -900 therefore fall back to the look, but still take build and, on foot, hair from the
  // details. An unreadable look counts as 0, while -1 wraps separately for each choice: jacket 4,
  // face 2, hair 3.
  const Case cases[] = {
      {"an older sender", received(look4, 0), from_look(4)},
      {"no marker: the build is still read", received(look4, 16), from_look(4, 1)},
      {"marker with a detail value of 600", received(4 * 19683 + 3 * 6500, 960), from_look(4)},
      {"marker with a detail value below zero", received(4 * 19683 + 3 * 5000, 960 + 32), from_look(4, 2)},
      {"on foot the hair comes from the details", received(4 * 19683 + 3 * 6550, 960 + 8),
       (4 * 3) * 300 + 100 + 2 * 5 + 4},
      {"in a car the hair comes from the look", received(4 * 19683 + 3 * 6550, 960 + 8, true), from_look(4)},
      {"look 5 wears jacket 0", received(5 * 19683, 0), from_look(5)},
      {"build bits 3 read as build 0", received(look4, 960 + 48), (4 * 3) * 300 + 50},
      // Numbers that cannot be read count as absent: hair 2 and build 1 from "details" 984.
      {"NaN kit", received(NaN, 984), 300 + 2 * 5},
      {"infinite details", received(look4, INF), from_look(4)},
      {"negative kit", Record{{"kit", -17850}, {"details", 984}, {"look", 0}}, 300 + 2 * 5},
      {"fractional kit", received(411583.5, 984), (2 * 3 + 1) * 300 + 200 + 2 * 5 + 2},
      {"huge kit", Record{{"kit", 1e300}, {"details", 984}, {"look", 0}}, 300 + 2 * 5},
      {"negative details", received(look4, -984), from_look(4)},
      {"nothing at all", Record{}, 0},
      {"NaN look", Record{{"kit", 411583}, {"details", 984}, {"look", NaN}}, 1 * 300 + 74},
      {"look -1 wraps", Record{{"kit", 411583}, {"details", 0}, {"look", -1}},
       (4 * 3) * 300 + 200 + 3 * 5 + 4},
  };
  for (const Case& c : cases) {
    // decode() writes its results into the record, and the table is const, so each case works on a
    // copy.
    Record p = c.p;
    wardrobe::decode(p);
    EXPECT_EQ(p["outfit"], c.outfit) << c.what;
    // Whatever arrives, the outfit must be a code that wear() accepts.
    EXPECT_GE(p["outfit"], 0) << c.what;
    EXPECT_LT(p["outfit"], wardrobe::LIMIT) << c.what;
  }
}

// ---- the settings file --------------------------------------------------------------------------

TEST(WardrobeSettings, SavedLooksAndTheOutfitComeBackThroughTheFile) {
  const city::town& district = figure_test::patterned();
  walker& a = figure();
  wardrobe::wear(a, district, 3333);
  wardrobe first;
  // One ordinary code, a free slot, which is -1, and the highest code there is.
  first.slots = {2174, -1, 4499};
  engine::Settings cfg;
  first.save(cfg, &a);
  city::settings_file file;
  file.place(test::scratch_dir());
  ASSERT_TRUE(file.save(cfg));

  const std::optional<engine::Settings> loaded = file.load();
  ASSERT_TRUE(loaded);
  walker b;
  // Seed 1 dresses this figure differently from 3333, so the code can only match if restore() has
  // put the outfit on.
  b.build(district, 1);
  wardrobe next;
  next.restore(*loaded, district, &b);
  EXPECT_EQ(next.slots, first.slots);
  EXPECT_EQ(wardrobe::code(b), 3333);
  EXPECT_EQ(b.denim_id, a.denim_id) << "the trousers are stored as a colour";

  // Stored slots that are no whole number 0..4499 are free.
  engine::Settings odd;
  // A fraction and a boolean are refused, but 4499.0 is a whole number and is kept.
  ASSERT_EQ(odd.parse("[wardrobe]\n0=12.5\n1=true\n2=4499.0\n").error, "");
  // Without a figure only the slots are read. The object still holds 2174 and 4499 from before, so
  // this and the empty settings below also show that restore() clears slots instead of leaving old
  // values.
  next.restore(odd, district, nullptr);
  EXPECT_EQ(next.slots, (std::array<int, 3>{-1, -1, 4499}));
  engine::Settings none;
  next.restore(none, district, nullptr);
  EXPECT_EQ(next.slots, (std::array<int, 3>{-1, -1, -1}));
}

// ---- the pages ------------------------------------------------------------------------------------

// The headless game in a district that holds the three walker patterns, with its avatar built.
std::string patterned_folder() {
  // Made once per process, on first use. The process number in the name keeps test programs
  // running at the same time out of each other's folder.
  static const std::string folder = [] {
    const std::string dir = testing::TempDir() + "/wardrobe_district." + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::shared_ptr<engine::Resource> r = figure_test::torso_only();
    engine::ResourceList patterns;
    // A pattern's place in the list is its face class, so the figures are made in the order of
    // seeds 0, 1 and 2. A count other than three would send the game back to the build in code,
    // where faces cannot be changed.
    for (int seed = 0; seed < 3; ++seed) {
      walker w;
      w.build(figure_test::coded(), seed);
      patterns.push_back(w.pattern());
    }
    r->set("walkers", std::move(patterns));
    r->set("path", std::vector<engine::vec3>{{-600.0f, 0.0f, -700.0f}, {-400.0f, 0.0f, -680.0f}});
    // The lambda returns a value, so ASSERT, which needs a void function, is not possible here. A
    // failed write is reported and the tests go on.
    EXPECT_TRUE(engine::save_resource(*r, dir + "/district"));
    return dir;
  }();
  return folder;
}

// The pointers lead into the game that world owns, and they are valid while the fixture lives.
// GoogleTest makes a new fixture for each test, so slots, page and outfit do not carry over.
struct Pages : testing::Test {
  city_test::World world;
  city::drive* game = nullptr;
  city::handset* phone = nullptr;
  walker* avatar = nullptr;

  void SetUp() override {
    game = &world.start({}, patterned_folder());
    phone = &*game->handset;
    avatar = game->person->avatar;
    ASSERT_NE(avatar, nullptr);
    if (!avatar->built()) avatar->build(game->town, 0);
    // Outfit 2174 is the common starting point; the codes, labels and camera heights expected
    // below follow from it.
    wardrobe::wear(*avatar, game->town, 2174);
  }
  wardrobe& w() { return phone->wardrobe; }

  // Draws the current page into a recording canvas.
  engine::Canvas draw() {
    // The tests draw before they read keys() or hits. In the last test, which never draws, hits
    // stays empty.
    engine::Canvas canvas;
    phone->draw(canvas);
    return canvas;
  }
  static std::vector<std::string> texts(const engine::Canvas& c) {
    std::vector<std::string> out;
    for (const engine::CanvasCommand& cmd : c.commands()) {
      if (cmd.op == engine::CanvasOp::text) out.push_back(cmd.text);
    }
    return out;
  }
  static bool has(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
  }
  // The actions on the page in the order they were laid out, which is why the tests can compare
  // whole lists.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& hit : phone->hits) out.push_back(hit.first);
    return out;
  }
  // Goes straight to the wardrobe and bypasses the phone's own routing, which the last test covers
  // through trigger().
  void act(const std::string& action) { w().act(*phone, action); }
};

TEST_F(Pages, SavedLooksSaveReplaceWithConfirmationCancelAndWear) {
  phone->open_page(27);
  {
    const auto t = texts(draw());
    EXPECT_EQ(std::count(t.begin(), t.end(), std::string("Записать текущий образ")), 3);
    for (const char* free : {"1   Свободно", "2   Свободно", "3   Свободно", "Образы на этом устройстве",
                             "Куртка, брюки, причёска и лицо"})
      EXPECT_TRUE(has(t, free)) << free;
    EXPECT_EQ(keys(), (std::vector<std::string>{"exit", "back", "save0", "save1", "save2"}));
    EXPECT_EQ(phone->hits.at("save1"), engine::Rect2(19, 204 + 35, 284, 50));
  }

  // A free slot stores at once.
  act("save0");
  EXPECT_EQ(w().slots[0], 2174);
  EXPECT_EQ(phone->hint, "Образ 1 сохранён");
  EXPECT_TRUE(phone->dirty);
  {
    const auto t = texts(draw());
    EXPECT_TRUE(has(t, "1   Шторм  ·  Хвост"));
    EXPECT_TRUE(has(t, "Образ 1 сохранён"));
    EXPECT_TRUE(has(t, "Надет"));
    EXPECT_EQ(keys(), (std::vector<std::string>{"exit", "back", "save0", "wear0", "save1", "save2"}));
  }

  // An occupied slot asks first; "Заменить?" then stores, any other tap cancels.
  act("jacket");
  const int changed = wardrobe::code(*avatar);
  ASSERT_NE(changed, 2174);
  // Cleared so that the check below can show that the first tap only asks and changes nothing
  // worth saving.
  phone->dirty = false;
  act("save0");
  EXPECT_EQ(w().replace, 0);
  EXPECT_EQ(w().slots[0], 2174);
  EXPECT_FALSE(phone->dirty);
  {
    const auto t = texts(draw());
    EXPECT_TRUE(has(t, "Отмена"));
    EXPECT_TRUE(has(t, "Заменить?"));
    EXPECT_EQ(keys(), (std::vector<std::string>{"exit", "back", "cancel", "save0", "save1", "save2"}));
  }
  act("cancel");
  EXPECT_EQ(w().replace, -1);
  EXPECT_EQ(w().slots[0], 2174);
  EXPECT_TRUE(has(texts(draw()), "Надеть")) << "the slot is not what the avatar wears now";
  act("save0");
  act("save1");  // another slot's tap drops the pending overwrite and stores there
  EXPECT_EQ(w().replace, -1);
  EXPECT_EQ(w().slots[0], 2174);
  EXPECT_EQ(w().slots[1], changed);
  EXPECT_EQ(phone->hint, "Образ 2 сохранён");
  // The confirmation holds only for the very next action. The first tap asks, the turn drops the
  // question, and the second tap therefore asks again and leaves 2174 stored. Only the tap right
  // after that one overwrites it.
  act("save0");
  act("rotate");  // any action drops it
  act("save0");
  EXPECT_EQ(w().slots[0], 2174);
  act("save0");
  EXPECT_EQ(w().slots[0], changed);
  EXPECT_EQ(phone->hint, "Образ 1 сохранён");

  // A free slot cannot be worn; an occupied one dresses the avatar and goes back to page 2.
  phone->dirty = false;
  act("wear2");
  EXPECT_EQ(phone->page, 27);
  EXPECT_FALSE(phone->dirty);
  // Written directly into the slot, since only the wearing matters here. 74 differs from the
  // current outfit in look and build.
  w().slots[2] = 74;
  act("wear2");
  EXPECT_EQ(wardrobe::code(*avatar), 74);
  EXPECT_EQ(phone->page, 2);
  EXPECT_TRUE(phone->dirty);
  EXPECT_EQ(phone->hint, "");

  // Slot actions do nothing off their page, and malformed ones nowhere.
  act("save2");
  EXPECT_EQ(w().slots[2], 74);
  EXPECT_EQ(w().replace, -1);
  phone->open_page(27);
  // A slot action needs its exact word followed by a single digit from 0 to 2. These try a number
  // past the end, none at all, a leading zero, a sign and trailing letters.
  for (const char* odd : {"save3", "save", "save01", "wear-1", "saveRace", "wearx"}) act(odd);
  EXPECT_EQ(w().slots, (std::array<int, 3>{changed, changed, 74}));
  EXPECT_EQ(wardrobe::code(*avatar), 74);
  EXPECT_TRUE(has(texts(draw()), "Надет"));
}

TEST_F(Pages, TheSixChoicesStepOnAndMarkTheSettings) {
  struct Case {
    const char* action;
    Outfit after;
  };
  // From 2174: look 2, build 1, face 0, accessory 3, hair 2, trousers 4.
  const Case cases[] = {
      {"jacket", {3, 1, 0, 3, 2, 4}},    {"trousers", {2, 1, 0, 3, 2, 0}}, {"fit", {2, 2, 0, 3, 2, 4}},
      {"accessory", {2, 1, 0, 4, 2, 4}}, {"hair", {2, 1, 0, 3, 3, 4}},     {"face", {2, 1, 1, 3, 2, 4}},
  };
  for (const Case& c : cases) {
    wardrobe::wear(*avatar, game->town, 2174);
    phone->dirty = false;
    act(c.action);
    SCOPED_TRACE(c.action);
    expect_outfit(*avatar, c.after);
    EXPECT_TRUE(phone->dirty);
  }
  // Each choice wraps round.
  wardrobe::wear(*avatar, game->town, 4499);
  for (const char* action : {"jacket", "trousers", "fit", "accessory", "hair", "face"}) act(action);
  expect_outfit(*avatar, {0, 0, 0, 0, 0, 0});
  phone->dirty = false;
  // Turning and zooming affect the view alone, so they must not mark the settings for saving.
  for (const char* inert : {"rotate", "zoom", "cancel", "unknown"}) act(inert);
  EXPECT_FALSE(phone->dirty);
}

TEST_F(Pages, TheWardrobePageShowsTheChoicesAndTheMirrorTurnsAndZooms) {
  phone->open_page(2);
  // preview() is called by hand: it creates the mirror when there is none, dresses its model like
  // the avatar and sets the camera.
  w().preview(*phone);
  ASSERT_NE(w().mirror, nullptr);
  EXPECT_EQ(w().mirror->parent(), phone);
  EXPECT_EQ(w().mirror->width, 336);
  EXPECT_EQ(w().mirror->height, 560);
  EXPECT_TRUE(w().mirror->own_world);
  EXPECT_TRUE(w().mirror->transparent_background);
  EXPECT_EQ(wardrobe::code(*w().model), 2174);
  EXPECT_NEAR(w().camera->size, 2.04f, 1e-6f);
  // The camera's height follows the avatar's build, which is 1 in outfit 2174.
  EXPECT_NEAR(w().camera->transform.origin.y, 0.95f * walker::PROPORTIONS[1].y, 1e-6f);
  EXPECT_NEAR(w().camera->transform.origin.z, 3.0f, 1e-6f);

  const engine::Canvas page = draw();
  const auto t = texts(page);
  for (const char* text :
       {"Куртка", "Шторм", "Брюки", "Чёрные", "Телосложение", "Стройное", "Лицо", "Тип 1", "Волосы", "Хвост",
        "Аксессуары", "Очки", "↻  Повернуть", "Крупнее", "Мои образы", "Жесты"})
    EXPECT_TRUE(has(t, text)) << text;
  EXPECT_EQ(keys(), (std::vector<std::string>{"exit", "back", "rotate", "zoom", "jacket", "trousers", "fit", "face",
                                              "hair", "accessory", "page27", "page11"}));
  // The rows are 51 apart and start at 76. Hair is row 4, after jacket, trousers, build and face,
  // so its top is at 280.
  EXPECT_EQ(phone->hits.at("hair"), engine::Rect2(161, 76 + 51 * 4, 143, 45));
  EXPECT_EQ(phone->hits.at("rotate"), engine::Rect2(18, 76, 137, 253));
  int pictures = 0, dots = 0;
  for (const engine::CanvasCommand& cmd : page.commands()) {
    if (cmd.op == engine::CanvasOp::texture) {
      ++pictures;
      // The picture lies inside the larger area that takes the turning tap. At 137 by 228 it has
      // nearly the shape of the 336 by 560 mirror, so the figure is not visibly stretched.
      EXPECT_EQ(cmd.rect, engine::Rect2(18, 84, 137, 228));
      EXPECT_EQ(cmd.texture.texture, w().mirror->texture());
    }
    // The radius picks out the two colour dots from the other discs on the page.
    if (cmd.op == engine::CanvasOp::disc && cmd.radius == 6.0f) {
      ++dots;
      // The jacket of "Шторм" and the trousers of row 4.
      EXPECT_TRUE(cmd.color == engine::Color::hex(walker::FABRICS[2].jacket) ||
                  cmd.color == engine::Color::hex(walker::FABRICS[4].trousers));
    }
  }
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(dots, 2);

  // The mirror draws again only when something changed.
  w().mirror->mark_drawn();
  w().preview(*phone);
  EXPECT_FALSE(w().mirror->wants_draw());
  for (float yaw : {1.57f, 3.14159f, -1.57f, 0.0f, 0.29f}) {
    act("rotate");
    w().preview(*phone);
    EXPECT_TRUE(w().mirror->wants_draw());
    w().mirror->mark_drawn();
    const engine::vec3 ahead = w().model->transform.basis * engine::vec3(0, 0, 1);
    // Compared as angles because atan2 may return either sign close to half a turn; a plain
    // difference could then be off by a full turn although the figure faces the right way.
    EXPECT_NEAR(engine::angle_difference(std::atan2(ahead.x, ahead.z), yaw), 0.0f, 1e-4f) << yaw;
  }
  act("zoom");
  w().preview(*phone);
  EXPECT_NEAR(w().camera->size, 0.84f, 1e-6f);
  EXPECT_NEAR(w().camera->transform.origin.y, 1.48f, 1e-6f);
  EXPECT_TRUE(has(texts(draw()), "В полный рост"));
  act("jacket");
  // Clears what the zoom left pending, so that a request after preview() can come only from the
  // new jacket.
  w().mirror->mark_drawn();
  w().preview(*phone);
  EXPECT_TRUE(w().mirror->wants_draw()) << "a new outfit";
  EXPECT_EQ(wardrobe::code(*w().model), wardrobe::code(*avatar));

  // Leaving the page frees the mirror and forgets the turn and the zoom.
  phone->trigger("page27");
  EXPECT_EQ(phone->page, 27);
  EXPECT_EQ(w().mirror, nullptr);
  EXPECT_EQ(w().angle, 0);
  EXPECT_FALSE(w().close_up);
  phone->trigger("back");
  EXPECT_EQ(phone->page, 2);
  EXPECT_EQ(w().mirror, nullptr) << "the phone is closed: no mirror is made";
}

TEST_F(Pages, ThePhoneRoutesTheWardrobesActions) {
  phone->open_page(27);
  phone->trigger("save1");
  EXPECT_EQ(w().slots[1], 2174);
  // The slot was filled by the tap before, so the same action now asks instead of storing.
  phone->trigger("save1");
  EXPECT_EQ(w().replace, 1);
  phone->trigger("page2");  // leaving the page drops the pending overwrite and the hint
  EXPECT_EQ(w().replace, -1);
  EXPECT_EQ(phone->hint, "");
  phone->trigger("save0");  // not on page 27
  EXPECT_EQ(w().slots[0], -1);
  phone->trigger("hair");
  EXPECT_EQ(avatar->hairstyle, 3);
  phone->trigger("page11");
  phone->trigger("back");
  EXPECT_EQ(phone->page, 2);
  // A page action needs a plain number of an existing page. Nothing here may change the page, not
  // even the two that begin with the valid "page2".
  for (const char* odd : {"page", "page29", "page-2", "page2x", "page 2"}) phone->trigger(odd);
  EXPECT_EQ(phone->page, 2);
  EXPECT_TRUE(phone->hits.empty());
}

}  // namespace
