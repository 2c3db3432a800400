// The client side of account secrets (account_gate.h): `city-host play` and the scripted client
// keep the secret of each account they registered in one file of the user's own data folder,
// `secrets` in `$XDG_DATA_HOME/city-host` (else `~/.local/share/city-host`), and present it at every
// later claim.
// - The file has mode 0600 and its folder is made with 0700. One line per host and player:
//   "HOST<TAB>PLAYER<TAB>SECRET". HOST says where the account lives: "http://HOST:PORT/" for a
//   running host, the path of the account store for the host that `play` runs in its own process.
// - It is read whole and replaced whole (a new file renamed over it, under a lock on the folder), so
//   clients that register at the same time all keep theirs, and a crash leaves the old file or the
//   new one. A file that is not a plain file or is over FILE_MAX_BYTES is never rewritten.
// - Secrets are never printed or logged; messages name the file only.
#pragma once

#include <string>
#include <string_view>

namespace city_host {

// $XDG_DATA_HOME/city-host when XDG_DATA_HOME is an absolute path, else ~/.local/share/city-host.
std::string user_data_folder();
// Makes each missing folder of `path` with mode 0700; true when `path` is a folder then.
bool make_folders(const std::string& path);

class player_secrets {
 public:
  static constexpr size_t FILE_MAX_BYTES = 1u << 20;

  explicit player_secrets(std::string folder) : folder_(std::move(folder)) {}
  // The HOST of a running host's accounts.
  static std::string remote(const std::string& host, const std::string& port) { return "http://" + host + ":" + port + "/"; }
  std::string path() const { return folder_ + "/secrets"; }
  // The secret kept for `player` at `host`; "" when there is none or the file cannot be read.
  std::string find(std::string_view host, std::string_view player) const;
  // Keeps the secret for `player` at `host`, replacing an older one; false with `error` set to one
  // line when it cannot be written.
  bool keep(std::string_view host, std::string_view player, std::string_view secret, std::string& error) const;

 private:
  std::string folder_;
};

}  // namespace city_host
