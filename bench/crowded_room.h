// A crowded friends room for the phone pages' benchmarks: the host's 512 marks on a grid around the
// start (every kind) and 46 friends of the room on foot around the player, who stands at the start.
#pragma once

#include <string>

#include "core/drive.h"

namespace city_bench {

// Each friend gets `name` and shares music when `music` is set.
inline void crowd_room(city::drive& game, const std::string& name = {}, bool music = false) {
  const engine::vec2 start(city::drive::START.x, city::drive::START.z);
  std::string marks = "[";
  for (int i = 0; i < static_cast<int>(city::radar::MARKS); ++i) {
    if (i > 0) marks += ",";
    marks += "[";
    marks += std::to_string(static_cast<int>(start.x) - 1400 + 120 * (i % 24));
    marks += ",";
    marks += std::to_string(static_cast<int>(start.y) - 1400 + 130 * (i / 24));
    marks += ",";
    marks += std::to_string(i % 4);
    marks += "]";
  }
  marks += "]";
  game.radar->replace_marks(marks);
  for (int i = 0; i < 46; ++i) {
    city::person one;
    one.id = i + 1;
    one.name = name;
    one.spot = start + engine::vec2(static_cast<float>(i % 8) * 90.0f - 360.0f,
                                    static_cast<float>(i / 8) * 90.0f - 270.0f);
    one.music = music;
    game.party.peers.put(one);
  }
  game.radar->here = start;
}

}  // namespace city_bench
