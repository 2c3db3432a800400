// The host side of the phone's whole-program check, a stand-in for the host application's music on
// the desktop pipe (the loopback test host of tests/support/fake_host.h). It listens on a free
// loopback port and says so in one line, "CITY HOST port=<port>", so that the game can be started
// with `--feed=<port>-<key>`; takes the game's connection; sends the state frame [music, []] with
// music 0 (playing) once the game's key has come; sends the same frame again every 50 ms as the
// pipe's keep-alive (the game ignores a repeated frame; its 6 s silence limit runs on its simulated
// clock, several times faster than real time in a run that draws few frames, while a run that draws
// every frame takes 8 lines a frame, so frames sent much more often would pile up ahead of a
// toggle's answer); and at each "T" byte (the game's music toggle) swaps 0 and 1, sends the new
// frame at once and prints
// "CITY HOST toggles=<n> music=<state>". It ends with 0 when the game has closed the pipe, with 1
// when no game came within two minutes.
//   phone_host
#include "support/fake_host.h"

#include <chrono>
#include <cstdio>
#include <string>

int main() {
  city::testing::fake_host host;
  if (!host.listening()) {
    std::fprintf(stderr, "phone_host: the loopback host could not listen\n");
    return 1;
  }
  std::printf("CITY HOST port=%d\n", host.port());
  std::fflush(stdout);
  const auto began = std::chrono::steady_clock::now();
  int music = 0;
  size_t read = city::testing::fake_host::KEY_BYTES;  // the received bytes judged so far
  int toggles = 0;
  bool keyed = false;
  constexpr auto REPEAT = std::chrono::milliseconds(50);
  auto sent = began;  // when the last frame went out
  for (;;) {
    host.pump();
    if (host.closed_by_game()) return 0;
    if (!host.connected()) {
      if (std::chrono::steady_clock::now() - began > std::chrono::minutes(2)) {
        std::fprintf(stderr, "phone_host: no game connected\n");
        return 1;
      }
      host.wait_readable(10);
      continue;
    }
    const std::string& got = host.received();
    if (!keyed && got.size() < city::testing::fake_host::KEY_BYTES) {
      host.wait_readable(10);
      continue;
    }
    bool due = !keyed || std::chrono::steady_clock::now() - sent >= REPEAT;
    keyed = true;
    for (; read < got.size(); ++read) {
      if (got[read] != 'T') continue;
      music = 1 - music;
      due = true;
      std::printf("CITY HOST toggles=%d music=%d\n", ++toggles, music);
      std::fflush(stdout);
    }
    // A frame that cannot go out: the game has gone (the runner ends this host after it anyway).
    if (due) {
      if (!host.send_line("[" + std::to_string(music) + ",[]]")) return 0;
      sent = std::chrono::steady_clock::now();
    }
    host.wait_readable(10);
  }
}
