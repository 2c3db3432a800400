// The host side of the minimap's whole-program check (radar/check.toml): starts `city` on its pipe
// (the loopback test host of tests/support/fake_host.h) and plays the host's part with marks. The
// run harness's scripts of the table ask for the routes and drive.
//
// As soon as the game connects the host sends one state frame whose marks mix four good ones (a
// plain mark on the start street ahead, a friend, the entry event, a mark on the world's east edge)
// with malformed ones (too short, too long, a fractional or unknown kind, a non-event fourth
// element, off the world, a 300-letter name with broken UTF-8 in place of a number, ...). Once the
// game guides to the event ("К событию" in a CITY RADAR line) it sends new marks in which the event
// has moved. The game's lines are echoed for the check runner to judge.
//   radar_host <city> [more arguments for city]
// Exits with the game's exit code (1 when the host could not start it).
//
// The pipe drops a host that stays silent for 6 s of the game's time, which keeps to real time while
// the pipe is open: the host repeats its last frame every second (the game ignores a repeated
// frame), whenever the pipe takes it without waiting. RADAR_HOST_REPEAT_MS sets another period.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_host.h"

namespace {

constexpr const char* KEY = "00112233445566778899aabbccddeeff0011223344556677";

std::string broken_name() {
  std::string name;
  for (int i = 0; i < 300; ++i) name += i % 37 == 5 ? "\xff" : "\xd0\xb6";  // "ж", with stray bytes
  return name + "\xd0";                                                     // and a cut-off letter
}

// The good marks come first, so the kept count and the event are easy to state.
std::string first_marks() {
  return "[0,[[-394,-660,0],[-200,-700,2],[-330,-560,1,1],[13900,-600,3],"
         "[1,2],[-300,-600,1.5],[-300,-600,4],[-300,-600,2,1],[-300,-600,1,0],[13900.5,-600,0],"
         "[\"" +
         broken_name() +
         "\",-600,0],[-300,\"x\",0],{\"x\":1},[-300,-600,0,1,2],[-300,-600,-1],[-300,-19900.5,0],"
         "\"text\",null,[[1],2,3],[-300,-600,true]]]";
}
const std::string SECOND_MARKS = "[0,[[-394,-660,0],[-300,-540,1,1]]]";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: radar_host <city> [arguments]\n");
    return 1;
  }
  city::testing::fake_host host;
  if (!host.listening()) {
    std::fprintf(stderr, "radar_host: the loopback host could not listen\n");
    return 1;
  }
  int output = -1;
  const pid_t child =
      host.start_game(argv[1], {}, KEY, std::vector<std::string>(argv + 2, argv + argc), output);
  if (child < 0) {
    std::fprintf(stderr, "radar_host: the game could not start\n");
    return 1;
  }
  const char* repeat_text = std::getenv("RADAR_HOST_REPEAT_MS");
  const int repeat_ms = repeat_text != nullptr && std::atoi(repeat_text) > 0 ? std::atoi(repeat_text) : 1000;

  std::string frame;  // the last frame sent, repeated as the pipe's keep-alive
  bool moved = false;
  std::string pending;
  auto last_sent = std::chrono::steady_clock::now();
  const auto send = [&](const std::string& f) {
    frame = f;
    if (!host.send_line(frame)) std::fprintf(stderr, "radar_host: the pipe to the game broke\n");
    last_sent = std::chrono::steady_clock::now();
  };
  for (;;) {
    host.pump();
    if (frame.empty() && host.connected()) send(first_marks());
    if (!frame.empty() && host.writable() &&
        std::chrono::steady_clock::now() - last_sent > std::chrono::milliseconds(repeat_ms)) {
      host.send_line(frame);
      last_sent = std::chrono::steady_clock::now();
    }
    pollfd p{output, POLLIN, 0};
    if (::poll(&p, 1, 1) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(output, buffer, sizeof(buffer));
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t lf = pending.find('\n'); lf != std::string::npos; lf = pending.find('\n')) {
      const std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      std::printf("%s\n", line.c_str());
      // Guided to the event: the host moves it.
      if (!moved && line.rfind("CITY RADAR ", 0) == 0 &&
          line.find(" status=К событию  ·  ") != std::string::npos) {
        moved = true;
        send(SECOND_MARKS);
      }
    }
    std::fflush(stdout);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
