// city-host: the host application beside the game. It relays the friends room, keeps the accounts
// in one SQLite file, sends marks, start descriptions, music and pressure, and serves the web build.
//
//   city-host serve [--port N] [--listen ADDR] [--data DIR] [--web DIR] [--entry JSON] [--event X,Z]...
//                   [--tab FILE]
//   city-host play [--server URL] [--player NAME] [--city PATH] [serve's options] [--] [game options]
//   city-host script (--server URL [--player NAME] | --feed=PORT-KEY) [FILE]
//
// `serve` runs the host for games and pages; `play` starts the game beside a host (its own, in this
// process, unless `--server` names a running one) and ends with the game's exit code; `script` is
// the scripted client of the whole-program checks (host/script.h). Messages go to stderr as
// "city-host: ..."; `serve` and `play` print the page address on stdout.
//
// A game is handed its account's start description (resume where the career left off, or the start
// point), a game that `play` starts with --arrival only its point, so that it opens on the arrival
// overview. `--entry` hands every game that entry array instead ([x, z] or [x, z, action, place];
// a four-element one gets the career snapshot), and each `--event X,Z` shows every client an event
// mark there, to which a walking entry guides. A page opened at "/?tab=1" is the host's map tab:
// it opens over the start description's point and `--tab`'s script drives it (host/hub_tab.cpp).
#include "host/boost_net.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/file.h"
#include "engine/data/number_text.h"
#include "host/account_store.h"
#include "host/host_text.h"
#include "host/hub.h"
#include "host/net.h"
#include "host/player_secrets.h"
#include "host/script.h"

extern char** environ;

namespace {

using namespace city_host;
namespace asio = boost::asio;

constexpr uint16_t DEFAULT_PORT = 8740;

void say(const std::string& line) { std::fprintf(stderr, "city-host: %s\n", line.c_str()); }

int usage() {
  std::fprintf(stderr,
               "usage: city-host serve [--port N] [--listen ADDR] [--data DIR] [--web DIR] [--entry JSON] "
               "[--event X,Z]... [--tab FILE]\n"
               "       city-host play [--server URL] [--player NAME] [--city PATH] [serve's options] [--] [game "
               "options]\n"
               "       city-host script (--server URL [--player NAME] | --feed=PORT-KEY) [FILE]\n");
  return 2;
}

// The folder this program lies in.
std::string own_folder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The web build beside the desktop build (build/ and build-web/ of the tree), else ./build-web.
std::string default_web() {
  const std::string beside = own_folder() + "/../build-web";
  if (is_folder(beside)) return beside;
  return is_folder("build-web") ? "build-web" : std::string();
}

struct options {
  server_options serve;
  std::string data;
  std::string server;  // play and script: a running host's URL
  std::string player;
  std::string city;
  std::string feed;  // script: the --feed= option it was given
  std::vector<std::string> rest;
  bool port_given = false;
  hub::start_choice start;  // the host's own: not with --server
  bool start_given = false;
  std::vector<std::string> tab_script;  // --tab's
};

// `--entry`'s array: [x, z] or [x, z, action, place], x and z numbers (the game checks the rest).
std::optional<engine::Json> entry_option(const std::string& text) {
  std::optional<engine::Json> entry = engine::json_parse(text);
  if (!entry || !entry->is_array() || entry->size() < 2 || entry->size() > 4 || !(*entry)[0].is_number() ||
      !(*entry)[1].is_number()) {
    return std::nullopt;
  }
  return entry;
}

// `--event`'s "X,Z", inside the world.
std::optional<std::pair<double, double>> event_option(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::optional<double> x = engine::parse_number(std::string_view(text).substr(0, comma));
  const std::optional<double> z = engine::parse_number(std::string_view(text).substr(comma + 1));
  if (!x || !z || *x < hub::X_MIN || *x > hub::X_MAX || *z < hub::Z_MIN || *z > hub::Z_MAX) return std::nullopt;
  return std::make_pair(*x, *z);
}

// "http://host:port/" -> host and port.
bool split_url(const std::string& url, std::string& host, std::string& port) {
  std::string rest = url;
  if (rest.rfind("http://", 0) == 0) {
    rest = rest.substr(7);
  } else if (rest.find("://") != std::string::npos) {
    return false;  // only plain HTTP here; a TLS proxy ends in front of the host, not in it
  }
  rest = rest.substr(0, rest.find('/'));
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos) {
    host = rest;
    port = "80";
  } else {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  return !host.empty() && !port.empty();
}

std::optional<options> read_options(const std::vector<std::string>& args, bool play) {
  options o;
  o.serve.port = DEFAULT_PORT;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    std::optional<std::string> v;
    if (a == "--") {
      o.rest.insert(o.rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a.rfind("--feed=", 0) == 0) {
      o.feed = a;
    } else if (a == "--port" && (v = value())) {
      const std::optional<int64_t> port = engine::parse_int(*v);
      if (!port || *port < 0 || *port > 65535) {
        say("--port takes 0 to 65535 (0: any free port)");
        return std::nullopt;
      }
      o.serve.port = static_cast<uint16_t>(*port);
      o.port_given = true;
    } else if (a == "--listen" && (v = value())) {
      o.serve.listen = *v;
    } else if (a == "--data" && (v = value())) {
      o.data = *v;
    } else if (a == "--web" && (v = value())) {
      o.serve.web_dir = *v;
    } else if (a == "--server" && (v = value())) {
      o.server = *v;
    } else if (a == "--player" && (v = value())) {
      o.player = *v;
    } else if (a == "--city" && (v = value())) {
      o.city = *v;
    } else if (a == "--entry" && (v = value())) {
      o.start.entry = entry_option(*v);
      if (!o.start.entry) {
        say("--entry takes a JSON array [x, z] or [x, z, action, place]");
        return std::nullopt;
      }
      o.start_given = true;
    } else if (a == "--tab" && (v = value())) {
      // The host's script for every map tab (hub_tab.cpp).
      const std::optional<std::vector<uint8_t>> bytes = engine::read_whole_file(*v, 16u << 20);
      std::string error = "no such file";
      std::optional<std::vector<std::string>> script;
      if (bytes) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        script = hub::tab_script(text, error);
      }
      if (!script) {
        say("--tab " + *v + ": " + error);
        return std::nullopt;
      }
      o.tab_script = *script;
      o.start_given = true;
    } else if (a == "--event" && (v = value())) {
      const std::optional<std::pair<double, double>> event = event_option(*v);
      if (!event) {
        say("--event takes X,Z inside the world (x -9900 to 13900, z -19900 to 11900)");
        return std::nullopt;
      }
      o.start.events.push_back(*event);
      o.start_given = true;
    } else if (play || (a.rfind("--", 0) != 0 && o.rest.empty())) {
      o.rest.push_back(a);  // the game's options; a script's file
    } else {
      say("unknown option " + a);
      return std::nullopt;
    }
  }
  if (o.data.empty()) o.data = user_data_folder();
  if (o.serve.web_dir.empty()) o.serve.web_dir = default_web();
  if (o.player.empty()) {
    const char* user = std::getenv("USER");
    o.player = user != nullptr ? user : "";
  }
  o.player = clean_name(o.player);
  // An in-process host of `play` takes any free page port unless told one.
  if (play && !o.port_given) o.serve.port = 0;
  if (play && o.start_given && !o.server.empty()) {
    say("--entry and --event are the host's own: give them to the host that --server names");
    return std::nullopt;
  }
  // A game of `play` started for the arrival opens on its overview unless told an entry.
  o.start.overview = play && std::find(o.rest.begin(), o.rest.end(), "--arrival") != o.rest.end();
  return o;
}

std::unique_ptr<account_store> open_store(const options& o) {
  if (!make_folders(o.data)) {
    say("the data folder " + o.data + " could not be made");
    return nullptr;
  }
  std::string error;
  std::unique_ptr<account_store> store = account_store::open(o.data + "/accounts.db", error);
  if (!store) say(error);
  return store;
}

void announce(const host_server& server, const options& o, const account_store& store) {
  std::printf("city-host: serving http://%s:%u/ (accounts in %s)\n", o.serve.listen.c_str(), server.port(),
              store.path().c_str());
  std::fflush(stdout);
  if (o.serve.web_dir.empty() || !is_folder(o.serve.web_dir)) say("no web build found: pages are not served (--web DIR)");
}

int serve(const options& o) {
  std::unique_ptr<account_store> store = open_store(o);
  if (!store) return 1;
  asio::io_context io;
  hub room(store.get(), say);
  room.choose_start(o.start);
  room.choose_tab(o.tab_script);
  host_server server(io, room, o.serve, say);
  std::string error;
  if (!server.start(error)) {
    say(error);
    return 1;
  }
  announce(server, o, *store);
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    say("stopping");
    server.stop();
  });
  io.run();
  return 0;
}

// Starts the game with its `--feed=` option; the pid, or -1. The key leaves this process only on
// the game's command line.
pid_t start_game(const options& o, uint16_t port, std::string& key) {
  std::vector<std::string> args{o.city.empty() ? own_folder() + "/city" : o.city};
  args.insert(args.end(), o.rest.begin(), o.rest.end());
  args.push_back("--feed=" + std::to_string(port) + "-" + key);
  scrub(key);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  scrub(args.back());
  if (rc != 0) {
    say("the game " + args[0] + " could not be started: " + std::string(std::strerror(rc)));
    return -1;
  }
  return pid;
}

// Keeps a fresh secret of `player` at `where` in the user's secrets file.
std::function<void(const std::string&)> keeper(const std::string& where, const std::string& player) {
  return [where, player](const std::string& secret) {
    std::string error;
    if (!player_secrets(user_data_folder()).keep(where, player, secret, error)) {
      say(error + ": the account's next claim from here will be refused");
    }
  };
}

// Where the in-process host keeps its accounts, as the secrets file names it: the store's full path.
std::string store_place(const account_store& store) {
  char* full = ::realpath(store.path().c_str(), nullptr);
  std::string out = full != nullptr ? full : store.path();
  std::free(full);
  return out;
}

int play(const options& o) {
  asio::io_context io;
  std::unique_ptr<account_store> store;
  std::unique_ptr<hub> room;
  std::unique_ptr<host_server> server;
  std::unique_ptr<pipe_listener> pipe;
  std::string error;
  uint16_t port = 0;
  std::string key;
  if (o.server.empty()) {
    store = open_store(o);
    if (!store) return 1;
    room = std::make_unique<hub>(store.get(), say);
    room->choose_start(o.start);
    room->choose_tab(o.tab_script);
    server = std::make_unique<host_server>(io, *room, o.serve, say);
    if (!server->start(error)) {
      say(error);
      return 1;
    }
    announce(*server, o, *store);
    const std::string where = store_place(*store);
    const auto feed = server->expect_game(o.player, player_secrets(user_data_folder()).find(where, o.player),
                                          keeper(where, o.player), nullptr);
    if (!feed) {
      say("no random key could be made for the game");
      return 1;
    }
    port = feed->first;
    key = feed->second;
  } else {
    std::string host, remote_port;
    if (!split_url(o.server, host, remote_port)) {
      say("--server takes http://HOST:PORT/ (beyond one machine, a TLS proxy sits in front of the host)");
      return 1;
    }
    std::optional<std::string> token = fetch_token(host, remote_port, o.player, error);
    if (!token) {
      say(error);
      return 1;
    }
    pipe = std::make_unique<pipe_listener>(io, say);
    if (!pipe->start(error)) {
      say(error);
      return 1;
    }
    const std::string where = player_secrets::remote(host, remote_port);
    key = pipe->expect([&io, host, remote_port, t = *token, s = player_secrets(user_data_folder()).find(where, o.player),
                        keep = keeper(where, o.player)](const std::shared_ptr<pipe_session>& game) mutable {
      bridge_game(io, game, host, remote_port, std::move(t), std::move(s), say, keep, nullptr);
    });
    scrub(*token);
    if (key.empty()) {
      say("no random key could be made for the game");
      return 1;
    }
    port = pipe->port();
  }

  const pid_t child = start_game(o, port, key);
  if (child < 0) return 1;
  int code = 1;
  asio::signal_set signals(io, SIGINT, SIGTERM, SIGCHLD);
  std::function<void(const boost::system::error_code&, int)> on_signal = [&](const boost::system::error_code& ec,
                                                                              int number) {
    if (ec) return;
    if (number != SIGCHLD) {
      ::kill(child, SIGTERM);
    } else {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (server) server->stop();
        if (pipe) pipe->stop();
        signals.cancel();
        io.stop();
        return;
      }
    }
    signals.async_wait(on_signal);
  };
  signals.async_wait(on_signal);
  // A game that ended before the handler was in place.
  boost::asio::post(io, [&] { ::kill(::getpid(), SIGCHLD); });
  io.run();
  // What the room's closing queued goes out before the process ends.
  io.restart();
  io.run_for(std::chrono::milliseconds(500));
  return code;
}

int script(const options& o) {
  script_target target;
  if (!o.feed.empty()) {
    const std::string rest = o.feed.substr(7);
    const size_t dash = rest.find('-');
    const std::optional<int64_t> p = engine::parse_int(rest.substr(0, dash == std::string::npos ? 0 : dash));
    if (dash == std::string::npos || !p || *p < 1 || *p > 65535) {
      say("--feed= takes PORT-KEY");
      return 2;
    }
    target.feed_port = static_cast<int>(*p);
    target.feed_key = rest.substr(dash + 1);
  } else if (o.server.empty() || !split_url(o.server, target.host, target.port)) {
    return usage();
  }
  target.player = o.player;
  std::vector<std::string> commands;
  std::ifstream file;
  std::istream* in = &std::cin;
  if (!o.rest.empty()) {
    file.open(o.rest[0]);
    if (!file) {
      say("no script " + o.rest[0]);
      return 2;
    }
    in = &file;
  }
  for (std::string line; std::getline(*in, line);) {
    if (!line.empty() && line[0] != '#') commands.push_back(line);
  }
  return run_script(target, commands);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  // Nothing here is logged of the arguments: a `--feed=` option carries a key.
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]).rfind("--feed=", 0) == 0) {
      for (char* p = argv[i] + 7; *p != '\0'; ++p) *p = 'x';
    }
  }
  const bool playing = command == "play";
  if (command != "serve" && !playing && command != "script") return usage();
  std::optional<options> o = read_options(args, playing);
  if (!o) return usage();
  if (command == "serve") return serve(*o);
  if (playing) return play(*o);
  return script(*o);
}
