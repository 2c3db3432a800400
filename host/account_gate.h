// Who may use an account. A player's name is only a claim: the owner proves it with the secret
// the host handed his client at the name's first use.
// - The first claim of a name registers it and hands out a fresh secret (SECRET_DIGITS hex digits,
//   256 bits from the system's random source). The store keeps only a salted SHA-256 of it; the
//   secret itself is never logged or stored here.
// - Later claims must present it; it is compared in constant time. A wrong or missing secret is
//   refused with one log line and counted: the name's next claims are refused unheard for a
//   backoff that doubles with each refusal in a row (BACKOFF_MS up to BACKOFF_MAX_MS), so guesses
//   come slowly; an admitted claim clears the count.
// - An account made before secrets existed gets its secret at its next claim, once, with one log
//   line saying so.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/account_store.h"

namespace city_host {

struct Claim {
  enum class Outcome {
    admitted,    // the secret matched
    registered,  // a new name, or an account made before secrets: `secret` is its fresh secret
    refused,     // `refusal` says why
  };
  Outcome outcome = Outcome::refused;
  std::optional<Account> account;
  std::string secret;    // registered: for the client to keep; scrubbed by whoever sends it
  std::string refusal;   // refused: "secret" (wrong or missing), "wait" (backoff) or "store"
};

class account_gate {
 public:
  static constexpr size_t SECRET_DIGITS = 64;
  static constexpr size_t SALT_DIGITS = 32;
  static constexpr int64_t BACKOFF_MS = 1000;
  static constexpr int64_t BACKOFF_MAX_MS = 30000;
  static constexpr int64_t FORGET_MS = 10 * 60 * 1000;  // a name's refusals are forgotten this long after its backoff
  static constexpr size_t WATCHED_MAX = 4096;            // names with refusals kept at a time

  using logger = std::function<void(const std::string&)>;
  account_gate(account_store* store, logger log) : store_(store), log_(std::move(log)) {}

  // A client's claim of `name` (a cleaned name) with the secret it presented ("" for none), from
  // `from` (for the log: "a page from 127.0.0.1"). Without a store every claim is admitted.
  Claim claim(std::string_view name, std::string_view presented, std::string_view from, int64_t now_ms);

  // What the store keeps of a secret.
  static std::string secret_hash(std::string_view salt, std::string_view secret);
  // A secret's form: SECRET_DIGITS lowercase hexadecimal digits.
  static bool well_formed(std::string_view secret);
  size_t watched() const { return watched_.size(); }

 private:
  struct Refusals {
    int count = 0;
    int64_t until_ms = 0;  // claims before this are refused unheard
  };
  Claim refuse(const std::string& name, std::string_view why, std::string_view from, int64_t now_ms);
  // A fresh secret with its salt and hash, or nothing when no random bytes could be had.
  bool make_secret(std::string& secret, std::string& salt, std::string& hash) const;
  void log(const std::string& line) const {
    if (log_) log_(line);
  }

  account_store* store_;
  logger log_;
  std::map<std::string, Refusals, std::less<>> watched_;
};

}  // namespace city_host
