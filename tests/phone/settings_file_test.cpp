// The settings file through the game: every section written by the phone's close and read back by
// the next start, the reading rules of each key, the file from before the on-foot profile, broken
// and truncated files, and a save that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "engine/data/settings.h"

namespace {

using city::handset;
using city_test::World;
using engine::Settings;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as empty
// text, just like an empty file, so a test that cares about the difference has to check that the
// file exists.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, closed at the end of this statement, so the file is complete before a
// game reads it. The length of the string counts, so zero bytes are written too.
void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The settings file's lines among the errors (the small test district has no city archive, which
// start-up reports too).
std::vector<std::string> settings_lines(const World& world) {
  std::vector<std::string> lines;
  // Picks out lines by the word "Settings" anywhere in them. If the game's messages were reworded
  // without it, the checks for an empty list would pass without testing anything.
  for (const std::string& e : world.errors) {
    if (e.find("Settings") != std::string::npos) lines.push_back(e);
  }
  return lines;
}

// The path depends only on settings_dir, so two worlds given the same folder share one file. That
// is how the tests play a second start.
std::string file_of(const World& world) {
  return Settings::path_in(world.settings_dir, "city_controls.cfg");
}

// A storage whose writes or renames fail; a failing write leaves half a file behind first.
class FailingStorage final : public engine::SettingsStorage {
 public:
  // With both flags off this behaves as the real disk. Reading, folder sync and remove always go
  // to the disk, so a test can see which files are really left behind.
  bool fail_write = false;
  bool fail_rename = false;
  std::optional<std::string> read(const std::string& path) override {
    return engine::disk_storage().read(path);
  }
  bool write_synced(const std::string& path, std::string_view text, std::string& why) override {
    if (!fail_write) return engine::disk_storage().write_synced(path, text, why);
    // Leaves the first half of the text on the disk, as a full disk might. The reason is set
    // afterwards because the real write may put its own text into why.
    engine::disk_storage().write_synced(path, text.substr(0, text.size() / 2), why);
    why = "No space left on device";
    return false;
  }
  // A failed rename moves nothing: the complete temporary file stays beside the old one until the
  // caller removes it.
  bool rename(const std::string& from, const std::string& to, std::string& why) override {
    if (!fail_rename) return engine::disk_storage().rename(from, to, why);
    why = "Permission denied";
    return false;
  }
  bool sync_folder(const std::string& dir, std::string& why) override { return engine::disk_storage().sync_folder(dir, why); }
  bool remove(const std::string& path) override { return engine::disk_storage().remove(path); }
};

// Gives each setting a value other than its default, so a key that is not written, or not read
// back, shows up as the default in the second world.
TEST(SettingsFile, AValueWrittenThroughCloseIsReadBackByTheNextStartInEverySection) {
  World first;
  {
    city::drive& game = first.start();
    handset& phone = *game.handset;
    game.editor->saved["tall"]["gas"] = {0.25, 0.75};
    // Takes the ends of the allowed range, 0 and 1, which must survive the round trip as well as
    // the values in between.
    game.editor->saved["foot_pad_wide"]["pad"] = {1.0, 0.0};
    game.power.choose_rate(20, game.viewport());
    phone.zoom = 115;
    phone.opacity = 45;
    phone.lift = 22;
    phone.swapped = true;
    phone.analog = false;
    // Belongs to the profile in use, here the driving one. The on-foot profile is filled directly
    // in the next line with zoom, opacity, lift, swapped, analog and its own opacities, so a
    // mix-up of the two sections would show.
    phone.alphas()["gas"] = 55;
    phone.profiles[1] = {87, 65, 33, false, true, {{"drift", 30}, {"phone", 100}}};
    phone.wardrobe.slots = {12, -1, 4499};
    game.person->avatar->dress(3, 2);
    game.person->avatar->comb(1);
    game.person->avatar->customize(4, 2);
    game.motor.enabled = true;
    game.cabin->side_enabled = false;
    game.coupe->tune(game.road_material, 2, 3, true);
    // Plain assignments to the fields do not mark a change. close() writes only when this is set
    // and clears it once the save has worked.
    phone.dirty = true;
    phone.close();
    EXPECT_FALSE(phone.dirty);
    EXPECT_TRUE(settings_lines(first).empty());
  }
  const std::string text = slurp(file_of(first));
  for (const char* section : {"[tall]", "[foot_pad_wide]", "[graphics]", "[hud]", "[foot_hud]", "[opacity]",
                              "[foot_opacity]", "[wardrobe]", "[avatar]", "[car]"}) {
    EXPECT_NE(text.find(section), std::string::npos) << section << " in\n" << text;
  }

  // A new world in the first one's folder stands for the next start. Everything checked from here
  // on can only have come from the file.
  World next;
  next.settings_dir = first.settings_dir;
  city::drive& game = next.start();
  const handset& phone = *game.handset;
  EXPECT_TRUE(settings_lines(next).empty());
  // Exactly the two layouts that were filled: the save must not invent empty ones. The coordinates
  // are fractions that binary holds exactly, so they can be compared for equality.
  EXPECT_EQ(game.editor->saved.size(), 2u);
  EXPECT_EQ(game.editor->saved.at("tall").at("gas"), (engine::SettingsVec2{0.25, 0.75}));
  EXPECT_EQ(game.editor->saved.at("foot_pad_wide").at("pad"), (engine::SettingsVec2{1.0, 0.0}));
  EXPECT_TRUE(game.power.saver);
  EXPECT_FALSE(game.power.high_refresh);
  // The game starts with the driving profile, so phone.zoom and its neighbours are that profile's
  // values, and the on-foot ones have to be read from profiles[1].
  EXPECT_FALSE(phone.on_foot);
  EXPECT_EQ(phone.zoom, 115);
  EXPECT_EQ(phone.opacity, 45);
  EXPECT_EQ(phone.lift, 22);
  EXPECT_TRUE(phone.swapped);
  EXPECT_FALSE(phone.analog);
  EXPECT_EQ(phone.alphas(), (std::map<std::string, int, std::less<>>{{"gas", 55}}));
  const handset::Profile& foot = phone.profiles[1];
  EXPECT_EQ(foot.zoom, 87);
  EXPECT_EQ(foot.opacity, 65);
  EXPECT_EQ(foot.lift, 33);
  EXPECT_FALSE(foot.swapped);
  EXPECT_TRUE(foot.analog);
  EXPECT_EQ(foot.alphas, (std::map<std::string, int, std::less<>>{{"drift", 30}, {"phone", 100}}));
  EXPECT_EQ(phone.wardrobe.slots, (std::array<int, 3>{12, -1, 4499}));
  const city::walker& avatar = *game.person->avatar;
  EXPECT_EQ(avatar.look, 3);
  EXPECT_EQ(avatar.denim_id, 2);
  EXPECT_EQ(avatar.hairstyle, 1);
  EXPECT_EQ(avatar.accessory, 4);
  EXPECT_EQ(avatar.build_id, 2);
  EXPECT_TRUE(game.motor.enabled);
  EXPECT_FALSE(game.cabin->side_enabled);
  EXPECT_EQ(game.coupe->glass_id, 2);
  EXPECT_EQ(game.coupe->light_id, 3);
  EXPECT_TRUE(game.coupe->skirt->visible);
  // The file's controls are the layout's: the driving buttons sit swapped at 115 %.
  EXPECT_LT(game.buttons.at("gas")->position2d.x, game.buttons.at("left")->position2d.x);
}

// Each case writes a small file before the game starts and looks at what the start made of it.
// Values out of range or of the wrong type are bent or dropped key by key; they never make the
// file a broken one, so no error line is allowed.
TEST(SettingsFile, EachKeyIsReadByItsRule) {
  struct Case {
    const char* file;
    std::function<void(const city::drive&)> check;
  };
  const Case cases[] = {
      {"[hud]\nzoom=200\nopacity=10\nlift=-3\n",
       [](const city::drive& g) {
         // Zoom 200 stops at 122, opacity 10 rises to 35 and lift -3 becomes 0.
         EXPECT_EQ(g.handset->zoom, 122);
         EXPECT_EQ(g.handset->opacity, 35);
         EXPECT_EQ(g.handset->lift, 0);
       }},
      // Numbers are clamped as reals, then made whole; another type reads as the default.
      {"[hud]\nzoom=99.9\nopacity=-1e300\nlift=true\n",
       [](const city::drive& g) {
         // 99.9 is cut to 99, not rounded to 100. The value -1e300 shows why clamping comes first:
         // it does not fit an int, so turning it into one before clamping would be undefined.
         EXPECT_EQ(g.handset->zoom, 99);
         EXPECT_EQ(g.handset->opacity, 35);
         EXPECT_EQ(g.handset->lift, 0);
       }},
      {"[opacity]\ngas=10\nview=101\nleft=(1, 2)\n[foot_hud]\n[foot_opacity]\ndrift=50\n",
       [](const city::drive& g) {
         // Single buttons may fade further than the whole set: 10 becomes 25 here, against 35
         // above. 101 becomes 100, and a vector is no opacity, so "left" gets no entry at all.
         EXPECT_EQ(g.handset->alphas(),
                   (std::map<std::string, int, std::less<>>{{"gas", 25}, {"view", 100}}));
         EXPECT_EQ(g.handset->profiles[1].alphas.at("drift"), 50);
       }},
      // Only true counts as true; a missing key reads as its default.
      {"[hud]\nswap=1\nanalog=1\n[car]\nsound=1\n",
       [](const city::drive& g) {
         EXPECT_FALSE(g.handset->swapped);
         // A present key of the wrong type is not the same as a missing one: analog=1 reads as
         // false, while a file without the key can leave the pad on.
         EXPECT_FALSE(g.handset->analog);
         EXPECT_FALSE(g.motor.enabled);
         EXPECT_TRUE(g.cabin->side_enabled);  // no "wing": the mirrors are on
       }},
      {"[car]\nwing=false\nkit=true\nfilm=6\nglow=-1\n",
       [](const city::drive& g) {
         EXPECT_FALSE(g.cabin->side_enabled);
         EXPECT_TRUE(g.coupe->skirt->visible);
         // Wrapping works in both directions: film 6 becomes 6 - 4 = 2, and glow -1 becomes 3.
         EXPECT_EQ(g.coupe->glass_id, 2);  // steps wrap at 4
         EXPECT_EQ(g.coupe->light_id, 3);
       }},
      {"[wardrobe]\n0=4499\n1=4500\n2=-7\n[avatar]\nlook=7\njeans=-1\nhair=-1\n",
       [](const city::drive& g) {
         // 4499 is the last number a slot can hold. 4500 and -7 are not pulled to the nearest end
         // but empty the slot, which -1 stands for.
         EXPECT_EQ(g.handset->wardrobe.slots, (std::array<int, 3>{4499, -1, -1}));
         EXPECT_EQ(g.person->avatar->look, 2);      // wrapped by the figure
         EXPECT_EQ(g.person->avatar->denim_id, 2);  // trousers follow the look
         EXPECT_EQ(g.person->avatar->hairstyle, 3);
       }},
      // Saved places: only 2D vectors within 0..1; buttons placed by hand turn the pad off by default.
      {"[wide]\ngas=(1.2, 0.5)\nbrake=true\ndrift=(0, 1)\npad=(0.5, 0.5)\n",
       [](const city::drive& g) {
         // Of the four keys only "drift" is left: gas lies outside at 1.2, brake is not a vector,
         // and the pad has no place in an arrow layout. The ends 0 and 1 count as inside.
         EXPECT_EQ(g.editor->saved.at("wide").size(), 1u);
         EXPECT_EQ(g.editor->saved.at("wide").at("drift"), (engine::SettingsVec2{0.0, 1.0}));
         EXPECT_FALSE(g.handset->analog);
       }},
      {"[pad_tall]\npad=(0.5, 0.5)\n",
       [](const city::drive& g) {
         EXPECT_EQ(g.editor->saved.at("pad_tall").size(), 1u);
         EXPECT_TRUE(g.handset->analog);  // a pad layout says nothing against the pad
       }},
      {"[graphics]\nhigh_refresh=true\n",
       [](const city::drive& g) {
         EXPECT_TRUE(g.power.high_refresh);
         EXPECT_FALSE(g.power.saver);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    World world;
    put(file_of(world), c.file);
    c.check(world.start());
    EXPECT_TRUE(settings_lines(world).empty());
  }
}

// The missing "foot_hud" section is the sign of an old file. On-foot values are then taken from
// the driving sections, layout by layout, and a layout with an on-foot section of its own keeps
// that. The first save writes the on-foot sections, which ends the borrowing.
TEST(SettingsFile, AFileFromBeforeTheOnFootProfileLendsItTheDrivingSectionsUntilTheFirstWrite) {
  World world;
  put(file_of(world),
      "[hud]\nzoom=115\n[opacity]\ngas=40\n[wide]\ngas=(0.5, 0.5)\n[foot_tall]\ndrift=(0.1, 0.2)\n");
  city::drive& game = world.start();
  const handset::Profile& foot = game.handset->profiles[1];
  EXPECT_EQ(foot.zoom, 115);
  EXPECT_FALSE(foot.analog);  // read from "hud": its arrow layouts hold places
  EXPECT_EQ(foot.alphas.at("gas"), 40);
  EXPECT_EQ(game.editor->saved.at("foot_wide").at("gas"), (engine::SettingsVec2{0.5, 0.5}));
  EXPECT_EQ(game.editor->saved.at("foot_tall").at("drift"), (engine::SettingsVec2{0.1, 0.2}));
  game.handset->dirty = true;
  game.handset->close();
  Settings written;
  ASSERT_TRUE(written.load(file_of(world)).ok);
  EXPECT_TRUE(written.has_section("foot_hud"));
  EXPECT_TRUE(written.has_section("foot_opacity"));

  // With "foot_hud" each layout reads its own section only.
  put(file_of(world), "[foot_hud]\n[wide]\ngas=(0.5, 0.5)\n");
  // Reads again in the running game. The bare header "[foot_hud]" is enough to end the borrowing,
  // so "wide" no longer fills "foot_wide". The pad default follows each profile's own layouts: on
  // for walking, off for driving, where gas was placed by hand.
  game.handset->read_settings();
  EXPECT_EQ(game.editor->saved.count("foot_wide"), 0u);
  EXPECT_TRUE(game.handset->profiles[1].analog);
  EXPECT_FALSE(game.handset->profiles[0].analog);
}

TEST(SettingsFile, ABrokenOrTruncatedFileKeepsTheDefaultsWithOneLineAndIsLeftAlone) {
  World world;
  const std::string path = file_of(world);
  // Even "zoom=1" without a line end is refused, since it could be the start of 115. The binary
  // sample is given its length of 10 because the text would otherwise end at its first zero byte.
  const std::vector<std::string> broken = {
      "[hud]\nzoom=1",    "[hud]\nzoom=",       "[hu",
      "zoom=100\n",       "[hud]\nswap=True\n", std::string("\x89PNG\r\n\x1a\n\0\0", 10),
      "[wide]\ngas=(0.5,"};
  for (size_t i = 0; i < broken.size(); ++i) {
    // A new world for each file gives an empty error list and untouched defaults, while the shared
    // folder supplies the broken file.
    World game_world;
    game_world.settings_dir = world.settings_dir;
    put(path, broken[i]);
    city::drive& game = game_world.start();
    const std::vector<std::string> lines = settings_lines(game_world);
    // An assertion, not an expectation, because the next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u) << i;
    EXPECT_EQ(lines[0].find("Settings file not used"), 0u) << lines[0];
    EXPECT_EQ(game.handset->zoom, 100) << i;
    EXPECT_TRUE(game.handset->analog) << i;
    // Closing without a change leaves the file as it was.
    game.handset->close();
    EXPECT_EQ(slurp(path), broken[i]) << i;
  }

  // Every cut of a real file is refused in one line with the defaults kept, except a cut right after
  // a line end: that reads as a shorter file whose values are all whole.
  {
    World writer;
    writer.settings_dir = world.settings_dir;
    city::drive& game = writer.start();
    game.handset->zoom = 108;
    game.editor->saved["tall"]["gas"] = {0.125, 0.5};
    game.handset->dirty = true;
    game.handset->close();
    const std::string whole = slurp(path);
    ASSERT_FALSE(whole.empty());
    // Tries each length from one byte to one short of the whole. whole[n - 1] is the last byte
    // kept, so the file counts as readable exactly when the cut falls behind a line end.
    for (size_t n = 1; n < whole.size(); ++n) {
      put(path, whole.substr(0, n));
      // The same game reads every cut, so the values left by the previous one must go first: fresh
      // profiles, the driving one put back in use, and no old errors. Without this a zoom of 108
      // from a good cut would look like a fault of the next refused one.
      game.handset->profiles = {};
      game.handset->use_controls(false);
      writer.errors.clear();
      const bool read = game.handset->read_settings();
      EXPECT_EQ(read, whole[n - 1] == '\n') << n;
      EXPECT_EQ(settings_lines(writer).size(), read ? 0u : 1u) << n;
      // Zoom is checked only after a refusal, since a cut that is accepted may already contain
      // zoom=108.
      if (!read) {
        EXPECT_EQ(game.handset->zoom, 100) << n;
      }
    }
  }

  // A change is written over the broken file.
  World last;
  last.settings_dir = world.settings_dir;
  put(path, "[hu");
  city::drive& game = last.start();
  // Refusing the file at the start must not block saving. Once something is changed, the close
  // replaces the broken text with a file that loads again.
  game.handset->lift = 11;
  game.handset->dirty = true;
  game.handset->close();
  Settings written;
  ASSERT_TRUE(written.load(path).ok);
  EXPECT_EQ(written.get_int("hud", "lift"), 11);
}

// A first start has no file, and that must not be reported like a broken one: same defaults, but
// no error line.
TEST(SettingsFile, NoFileIsNoFault) {
  World world;
  city::drive& game = world.start();
  EXPECT_TRUE(settings_lines(world).empty());
  EXPECT_EQ(game.handset->zoom, 100);
  EXPECT_TRUE(game.handset->analog);
  game.handset->close();
  EXPECT_FALSE(std::filesystem::exists(file_of(world)));  // nothing changed, nothing written
}

// The file says 115 and the zoom stays at 100, so nothing was read. The change flag is then set by
// hand to show that even a pending change is not written in this mode.
TEST(SettingsFile, TheLiveMapTabNeitherReadsNorWritesIt) {
  World world;
  const std::string kept = "[hud]\nzoom=115\n";
  put(file_of(world), kept);
  city::drive& game = world.start({"--arrival", "--map-tab", "--live-city"});
  ASSERT_TRUE(game.survey_only);
  EXPECT_EQ(game.handset->zoom, 100);
  game.handset->dirty = true;
  game.handset->close();
  EXPECT_EQ(slurp(file_of(world)), kept);
}

TEST(SettingsFile, AFailedWriteKeepsTheOldFileWholeAndTriesAgainAtTheNextClose) {
  World world;
  const std::string path = file_of(world);
  const std::string before = "[hud]\nzoom=115\n";
  put(path, before);
  city::drive& game = world.start();
  handset& phone = *game.handset;
  // Shows that the old file was really read. Otherwise finding it unchanged later would say
  // little.
  ASSERT_EQ(phone.zoom, 115);
  FailingStorage storage;
  // Swapped in after the start, so loading used the real disk and only the saves below can fail.
  phone.settings.storage = &storage;
  phone.zoom = 80;
  // The first round fails the write and leaves half a temporary file; the second fails the rename
  // and leaves a complete one. Both must end alike: the old file untouched, the temporary one gone
  // and one error line.
  for (const bool rename_fails : {false, true}) {
    storage.fail_write = !rename_fails;
    storage.fail_rename = rename_fails;
    world.errors.clear();
    phone.dirty = true;
    phone.close();
    // The flag must survive a failed save, because it is the only thing that makes the next close
    // try again.
    EXPECT_TRUE(phone.dirty) << rename_fails;
    EXPECT_EQ(slurp(path), before) << rename_fails;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << rename_fails;
    const std::vector<std::string> lines = settings_lines(world);
    ASSERT_EQ(lines.size(), 1u) << rename_fails;
    EXPECT_EQ(lines[0].find("Settings not saved"), 0u) << lines[0];
    // The system's reason closes the line.
    const std::string reason = rename_fails ? ": Permission denied" : ": No space left on device";
    // Compares the end of the line with the reason, so the words in the middle are free to change.
    EXPECT_EQ(lines[0].substr(lines[0].size() - reason.size()), reason) << lines[0];
  }
  storage.fail_write = storage.fail_rename = false;
  phone.close();  // still dirty: this close writes
  EXPECT_FALSE(phone.dirty);
  Settings written;
  ASSERT_TRUE(written.load(path).ok);
  // The zoom of 80 was set before both failures and reaches the file now, so no change was lost on
  // the way.
  EXPECT_EQ(written.get_int("hud", "zoom"), 80);
}

}  // namespace
