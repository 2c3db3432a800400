/*
 * Opens account stores on real files and checks the schema they get, the files they turn down, the
 * lock between two hosts and the wholeness of changes. Most results are read back from outside the
 * store: through a plain SQLite connection, as raw bytes, or by opening the store again. A store
 * holds its file while it is open, so tests close it, by ending a block, before anything else
 * looks at the file. Leftovers of an earlier run are removed first where a test needs a fresh
 * file.
 */
#include "host/account_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "engine/data/file.h"

#include "support/scratch.h"

namespace {

using city_host::account_store;

// The marker keeps a file that cannot be read apart from an empty one when contents are compared
// before and after.
std::string read_bytes(const std::string& path) {
  const std::optional<std::vector<uint8_t>> bytes = engine::read_whole_file(path, 1u << 24);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(unreadable)");
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Runs SQL on a file with the plain SQLite API, as another program would.
std::string outside(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    // Values in a row are joined with "|" and each row ends in ";", so two rows of one column give
    // "a;b;" and one row of two gives "a|b;". SQL errors are not reported: the result is whatever
    // rows came before, and the comparison in the test then fails.
    sqlite3_exec(
        db, sql.c_str(),
        [](void* o, int n, char** values, char**) {
          auto* text = static_cast<std::string*>(o);
          for (int i = 0; i < n; ++i) *text += (values[i] != nullptr ? values[i] : "NULL") + std::string(i + 1 < n ? "|" : ";");
          return 0;
        },
        &out, nullptr);
  }
  // Also runs when the open failed, since SQLite still hands back a handle that has to be
  // released.
  sqlite3_close(db);
  return out;
}

// The schema a fresh store is made with: tables, their columns in order, the version and our mark.
TEST(AccountStore, FreshStoreHasTheCurrentSchema) {
  const std::string path = test::scratch_dir() + "/accounts.db";
  std::filesystem::remove(path);
  std::string error;
  { ASSERT_NE(account_store::open(path, error), nullptr) << error; }

  struct Table {
    const char* name;
    const char* columns;
  };
  const Table tables[] = {
      {"accounts", "id,name,created,career,rate,venue_badge,secret_salt,secret_hash"},
      {"race_records", "account,event,record"},
      {"songs", "account,position,song"},
      {"wallet_copies", "account,coins,owned,decor,design,jobs,daily,day,tours,revision"},
      {"wallets", "account,store,coins,owned,decor,design,jobs,daily,day,tours,revision"},
  };
  EXPECT_EQ(outside(path, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            "accounts;race_records;songs;wallet_copies;wallets;");
  for (const Table& t : tables) {
    // group_concat joins the names with commas, which makes the order of the columns part of the
    // check; the ";" added below is the row end that outside() writes.
    std::string columns = outside(path, std::string("SELECT group_concat(name) FROM pragma_table_info('") + t.name + "')");
    EXPECT_EQ(columns, std::string(t.columns) + ";") << t.name;
  }
  EXPECT_EQ(outside(path, "PRAGMA user_version"), std::to_string(account_store::version()) + ";");
  EXPECT_EQ(outside(path, "PRAGMA application_id"), std::to_string(account_store::APPLICATION_ID) + ";");
  // WAL mode is recorded in the database file, so a new connection reports what the store set.
  EXPECT_EQ(outside(path, "PRAGMA journal_mode"), "wal;");
}

// Files that must not be used: each gives one line that names the file, and keeps every byte.
TEST(AccountStore, RefusesFilesItMustNotTouch) {
  const std::string dir = test::scratch_dir();
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* says;
  };
  // The SQLite magic is 16 bytes with its closing zero, so the truncated header is built with an
  // explicit length; taken as a plain C string it would lose that byte.
  const std::vector<Case> cases = {
      {"garbage", [](const std::string& p) { write_bytes(p, std::string(8192, 'z')); }, "is damaged"},
      {"truncated header",
       [](const std::string& p) { write_bytes(p, std::string("SQLite format 3\0", 16) + std::string(90, '\x7f')); },
       "is damaged"},
      {"a torn page",
       [](const std::string& p) {
         // Carries our application id and a known version, so that neither of those checks can
         // turn the file down and the damage itself has to be noticed.
         outside(p, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('keep'); PRAGMA application_id=" +
                        std::to_string(account_store::APPLICATION_ID) + "; PRAGMA user_version=1;");
         std::string bytes = read_bytes(p);
         // With 4096-byte pages the second page starts at this offset. Eight bytes replace eight,
         // so the file keeps its size and just the page header is spoiled.
         bytes.replace(4096, 8, "torn pag");  // the header of the table's page
         write_bytes(p, bytes);
       },
       "is damaged"},
      {"another program's database",
       [](const std::string& p) { outside(p, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('keep');"); },
       "is not an account store"},
      {"a newer schema",
       [](const std::string& p) {
         // The application id is ours and the version is far ahead, so the file must be refused
         // for its version and not as a stranger's.
         outside(p, "CREATE TABLE accounts(id INTEGER); PRAGMA application_id=" +
                        std::to_string(account_store::APPLICATION_ID) + "; PRAGMA user_version=99;");
       },
       "newer city-host"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + std::string(c.what) + ".db";
    std::filesystem::remove(path);
    c.make(path);
    // Taken after the file is made and before the open; together with the last check it shows that
    // a refused open writes nothing, not even a migration or a change of journal mode.
    const std::string before = read_bytes(path);
    std::string error;
    EXPECT_EQ(account_store::open(path, error), nullptr) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(path), std::string::npos) << c.what;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    EXPECT_EQ(read_bytes(path), before) << c.what << " was changed";
  }
}

TEST(AccountStore, ASecondHostOnTheSameFileIsRefusedAsLocked) {
  const std::string path = test::scratch_dir() + "/accounts.db";
  std::filesystem::remove(path);
  std::string error;
  // Stays alive to the end of the test, which is what makes the second open fail. That attempt
  // must not disturb it: a write through it still succeeds afterwards.
  std::unique_ptr<account_store> first = account_store::open(path, error);
  ASSERT_NE(first, nullptr) << error;
  ASSERT_TRUE(first->account("Вера"));
  EXPECT_EQ(account_store::open(path, error), nullptr);
  EXPECT_NE(error.find("in use by another program"), std::string::npos) << error;
  // The first host goes on writing.
  EXPECT_TRUE(first->set_rate(first->account("Вера")->id, 60));
}

// A change is all or nothing, and what was committed is there after the store is opened again.
TEST(AccountStore, ChangesAreWholeAndLast) {
  const std::string path = test::scratch_dir() + "/accounts.db";
  std::filesystem::remove(path);
  std::string error;
  // Declared outside the block because the account is looked up by it again after the store has
  // been closed and reopened.
  int64_t id = 0;
  {
    std::unique_ptr<account_store> store = account_store::open(path, error);
    ASSERT_NE(store, nullptr) << error;
    const std::optional<city_host::Account> a = store->account("Вера");
    ASSERT_TRUE(a);
    id = a->id;
    struct Case {
      const char* what;
      std::function<bool(account_store::transaction&)> body;
      bool committed;
    };
    // They run in order on one store. The first commits 650 coins and owned 1; the later ones
    // write 1 and 2 coins before they fail, so finding 650 at the end proves that those writes
    // were undone.
    const std::vector<Case> cases = {
        {"two updates", [&](account_store::transaction& t) {
           return t.run("UPDATE wallets SET coins = 650 WHERE store = 'device'") &&
                  t.run("UPDATE wallets SET owned = 1 WHERE store = 'device'");
         }, true},
        {"body gives up after a write", [&](account_store::transaction& t) {
           // The statement itself succeeds and its result is ignored; returning false is enough to
           // roll it back.
           t.run("UPDATE wallets SET coins = 1 WHERE store = 'device'");
           return false;
         }, false},
        {"a failing statement after a write", [&](account_store::transaction& t) {
           // The negative amount breaks the table's CHECK, so the second run() gives false, the
           // body passes that on, and the first update is undone with it.
           return t.run("UPDATE wallets SET coins = 2 WHERE store = 'device'") &&
                  t.run("UPDATE wallets SET coins = -5 WHERE store = 'profile'");  // CHECK(coins >= 0)
         }, false},
        {"a rate outside 20, 30, 60", [&](account_store::transaction& t) {
           return t.run("UPDATE accounts SET rate = 45");
         }, false},
    };
    for (const Case& c : cases) EXPECT_EQ(store->change(c.body), c.committed) << c.what;
    // An update that matches no row counts as a failure, so a wrong id does not pass for success.
    EXPECT_FALSE(store->set_rate(id + 100, 30)) << "no such account";
    EXPECT_TRUE(store->set_career(id, "[12,3,[],-480,-690,false]"));
  }
  std::unique_ptr<account_store> again = account_store::open(path, error);
  ASSERT_NE(again, nullptr) << error;
  const std::optional<city_host::Wallet> device = again->wallet(id, "device");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->coins, 650);
  EXPECT_EQ(device->owned, 1);
  EXPECT_EQ(again->wallet(id, "profile")->coins, 0);
  EXPECT_EQ(again->load(id)->career, "[12,3,[],-480,-690,false]");
  // Still the rate of a new account: the refused 45 left no trace, and neither did the 30 meant
  // for an id that does not exist.
  EXPECT_EQ(again->load(id)->rate, 0);
  // account() gives back the existing account for a known name, while find() just looks and leaves
  // the store as it is.
  EXPECT_EQ(again->account("Вера")->id, id) << "the same name is the same account";
  EXPECT_FALSE(again->find("Пётр")) << "looking a name up makes no account";
}

// An empty file (a first start that stopped before its first write) becomes a fresh store.
TEST(AccountStore, AnEmptyFileBecomesAFreshStore) {
  const std::string dir = test::scratch_dir();
  const std::string empty = dir + "/empty.db";
  // Zero bytes hold neither a header nor an application id, yet this must not be taken for damage
  // or for another program's file.
  write_bytes(empty, "");
  std::string error;
  { EXPECT_NE(account_store::open(empty, error), nullptr) << error; }
  EXPECT_EQ(outside(empty, "PRAGMA user_version"), std::to_string(account_store::version()) + ";");
}

}  // namespace
