/*
 * Keeps accounts, their wallets and their songs in one SQLite file that a single connection holds
 * locked. open() checks the file, brings its schema up step by step and takes the lock before it
 * hands out a store. After that, writes run as a body inside change(), which commits when the body
 * returns true and rolls back when it returns false, while lookups go through read(). Bodies work
 * with prepared statements that remember their first failure, so a chain of binds and a step needs
 * just one look at failed() at the end.
 */
#include "host/account_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace city_host {

// Version 1: accounts with their career record, preferred rate and venue badge; both wallets
// (coins, owned goods, decor, design, job counts, trips, revision); the music library; race records.
const std::vector<std::string_view> account_store::MIGRATIONS{
    R"sql(
CREATE TABLE accounts(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  created INTEGER NOT NULL,
  career TEXT NOT NULL DEFAULT '',
  rate INTEGER NOT NULL DEFAULT 0 CHECK(rate IN (0, 20, 30, 60)),
  venue_badge INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE wallets(
  account INTEGER NOT NULL REFERENCES accounts(id),
  store TEXT NOT NULL CHECK(store IN ('device', 'profile')),
  coins INTEGER NOT NULL DEFAULT 0 CHECK(coins >= 0),
  owned INTEGER NOT NULL DEFAULT 0,
  decor INTEGER NOT NULL DEFAULT 0,
  design INTEGER NOT NULL DEFAULT 0,
  jobs INTEGER NOT NULL DEFAULT 0,
  daily INTEGER NOT NULL DEFAULT 0,
  day INTEGER NOT NULL DEFAULT 0,
  tours INTEGER NOT NULL DEFAULT 0,
  revision INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(account, store)
);
CREATE TABLE songs(
  account INTEGER NOT NULL REFERENCES accounts(id),
  position INTEGER NOT NULL,
  song TEXT NOT NULL,
  PRIMARY KEY(account, position)
);
CREATE TABLE race_records(
  account INTEGER NOT NULL REFERENCES accounts(id),
  event TEXT NOT NULL,
  record TEXT NOT NULL,
  PRIMARY KEY(account, event)
);
)sql",
    // Version 2: the salted hash of each owner's secret. Accounts made before stay without one
    // (NULL) until their next claim hands them theirs.
    R"sql(
ALTER TABLE accounts ADD COLUMN secret_salt TEXT;
ALTER TABLE accounts ADD COLUMN secret_hash TEXT;
)sql",
    // Version 3: the account's copy of its device wallet (sync's "upload" and "download"); a row
    // with revision 0 is no copy yet.
    R"sql(
CREATE TABLE wallet_copies(
  account INTEGER PRIMARY KEY REFERENCES accounts(id),
  coins INTEGER NOT NULL DEFAULT 0 CHECK(coins >= 0),
  owned INTEGER NOT NULL DEFAULT 0,
  decor INTEGER NOT NULL DEFAULT 0,
  design INTEGER NOT NULL DEFAULT 0,
  jobs INTEGER NOT NULL DEFAULT 0,
  daily INTEGER NOT NULL DEFAULT 0,
  day INTEGER NOT NULL DEFAULT 0,
  tours INTEGER NOT NULL DEFAULT 0,
  revision INTEGER NOT NULL DEFAULT 0
);
)sql",
};

// ---- statements ---------------------------------------------------------------------------------

account_store::statement::statement(sqlite3* db, std::string_view sql) {
  // The length is passed along, so the view needs no closing zero. Only the first statement of the
  // text is compiled; scripts of several go through transaction::run().
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    failed_ = true;
  }
}

// sqlite3_close() refuses a connection that still has open statements, so each one must be gone
// before the store is.
account_store::statement::~statement() { sqlite3_finalize(stmt_); }

// Parameters count from 1, while the columns read back count from 0. A failed bind is remembered
// and makes step() refuse to run.
account_store::statement& account_store::statement::bind(int index, int64_t value) {
  if (stmt_ == nullptr || sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) failed_ = true;
  return *this;
}

// SQLITE_TRANSIENT makes SQLite take its own copy, so the view may end before the statement runs.
account_store::statement& account_store::statement::bind(int index, std::string_view value) {
  if (stmt_ == nullptr ||
      sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    failed_ = true;
  }
  return *this;
}

// True means a row is ready to read. False means either the end or a failure, so callers ask
// failed() before they trust an empty result.
bool account_store::statement::step() {
  if (stmt_ == nullptr || failed_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) failed_ = true;
  return false;
}

int64_t account_store::statement::integer(int column) const {
  return stmt_ != nullptr ? sqlite3_column_int64(stmt_, column) : 0;
}

std::string account_store::statement::text(int column) const {
  if (stmt_ == nullptr) return {};
  // The text is fetched before its byte count, because fetching may convert the value and change
  // its length. Using the count keeps zero bytes inside the text; NULL becomes "".
  const unsigned char* t = sqlite3_column_text(stmt_, column);
  const int n = sqlite3_column_bytes(stmt_, column);
  return t != nullptr ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
}

bool account_store::transaction::run(std::string_view sql) const {
  // Several statements at once (a migration step), so through sqlite3_exec.
  const std::string text(sql);
  // sqlite3_exec stops at the first statement that fails. What ran before it is undone by the
  // rollback in change(), so the body has to pass the false on.
  return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// ---- opening ------------------------------------------------------------------------------------

namespace {

// The first row's integer of a pragma, or the SQLite result code that stopped it (negative).
int64_t pragma_value(sqlite3* db, const char* sql) {
  // Result codes come back negated: SQLITE_BUSY (5) gives -5, which open() turns into 5 again for
  // refusal(). A statement that gives no row counts as 0.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  int64_t value = 0;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      value = sqlite3_column_int64(stmt, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_OK ? value : -static_cast<int64_t>(rc);
}

// An empty string stands for no row, a NULL or a failure alike; callers compare with the one
// answer they accept.
std::string pragma_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(stmt, 0);
    if (t != nullptr) out = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(stmt);
  return out;
}

// The one line for a store that cannot be used, by what SQLite answered.
std::string refusal(const std::string& path, int rc, sqlite3* db) {
  // sqlite3_open_v2 leaves no handle when it cannot allocate one, and then only the code can
  // supply the text.
  const std::string why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // Extended codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
  // & 0xff is 5, SQLITE_BUSY.
  const int primary = rc & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    return "the account store " + path + " is in use by another program (" + why +
           "); stop it first. The file is left as it is.";
  }
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    return "the account store " + path + " is damaged (" + why +
           "); restore it from a copy or move it away. The file is left as it is.";
  }
  return "the account store " + path + " cannot be opened (" + why + "). The file is left as it is.";
}

}  // namespace

// Gives the store, or null with one line in error. The checks of identity, version and damage
// stand before the switch to WAL and the migrations, so a file they turn down has not been
// converted.
std::unique_ptr<account_store> account_store::open(const std::string& path, std::string& error) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    error = "the account store " + path + " is not a file. It is left as it is.";
    return nullptr;
  }
  sqlite3* db = nullptr;
  // SQLITE_OPEN_CREATE is given only when stat() found nothing. stat() follows a symbolic link,
  // but SQLITE_OPEN_NOFOLLOW makes SQLite refuse one.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | (exists ? 0 : SQLITE_OPEN_CREATE);
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // The message is read from the handle before the close. A failed open usually leaves a handle
  // too, and it has to be closed as well.
  const auto fail = [&](int code) {
    error = refusal(path, code, db);
    sqlite3_close(db);
    return nullptr;
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_extended_result_codes(db, 1);
  // A lock held by another program is waited for up to 500 ms before SQLite answers SQLITE_BUSY.
  sqlite3_busy_timeout(db, 500);
  // One host per store: the lock is taken by the first transaction below and kept until exit.
  if (const int64_t v = pragma_value(db, "PRAGMA locking_mode=EXCLUSIVE"); v < 0) return fail(static_cast<int>(-v));

  const int64_t app = pragma_value(db, "PRAGMA application_id");
  if (app < 0) return fail(static_cast<int>(-app));
  const int64_t user_version = pragma_value(db, "PRAGMA user_version");
  if (user_version < 0) return fail(static_cast<int>(-user_version));
  const int64_t tables = pragma_value(db, "SELECT count(*) FROM sqlite_master");
  if (tables < 0) return fail(static_cast<int>(-tables));
  // Only a file with no id, no version and no schema entries is taken as new. Another program's
  // database may well have id 0, but its tables keep it from being claimed here.
  const bool fresh = app == 0 && user_version == 0 && tables == 0;
  if (!fresh && app != APPLICATION_ID) {
    error = "the file " + path + " is not an account store of city-host. It is left as it is.";
    sqlite3_close(db);
    return nullptr;
  }
  if (user_version > version()) {
    error = "the account store " + path + " was written by a newer city-host (schema " +
            std::to_string(user_version) + ", this one knows " + std::to_string(version()) +
            "). The file is left as it is.";
    sqlite3_close(db);
    return nullptr;
  }
  if (!fresh) {
    std::string check = pragma_text(db, "PRAGMA quick_check");
    std::replace(check.begin(), check.end(), '\n', ' ');  // one line
    if (check != "ok") {
      // A check that could not run because of a lock also gives no "ok"; it must be told as busy,
      // not as damage.
      const int code = sqlite3_errcode(db);
      if ((code & 0xff) == SQLITE_BUSY) return fail(code);
      error = "the account store " + path + " is damaged (" + (check.empty() ? sqlite3_errmsg(db) : check) +
              "); restore it from a copy or move it away. The file is left as it is.";
      sqlite3_close(db);
      return nullptr;
    }
  }
  if (pragma_text(db, "PRAGMA journal_mode=WAL") != "wal") return fail(sqlite3_errcode(db));
  // In WAL mode FULL syncs the log at each commit, so a committed change outlasts a power cut;
  // NORMAL could lose the latest ones.
  if (const int64_t v = pragma_value(db, "PRAGMA synchronous=FULL"); v < 0) return fail(static_cast<int>(-v));
  if (const int64_t v = pragma_value(db, "PRAGMA foreign_keys=ON"); v < 0) return fail(static_cast<int>(-v));

  // From here the store owns the handle and its destructor closes it. The fail() helper must not
  // be used below, or the handle would be closed twice.
  std::unique_ptr<account_store> store(new account_store(db, path));
  // Each step forward in one transaction, with the version it reaches.
  for (int64_t v = user_version; v < version(); ++v) {
    const bool ok = store->change([&](transaction& t) {
      return t.run(MIGRATIONS[static_cast<size_t>(v)]) &&
             t.run("PRAGMA application_id=" + std::to_string(APPLICATION_ID)) &&
             t.run("PRAGMA user_version=" + std::to_string(v + 1));
    });
    // Steps committed earlier in the loop stay; only the failing one is rolled back, and the next
    // open() resumes there.
    if (!ok) {
      error = "the account store " + path + " could not be brought to schema " + std::to_string(v + 1) + " (" +
              store->last_error() + "). The file is left as it was.";
      return nullptr;
    }
  }
  // Take the lock now rather than at the first player's change.
  if (!store->exec("BEGIN EXCLUSIVE") || !store->exec("COMMIT")) {
    // The code and message are read while the store still lives, since returning closes the
    // handle.
    error = refusal(path, sqlite3_errcode(db), db);
    return nullptr;
  }
  return store;
}

account_store::~account_store() { sqlite3_close(db_); }

bool account_store::exec(std::string_view sql) {
  char* message = nullptr;
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  // SQLite allocates the message, so it is released with sqlite3_free, which accepts null. A later
  // success does not clear last_error_.
  last_error_ = message != nullptr ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

// BEGIN IMMEDIATE takes the write lock before the body reads, so what it reads still holds when it
// writes. SQLite does not nest BEGIN, so a body must not call change() or a method built on it.
bool account_store::change(const std::function<bool(transaction&)>& body) {
  if (!exec("BEGIN IMMEDIATE")) return false;
  transaction t(db_);
  if (!body(t)) {
    // Taken before the ROLLBACK, whose own result would replace the message.
    last_error_ = sqlite3_errmsg(db_);
    exec("ROLLBACK");
    return false;
  }
  if (!exec("COMMIT")) {
    // exec() overwrites last_error_ if the ROLLBACK fails too, so the reason for the failed COMMIT
    // is kept aside.
    const std::string why = last_error_;
    exec("ROLLBACK");
    last_error_ = why;
    return false;
  }
  return true;
}

// Opens no transaction: each statement reads by itself, and a failure shows only in the returned
// bool.
bool account_store::read(const std::function<bool(transaction&)>& body) {
  transaction t(db_);
  return body(t);
}

// ---- accounts -----------------------------------------------------------------------------------

std::optional<Account> account_store::find(std::string_view name) {
  std::optional<int64_t> id;
  const bool ok = read([&](transaction& t) {
    statement s = t.prepare("SELECT id FROM accounts WHERE name = ?1");
    s.bind(1, name);
    if (s.step()) id = s.integer(0);
    return !s.failed();
  });
  // An unknown name and a failed read both give nullopt.
  if (!ok || !id) return std::nullopt;
  return load(*id);
}

std::optional<Account> account_store::account(std::string_view name) {
  if (std::optional<Account> known = find(name)) return known;
  // Empty salt and hash are stored as NULL, so an account made this way gets its secret at its
  // next claim through the gate.
  return create(name, "", "");
}

std::optional<Account> account_store::create(std::string_view name, std::string_view salt, std::string_view hash) {
  // The limit counts bytes, not letters: a Cyrillic letter takes two in UTF-8.
  if (name.empty() || name.size() > NAME_MAX_BYTES) return std::nullopt;
  std::optional<int64_t> id;
  {
    const bool made = change([&](transaction& t) {
      statement s = t.prepare(
          "INSERT INTO accounts(name, created, secret_salt, secret_hash) VALUES(?1, ?2, nullif(?3, ''), nullif(?4, ''))");
      s.bind(1, name).bind(2, static_cast<int64_t>(std::time(nullptr))).bind(3, salt).bind(4, hash);
      s.step();
      if (s.failed()) return false;
      // The id is the table's rowid, as it is an INTEGER PRIMARY KEY. It must be read before the
      // wallets are inserted, since each insert there sets the last rowid anew.
      const int64_t made_id = sqlite3_last_insert_rowid(db_);
      // Both wallets are made with the account in one transaction, because change_wallets()
      // refuses an account that lacks either.
      for (std::string_view store_name : STORES) {
        statement w = t.prepare("INSERT INTO wallets(account, store) VALUES(?1, ?2)");
        w.bind(1, made_id).bind(2, store_name);
        w.step();
        if (w.failed()) return false;
      }
      id = made_id;
      return true;
    });
    if (!made) return std::nullopt;
  }
  return load(*id);
}

std::optional<Account> account_store::load(int64_t id) {
  std::optional<Account> out;
  const bool ok = read([&](transaction& t) {
    statement s = t.prepare(
        "SELECT id, name, career, rate, ifnull(secret_salt, ''), ifnull(secret_hash, '') FROM accounts WHERE id = ?1");
    s.bind(1, id);
    // The order of the columns must follow the order of Account's fields. A NULL salt or hash
    // arrives as "", which the gate reads as no secret yet.
    if (s.step()) out = Account{s.integer(0), s.text(1), s.text(2), static_cast<int>(s.integer(3)), s.text(4), s.text(5)};
    return !s.failed();
  });
  return ok ? out : std::nullopt;
}

bool account_store::set_secret(int64_t id, std::string_view salt, std::string_view hash) {
  return change([&](transaction& t) {
    // The IS NULL condition lets a secret be set once: a second call changes 0 rows and returns
    // false, leaving the first in place.
    statement s = t.prepare("UPDATE accounts SET secret_salt = ?2, secret_hash = ?3 WHERE id = ?1 AND secret_hash IS NULL");
    s.bind(1, id).bind(2, salt).bind(3, hash);
    s.step();
    return !s.failed() && sqlite3_changes(db_) == 1;
  });
}

bool account_store::set_career(int64_t id, std::string_view record) {
  return change([&](transaction& t) {
    statement s = t.prepare("UPDATE accounts SET career = ?2 WHERE id = ?1");
    s.bind(1, id).bind(2, record);
    s.step();
    // SQLite counts matched rows even when the value stays the same, so saving an equal record
    // succeeds and only an unknown id gives 0.
    return !s.failed() && sqlite3_changes(db_) == 1;
  });
}

bool account_store::set_rate(int64_t id, int rate) {
  return change([&](transaction& t) {
    // The table's CHECK admits 0, 20, 30 and 60; another rate, say 45, fails the step and is
    // rolled back.
    statement s = t.prepare("UPDATE accounts SET rate = ?2 WHERE id = ?1");
    s.bind(1, id).bind(2, static_cast<int64_t>(rate));
    s.step();
    return !s.failed() && sqlite3_changes(db_) == 1;
  });
}

std::optional<Wallet> account_store::wallet(int64_t id, std::string_view store) {
  std::optional<Wallet> out;
  const bool ok = read([&](transaction& t) {
    statement s = t.prepare(
        "SELECT coins, owned, decor, design, jobs, daily, day, tours, revision FROM wallets "
        "WHERE account = ?1 AND store = ?2");
    s.bind(1, id).bind(2, store);
    if (s.step()) {
      out = Wallet{s.integer(0), s.integer(1), s.integer(2), s.integer(3), s.integer(4),
                   s.integer(5), s.integer(6), s.integer(7), s.integer(8)};
    }
    return !s.failed();
  });
  return ok ? out : std::nullopt;
}

// ---- wallets ------------------------------------------------------------------------------------

namespace {

// wallet_of() and bind_wallet() rely on this order, and so do the column lists written out in the
// statements. A new column has to go into all of them at the same place.
constexpr std::string_view WALLET_COLUMNS = "coins, owned, decor, design, jobs, daily, day, tours, revision";

Wallet wallet_of(const account_store::statement& s) {
  return Wallet{s.integer(0), s.integer(1), s.integer(2), s.integer(3), s.integer(4),
                s.integer(5), s.integer(6), s.integer(7), s.integer(8)};
}

// Fills parameters 1 to 9; callers bind the account, and the store where there is one, from 10 on.
void bind_wallet(account_store::statement& s, const Wallet& w) {
  s.bind(1, w.coins).bind(2, w.owned).bind(3, w.decor).bind(4, w.design).bind(5, w.jobs);
  s.bind(6, w.daily).bind(7, w.day).bind(8, w.tours).bind(9, w.revision);
}

}  // namespace

// Reads both wallets and the copy, lets edit change them in memory and writes them back in one
// transaction, so a move of coins between them lands whole or not at all. If edit returns false,
// nothing is written.
bool account_store::change_wallets(int64_t id, const std::function<bool(Wallets&)>& edit) {
  return change([&](transaction& t) {
    Wallets w;
    bool found[2] = {false, false};
    // Index 0 goes to device and the other to profile, here and in the write loop below; both have
    // to keep the same mapping.
    for (size_t i = 0; i < STORES.size(); ++i) {
      std::string sql = "SELECT ";
      sql += WALLET_COLUMNS;
      sql += " FROM wallets WHERE account = ?1 AND store = ?2";
      statement s = t.prepare(sql);
      s.bind(1, id).bind(2, STORES[i]);
      if (s.step()) {
        (i == 0 ? w.device : w.profile) = wallet_of(s);
        found[i] = true;
      }
      if (s.failed()) return false;
    }
    if (!found[0] || !found[1]) return false;
    {
      std::string sql = "SELECT ";
      sql += WALLET_COLUMNS;
      sql += " FROM wallet_copies WHERE account = ?1";
      statement s = t.prepare(sql);
      s.bind(1, id);
      // No row is no error: the account has no copy yet, and w.copy keeps its initial value.
      if (s.step()) w.copy = wallet_of(s);
      if (s.failed()) return false;
    }
    const Wallets before = w;
    if (!edit(w)) return false;
    for (size_t i = 0; i < STORES.size(); ++i) {
      statement s = t.prepare(
          "UPDATE wallets SET coins = ?1, owned = ?2, decor = ?3, design = ?4, jobs = ?5, daily = ?6, "
          "day = ?7, tours = ?8, revision = ?9 WHERE account = ?10 AND store = ?11");
      bind_wallet(s, i == 0 ? w.device : w.profile);
      s.bind(10, id).bind(11, STORES[i]);
      s.step();
      // Coins below 0 break the table's CHECK, which fails this step and also undoes a wallet
      // already written in the loop.
      if (s.failed() || sqlite3_changes(db_) != 1) return false;
    }
    // The revision alone decides whether the copy is stored; an edit that changes the copy's coins
    // but not its revision is not written.
    if (w.copy.revision != before.copy.revision) {
      // The account is the primary key, so the same statement makes the first copy and replaces a
      // later one.
      statement s = t.prepare(
          "INSERT OR REPLACE INTO wallet_copies(coins, owned, decor, design, jobs, daily, day, tours, "
          "revision, account) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
      bind_wallet(s, w.copy);
      s.bind(10, id);
      s.step();
      if (s.failed()) return false;
    }
    return true;
  });
}

std::vector<std::string> account_store::songs(int64_t id, int64_t from, int64_t count) {
  std::vector<std::string> out;
  const bool ok = read([&](transaction& t) {
    // The offset counts songs in order, not position values: from 20 with count 10 gives the 21st
    // to the 30th. SQLite takes a negative limit as no limit.
    statement s = t.prepare("SELECT song FROM songs WHERE account = ?1 ORDER BY position LIMIT ?2 OFFSET ?3");
    s.bind(1, id).bind(2, count).bind(3, from);
    while (s.step()) out.push_back(s.text(0));
    return !s.failed();
  });
  // A failure midway drops the songs already read, so a partial list is not passed off as the
  // whole.
  if (!ok) out.clear();
  return out;
}

bool account_store::add_song(int64_t id, std::string_view title) {
  if (title.empty() || title.size() > NAME_MAX_BYTES) return false;
  return change([&](transaction& t) {
    // The next position is the highest plus one: an empty library gives -1 + 1 = 0, and positions
    // 0 to 2 give 3. An unknown account is refused by the foreign key, and a title already there
    // is added again.
    statement s = t.prepare(
        "INSERT INTO songs(account, position, song) "
        "VALUES(?1, (SELECT ifnull(max(position), -1) + 1 FROM songs WHERE account = ?1), ?2)");
    s.bind(1, id).bind(2, title);
    s.step();
    return !s.failed();
  });
}

}  // namespace city_host
