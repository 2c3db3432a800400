// The music stage of the friends room (its `stage`) with its performers. For now no show plays
// and its phone page draws nothing.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/render/canvas.h"
#include "friends/stage_company.h"

namespace city {

class party;
class drive;
class handset;

class bandstand {
 public:
  static constexpr engine::vec2 CENTRE{-165.0f, -603.0f};  // routes to the stage lead here
  static constexpr engine::vec2 FLOOR{-165.0f, -616.0f};   // the dance floor; a route's walk ends here

  city::stage_company company;
  double cursor = 0.0;  // show playback position, seconds

  bool floor_access(party& room) const;
  float wide_view(drive& game, const engine::vec3& axis, double dt);
  void reset();
  // A "show" action of the concert page, without its prefix.
  void action(handset& phone, const std::string& key);
  // Page 19 "Концерт".
  void draw(handset& phone) const;
  // The stage glyph of the maps, a note, at `point` with every length times `factor`.
  static void symbol(engine::Canvas& canvas, engine::vec2 point, float factor, engine::Color colour);
};

}  // namespace city
