// The host's account store: every player's account in one SQLite file.
//
// Rules every caller relies on:
// - The file is opened in WAL mode with full syncs and held with an exclusive lock for the host's
//   whole run, so a second host on the same folder is refused instead of writing beside it.
// - A file that is not ours, is damaged, comes from a newer host or is locked gives one clear
//   message and is left exactly as it was: nothing here ever deletes, truncates or re-creates an
//   existing file. Only a missing (or empty) file becomes a fresh store.
// - The schema carries its version in `PRAGMA user_version` and our mark in `application_id`;
//   `MIGRATIONS` brings an older store forward one version at a time, each step in one transaction.
// - Every change runs in one transaction (`change`) that is committed before it returns true: a
//   caller sends its reply only after that, so an acknowledged change survives a crash of the host.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace city_host {

// One account as the host hands it out.
struct Account {
  int64_t id = 0;
  std::string name;
  std::string career;  // the last career record (JSON array text), "" before the first
  int rate = 0;        // preferred frame rate 20, 30 or 60; 0 none chosen
  // The salted SHA-256 of the owner's secret (account_gate), in hexadecimal; both empty for an
  // account made before secrets, which gets its secret at its next claim.
  std::string secret_salt, secret_hash;
};

// One wallet of an account: the device store or the profile store.
struct Wallet {
  int64_t coins = 0;
  int64_t owned = 0;  // a bit per good
  int64_t decor = 0;  // mask of the decor items standing in the loft
  int64_t design = 0;
  int64_t jobs = 0;
  int64_t daily = 0;
  int64_t day = 0;  // the day `daily` counts
  int64_t tours = 0;
  int64_t revision = 0;
};

// Both wallets of an account and the account's copy of its device wallet (revision 0: none yet).
struct Wallets {
  Wallet device, profile, copy;
};

class account_store {
 public:
  static constexpr int32_t APPLICATION_ID = 0x43495459;  // "CITY"
  // SQL that brings a store of version i to version i + 1; the store's version is their count.
  static const std::vector<std::string_view> MIGRATIONS;
  static int version() { return static_cast<int>(MIGRATIONS.size()); }
  static constexpr std::array<std::string_view, 2> STORES{"device", "profile"};
  static constexpr size_t NAME_MAX_BYTES = 256;

  // One statement inside a change: bind, step, read.
  class statement {
   public:
    statement(sqlite3* db, std::string_view sql);
    ~statement();
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    statement& bind(int index, int64_t value);
    statement& bind(int index, std::string_view value);
    // true while a row is there; false at the end or on an error (`failed` tells which).
    bool step();
    bool failed() const { return failed_; }
    int64_t integer(int column) const;
    std::string text(int column) const;

   private:
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
  };

  // What a change's body may do: statements on the open transaction.
  class transaction {
   public:
    explicit transaction(sqlite3* db) : db_(db) {}
    statement prepare(std::string_view sql) const { return statement(db_, sql); }
    // Runs statements with no result rows (one or several); false on any failure.
    bool run(std::string_view sql) const;

   private:
    sqlite3* db_;
  };

  // The store at `path`, or null with `error` set to one line for the player.
  static std::unique_ptr<account_store> open(const std::string& path, std::string& error);
  ~account_store();
  account_store(const account_store&) = delete;
  account_store& operator=(const account_store&) = delete;

  // One change in one transaction: committed when `body` answers true and the commit succeeds
  // (then true), otherwise rolled back (false, and `last_error` says why).
  bool change(const std::function<bool(transaction&)>& body);
  // A read outside any change.
  bool read(const std::function<bool(transaction&)>& body);

  // The account of a name, made (in its own change) on first use, without a secret; nullopt when
  // the store fails. Players reach their accounts through `account_gate`, which makes them with one.
  std::optional<Account> account(std::string_view name);
  // A new account with its secret's salt and hash, in one change; nullopt when the name is taken
  // or the store fails.
  std::optional<Account> create(std::string_view name, std::string_view salt, std::string_view hash);
  // Gives an account made before secrets its secret; false when it has one already or the store fails.
  bool set_secret(int64_t id, std::string_view salt, std::string_view hash);
  // The account of a name if it exists (nothing is made).
  std::optional<Account> find(std::string_view name);
  std::optional<Account> load(int64_t id);
  bool set_career(int64_t id, std::string_view record);
  bool set_rate(int64_t id, int rate);
  std::optional<Wallet> wallet(int64_t id, std::string_view store);
  // Reads both wallets and the copy, lets `edit` change them and writes them back, all in one
  // change: false (and nothing written) when `edit` refuses or the store fails.
  bool change_wallets(int64_t id, const std::function<bool(Wallets&)>& edit);
  // Up to `count` titles of the account's music library from position `from`.
  std::vector<std::string> songs(int64_t id, int64_t from, int64_t count);
  // Appends a title to the account's library.
  bool add_song(int64_t id, std::string_view title);

  const std::string& path() const { return path_; }
  const std::string& last_error() const { return last_error_; }

 private:
  account_store(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool exec(std::string_view sql);

  sqlite3* db_;
  std::string path_;
  std::string last_error_;
};

}  // namespace city_host
