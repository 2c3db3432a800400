/*
 * Drives the host's account gate, the SHA-256 it hashes with and the client's own file of secrets,
 * on real files in the test's scratch folder. Gate tests go through gate_fixture: a table of steps
 * is fed to claim() in order, each secret handed out is remembered, and later steps present it
 * again. Time is a number passed to each claim, so backoffs of many seconds are tested without
 * waiting. Steps build on the state that earlier ones left in the gate and the store, so
 * reordering them changes the expected outcomes.
 */
#include "host/account_gate.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>

#include "engine/data/file.h"
#include "host/player_secrets.h"
#include "host/sha256.h"

#include "support/scratch.h"

namespace {

using city_host::account_gate;
using city_host::account_store;
using city_host::Claim;
using Outcome = Claim::Outcome;

// Reads at most 16 MiB (1 << 24 bytes). A file that cannot be read comes back as an empty string,
// which lets run() append a "-wal" file that may not exist.
std::string read_bytes(const std::string& path) {
  const std::optional<std::vector<uint8_t>> bytes = engine::read_whole_file(path, 1u << 24);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT returns from this helper alone, so the calling test goes on with the failure recorded;
  // gtest allows it here because the function returns void.
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The FIPS 180-2 examples and the lengths around the padding's block boundary.
TEST(Sha256, MatchesTheStandardVectors) {
  // Padding adds one byte and an 8-byte length, and blocks are 64 bytes. So 55 bytes still fit one
  // block (55 + 9 = 64), 56 spill into a second, and 119 fill exactly two (119 + 9 = 128). 63, 64
  // and 65 step across the block size of the data itself.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
      {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
  };
  for (const auto& [input, digest] : cases) {
    EXPECT_EQ(city_host::sha256_hex(input), digest) << input.size() << " bytes";
  }
}

// A gate over a store in the test's folder; it keeps what the gate logged and the secrets it
// handed out, as a client would.
struct gate_fixture {
  // The name is fixed, so a second fixture in the same test opens the same file; the migration
  // test relies on this, both to prepare an old store and to reopen it.
  std::string path = test::scratch_dir() + "/accounts.db";
  std::unique_ptr<account_store> store;
  // Declared after the store because it holds a raw pointer to it: members are destroyed in
  // reverse order, so the gate goes first.
  std::unique_ptr<account_gate> gate;
  std::vector<std::string> log;
  std::map<std::string, std::string> kept;

  // EXPECT is used since gtest's ASSERT cannot be used in a constructor; a failed open is recorded
  // and the test carries on with a null store. The logger captures this, so a fixture must not be
  // moved once it is made.
  gate_fixture() {
    std::string error;
    store = account_store::open(path, error);
    EXPECT_NE(store, nullptr) << error;
    gate = std::make_unique<account_gate>(store.get(), [this](const std::string& l) { log.push_back(l); });
  }

  // What the step presents: nothing, the last secret handed to that name, a string of sevens of
  // the full length, or the kept secret with its letters in upper case.
  enum class Given { none, kept, wrong, capitals };
  struct Step {
    const char* what;
    const char* name;
    Given given;
    // The clock reading given to the gate. Within a test it rises or stays the same from step to
    // step.
    int64_t at_ms;
    Outcome outcome;
    const char* refusal;  // refused: why the client hears
    const char* logged;   // a piece of the one log line, "" for none
  };

  // Plays the steps against one gate and checks the claim, the refusal and the log after each.
  // Kept secrets stay in the fixture, so a second call can go on where the first ended. A failed
  // ASSERT in here ends this call but not the test.
  void run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      std::string presented;
      if (s.given == Given::kept) presented = kept[s.name];
      if (s.given == Given::wrong) presented = std::string(account_gate::SECRET_DIGITS, '7');
      if (s.given == Given::capitals) {
        presented = kept[s.name];
        for (char& c : presented) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      // Counted before the claim, so that the check below sees how many lines this one claim added
      // and not just what the last line says.
      const size_t lines = log.size();
      const Claim c = gate->claim(s.name, presented, "a client at 127.0.0.1", s.at_ms);
      EXPECT_EQ(c.outcome, s.outcome) << s.what;
      // A refusal must carry its reason and no account, so a caller cannot go on with an account
      // it was denied.
      if (s.outcome == Outcome::refused) {
        EXPECT_EQ(c.refusal, s.refusal) << s.what;
        EXPECT_FALSE(c.account) << s.what;
      } else {
        ASSERT_TRUE(c.account) << s.what;
        EXPECT_EQ(c.account->name, s.name) << s.what;
      }
      // Registration is the one outcome that hands out a secret; with any other the field must be
      // empty. The new secret must also differ from the one kept before, which is an empty string
      // at a name's first registration.
      if (s.outcome == Outcome::registered) {
        EXPECT_TRUE(account_gate::well_formed(c.secret)) << s.what;
        EXPECT_NE(c.secret, kept[s.name]) << s.what << ": a fresh secret";
        kept[s.name] = c.secret;
      } else {
        EXPECT_EQ(c.secret, "") << s.what;
      }
      // An empty piece means that nothing may be logged, as for an ordinary admission. Otherwise
      // exactly one line must have been added and must contain the piece.
      if (std::string(s.logged).empty()) {
        EXPECT_EQ(log.size(), lines) << s.what << ": " << (log.empty() ? "" : log.back());
      } else {
        ASSERT_EQ(log.size(), lines + 1) << s.what;
        EXPECT_NE(log.back().find(s.logged), std::string::npos) << s.what << ": " << log.back();
      }
    }
    // Neither the log nor the store's file holds a secret in the clear.
    const std::string bytes = read_bytes(path) + read_bytes(path + "-wal");
    // The write-ahead log is searched too, because recent commits can still be there and not yet
    // in the main file. Each name in kept needs a real secret by now: an empty one would be found
    // in every string and fail these checks.
    for (const auto& [name, secret] : kept) {
      for (const std::string& l : log) EXPECT_EQ(l.find(secret), std::string::npos) << l;
      EXPECT_EQ(bytes.find(secret), std::string::npos) << name << "'s secret is in the store";
    }
  }
};

using Given = gate_fixture::Given;

TEST(AccountGate, RegistersChecksAndSlowsGuessing) {
  gate_fixture f;
  // Traced for Вера: the miss at 100 holds her until 1100, so 600 is told to wait (500 ms left,
  // logged as 1 s) and 1100 is heard. The miss at 1200 starts a new count, and the one at 2300
  // doubles the hold to 2 s, until 4300. The claim at 4000 waits without adding to the count, so
  // the miss at 4400 is the third and holds for 4 s, until 8400. A claim at the very end of a hold
  // is heard.
  f.run({
      {"the first use registers the name", "Вера", Given::none, 0, Outcome::registered, "",
       "registered the new account \"Вера\" for a client at 127.0.0.1"},
      {"the owner presents its secret", "Вера", Given::kept, 10, Outcome::admitted, "", ""},
      {"a secret for an unknown name registers it afresh", "Олег", Given::wrong, 20, Outcome::registered, "",
       "registered the new account \"Олег\""},
      {"a missing secret", "Вера", Given::none, 100, Outcome::refused, "secret",
       "refused the account \"Вера\" to a client at 127.0.0.1: no secret presented (1 in a row, its next claim is "
       "heard in 1 s)"},
      {"during the backoff even the owner waits", "Вера", Given::kept, 600, Outcome::refused, "wait",
       "1 wrong or missing secrets in a row, its next claim is heard in 1 s"},
      {"after it the owner is heard", "Вера", Given::kept, 1100, Outcome::admitted, "", ""},
      {"a wrong secret", "Вера", Given::wrong, 1200, Outcome::refused, "secret", "wrong secret (1 in a row"},
      {"the right digits in the wrong form", "Вера", Given::capitals, 2300, Outcome::refused, "secret",
       "wrong secret (2 in a row, its next claim is heard in 2 s)"},
      {"the backoff has doubled", "Вера", Given::kept, 4000, Outcome::refused, "wait", "heard in 1 s"},
      {"and doubles again", "Вера", Given::wrong, 4400, Outcome::refused, "secret", "(3 in a row, its next claim is heard in 4 s)"},
      {"other names are not held back", "Олег", Given::kept, 4500, Outcome::admitted, "", ""},
      {"the owner is let in after it", "Вера", Given::kept, 8400, Outcome::admitted, "", ""},
      {"and that clears the count", "Вера", Given::wrong, 8500, Outcome::refused, "secret", "(1 in a row"},
  });
  // The backoff stops growing at BACKOFF_MAX_MS, and is forgotten FORGET_MS after it ends.
  int64_t now = 10000;
  // One miss is left from 8500, whose hold ended at 9500, so these eight make nine in a row.
  // Spacing them by the longest backoff means each is heard and counted; any closer and the later
  // ones would be told to wait instead.
  for (int i = 0; i < 8; ++i) {
    f.gate->claim("Вера", "", "a client at 127.0.0.1", now);
    now += account_gate::BACKOFF_MAX_MS;
  }
  EXPECT_NE(f.log.back().find("(9 in a row, its next claim is heard in 30 s)"), std::string::npos) << f.log.back();
  // After the loop, now is exactly when the last hold ends, so this claim comes 1 ms past the
  // forgetting time and counts as the first again.
  f.gate->claim("Вера", "", "a client at 127.0.0.1", now + account_gate::FORGET_MS + 1);
  EXPECT_NE(f.log.back().find("(1 in a row"), std::string::npos) << f.log.back();
}

// What the store keeps is the salted hash: a salt of its own per account, the hash of the salt and
// the secret, and never the secret.
TEST(AccountGate, TheStoreKeepsOnlyASaltedHash) {
  gate_fixture f;
  f.run({
      {"one", "Вера", Given::none, 0, Outcome::registered, "", "registered"},
      {"two", "Олег", Given::none, 0, Outcome::registered, "", "registered"},
  });
  const city_host::Account vera = *f.store->find("Вера"), oleg = *f.store->find("Олег");
  EXPECT_EQ(vera.secret_salt.size(), account_gate::SALT_DIGITS);
  EXPECT_NE(vera.secret_salt, oleg.secret_salt);
  EXPECT_EQ(vera.secret_hash, account_gate::secret_hash(vera.secret_salt, f.kept["Вера"]));
  // The line above asks the gate's own function; this one pins the formula, salt first and then
  // secret, joined as text. A change of order or form would lock out every account already stored.
  EXPECT_EQ(vera.secret_hash, city_host::sha256_hex(vera.secret_salt + f.kept["Вера"]));
}

// A store of the first schema keeps every account; each gets its secret at its next claim, once.
TEST(AccountGate, AccountsFromBeforeSecretsGetOneAtTheirNextClaim) {
  // Must be the path that gate_fixture opens, since the old store made here is what the fixture
  // has to bring up to date.
  const std::string path = test::scratch_dir() + "/accounts.db";
  std::filesystem::remove(path);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Running the first migration alone and setting user_version to 1 gives a store that stopped
    // at that schema. The application id has to be set as well, or the file would be taken for
    // another program's database.
    const std::string sql = std::string(account_store::MIGRATIONS[0]) +
                            "INSERT INTO accounts(id, name, created, career, rate) VALUES"
                            " (1, 'Вера', 0, '[12,3,[],-480,-690,false]', 30), (2, 'Олег', 0, '', 0);"
                            "INSERT INTO wallets(account, store, coins, owned) VALUES"
                            " (1, 'device', 650, 5), (1, 'profile', 0, 0), (2, 'device', 40, 0), (2, 'profile', 7, 0);"
                            "PRAGMA application_id=" + std::to_string(account_store::APPLICATION_ID) +
                            "; PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Closed before the fixture opens the file, which the store wants for itself.
    sqlite3_close(db);
  }
  gate_fixture f;
  ASSERT_NE(f.store, nullptr);
  // Read before any claim, so these show that opening the old file kept the careers, rates and
  // wallets as they were.
  EXPECT_EQ(f.store->find("Вера")->career, "[12,3,[],-480,-690,false]");
  EXPECT_EQ(f.store->find("Вера")->rate, 30);
  EXPECT_EQ(f.store->wallet(1, "device")->coins, 650);
  EXPECT_EQ(f.store->wallet(1, "device")->owned, 5);
  EXPECT_EQ(f.store->wallet(2, "profile")->coins, 7);
  // Олег presents a secret although none is stored for him; there is nothing to compare it with,
  // so he is given a new one. Вера's miss at 10 holds her for 1 s, and 2000 is well past that.
  f.run({
      {"the next claim hands out the secret", "Вера", Given::none, 0, Outcome::registered, "",
       "the account \"Вера\" was made before secrets: a client at 127.0.0.1 gets its secret now"},
      {"a stale secret of another host changes nothing", "Олег", Given::wrong, 0, Outcome::registered, "",
       "the account \"Олег\" was made before secrets"},
      {"once: then it must be presented", "Вера", Given::none, 10, Outcome::refused, "secret", "no secret presented"},
      {"and is taken", "Вера", Given::kept, 2000, Outcome::admitted, "", ""},
  });
  // The same id and coins show that the secret was added to the old account and no new one was
  // made in its place.
  EXPECT_EQ(f.store->find("Вера")->id, 1);
  EXPECT_EQ(f.store->wallet(1, "device")->coins, 650);
  // The secrets outlast the host.
  const std::string kept = f.kept["Вера"];
  // The gate goes first because it points into the store, and the store must be closed before the
  // next fixture opens the file, or that open would be refused as in use.
  f.gate.reset();
  f.store.reset();
  gate_fixture again;
  // A new fixture remembers no secrets; without this line the step would present an empty one and
  // be refused.
  again.kept["Вера"] = kept;
  again.run({{"after a restart", "Вера", Given::kept, 0, Outcome::admitted, "", ""}});
}

// The mask drops the file type and keeps the permission bits. A path that cannot be examined gives
// 0, which matches none of the modes expected below.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The client's file of secrets: one per host and player, private to its user, never rewritten
// when it is not ours to rewrite.
TEST(PlayerSecrets, KeepsOnePerHostAndPlayerPrivately) {
  // Neither home nor city-host exists when the first secret is kept, so keep() has to make both
  // levels, and the mode of each is checked.
  const std::string folder = test::scratch_dir() + "/home/city-host";
  std::filesystem::remove_all(test::scratch_dir() + "/home");
  const city_host::player_secrets secrets(folder);
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  const std::string here = city_host::player_secrets::remote("127.0.0.1", "8740");
  std::string error;
  EXPECT_EQ(secrets.find(here, "Вера"), "") << "no file yet";
  struct Keep {
    std::string host, player, secret;
  };
  // The fourth entry has the host and player of the first, so its secret c must replace a. The
  // third shares the player but not the host and must stay separate.
  for (const Keep& k : std::vector<Keep>{{here, "Вера", a}, {here, "Олег", b}, {"/srv/accounts.db", "Вера", c}, {here, "Вера", c}}) {
    EXPECT_TRUE(secrets.keep(k.host, k.player, k.secret, error)) << error;
  }
  // The last two pairs were never kept: a known player and a known host that do not go together,
  // and the same address with another port. Both give an empty string.
  const std::vector<std::tuple<std::string, std::string, std::string>> found = {
      {here, "Вера", c}, {here, "Олег", b}, {"/srv/accounts.db", "Вера", c}, {"/srv/accounts.db", "Олег", ""},
      {city_host::player_secrets::remote("127.0.0.1", "8741"), "Вера", ""}};
  for (const auto& [host, player, secret] : found) EXPECT_EQ(secrets.find(host, player), secret) << host << " " << player;
  EXPECT_EQ(mode_of(secrets.path()), 0600u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(test::scratch_dir() + "/home"), 0700u);

  // What cannot go into a line is refused, and the file stays as it was.
  const std::string before = read_bytes(secrets.path());
  // Fields are parted by tabs, so a tab in the name would break the line. The others are an empty
  // host, a secret that is too short, and one of the full length whose letter is no hexadecimal
  // digit.
  for (const Keep& k : std::vector<Keep>{{here, "Ве\tра", a}, {"", "Вера", a}, {here, "Вера", "short"}, {here, "Вера", std::string(64, 'G')}}) {
    EXPECT_FALSE(secrets.keep(k.host, k.player, k.secret, error)) << k.player;
  }
  EXPECT_EQ(read_bytes(secrets.path()), before);

  // A line that is not ours is dropped at the next rewrite; the others stay.
  write_bytes(secrets.path(), before + "garbage\n" + here + "\tЛев\tnot a secret\n");
  EXPECT_EQ(secrets.find(here, "Олег"), b);
  EXPECT_TRUE(secrets.keep(here, "Лев", a, error)) << error;
  // Compared byte for byte: the earlier lines keep their order, both bad ones are gone, and the
  // new entry comes last as host, tab, player, tab, secret.
  EXPECT_EQ(read_bytes(secrets.path()), before + here + "\tЛев\t" + a + "\n");
}

TEST(PlayerSecrets, LeavesAFileItCannotUseAlone) {
  const std::string dir = test::scratch_dir();
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> make;
  };
  const std::vector<Case> cases = {
      {"a folder in its place", [](const std::string& folder) { std::filesystem::create_directories(folder + "/secrets"); }},
      {"over 1 MiB",
       [](const std::string& folder) {
         std::filesystem::create_directories(folder);
         // One byte over the limit, and all line feeds, so the size alone is what makes it
         // unusable. It is well below the cap of read_bytes, so the comparison at the end sees the
         // real contents.
         write_bytes(folder + "/secrets", std::string(city_host::player_secrets::FILE_MAX_BYTES + 1, '\n'));
       }},
  };
  for (const Case& c : cases) {
    const std::string folder = dir + "/" + c.what;
    c.make(folder);
    const city_host::player_secrets secrets(folder);
    const std::string before = read_bytes(secrets.path());
    std::string error;
    // keep() must fail with an error that names the file, while find() answers as if no secret
    // were known.
    EXPECT_FALSE(secrets.keep("http://h:1/", "Вера", std::string(64, 'a'), error)) << c.what;
    EXPECT_NE(error.find(secrets.path()), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(secrets.find("http://h:1/", "Вера"), "") << c.what;
    EXPECT_EQ(read_bytes(secrets.path()), before) << c.what;
  }
}

}  // namespace
