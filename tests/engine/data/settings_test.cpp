#include "engine/data/settings.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

// The real files, except for the operations a test chooses to fail; it keeps the order of what
// was asked of it.
class FailingStorage final : public SettingsStorage {
 public:
  bool fail_write = false;
  bool fail_rename = false;
  bool fail_sync = false;
  std::vector<std::string> removed;
  std::vector<std::string> asked;

  std::optional<std::string> read(const std::string& path) override { return disk_storage().read(path); }
  bool write_synced(const std::string& path, std::string_view text, std::string& why) override {
    asked.push_back("write " + path);
    if (!fail_write) return disk_storage().write_synced(path, text, why);
    // Half a file reaches the disk before the failure.
    disk_storage().write_synced(path, text.substr(0, text.size() / 2), why);
    why = "No space left on device";
    return false;
  }
  bool rename(const std::string& from, const std::string& to, std::string& why) override {
    asked.push_back("rename " + from + " " + to);
    if (!fail_rename) return disk_storage().rename(from, to, why);
    why = "Read-only file system";
    return false;
  }
  bool sync_folder(const std::string& dir, std::string& why) override {
    asked.push_back("sync " + dir);
    if (!fail_sync) return disk_storage().sync_folder(dir, why);
    why = "Input/output error";
    return false;
  }
  bool remove(const std::string& path) override {
    removed.push_back(path);
    return disk_storage().remove(path);
  }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

class SettingsFile : public ::testing::Test {
 protected:
  const std::string dir = test::scratch_dir();
  const std::string path = Settings::path_in(dir, "settings_test.cfg");
  void TearDown() override {
    std::remove(path.c_str());
    std::remove((path + ".tmp").c_str());
  }
  static Settings sample() {
    Settings s;
    s.set_bool("graphics", "saver", true);
    s.set_int("hud", "zoom", 122);
    s.set_int("wardrobe", "1", -1);
    s.set("hud", "scale", 0.5);
    s.set_vec2("foot_wide", "gas", 0.25, 1.0);
    return s;
  }
};

TEST_F(SettingsFile, WritesAndReadsTypedValues) {
  const Settings s = sample();
  const SettingsStatus saved = s.save(path);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_FALSE(exists(path + ".tmp"));
  EXPECT_EQ(slurp(path),
            "[foot_wide]\ngas=(0.25, 1)\n\n[graphics]\nsaver=true\n\n[hud]\nscale=0.5\nzoom=122\n\n[wardrobe]\n1=-1\n");

  Settings back;
  const SettingsStatus loaded = back.load(path);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(back.sections(), s.sections());
  EXPECT_EQ(back.get_bool("graphics", "saver"), true);
  EXPECT_EQ(back.get_int("hud", "zoom"), 122);
  EXPECT_EQ(back.get_int("hud", "scale"), 0);  // a real read as an integer truncates
  EXPECT_EQ(back.get_vec2("foot_wide", "gas"), (SettingsVec2{0.25, 1.0}));
  EXPECT_EQ(back.get_bool("hud", "zoom"), std::nullopt);  // another type is not a boolean
  EXPECT_EQ(back.get_vec2("hud", "zoom"), std::nullopt);
  EXPECT_FALSE(back.has_section("foot_hud"));
}

TEST_F(SettingsFile, BrokenFilesFailToLoad) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"zoom=100\n", "line 1: key outside a section"},
      {"[hud]\nzoom\n", "line 2: expected key=value"},
      {"[hud]\nzoom=hundred\n", "line 2: not a boolean"},
      {"[hud]\nzoom=\"100\"\n", "line 2: not a boolean"},
      {"[hud]\nswap=True\n", "line 2: not a boolean"},
      {"[wide]\ngas=(1.2)\n", "line 2: not a boolean"},
      {"[wide]\ngas=(nan, 1)\n", "line 2: not a boolean"},
      {"[wide]\ngas=Object(1, 2)\n", "line 2: not a boolean"},
      {"[h u d]\n", "line 1: bad section name"},
      {"[hud\n", "line 1: bad section name"},
      {"[hud]\nzo om=1\n", "line 2: bad key name"},
  };
  for (const Case& c : cases) {
    Settings s;
    const SettingsStatus status = s.parse(c.text);
    EXPECT_FALSE(status.ok) << c.text;
    EXPECT_NE(status.error.find(c.error), std::string::npos) << c.text << " -> " << status.error;
    EXPECT_TRUE(s.sections().empty()) << c.text;
  }
  Settings s;
  EXPECT_TRUE(s.parse("; comment\n\n[hud]\r\n zoom = 200 \r\n[car]\nwing=false\n").ok);
  EXPECT_EQ(s.get_int("hud", "zoom"), 200);
  EXPECT_EQ(s.get_bool("car", "wing"), false);
  EXPECT_FALSE(s.load(path + ".absent").ok);
  // No file at all is told apart from one that cannot be read (a folder stands in for it).
  EXPECT_TRUE(s.load(path + ".absent").missing);
  const SettingsStatus unreadable = s.load(dir);
  EXPECT_FALSE(unreadable.ok);
  EXPECT_FALSE(unreadable.missing);
}

// The new file is written and synced beside the old one, renamed over it, and then the folder is
// synced, so that a power cut after the save cannot take the new entry back.
TEST_F(SettingsFile, SavingSyncsTheFolderAfterTheRename) {
  FailingStorage storage;
  ASSERT_TRUE(sample().save(path, storage).ok);
  EXPECT_EQ(storage.asked, (std::vector<std::string>{"write " + path + ".tmp", "rename " + path + ".tmp " + path,
                                                     "sync " + dir}));
  // A folder that cannot be synced is a save that did not reach the disk for sure: said, and left
  // to the next save.
  storage.fail_sync = true;
  const SettingsStatus status = sample().save(path, storage);
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.error, "cannot sync the folder " + dir + ": Input/output error");
  storage.fail_sync = false;
  storage.asked.clear();
  ASSERT_TRUE(sample().save("settings_test_here.cfg", storage).ok);
  EXPECT_EQ(storage.asked.back(), "sync .");
  std::remove("settings_test_here.cfg");
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileWholeAndSaysWhy) {
  ASSERT_TRUE(sample().save(path).ok);
  const std::string before = slurp(path);
  Settings changed;
  changed.set_int("hud", "zoom", 80);

  for (const bool rename_fails : {false, true}) {
    FailingStorage storage;
    storage.fail_write = !rename_fails;
    storage.fail_rename = rename_fails;
    const SettingsStatus status = changed.save(path, storage);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, rename_fails ? "cannot replace " + path + ": Read-only file system"
                                         : "cannot write " + path + ".tmp: No space left on device");
    EXPECT_EQ(slurp(path), before) << "rename fails: " << rename_fails;
    EXPECT_FALSE(exists(path + ".tmp"));
    EXPECT_EQ(storage.removed, std::vector<std::string>{path + ".tmp"});
  }
  // The disk's own reason, from the system.
  const SettingsStatus nowhere = changed.save(dir + "/no_such_folder/settings.cfg");
  EXPECT_EQ(nowhere.error, "cannot write " + dir + "/no_such_folder/settings.cfg.tmp: No such file or directory");
  Settings back;
  ASSERT_TRUE(back.load(path).ok);
  EXPECT_EQ(back.get_int("hud", "zoom"), 122);
}

TEST_F(SettingsFile, RefusesNamesAndValuesThatCannotBeWrittenBack) {
  Settings s;
  EXPECT_FALSE(s.set_int("hud]\n[x", "zoom", 1));
  EXPECT_FALSE(s.set_int("hud", "a=b", 1));
  EXPECT_FALSE(s.set_vec2("wide", "gas", NAN, 0));
  EXPECT_FALSE(s.set("hud", "scale", INFINITY));
  EXPECT_TRUE(s.sections().empty());
  s.set("hud", "scale", 2.0);  // a whole real stays a real
  Settings back;
  ASSERT_TRUE(back.parse(s.text()).ok);
  EXPECT_EQ(back.sections(), s.sections());
}

}  // namespace
}  // namespace engine
