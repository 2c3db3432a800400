// The host side of the frame budget's whole-program check: starts `city --mobile-budget` on its
// pipe (the loopback test host of tests/support/fake_host.h), reads the game's "CITY POWER" lines
// and, once the game shows the ordinary 30 frames a second and the car drives, sends the host
// pressure levels 1, 2, 3 and 0 in turn, each after the game has shown the previous one. For every
// level the game must show the frame-rate target and render scale that level allows on the 1280 x
// 720 window.
//   power_host <city> [more arguments for city]
// Exit 0 when every level was followed, 1 with a reason otherwise. The game's output is echoed.
#include "support/fake_host.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* KEY = "00112233445566778899aabbccddeeff0011223344556677";
constexpr double VIEW_PIXELS = 1280.0 * 720.0;

struct Level {
  int level;
  int fps;        // the driving target the level allows
  double pixels;  // the ordinary device's pixel budget at that level
};
// Level 0 first: the game starts there, and the last step brings it back.
const std::vector<Level> LEVELS{{0, 30, 930000.0}, {1, 30, 760000.0}, {2, 20, 595000.0},
                                {3, 15, 435000.0}, {0, 30, 930000.0}};

std::string expected(const Level& l) {
  const double scale = std::fmin(1.0, std::fmax(0.42, std::sqrt(l.pixels / VIEW_PIXELS)));
  char text[96];
  std::snprintf(text, sizeof(text), "fps=%d scale=%.4f level=%d", l.fps, scale, l.level);
  return text;
}

double time_of(const std::string& line) {
  const size_t at = line.find(" t=");
  return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: power_host <city> [arguments]\n");
    return 1;
  }
  city::testing::fake_host host;
  if (!host.listening()) {
    std::fprintf(stderr, "power_host: the loopback host could not listen\n");
    return 1;
  }
  int output = -1;
  const pid_t child = host.start_game(argv[1], {"--mobile-budget"}, KEY, std::vector<std::string>(argv + 2, argv + argc), output);
  if (child < 0) {
    std::fprintf(stderr, "power_host: the game could not start\n");
    return 1;
  }

  size_t step = 0;          // the level whose line we wait for
  double shown_at = -1.0;   // when the game first showed that level
  std::string pending, failure;
  bool open = true;
  bool rolling = false;  // the car has started to drive
  const auto send_level = [&] {
    if (step >= LEVELS.size()) return;
    const std::string send = R"(@{"op":"cityPressure","level":)" + std::to_string(LEVELS[step].level) + "}";
    if (!host.send_line(send)) failure = "the pipe to the game broke";
  };
  while (open) {
    host.pump();
    pollfd p{output, POLLIN, 0};
    if (::poll(&p, 1, 2) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(output, buffer, sizeof(buffer));
    if (n <= 0) {
      open = false;
      break;
    }
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t lf = pending.find('\n'); lf != std::string::npos; lf = pending.find('\n')) {
      const std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      std::printf("%s\n", line.c_str());
      // The car rolls from 0.5 s of the key script on (its board button goes): the levels come
      // while it drives.
      if (!rolling && step == 1 && line.rfind("CITY BODY ", 0) == 0 && time_of(line) >= 0.5) {
        rolling = true;
        send_level();
      }
      if (step >= LEVELS.size() || !failure.empty() || line.rfind("CITY POWER ", 0) != 0) continue;
      const Level& want = LEVELS[step];
      const double t = time_of(line);
      if (line.find(" level=" + std::to_string(want.level) + " ") != std::string::npos && shown_at < 0.0) shown_at = t;
      if (line.find(expected(want)) != std::string::npos) {
        std::printf("power_host: level %d followed: %s\n", want.level, expected(want).c_str());
        ++step;
        shown_at = -1.0;
        if (step > 1) send_level();
      } else if (step > 0 && shown_at >= 0.0 && t - shown_at > 2.0) {
        failure = "level " + std::to_string(want.level) + " was not followed within 2 s: wanted " + expected(want);
      }
    }
    std::fflush(stdout);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (failure.empty() && step < LEVELS.size()) {
    failure = "the run ended before the game showed " + expected(LEVELS[step]);
  }
  if (failure.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failure = "city did not exit with 0";
  if (!failure.empty()) {
    std::fprintf(stderr, "power_host: %s\n", failure.c_str());
    return 1;
  }
  std::printf("power_host: every pressure level was followed\n");
  return 0;
}
