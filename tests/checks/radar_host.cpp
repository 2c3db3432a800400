// The host side of the minimap's whole-program check: starts `city` on its pipe (the loopback test
// host of tests/support/fake_host.h) and plays the host's part with marks while the run harness's
// scripts (radar/route.txt, radar/keys.txt) ask for a route off every road and one 250 m down the
// start street, drive the wrong way, then to the goal, leave the car and ask for the event route.
//
// The host sends, as soon as the game connects, one state frame whose marks mix four good ones (a
// plain mark on the start street ahead, a friend, the entry event, a mark on the world's east edge)
// with malformed ones (too short, too long, a fractional or unknown kind, a non-event fourth
// element, off the world, a 300-letter name with broken UTF-8 in place of a number, ...). Once the
// game guides to the event, it sends new marks in which the event has moved.
//
// The game's "CITY RADAR" and "CITY ROUTE" lines are judged: the good marks kept and the event
// with them; a route to a point off every road refused; the route found and its status "Маршрут  ·  N м" falling as the car drives; a re-plan
// after the wrong way, then "На месте"; a tag above the start street; on foot the parked car drawn;
// guidance "К событию" and, once the event moves, "Событие недоступно" with the new marks.
//   radar_host <city> [more arguments for city]
// Exit 0 when all holds, 1 with a reason otherwise. The game's lines are echoed.
//
// The pipe's silence limit (6 s) runs on the game's simulated clock, which runs some fifty times
// faster than real time headless: the host repeats its last frame every 10 ms (the game ignores a
// repeated frame), so the game never finds it silent. RADAR_HOST_REPEAT_MS sets another period, for
// a slower drawn run that takes pictures (CITY_SHOT under the offscreen driver), which would not
// keep up with frames sent that often.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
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

// The good marks come first in each group, so the kept count and the event are easy to state.
std::string first_marks() {
  return "[0,[[-394,-660,0],[-200,-700,2],[-330,-560,1,1],[13900,-600,3],"
         "[1,2],[-300,-600,1.5],[-300,-600,4],[-300,-600,2,1],[-300,-600,1,0],[13900.5,-600,0],"
         "[\"" +
         broken_name() +
         "\",-600,0],[-300,\"x\",0],{\"x\":1},[-300,-600,0,1,2],[-300,-600,-1],[-300,-19900.5,0],"
         "\"text\",null,[[1],2,3],[-300,-600,true]]]";
}
const std::string SECOND_MARKS = "[0,[[-394,-660,0],[-300,-540,1,1]]]";

struct Radar {
  double t = 0.0;
  int marks = 0;
  std::string event, tags, status;
  int route = 0, replans = 0;
  bool foot = false, car = false;
};

std::optional<Radar> read_radar(const std::string& line) {
  static const std::regex form(
      R"(^CITY RADAR t=([0-9.]+) marks=([0-9]+) event=(\S+) tags=(\S+) route=([0-9]+) replans=([0-9]+) )"
      R"(foot=([01]) car=([01]) at=\S+ status=(.*)$)");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return std::nullopt;
  Radar r;
  r.t = std::atof(m[1].str().c_str());
  r.marks = std::atoi(m[2].str().c_str());
  r.event = m[3];
  r.tags = m[4];
  r.route = std::atoi(m[5].str().c_str());
  r.replans = std::atoi(m[6].str().c_str());
  r.foot = m[7] == "1";
  r.car = m[8] == "1";
  r.status = m[9];
  return r;
}

// The whole-metres figure of a "<caption>  ·  N м" status, or -1.
int metres_of(const std::string& status, const std::string& caption) {
  const std::string head = caption + "  ·  ";
  if (status.rfind(head, 0) != 0) return -1;
  return std::atoi(status.c_str() + head.size());
}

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
  const int repeat_ms = repeat_text != nullptr && std::atoi(repeat_text) > 0 ? std::atoi(repeat_text) : 10;
  std::string frame;  // the last frame sent, repeated as the pipe's keep-alive
  bool moved = false;
  std::vector<Radar> seen;
  std::vector<std::string> routes;
  std::string pending, failure;
  auto last_sent = std::chrono::steady_clock::now();
  // A frame the game must see; the repeats may fail once the game has ended its run.
  const auto send = [&](const std::string& f) {
    frame = f;
    if (!host.send_line(frame)) failure = "the pipe to the game broke";
    last_sent = std::chrono::steady_clock::now();
  };
  bool repeating = true;
  for (;;) {
    host.pump();
    if (frame.empty() && host.connected()) send(first_marks());
    if (!frame.empty() && repeating &&
        std::chrono::steady_clock::now() - last_sent > std::chrono::milliseconds(repeat_ms)) {
      repeating = host.send_line(frame);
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
      if (line.rfind("CITY ROUTE ", 0) == 0) routes.push_back(line);
      const std::optional<Radar> r = read_radar(line);
      if (!r) continue;
      seen.push_back(*r);
      // Guided to the event: the host moves it.
      if (!moved && metres_of(r->status, "К событию") >= 0) {
        moved = true;
        send(SECOND_MARKS);
      }
    }
    std::fflush(stdout);
  }
  int status = 0;
  ::waitpid(child, &status, 0);

  // ---- judging, in the order the run plays it ----
  const auto check = [&](bool ok, const std::string& why) {
    if (!ok && failure.empty()) failure = why;
  };
  const auto first = [&](size_t from, const std::function<bool(const Radar&)>& want) -> size_t {
    for (size_t i = from; i < seen.size(); ++i) {
      if (want(seen[i])) return i;
    }
    return seen.size();
  };
  const size_t kept = first(0, [](const Radar& r) { return r.marks == 4 && r.event == "-330.00,-560.00"; });
  check(kept < seen.size(),
        "the four good marks and the event were not kept (malformed marks must be dropped)");
  check(first(0, [](const Radar& r) { return r.marks > 4; }) == seen.size(), "a malformed mark was kept");
  check(routes.size() == 2 && routes[0].find(" found=0 hint=Нет пути по дорогам") != std::string::npos,
        "the route to a point off every road was not refused with \"Нет пути по дорогам\"");
  check(routes.size() == 2 && routes[1].find(" found=1 ") != std::string::npos, "the route was not found");
  const size_t guided = first(kept, [](const Radar& r) { return metres_of(r.status, "Маршрут") >= 0; });
  check(guided < seen.size(), "no \"Маршрут  ·  N м\" status");
  const int start_metres = guided < seen.size() ? metres_of(seen[guided].status, "Маршрут") : 0;
  check(start_metres >= 240 && start_metres <= 330, "the route's first length is not about 250 m");
  check(first(guided, [](const Radar& r) { return r.tags.find("Метка:") != std::string::npos && !r.foot; }) <
            seen.size(),
        "no tag of the plain mark above the start street");
  const size_t replanned = first(guided, [](const Radar& r) { return r.replans >= 1; });
  check(replanned < seen.size(), "no re-plan after the wrong way");
  // Falling as the car drives: after the re-plan the car turns to the goal, and the figure goes
  // from well above 250 m to below 100 m.
  const size_t near = first(replanned, [](const Radar& r) {
    const int m = metres_of(r.status, "Маршрут");
    return m >= 0 && m < 100;
  });
  check(replanned < seen.size() && seen[replanned].route > 300 && near < seen.size(),
        "the route's metres did not fall from above 300 m to below 100 m after the re-plan");
  const size_t there = first(near, [](const Radar& r) { return r.status == "На месте"; });
  check(there < seen.size(), "no \"На месте\" at the goal");
  const size_t walking = first(there, [](const Radar& r) { return r.foot && r.car; });
  check(walking < seen.size(), "the parked car was not drawn on foot");
  const size_t event = first(walking, [](const Radar& r) { return metres_of(r.status, "К событию") >= 0; });
  check(event < seen.size(), "no guidance \"К событию  ·  N м\" to the event");
  const size_t gone = first(event, [](const Radar& r) {
    return r.status == "Событие недоступно" && r.marks == 2 && r.event == "-300.00,-540.00";
  });
  check(gone < seen.size(), "the moved event did not end its guidance with \"Событие недоступно\"");
  if (failure.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    failure = "city did not exit with 0";
  if (!failure.empty()) {
    std::fprintf(stderr, "radar_host: %s\n", failure.c_str());
    return 1;
  }
  std::printf("radar_host: marks, route, re-plan, arrival, parked car and event all as they should be\n");
  return 0;
}
