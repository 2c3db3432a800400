// The scripted client of `city-host script`, for whole-program checks: it connects like a page
// (a WebSocket with a token from "/session") or like a desktop game (the loopback pipe of its
// `--feed=PORT-KEY` option, so `city-host play --city city-host -- script FILE` stands in for the
// game), runs one command a line and prints every line it receives as "SCRIPT < <line>".
//
//   send LINE          one line (a pipe adds the line feed)
//   raw TEXT           bytes as they stand, with \n, \\ and \xHH escapes (a page: one message)
//   flood N LINE       N copies of the line at once
//   long N             one line of N bytes
//   toggle             the music toggle
//   sync               {"op":"sync","n":k}, then waits for its answer: every line before it is handled
//   sleep MS
//   expect REGEX       waits (EXPECT_MS at most) for a received line that matches; its first group
//                      becomes $1, which later commands may name
//   absent MS REGEX    fails if a line that matches arrives within MS
//   closed MS          waits for the host to close the connection
//   key TEXT | nokey   (first, pipe) sends TEXT instead of the key, or nothing at all
//   token TEXT | notoken  (first, page) the same for the token
//   secret TEXT        (first, page) presents TEXT as the account's secret instead of the kept one
// As a page it claims its player's account like `play --server` does: it presents the secret kept
// in the user's secrets file (player_secrets.h) and keeps the one a registration hands out, which
// it prints as {"secret":"(kept)"}.
// Lines starting with '#' are comments. Exit 0 once every command held ("SCRIPT done"), 1 at the
// first that did not ("SCRIPT FAIL line N: ...").
#pragma once

#include <string>
#include <vector>

namespace city_host {

struct script_target {
  std::string host, port, player;  // a page's connection (the player a cleaned name)
  int feed_port = 0;               // a game's pipe, when set
  std::string feed_key;
};

int run_script(const script_target& target, const std::vector<std::string>& commands);

}  // namespace city_host
