// The host's connections on Boost.Asio and Boost.Beast, all on one thread (one io_context):
// - `host_server`: the page port. HTTP serves the web build's folder, the game page with a fresh
//   per-page token at "/", and "/session" (a token for a bridged game or a scripted client);
//   "/room" upgrades to the WebSocket, whose first message must be a token handed out here, with
//   the account's secret after a space when the client has one ("TOKEN SECRET").
// - Every connection claims its player's account through `account_gate` before it reaches the
//   hub. A WebSocket client hears the outcome as a JSON object ahead of the first state frame:
//   {"secret":"..."} when the claim registered the account (the client keeps it and presents it
//   from then on), or {"refused":"secret"|"wait"|"store"} just before the host closes it. State
//   frames are arrays and routed lines start with "@", so these never reach a game.
// - `pipe_listener`: a loopback port for desktop games. Each game is expected with a fresh 48-digit
//   key that only its command line carries; a connection whose first 48 bytes are not an expected
//   key is closed.
// - `bridge_game`: a game's pipe carried to a running host's WebSocket (`city-host play --server`).
// Connections that stay silent before they are let in (no key, no request, no token) are closed
// after GREETING_MS. Each refusal or closing is one log line; keys and tokens are never logged.
#pragma once

#include "host/boost_net.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/hub.h"
#include "host/web_files.h"

namespace city_host {

inline constexpr int64_t GREETING_MS = 5000;
inline constexpr size_t QUEUE_MAX_BYTES = 8u << 20;  // unsent text before a client counts as gone

int64_t steady_ms();

class pipe_session;

// The game side of one desktop pipe, once its key matched.
struct pipe_handlers {
  std::function<void(std::string_view line)> line;
  std::function<void()> toggle;
  std::function<void()> ended;  // the pipe closed by itself (not after `close`)
};

class pipe_listener {
 public:
  using on_game = std::function<void(const std::shared_ptr<pipe_session>&)>;
  pipe_listener(boost::asio::io_context& io, hub::logger log);
  ~pipe_listener();
  // Binds a free port on 127.0.0.1.
  bool start(std::string& error);
  uint16_t port() const;
  // A fresh key for one game (for its `--feed=PORT-KEY`); `game` runs once when it connects with
  // it, and the key is used up. Empty when no random bytes could be had.
  std::string expect(on_game game);
  void stop();

  struct impl;

 private:
  std::shared_ptr<impl> impl_;
};

// One desktop game's pipe: lines out with a line feed each, lines and toggles in.
class pipe_session : public link {
 public:
  virtual void set_handlers(pipe_handlers handlers) = 0;
};

struct server_options {
  std::string listen = "127.0.0.1";
  uint16_t port = 0;
  std::string web_dir;  // the web build's folder; empty or missing: no pages
};

class host_server {
 public:
  host_server(boost::asio::io_context& io, hub& h, server_options options, hub::logger log);
  ~host_server();
  bool start(std::string& error);
  uint16_t port() const;
  // Lets one desktop game in over a loopback pipe as `player`, claimed with `secret` ("" for
  // none); the port and key for its `--feed=` option, or nullopt. `keep` gets the fresh secret when
  // the claim registers the account; `gone` runs when its connection ends (also when refused).
  std::optional<std::pair<uint16_t, std::string>> expect_game(const std::string& player, std::string secret,
                                                              std::function<void(const std::string&)> keep,
                                                              std::function<void()> gone);
  // "offline" to the room, every connection closed, nothing more accepted.
  void stop();

  struct impl;

 private:
  std::shared_ptr<impl> impl_;
};

// A token from a running host's "/session" (synchronous, bounded by GREETING_MS); nullopt with
// `error` set when it cannot be had.
std::optional<std::string> fetch_token(const std::string& host, const std::string& port, const std::string& player,
                                       std::string& error);
// What a client tells its player when the host refused its claim ({"refused": reason}).
std::string refusal_message(std::string_view reason);
// The first WebSocket message of a client: the token, and the secret after a space if it has one.
std::string greeting(std::string_view token, std::string_view secret);
// Carries a game's pipe to the host's WebSocket at host:port, opened with `token` and the account's
// `secret` ("" for none). `keep` gets the fresh secret when the host registers the account; the
// host's claim replies never reach the game. `gone` runs once when either side has ended.
void bridge_game(boost::asio::io_context& io, const std::shared_ptr<pipe_session>& game, const std::string& host,
                 const std::string& port, std::string token, std::string secret, hub::logger log,
                 std::function<void(const std::string&)> keep, std::function<void()> gone);

}  // namespace city_host
