// The friends room as the run harness reports it, shared by the desktop and web entry points.
#pragma once

#include "core/drive.h"
#include "engine/data/number_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace city {

// The friends room of a check: a line per notice as it is shown, and (once the room was used)
// every 5 s and at the end the room and every friend drawn:
//   CITY NOTICE t=<s> text=<the notice in full>
//   CITY FRIENDS t=<s> joined=<0|1> ready=<0|1> peers=<n> walkers=<n> cars=<n> motos=<n>
//   sent=<lines> held=<idle lines held back> skipped=<records skipped> sharing=<0|1>
//   listening=<friend id, 0 none> at=x,y,z (the player's own position)
//   CITY FRIEND t=<s> name=<his name> kind=<walker|car|moto> at=x,y,z
//   CITY SHARE t=<s> boardings=<n> metres=<m ridden> set_downs=<n> set_down=x,y,z (where the last
//   ride ended) car=x,y,z car_yaw=<rad> (the carrying car then) beside=<m across the car, negative
//   on its passenger side> driver=<id> crew=<n> seated=<figures>
//   CITY VISIT t=<s> entered=<n> inside=<0|1> partner=<id> host=<0|1> decor=<mask> design=<n>
//   waves=<partner's waves seen> left=<n> place=x,0,z (own, loft frame) companion=x,0,z sit=<0..1>
class friends_watch {
 public:
  void look(const drive& game, double t) {
    const party& room = game.party;
    // The room keeps only its latest notices: those shown before them are not printed.
    const int64_t first = room.notice_count - static_cast<int64_t>(room.notices.size());
    for (shown_ = std::max(shown_, first); shown_ < room.notice_count; ++shown_) {
      const std::string& text = room.notices[static_cast<size_t>(shown_ - first)];
      std::printf("CITY NOTICE t=%s text=%s\n", engine::format_fixed(t, 2).c_str(), text.c_str());
    }
    if (t >= next_) {
      next_ += PERIOD;
      print(game, t);
    }
    std::fflush(stdout);
  }
  void print(const drive& game, double t) const {
    const party& room = game.party;
    if (room.lines_sent == 0 && room.notices.empty()) return;  // the room was never used
    int walkers = 0, cars = 0, motos = 0;
    std::vector<std::string> friends;
    for (const auto& [id, a] : room.actors) {
      const char* kind = a.bike != nullptr ? "moto" : a.key.car ? "car" : "walker";
      (a.bike != nullptr ? motos : a.key.car ? cars : walkers) += 1;
      const auto p = room.peers.find(id);
      const engine::vec3 at = a.node->global_position();
      std::string line = "CITY FRIEND t=" + engine::format_fixed(t, 2) + " name=";
      line += p != room.peers.end() ? p->second.name : std::string("?");
      line += " kind=";
      line += kind;
      line += " at=" + engine::format_fixed(at.x, 2) + "," + engine::format_fixed(at.y, 2) + "," +
              engine::format_fixed(at.z, 2);
      friends.push_back(line);
    }
    const engine::vec3 at = game.focus()->global_position();
    std::string line = "CITY FRIENDS t=" + engine::format_fixed(t, 2) + " joined=";
    line += room.joined ? "1" : "0";
    line += " ready=";
    line += room.ready ? "1" : "0";
    line += " peers=" + std::to_string(room.peers.size());
    line += " walkers=" + std::to_string(walkers) + " cars=" + std::to_string(cars) + " motos=" + std::to_string(motos);
    line += " sent=" + std::to_string(room.lines_sent) + " held=" + std::to_string(room.lines_held);
    line += " skipped=" + std::to_string(room.records_skipped);
    line += " sharing=" + std::string(room.broadcast ? "1" : "0") + " listening=" + std::to_string(room.listening);
    line += " at=" + engine::format_fixed(at.x, 2) + "," + engine::format_fixed(at.y, 2) + "," +
            engine::format_fixed(at.z, 2);
    std::printf("%s\n", line.c_str());
    for (const std::string& f : friends) std::printf("%s\n", f.c_str());
    std::printf("%s\n%s\n", share_line(game, t).c_str(), visit_line(game, t).c_str());
    std::fflush(stdout);
  }
  static std::string point(const engine::vec3& p) {
    if (!engine::finite(p)) return "none";
    std::string out = engine::format_fixed(p.x, 2);
    out += "," + engine::format_fixed(p.y, 2);
    out += "," + engine::format_fixed(p.z, 2);
    return out;
  }
  static std::string share_line(const drive& game, double t) {
    const party& room = game.party;
    size_t seated = room.passengers.size();
    for (const auto& [id, a] : room.actors) seated += a.passenger != nullptr ? 1 : 0;
    std::string line = "CITY SHARE t=" + engine::format_fixed(t, 2);
    line += " boardings=" + std::to_string(room.boardings);
    line += " metres=" + engine::format_fixed(room.metres_ridden, 1);
    line += " set_downs=" + std::to_string(room.set_downs);
    line += " set_down=" + point(room.set_down_at);
    line += " car=" + point(room.set_down_car);
    line += " car_yaw=" + engine::format_fixed(room.set_down_yaw, 3);
    // The set-down point across the car: negative on its passenger side (−x).
    const engine::vec3 across(std::cos(room.set_down_yaw), 0.0f, -std::sin(room.set_down_yaw));
    const float beside = glm::dot(room.set_down_at - room.set_down_car, across);
    line += " beside=" + engine::format_fixed(std::isfinite(beside) ? beside : 0.0f, 2);
    line += " driver=" + std::to_string(room.driver);
    line += " crew=" + std::to_string(room.crew.size());
    line += " seated=" + std::to_string(seated);
    return line;
  }
  // The visit's places are in the loft's frame (x, 0, z): the player's own as his pose line
  // reports it and the partner's figure.
  static std::string visit_line(const drive& game, double t) {
    const visit& v = game.party.visit;
    std::string line = "CITY VISIT t=" + engine::format_fixed(t, 2);
    line += " entered=" + std::to_string(v.entered);
    line += " inside=" + std::string(v.joined ? "1" : "0");
    line += " partner=" + std::to_string(v.partner);
    line += " host=" + std::string(v.host ? "1" : "0");
    line += " decor=" + std::to_string(v.decor) + " design=" + std::to_string(v.design);
    line += " waves=" + std::to_string(v.waves_seen) + " left=" + std::to_string(v.left);
    engine::vec3 own(engine::INF);
    if (v.joined) {
      const engine::Json place = v.pose(game);
      own = engine::vec3(place[0].get<float>(), 0.0f, place[1].get<float>());
    }
    line += " place=" + point(own);
    const engine::vec3 figure = v.companion != nullptr ? v.companion->position() : engine::vec3(engine::INF);
    line += " companion=" + point(figure);
    line += " sit=" + engine::format_fixed(v.bend, 2);
    return line;
  }

 private:
  static constexpr double PERIOD = 5.0;  // s between the room's lines while the run goes on
  int64_t shown_ = 0;
  double next_ = PERIOD;
};

}  // namespace city
