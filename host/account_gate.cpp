/*
 * Decides whether a client may use the account behind a name, and counts each name's refusals in
 * memory. claim() settles the cases in a fixed order: no store, a running backoff, a name with no
 * secret yet, then the presented secret against the stored hash. A missing or wrong secret goes
 * through refuse(), which sets the wait that the next claim() looks up.
 */
#include "host/account_gate.h"

#include <algorithm>

#include "host/host_text.h"
#include "host/sha256.h"

namespace city_host {

// The salt goes first and both are hashed as their text, not as decoded bytes; hashes already
// stored match only while this stays so.
std::string account_gate::secret_hash(std::string_view salt, std::string_view secret) {
  std::string salted(salt);
  salted += secret;
  std::string hash = sha256_hex(salted);
  scrub(salted);
  return hash;
}

bool account_gate::well_formed(std::string_view secret) {
  return secret.size() == SECRET_DIGITS &&
         std::all_of(secret.begin(), secret.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool account_gate::make_secret(std::string& secret, std::string& salt, std::string& hash) const {
  secret = random_hex(SECRET_DIGITS);
  salt = random_hex(SALT_DIGITS);
  if (secret.empty() || salt.empty()) return false;
  hash = secret_hash(salt, secret);
  return true;
}

Claim account_gate::claim(std::string_view name, std::string_view presented, std::string_view from, int64_t now_ms) {
  Claim out;
  std::string who = "\"";
  who.append(name).push_back('"');
  if (store_ == nullptr) {
    out.outcome = Claim::Outcome::admitted;
    out.account = Account{0, std::string(name), "", 0, "", ""};
    return out;
  }
  if (const auto w = watched_.find(name); w != watched_.end()) {
    // Between the end of the wait and FORGET_MS neither branch applies: the claim is heard, and
    // another refusal adds to the old count.
    if (now_ms - w->second.until_ms > FORGET_MS) {
      watched_.erase(w);
    } else if (now_ms < w->second.until_ms) {
      // The wait is rounded up to whole seconds: 1 ms left reads as 1 s, 1001 ms as 2 s.
      log("refused the account " + who + " to " + std::string(from) + ": " + std::to_string(w->second.count) +
          " wrong or missing secrets in a row, its next claim is heard in " +
          std::to_string((w->second.until_ms - now_ms + 999) / 1000) + " s");
      out.refusal = "wait";
      return out;
    }
  }
  const auto store_failed = [&] {
    scrub(out.secret);
    log("the account " + who + " could not be read or made: " + store_->last_error());
    out.refusal = "store";
    return out;
  };
  std::string salt, hash;
  std::optional<Account> account = store_->find(name);
  if (!account || account->secret_hash.empty()) {
    if (!make_secret(out.secret, salt, hash)) {
      log("no random bytes for the secret of the account " + who);
      out.refusal = "store";
      return out;
    }
    if (!account) {
      // A failed find() looks like an unknown name here. If the name does exist, its UNIQUE column
      // makes create() fail and the claim ends as "store".
      account = store_->create(name, salt, hash);
      if (!account) return store_failed();
      log("registered the new account " + who + " for " + std::string(from));
    } else {
      if (!store_->set_secret(account->id, salt, hash)) return store_failed();
      log("the account " + who + " was made before secrets: " + std::string(from) + " gets its secret now");
      // The account was loaded before set_secret(), so the copy in memory is brought up to date by
      // hand.
      account->secret_salt = salt;
      account->secret_hash = hash;
    }
    watched_.erase(std::string(name));
    out.outcome = Claim::Outcome::registered;
    out.account = std::move(account);
    return out;
  }
  if (presented.empty()) return refuse(std::string(name), "no secret presented", from, now_ms);
  // Hashed whatever its form, so a wrong secret costs the same as a right one.
  const std::string given = secret_hash(account->secret_salt, presented);
  if (!same_secret(given, account->secret_hash) || !well_formed(presented)) {
    return refuse(std::string(name), "wrong secret", from, now_ms);
  }
  watched_.erase(std::string(name));
  out.outcome = Claim::Outcome::admitted;
  out.account = std::move(account);
  return out;
}

Claim account_gate::refuse(const std::string& name, std::string_view why, std::string_view from, int64_t now_ms) {
  // A name already watched needs no new room. For a new name in a full map the forgotten ones go
  // first; if that frees nothing, the one whose wait ends earliest makes way.
  if (watched_.size() >= WATCHED_MAX && watched_.find(name) == watched_.end()) {
    for (auto it = watched_.begin(); it != watched_.end();) {
      it = now_ms - it->second.until_ms > FORGET_MS ? watched_.erase(it) : std::next(it);
    }
    if (watched_.size() >= WATCHED_MAX) {
      watched_.erase(std::min_element(watched_.begin(), watched_.end(),
                                      [](const auto& a, const auto& b) { return a.second.until_ms < b.second.until_ms; }));
    }
  }
  Refusals& r = watched_[name];
  ++r.count;
  // Refusals in a row wait 1, 2, 4, 8, 16 and then 30 s, as 32 is over the cap. The shift stops at
  // 16 so a long run cannot push the value out of range.
  const int64_t backoff = std::min(BACKOFF_MAX_MS, BACKOFF_MS << std::min(r.count - 1, 16));
  r.until_ms = now_ms + backoff;
  log("refused the account \"" + name + "\" to " + std::string(from) + ": " + std::string(why) + " (" +
      std::to_string(r.count) + " in a row, its next claim is heard in " + std::to_string(backoff / 1000) + " s)");
  Claim out;
  out.refusal = "secret";
  return out;
}

}  // namespace city_host
